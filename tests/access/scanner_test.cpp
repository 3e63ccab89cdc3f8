// The scanner: press sequences at chosen times in both modes, the automatic scan and its pause,
// tremor presses, the key strokes of the choices, and the screens read from the game's drawing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/scanner.h"
#include "platform/platform.h"
#include "tests/game/harness.h"

using namespace scanning;

namespace {

// One input to a scanner: a screen seen, a switch press, or the clock reaching a time; and what
// the trace shows after it ("moved digit-2", "chose girl", "ignored", "paused", "woke digit-1").
struct Input {
  // Play maps each kind to one scanner call: See to See, Next and Choose to Press with that
  // switch, and Clock to Tick. The ms value is the time of that call.
  enum Kind { See, Next, Choose, Clock } kind;
  std::uint32_t ms;
  // Only See inputs read this field; the other helpers leave it at None.
  Screen screen = Screen::None;
};

Input Seen(Screen screen, std::uint32_t ms) { return {Input::See, ms, screen}; }
Input NextAt(std::uint32_t ms) { return {Input::Next, ms}; }
Input ChooseAt(std::uint32_t ms) { return {Input::Choose, ms}; }
Input ClockAt(std::uint32_t ms) { return {Input::Clock, ms}; }

// Turns a change into the words the wanted traces use. Nothing gives an empty string, but Play
// never passes it here because note drops it first.
std::string Describe(const Change& change) {
  switch (change.kind) {
    case Change::Moved: return std::string("moved ") + ItemName(change.item);
    case Change::Chosen: return std::string("chose ") + ItemName(change.item);
    case Change::Woke: return std::string("woke ") + ItemName(change.item);
    case Change::Paused: return "paused";
    case Change::Ignored: return "ignored";
    case Change::Nothing: break;
  }
  return "";
}

// Every change the inputs cause, in order; a clock input runs every step due by then.
std::vector<std::string> Play(Settings settings, const std::vector<Input>& inputs) {
  Scanner scanner(settings);
  std::vector<std::string> seen;
  // Only changes other than Nothing reach the trace, so a press or tick that does nothing leaves
  // no entry.
  auto note = [&](const Change& change) {
    if (change.kind != Change::Nothing) seen.push_back(Describe(change));
  };
  for (const Input& input : inputs) {
    switch (input.kind) {
      case Input::See: note(scanner.See(input.screen, input.ms)); break;
      case Input::Next: note(scanner.Press(Switch::Next, input.ms)); break;
      case Input::Choose: note(scanner.Press(Switch::Choose, input.ms)); break;
      case Input::Clock:
        // Tick is called again at the same time until it answers Nothing, so one late clock
        // reports every step due by then. For example, at the fastest speed, a clock at 3650
        // yields three moves at once. The loop ends only if Tick eventually runs out of due steps.
        for (Change c = scanner.Tick(input.ms); c.kind != Change::Nothing; c = scanner.Tick(input.ms)) note(c);
        break;
    }
  }
  return seen;
}

// Two-switch settings. The scan time and rounds are filled with the defaults.
Settings Two() { return {Mode::TwoSwitches, kDefaultScanMs, kDefaultRounds}; }
// One-switch settings. The scan time and number of rounds can be overridden, as the pause cases do
// with One(1000, 1).
Settings One(std::uint32_t scan_ms = kDefaultScanMs, int rounds = kDefaultRounds) {
  return {Mode::OneSwitch, scan_ms, rounds};
}

// One table row: a name printed when the row fails, the settings, the inputs in the order they are
// given (not sorted by time), and the exact trace wanted.
struct Case {
  const char* name;
  Settings settings;
  std::vector<Input> inputs;
  std::vector<std::string> want;
};

TEST(Scanner, PressSequences) {
  // The times are chosen to sit on the edges. In the bounce rows, a Next taken at 1000 makes one
  // at 1299 (299 ms later) a bounce and one at 1300 a move. In the last-rounds row, 11 exercise
  // items per round with 2000 ms steps put the third round's last item at 64000, so a press at
  // 65999 still chooses it. In the wrap row, 0xFFFFFF00 to 0x100 is 512 ms later, past the bounce
  // gap and short of a 1000 ms step.
  const Case cases[] = {
      {"two switches step and choose in the menu", Two(),
       {Seen(Screen::Menu, 0), NextAt(1000), NextAt(2000), NextAt(3000), ChooseAt(4000)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved girl", "chose girl"}},
      {"two switches: the highlight wraps from the last item to the first", Two(),
       {Seen(Screen::Menu, 0), NextAt(400), NextAt(800), NextAt(1200), NextAt(1600), NextAt(2000),
        NextAt(2400), ChooseAt(2800)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved girl", "moved boy",
        "moved range", "moved exercise-1", "chose exercise-1"}},
      {"after a choice the highlight starts again at the first item", Two(),
       {Seen(Screen::Exercise, 0), NextAt(500), NextAt(1000), ChooseAt(1500), ChooseAt(2000)},
       {"moved digit-1", "moved digit-2", "moved digit-3", "chose digit-3", "chose digit-1"}},
      {"the exercise's last items are 0 and the way home", Two(),
       {Seen(Screen::Exercise, 0), NextAt(400), NextAt(800), NextAt(1200), NextAt(1600), NextAt(2000),
        NextAt(2400), NextAt(2800), NextAt(3200), NextAt(3600), ChooseAt(4000), NextAt(4400),
        NextAt(4800), NextAt(5200), NextAt(5600), NextAt(6000), NextAt(6400), NextAt(6800), NextAt(7200),
        NextAt(7600), NextAt(8000), ChooseAt(8400)},
       {"moved digit-1", "moved digit-2", "moved digit-3", "moved digit-4", "moved digit-5", "moved digit-6",
        "moved digit-7", "moved digit-8", "moved digit-9", "moved digit-0", "chose digit-0", "moved digit-2",
        "moved digit-3", "moved digit-4", "moved digit-5", "moved digit-6", "moved digit-7", "moved digit-8",
        "moved digit-9", "moved digit-0", "moved menu", "chose menu"}},
      {"a press within 0.3 s of the last one taken is a tremor's bounce", Two(),
       {Seen(Screen::Menu, 0), NextAt(1000), NextAt(1299), ChooseAt(1150), NextAt(1300), ChooseAt(1599),
        ChooseAt(1600)},
       {"moved exercise-1", "moved exercise-2", "ignored", "ignored", "moved exercise-3", "ignored",
        "chose exercise-3"}},
      {"an ignored press does not restart the bounce time", Two(),
       {Seen(Screen::Menu, 0), NextAt(1000), NextAt(1200), NextAt(1310)},
       {"moved exercise-1", "moved exercise-2", "ignored", "moved exercise-3"}},
      {"a new screen starts at its first item", Two(),
       {Seen(Screen::Menu, 0), NextAt(500), NextAt(1000), Seen(Screen::Exercise, 1200), NextAt(1500),
        Seen(Screen::Exercise, 1600), Seen(Screen::Menu, 1700)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved digit-1", "moved digit-2",
        "moved exercise-1"}},
      {"nothing to scan on an empty screen: presses are ignored", Two(),
       {Seen(Screen::None, 0), NextAt(500), ChooseAt(1000), Seen(Screen::Menu, 1100), ChooseAt(1200)},
       {"ignored", "ignored", "moved exercise-1", "chose exercise-1"}},
      {"one switch: the highlight moves on its own, either switch chooses", One(),
       {Seen(Screen::Menu, 0), ClockAt(1999), ClockAt(2000), ClockAt(5000), NextAt(5000), ClockAt(6999),
        ClockAt(7000), ChooseAt(7500)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "chose exercise-3", "moved exercise-2",
        "chose exercise-2"}},
      {"one switch at the fastest speed keeps its beat across a late clock", One(kFastestScanMs),
       {Seen(Screen::Exercise, 100), ClockAt(3650), ChooseAt(3700)},
       {"moved digit-1", "moved digit-2", "moved digit-3", "moved digit-4", "chose digit-4"}},
      {"one switch pauses after the rounds, and a press only wakes it", One(1000, 1),
       {Seen(Screen::Menu, 0), ClockAt(5999), ClockAt(6000), ClockAt(60000), ChooseAt(60000), ClockAt(60999),
        ClockAt(61000), ChooseAt(61500)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved girl", "moved boy", "moved range",
        "paused", "woke exercise-1", "moved exercise-2", "chose exercise-2"}},
      {"one switch: a choice starts the rounds again", One(1000, 1),
       {Seen(Screen::Menu, 0), ClockAt(5000), ChooseAt(5000), ClockAt(10999), ChooseAt(11000)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved girl", "moved boy", "moved range",
        "chose range", "moved exercise-2", "moved exercise-3", "moved girl", "moved boy", "moved range",
        "chose range"}},
      {"one switch: a bounce does not wake a paused scan twice", One(1000, 1),
       {Seen(Screen::Menu, 0), ClockAt(6000), ChooseAt(7000), ChooseAt(7200), ClockAt(7999)},
       {"moved exercise-1", "moved exercise-2", "moved exercise-3", "moved girl", "moved boy", "moved range",
        "paused", "woke exercise-1", "ignored"}},
      {"the default is three whole rounds before the pause", One(),
       {Seen(Screen::Exercise, 0), ClockAt(65999), ChooseAt(65999)},
       {"moved digit-1", "moved digit-2", "moved digit-3", "moved digit-4", "moved digit-5", "moved digit-6",
        "moved digit-7", "moved digit-8", "moved digit-9", "moved digit-0", "moved menu",
        "moved digit-1", "moved digit-2", "moved digit-3", "moved digit-4", "moved digit-5", "moved digit-6",
        "moved digit-7", "moved digit-8", "moved digit-9", "moved digit-0", "moved menu",
        "moved digit-1", "moved digit-2", "moved digit-3", "moved digit-4", "moved digit-5", "moved digit-6",
        "moved digit-7", "moved digit-8", "moved digit-9", "moved digit-0", "moved menu",
        "chose menu"}},
      {"the clock keeps working when it wraps past 2^32 ms", One(1000),
       {Seen(Screen::Menu, 0xFFFFFF00u), ChooseAt(0xFFFFFF00u), ChooseAt(0x00000100u)},
       {"moved exercise-1", "chose exercise-1", "chose exercise-1"}},
      {"switch access off: nothing is scanned", {Mode::Off},
       {Seen(Screen::Menu, 0), NextAt(500), ChooseAt(1000), ClockAt(10000)},
       {"moved exercise-1", "ignored", "ignored"}},
  };
  // Comparing whole traces checks the order and the absence of extra changes. The case name shows
  // which row failed.
  for (const Case& c : cases) {
    EXPECT_EQ(Play(c.settings, c.inputs), c.want) << c.name;
  }
}

// Current and NextMove expose the highlight and the time of the next automatic step without
// changing anything.
TEST(Scanner, CurrentAndNextMove) {
  Scanner scanner(One(1000, 1));
  // Before any screen is seen there is nothing highlighted and no step is due.
  EXPECT_EQ(scanner.Current(), std::nullopt);
  EXPECT_EQ(scanner.NextMove(), kNever);
  scanner.See(Screen::Menu, 100);
  EXPECT_EQ(scanner.Current(), Item::Exercise1);
  // The first step is due one scan time after the screen was seen: 100 + 1000.
  EXPECT_EQ(scanner.NextMove(), 1100u);
  // Ticking exactly at each due time: five steps take the six-item menu from exercise-1 to range,
  // and the sixth ends the single round with the pause.
  for (int i = 0; i < 6; i++) scanner.Tick(scanner.NextMove());
  EXPECT_TRUE(scanner.Paused());
  EXPECT_EQ(scanner.Current(), std::nullopt);  // a paused scan shows no highlight to be chosen
  EXPECT_EQ(scanner.NextMove(), kNever);

  Scanner stepping(Two());
  stepping.See(Screen::Exercise, 0);
  // In two-switch mode NextMove stays kNever, and even a tick far ahead produces no change.
  EXPECT_EQ(stepping.NextMove(), kNever);  // two switches: the highlight never moves by itself
  EXPECT_EQ(stepping.Tick(100000).kind, Change::Nothing);
}

// StrokeFor gives the key the game expects for each choice, as an ASCII code and a scan code.
// Digits give their character, while girl, boy and range give only a scan code.
TEST(Scanner, StrokesOfTheChoices) {
  struct Row {
    Item item;
    // Only the Range item depends on the range shown: 20 gives 80 and 10 gives 72, the two codes
    // the screen test below types as Down and Up.
    int range;
    Stroke want;
  } rows[] = {
      {Item::Exercise1, 20, {'1', 2}}, {Item::Exercise2, 20, {'2', 3}}, {Item::Exercise3, 10, {'3', 4}},
      {Item::Girl, 20, {0, 75}},       {Item::Boy, 20, {0, 77}},
      {Item::Range, 20, {0, 80}},      {Item::Range, 10, {0, 72}},  // the arrow that turns it
      {Item::Digit1, 20, {'1', 2}},    {Item::Digit7, 20, {'7', 8}}, {Item::Digit9, 20, {'9', 10}},
      {Item::Digit0, 20, {'0', 11}},   {Item::Menu, 20, {27, 1}},
  };
  for (const Row& row : rows) {
    Stroke got = StrokeFor(row.item, row.range);
    EXPECT_EQ(got.ascii, row.want.ascii) << ItemName(row.item) << " " << row.range;
    EXPECT_EQ(got.scan, row.want.scan) << ItemName(row.item) << " " << row.range;
  }
}

// The scan time is given in seconds as plain decimal text and stored in ms. The rows accept 1 to 5
// s and round 1.0005 to 1001. They reject signs, units, exponents, nan, inf, stray dots, leading
// spaces and numbers too long to fit.
TEST(Scanner, ParsesItsSettings) {
  struct Row {
    const char* text;
    bool ok;
    std::uint32_t ms;
  } rows[] = {
      {"1", true, 1000},  {"5", true, 5000},   {"2.5", true, 2500}, {"1.0005", true, 1001},
      {"0.9", false, 0},  {"5.01", false, 0},  {"0", false, 0},     {"", false, 0},
      {"-2", false, 0},   {"2s", false, 0},    {"1e0", false, 0},   {"nan", false, 0},
      {"inf", false, 0},  {".", false, 0},     {"1..2", false, 0},  {" 2", false, 0},
      {"99999999999999999999", false, 0},
  };
  for (const Row& row : rows) {
    std::uint32_t ms = 0;
    std::string why;
    EXPECT_EQ(ParseScanSeconds(row.text, &ms, &why), row.ok) << row.text;
    if (row.ok) {
      EXPECT_EQ(ms, row.ms) << row.text;
    } else {
      // Every rejection must come with a reason the caller can show.
      EXPECT_FALSE(why.empty()) << row.text;
    }
  }
  Mode mode = Mode::Off;
  EXPECT_TRUE(ParseMode("two", &mode));
  EXPECT_EQ(mode, Mode::TwoSwitches);
  EXPECT_TRUE(ParseMode("one", &mode));
  EXPECT_EQ(mode, Mode::OneSwitch);
  // Mode names are matched exactly, so a capital letter fails.
  EXPECT_FALSE(ParseMode("Two", &mode));
  EXPECT_FALSE(ParseMode("", &mode));
}

// ---- The screens the game draws --------------------------------------------------------------

TEST(ScreenOf, TellsTheGamesOwnScreens) {
  unsetenv("BLASTER");
  gametest::GameDir dir(gametest::FixturePictures());
  std::vector<std::string> seen;
  // look builds a game step that reads the frame being drawn and records which screen ScreenOf
  // sees. On the menu it also records RangeShown, the range the picture shows.
  auto look = [&](const char* when) {
    return gametest::Call([&seen, when] {
      const std::uint8_t* frame = platform::FrameBuffer();
      Screen screen = ScreenOf(frame);
      std::string text = std::string(when) + ": " +
                         (screen == Screen::Menu ? "menu" : screen == Screen::Exercise ? "exercise" : "none");
      if (screen == Screen::Menu) text += " " + std::to_string(RangeShown(frame));
      seen.push_back(text);
    });
  };
  // Keys are typed as the game reads them. SyncKey lets each key take effect before the next look,
  // and the waits give an exercise time to draw. In the trace, Down turns range 20 into 10, the
  // Right press for boy leaves it, and Up brings back 20, which the menu still shows after
  // exercise three.
  gametest::Result result = gametest::RunGame(
      dir.path(),
      {look("power-on"), gametest::SyncKey(), look("start"), gametest::TypeExtended(80), gametest::SyncKey(),
       look("after Down"), gametest::TypeExtended(77), gametest::SyncKey(), look("boy chosen"),
       gametest::Type("1"), gametest::WaitMs(5000), look("exercise one"), gametest::Type("\x1b"),
       gametest::SyncKey(), look("back"), gametest::TypeExtended(72), gametest::SyncKey(),
       look("after Up"), gametest::Type("2"), gametest::WaitMs(3000), look("exercise two"),
       gametest::Type("\x1b"), gametest::SyncKey(), gametest::Type("3"), gametest::WaitMs(5000),
       look("exercise three"), gametest::Type("\x1b"), gametest::SyncKey(), look("menu again")});
  // The game has to get through every step; otherwise the trace would be cut short.
  EXPECT_TRUE(result.steps_done);
  std::vector<std::string> want = {
      "power-on: none",   "start: menu 20",         "after Down: menu 10",   "boy chosen: menu 10",
      "exercise one: exercise", "back: menu 10",    "after Up: menu 20",     "exercise two: exercise",
      "exercise three: exercise", "menu again: menu 20"};
  EXPECT_EQ(seen, want);
}

}  // namespace
