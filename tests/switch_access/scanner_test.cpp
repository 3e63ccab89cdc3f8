// The scanning driver: what a press chooses (what was framed when it began, never what the
// timers did since), presses while the game is not listening, the per-switch guard, the hold
// time, the one-switch scan's start, rounds, rest and step scanning, the groups, the settings'
// words, the key strokes of the choices, and the screens read from the game's drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "switch_access/scanner.h"
#include "platform/platform.h"
#include "tests/game/harness.h"

using namespace switch_access;

namespace {

Settings Two(Pattern pattern = Pattern::Line) {
  Settings s;
  s.mode = Mode::TwoSwitches;
  s.pattern = pattern;
  s.pause_ms = 0;
  return s;
}

Settings One(std::uint32_t scan_ms, Pattern pattern = Pattern::Line) {
  Settings s;
  s.mode = Mode::OneSwitch;
  s.pattern = pattern;
  s.scan_ms = scan_ms;
  s.first_extra_ms = 0;
  s.pause_ms = 0;
  return s;
}

Seen Listening(Screen screen, bool listening = true) {
  Seen seen;
  seen.screen = screen;
  seen.listening = listening;
  return seen;
}

// A driver on a screen, and the items chosen so far.
struct Play {
  Driver driver;
  Seen seen;
  std::vector<std::string> chosen;
  std::uint32_t now = 0;

  Play(Settings settings, Screen screen, bool speaking = false)
      : driver(settings), seen(Listening(screen)) {
    seen.speaking = speaking;
    driver.Update(seen, 0);
  }
  void Take(const Output& out) {
    if (out.chosen) chosen.push_back(ItemName(*out.chosen));
  }
  // The clock reaches `ms`, the driver looked at on every wake on the way.
  void To(std::uint32_t ms) {
    while (driver.NextWake() <= ms && driver.NextWake() >= now) {
      now = driver.NextWake();
      Take(driver.Update(seen, now));
    }
    now = ms;
    Take(driver.Update(seen, now));
  }
  void Press(Switch which, std::uint32_t ms) {
    To(ms);
    Take(driver.Down(which, ms));
    Take(driver.Up(which, ms));
  }
  std::string Framed() const {
    Frame frame = driver.Framed();
    return frame.count == 0 ? "" : ItemName(frame.items[0]);
  }
};

TEST(Driver, OneSwitchChoosesWhatWasFramedAtThePress) {
  // Presses 150, 500 and 900 ms after each move, at 1 s and 3 s a step: always the item framed.
  for (std::uint32_t speed : {1000u, 3000u}) {
    for (std::uint32_t offset : {150u, 500u, 900u}) {
      for (int step = 0; step < 13; step++) {
        Play run(One(speed), Screen::Exercise);
        std::uint32_t move = step * speed;
        run.To(move + offset);
        std::string framed = run.Framed();
        run.Press(Switch::Choose, move + offset);
        ASSERT_EQ(run.chosen, std::vector<std::string>{framed})
            << speed << " ms, step " << step << " + " << offset;
      }
    }
  }
}

TEST(Driver, APressSeenLateChoosesWhatWasFramedWhenItBegan) {
  // The window handled the press after the timer had moved the frame: the press's own time rules.
  Play run(One(1000), Screen::Exercise);
  run.To(3000);  // menu, undo, digit-1, now digit-2
  EXPECT_EQ(run.Framed(), "digit-2");
  run.Take(run.driver.Down(Switch::Choose, 2950));
  EXPECT_EQ(run.chosen, std::vector<std::string>{"digit-1"});
}

TEST(Driver, NothingIsTakenWhileTheGameIsNotListening) {
  for (Settings settings : {Two(), One(1000)}) {
    Play run(settings, Screen::Exercise);
    run.seen.listening = false;  // the cat praises
    run.To(500);
    EXPECT_TRUE(run.driver.Framed().waiting);
    run.Press(Switch::Choose, 600);
    run.Press(Switch::Next, 1000);
    EXPECT_TRUE(run.chosen.empty());
    EXPECT_EQ(run.Framed(), "menu");  // held at the start: nothing looked taken
    run.seen.listening = true;
    run.To(1100);
    EXPECT_FALSE(run.driver.Framed().waiting);
    // A press that began while the game spoke is not taken when the game listens again.
    run.Take(run.driver.Down(Switch::Choose, 1050));
    EXPECT_TRUE(run.chosen.empty());
  }
}

TEST(Driver, EachSwitchHasItsOwnGuard) {
  Play run(Two(), Screen::Exercise);
  run.Press(Switch::Next, 1000);
  run.Press(Switch::Choose, 1150);  // the other switch 150 ms later: a real press
  run.Press(Switch::Choose, 1300);  // the same switch 150 ms later: a bounce
  EXPECT_EQ(run.chosen, std::vector<std::string>{"undo"});
}

TEST(Driver, AHoldTimeTakesOnlyPressesHeldLongEnough) {
  Settings settings = One(1000);
  settings.hold_ms = 300;
  Play run(settings, Screen::Exercise);
  run.To(2100);  // digit-1
  run.Take(run.driver.Down(Switch::Choose, 2100));
  run.Take(run.driver.Up(Switch::Choose, 2200));  // let go too soon
  EXPECT_TRUE(run.chosen.empty());
  run.To(3500);  // digit-2
  run.Take(run.driver.Down(Switch::Choose, 3500));
  run.To(3800);  // held long enough: what was framed at the press
  EXPECT_EQ(run.chosen, std::vector<std::string>{"digit-2"});
}

TEST(Driver, OneSwitchStartsAtTheEndOfTheQuestionOrAtAPress) {
  Play question(One(1000), Screen::Exercise, true);
  question.To(5000);
  EXPECT_EQ(question.Framed(), "menu");  // still, while the cat asks
  question.seen.speaking = false;
  question.To(5000);
  question.To(6000);
  EXPECT_EQ(question.Framed(), "undo");

  Settings settings = One(1000);
  settings.start = Start::FirstPress;
  Play press(settings, Screen::Exercise);
  press.To(5000);
  EXPECT_EQ(press.Framed(), "menu");
  press.Press(Switch::Choose, 5000);  // starts the scan, chooses nothing
  EXPECT_TRUE(press.chosen.empty());
  press.To(6000);
  EXPECT_EQ(press.Framed(), "undo");
}

TEST(Driver, FirstItemExtraTimeRoundsAndRest) {
  Settings settings = One(1000);
  settings.first_extra_ms = 500;
  settings.rounds = 2;
  Play run(settings, Screen::Menu);
  run.To(1400);
  EXPECT_EQ(run.Framed(), "exercise-1");  // 1.5 s on the first
  run.To(1500);
  EXPECT_EQ(run.Framed(), "exercise-2");
  run.To(1500 + 5000 + 1500 + 5000);  // two rounds
  EXPECT_EQ(run.Framed(), "");        // resting
  EXPECT_EQ(run.driver.NextWake(), kNever);
  run.Press(Switch::Choose, 20000);  // wakes, chooses nothing
  EXPECT_TRUE(run.chosen.empty());
  EXPECT_EQ(run.Framed(), "exercise-1");
}

TEST(Driver, APauseAfterAChoiceTakesNothing) {
  Settings settings = Two();
  settings.pause_ms = 1000;
  settings.guard_ms = 0;
  Play run(settings, Screen::Menu);
  run.Press(Switch::Choose, 100);
  run.Press(Switch::Choose, 600);
  EXPECT_TRUE(run.driver.Framed().waiting);
  run.Press(Switch::Choose, 1200);
  EXPECT_EQ(run.chosen, (std::vector<std::string>{"exercise-1", "exercise-1"}));
}

TEST(Driver, StepScanningMovesByPressesAndChoosesByStayingStill) {
  Settings settings = One(2000);
  settings.step = true;
  Play run(settings, Screen::Menu);
  run.To(10000);
  EXPECT_TRUE(run.chosen.empty());  // no press yet: nothing is chosen by waiting
  run.Press(Switch::Choose, 10000);
  run.Press(Switch::Choose, 10500);
  EXPECT_EQ(run.Framed(), "exercise-3");
  run.To(12499);
  EXPECT_TRUE(run.chosen.empty());
  run.To(12500);
  EXPECT_EQ(run.chosen, std::vector<std::string>{"exercise-3"});
}

// Two switches: the presses for "17", and the moves to the way home.
int PressesFor(Pattern pattern, const std::vector<Item>& wanted) {
  Play run(Two(pattern), Screen::Exercise);
  int presses = 0;
  std::uint32_t ms = 0;
  for (std::size_t i = 0; i < wanted.size(); i++) {
    Item item = wanted[i];
    while (run.chosen.size() < i + 1 && presses < 50) {
      Frame frame = run.driver.Framed();
      bool in = false;
      for (int i = 0; i < frame.count; i++) in = in || frame.items[i] == item;
      ms += 400;
      run.Press(in ? Switch::Choose : Switch::Next, ms);
      presses++;
    }
    EXPECT_EQ(run.chosen.back(), ItemName(item));
  }
  return presses;
}

TEST(Driver, GroupsTakeFewerPressesAndHomeIsNear) {
  // Before the groups, a line of 1 to 0 and the house: "17" took 1 + 7 presses.
  EXPECT_LT(PressesFor(Pattern::Groups, {Item::Digit1, Item::Digit7}), 8);
  for (Pattern pattern : {Pattern::Groups, Pattern::Line}) {
    // Home: at most 3 frames shown before it (moves), and its choice.
    int presses = PressesFor(pattern, {Item::Menu});
    EXPECT_LE(presses, pattern == Pattern::Groups ? 4 : 1);
  }
}

TEST(Driver, NewScreenStartsOverAndAPressBeforeItIsNotTaken) {
  Play run(Two(), Screen::Menu);
  run.Press(Switch::Next, 100);
  run.seen.screen = Screen::Exercise;
  run.To(200);
  EXPECT_EQ(run.Framed(), "menu");
  run.Take(run.driver.Down(Switch::Choose, 150));  // began on the screen before
  EXPECT_TRUE(run.chosen.empty());
}

TEST(Driver, AScreenOfTheProgramsOwnIsALineOfItsChoices) {
  // "Who is playing?" with three children, whatever the pattern: a line, chosen as framed.
  for (Settings settings : {Two(Pattern::Groups), One(1000, Pattern::Groups)}) {
    Driver driver(settings);
    Seen seen = Listening(Screen::Choices);
    seen.choices = 3;
    driver.Update(seen, 0);
    EXPECT_EQ(driver.Framed().count, 1);
    EXPECT_EQ(driver.Framed().items[0], Item::Choice1);
    if (settings.mode == Mode::TwoSwitches) {
      driver.Down(Switch::Next, 400);
      driver.Down(Switch::Next, 800);
    } else {
      driver.Update(seen, 1000);
      driver.Update(seen, 2000);
    }
    Output out = driver.Down(Switch::Choose, 2100);
    ASSERT_TRUE(out.chosen.has_value());
    EXPECT_EQ(*out.chosen, Item::Choice3);
    EXPECT_EQ(StrokeFor(Item::Choice3, 20).ascii, '3');
    EXPECT_EQ(PreviewOf(Item::Choice3, 20).clip, 2);  // "three"
  }
  Driver none(Two());
  Seen empty = Listening(Screen::Choices);
  none.Update(empty, 0);
  EXPECT_EQ(none.Framed().count, 0);
  EXPECT_TRUE(none.Down(Switch::Choose, 500).events.back().kind == Event::Ignored);
}

TEST(Driver, PadButtonsAreOneTable) {
  EXPECT_EQ(PadSwitch(0), Switch::Choose);
  EXPECT_EQ(PadSwitch(1), Switch::Next);
  EXPECT_EQ(PadSwitch(7), Switch::Next);
  EXPECT_EQ(PadSwitch(-1), Switch::Next);
}

TEST(Scanner, StrokesOfTheChoices) {
  struct Row {
    Item item;
    int range;
    Stroke want;
  } rows[] = {
      {Item::Exercise1, 20, {'1', 2}}, {Item::Exercise2, 20, {'2', 3}},
      {Item::Exercise3, 10, {'3', 4}}, {Item::Girl, 20, {0, 75}},
      {Item::Boy, 20, {0, 77}},        {Item::Range, 20, {0, 80}},
      {Item::Range, 10, {0, 72}},  // the arrow that turns it
      {Item::Digit1, 20, {'1', 2}},    {Item::Digit7, 20, {'7', 8}},
      {Item::Digit9, 20, {'9', 10}},   {Item::Digit0, 20, {'0', 11}},
      {Item::Menu, 20, {27, 1}},       {Item::Undo, 20, {8, 14}},
      {Item::Again, 20, {'r', 19}},
  };
  for (const Row& row : rows) {
    Stroke got = StrokeFor(row.item, row.range);
    EXPECT_EQ(got.ascii, row.want.ascii) << ItemName(row.item) << " " << row.range;
    EXPECT_EQ(got.scan, row.want.scan) << ItemName(row.item) << " " << row.range;
  }
}

TEST(Scanner, ParsesItsSettings) {
  struct Row {
    const char* text;
    bool ok;
    std::uint32_t ms;
  } rows[] = {
      {"1", true, 1000},   {"10", true, 10000},    {"2.5", true, 2500},
      {"0.5", true, 500},  {"1.0005", true, 1001}, {"0.49", false, 0},
      {"10.01", false, 0}, {"0", false, 0},        {"", false, 0},
      {"-2", false, 0},    {"2s", false, 0},       {"1e0", false, 0},
      {"nan", false, 0},   {"inf", false, 0},      {".", false, 0},
      {"1..2", false, 0},  {" 2", false, 0},       {"99999999999999999999", false, 0},
  };
  for (const Row& row : rows) {
    std::uint32_t ms = 0;
    std::string why;
    EXPECT_EQ(ParseScanSeconds(row.text, &ms, &why), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(ms, row.ms) << row.text;
    } else {
      EXPECT_FALSE(why.empty()) << row.text;
    }
  }
  Mode mode = Mode::Off;
  EXPECT_TRUE(ParseMode("two", &mode));
  EXPECT_EQ(mode, Mode::TwoSwitches);
  EXPECT_TRUE(ParseMode("one", &mode));
  EXPECT_EQ(mode, Mode::OneSwitch);
  EXPECT_FALSE(ParseMode("Two", &mode));
  EXPECT_FALSE(ParseMode("", &mode));
}

TEST(Scanner, SettingsWords) {
  Settings settings;
  std::string why;
  ASSERT_TRUE(
      ParseSettings("mode=one speed=1.5 first=0 hold=0.25 guard=0.1 pause=2 rounds=5 "
                    "pattern=line start=press step=yes say=yes colour=cyan width=4",
                    &settings, &why))
      << why;
  EXPECT_EQ(settings.mode, Mode::OneSwitch);
  EXPECT_EQ(settings.scan_ms, 1500u);
  EXPECT_EQ(settings.hold_ms, 250u);
  EXPECT_EQ(settings.rounds, 5);
  EXPECT_EQ(settings.pattern, Pattern::Line);
  EXPECT_EQ(settings.start, Start::FirstPress);
  EXPECT_TRUE(settings.step);
  EXPECT_EQ(settings.frame_width, 4);
  // Written and read back, the same.
  Settings again;
  ASSERT_TRUE(ParseSettings(SettingsText(settings), &again, &why)) << SettingsText(settings);
  EXPECT_EQ(SettingsText(again), SettingsText(settings));
  // The page's first form.
  Settings old;
  ASSERT_TRUE(ParseSettings("two 3 say", &old, &why));
  EXPECT_EQ(old.mode, Mode::TwoSwitches);
  EXPECT_EQ(old.scan_ms, 3000u);
  EXPECT_TRUE(old.say);
  // Faults leave the settings as they were.
  for (const char* bad : {"hold=3", "rounds=0", "rounds=11", "speed=0.4", "width=5", "mode=three",
                          "colour=red", "step=maybe", "nonsense", "speed", "=1", "two 2 loud"}) {
    Settings kept = settings;
    EXPECT_FALSE(ParseSettings(bad, &kept, &why)) << bad;
    EXPECT_FALSE(why.empty()) << bad;
    EXPECT_EQ(SettingsText(kept), SettingsText(settings)) << bad;
  }
  EXPECT_FALSE(ParseSettings(std::string(500, ' '), &settings, &why));
}

// ---- The screens the game draws --------------------------------------------------------------

TEST(ScreenOf, TellsTheGamesOwnScreens) {
  unsetenv("BLASTER");
  gametest::GameDir dir(gametest::FixturePictures());
  std::vector<std::string> seen;
  auto look = [&](const char* when) {
    return gametest::Call([&seen, when] {
      const std::uint8_t* frame = platform::FrameBuffer();
      Screen screen = ScreenOf(frame);
      std::string text = std::string(when) + ": " +
                         (screen == Screen::Menu       ? "menu"
                          : screen == Screen::Exercise ? "exercise"
                                                       : "none");
      if (screen == Screen::Menu) text += " " + std::to_string(RangeShown(frame));
      seen.push_back(text);
    });
  };
  gametest::Result result = gametest::RunGame(
      dir.path(), {look("power-on"),           gametest::SyncKey(),    look("start"),
                   gametest::TypeExtended(80), gametest::SyncKey(),    look("after Down"),
                   gametest::TypeExtended(77), gametest::SyncKey(),    look("boy chosen"),
                   gametest::Type("1"),        gametest::WaitMs(5000), look("exercise one"),
                   gametest::Type("\x1b"),     gametest::SyncKey(),    look("back"),
                   gametest::TypeExtended(72), gametest::SyncKey(),    look("after Up"),
                   gametest::Type("2"),        gametest::WaitMs(3000), look("exercise two"),
                   gametest::Type("\x1b"),     gametest::SyncKey(),    gametest::Type("3"),
                   gametest::WaitMs(5000),     look("exercise three"), gametest::Type("\x1b"),
                   gametest::SyncKey(),        look("menu again")});
  EXPECT_TRUE(result.steps_done);
  std::vector<std::string> want = {"power-on: none",           "start: menu 20",
                                   "after Down: menu 10",      "boy chosen: menu 10",
                                   "exercise one: exercise",   "back: menu 10",
                                   "after Up: menu 20",        "exercise two: exercise",
                                   "exercise three: exercise", "menu again: menu 20"};
  EXPECT_EQ(seen, want);
}

}  // namespace
