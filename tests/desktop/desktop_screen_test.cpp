// The desktop program's own screens and clicks under Xvfb, driven through the XTest extension as
// a keyboard and a mouse would: clicks on the menu's range, girl and boy choose them, one on the
// first exercise starts it and one beside the pictures does nothing; the parents' screen opens
// from --parents and from Ctrl+P held with the number-words question, shows the record, forgets
// it only when confirmed, takes the family voice from the file chooser, and gives the game back
// as it was. Each step waits for the game's own word that it has done it (its trace lines).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/game_trace.h"
#include "tests/desktop/xtest_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_program;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024, kScreenHeight = 600;
// The game's picture full screen on it: 800 x 600 from x 112, 2.5 screen pixels a picture pixel.
constexpr int kViewX = 112, kViewWidth = 800;

// The green of the parents' screen's "right" marks (20, 56, 24 of 63).
constexpr std::uint32_t kMarkGreen =
    (20u * 255 / 63) << 16 | (56u * 255 / 63) << 8 | (24u * 255 / 63);

using Image = std::vector<std::uint32_t>;  // 0xRRGGBB, row by row

class DesktopScreen : public XTestScreen {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    trace_ = game_trace::Trace(dir_ / "game-trace.txt");
    StartScreen(kScreenWidth, kScreenHeight);
  }

  fs::path Record() const { return dir_ / "state/nubbo123/progress.csv"; }

  void KeepRecord() {
    fs::create_directories(Record().parent_path());
    fs::permissions(dir_ / "state", fs::perms::owner_all);
    fs::permissions(Record().parent_path(), fs::perms::owner_all);
    WriteText(Record(),
              "time,exercise,asked,answer,right\n2026-01-05 10:00:00,1,4,4,1\n"
              "2026-01-05 10:00:09,1,6,9,0\n");
  }

  void Start(const std::vector<std::string>& args,
             const std::map<std::string, std::string>& more = {}) {
    std::map<std::string, std::string> env = {{"DISPLAY", display_name_},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"XDG_STATE_HOME", (dir_ / "state").string()},
                                              {"XDG_DATA_HOME", (dir_ / "data").string()},
                                              {"NUBBO_PARENTS_QUESTION", "714"},
                                              {"NUBBO_TRACE", trace_.file().string()}};
    for (const auto& [name, value] : more) env[name] = value;
    game_ = Spawn(NUBBO123_PATH, args, Environment(env, {"NUBBO_WINDOWED", "WAYLAND_DISPLAY"}),
                  NUBBO_DATA_DIR, dir_ / "output.txt");
    ASSERT_GT(game_, 0);
  }

  Image Shot() {
    Image image;
    XImage* shot = XGetImage(display_, DefaultRootWindow(display_), 0, 0, kScreenWidth,
                             kScreenHeight, AllPlanes, ZPixmap);
    if (shot == nullptr) return image;
    image.resize(static_cast<std::size_t>(kScreenWidth) * kScreenHeight);
    for (int y = 0; y < kScreenHeight; ++y)
      for (int x = 0; x < kScreenWidth; ++x)
        image[y * kScreenWidth + x] = XGetPixel(shot, x, y) & 0xFFFFFF;
    XDestroyImage(shot);
    return image;
  }

  static double Changed(const Image& a, const Image& b) {
    if (a.size() != b.size() || a.empty()) return 1.0;
    std::size_t differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i) differ += a[i] != b[i];
    return static_cast<double>(differ) / static_cast<double>(a.size());
  }

  static int Count(const Image& image, std::uint32_t colour) {
    int n = 0;
    for (std::uint32_t pixel : image) n += pixel == colour;
    return n;
  }

  // The picture's pixel (x, y) as the window shows it (its middle, full screen).
  static std::uint32_t PictureAt(const Image& image, int x, int y) {
    int sx = kViewX + (x * kViewWidth + kViewWidth / 2) / 320;
    int sy = (y * kScreenHeight + kScreenHeight / 2) / 200;
    return image.empty() ? 0 : image[static_cast<std::size_t>(sy) * kScreenWidth + sx];
  }

  // The menu is on the screen: its stepped border of palette entries 148, 150, ... 158.
  static bool MenuShown(const Image& image) {
    for (int i = 0; i < 6; ++i) {
      if (PictureAt(image, i, i) != GameColour(148 + 2 * i)) return false;
    }
    return true;
  }

  // The menu, once the game waits for its first key: the picture then is the whole menu.
  Image Menu() {
    EXPECT_TRUE(trace_.Next("ready")) << trace_.Text();
    return Shot();
  }

  // Presses `sym`: the key code the game takes next (-1: none came), once it waits again. A key
  // that does nothing there shows that the game has seen whatever came before it.
  int KeyTaken(KeySym sym) {
    Press(sym);
    game_trace::Line taken = trace_.NextOf({"key"});
    if (taken.ms < 0 || !trace_.Next("ready")) return -1;
    return std::atoi(taken.what.c_str() + 4);
  }
  // Presses `sym` while a screen of the program's own runs: whether it took `code` and then waited
  // again with its picture drawn.
  bool ScreenTakes(KeySym sym, int code) {
    Press(sym);
    return trace_.Next("screen key " + std::to_string(code)) && trace_.Next("ready");
  }
  // A left click at (x, y) of the game's 320 x 200 picture.
  void Click(int x, int y) {
    int sx = kViewX + (x * kViewWidth + kViewWidth / 2) / 320;
    int sy = (y * kScreenHeight + kScreenHeight / 2) / 200;
    ClickAt(sx, sy);
  }

  game_trace::Trace trace_{""};
};

TEST_F(DesktopScreen, ClicksOnTheMenusPicturesChooseAndStartExerciseOne) {
  Start({});
  Image menu = Menu();
  ASSERT_TRUE(MenuShown(menu)) << ReadText(dir_ / "output.txt");
  Click(5, 100);    // the menu's border, beside every picture
  Click(300, 150);  // right of the third box
  // x does nothing in the menu: once the game has taken it, it has seen the clicks before it.
  EXPECT_EQ(KeyTaken(XK_x), 'x') << "a click beside the pictures typed a key\n" << trace_.Text();
  EXPECT_LT(Changed(menu, Shot()), 0.01) << "a click beside the pictures changed the screen";
  // The choices: the range picture turns 1-20 to 1-10 and back (the top of its twentieth step
  // shows entry 251 at 1-20), the boy and the girl take the frame (entry 235 around the boy).
  const std::uint32_t twentieth = GameColour(251), chosen = GameColour(235);
  constexpr int kUp = 128 + 72, kDown = 128 + 80, kLeft = 128 + 75, kRight = 128 + 77;
  struct Choice {
    const char* name;
    int x, y;
    int key;  // the key code the click types
    int at_x, at_y;
    bool shown;  // whether (at_x, at_y) shows `colour` afterwards
    std::uint32_t colour;
  };
  const Choice choices[] = {
      {"range to 1-10", 195, 90, kDown, 176, 124, false, twentieth},
      {"range back to 1-20", 195, 90, kUp, 176, 124, true, twentieth},
      {"the boy", 160, 90, kRight, 149, 66, true, chosen},
      {"the girl", 125, 90, kLeft, 149, 66, false, chosen},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    Click(c.x, c.y);
    ASSERT_TRUE(trace_.KeysThenReady({c.key})) << trace_.Text();
    Image now = Shot();
    EXPECT_TRUE(MenuShown(now));
    EXPECT_EQ(PictureAt(now, c.at_x, c.at_y) == c.colour, c.shown);
  }

  Click(88, 150);  // the first exercise's box
  ASSERT_TRUE(trace_.KeysThenReady({'1'}))
      << "the first exercise did not start: " << ReadText(dir_ / "output.txt") << trace_.Text();
  // It waits for the answer: the cat has finished moving its mouth.
  Image exercise = Shot();
  EXPECT_FALSE(MenuShown(exercise));
  // Its screen is the game's, not the menu: a click there is no answer and changes nothing.
  Click(88, 150);
  EXPECT_EQ(KeyTaken(XK_x), 'x') << "a click on the exercise typed a key\n" << trace_.Text();
  EXPECT_LT(Changed(exercise, Shot()), 0.01);
}

TEST_F(DesktopScreen, TheParentsScreenShowsTheRecordAndForgetsItOnlyWhenConfirmed) {
  KeepRecord();
  Start({"--parents"});
  ASSERT_TRUE(trace_.Next("ready")) << ReadText(dir_ / "output.txt");
  EXPECT_GT(Count(Shot(), kMarkGreen), 0)
      << "no right answer marked: " << ReadText(dir_ / "output.txt");
  ASSERT_TRUE(ScreenTakes(XK_1, '1'));
  ASSERT_TRUE(ScreenTakes(XK_2, '2'));  // not the same key again: the record is kept
  EXPECT_TRUE(fs::exists(Record()));
  ASSERT_TRUE(ScreenTakes(XK_1, '1'));
  ASSERT_TRUE(ScreenTakes(XK_1, '1'));
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_EQ(Count(Shot(), kMarkGreen), 0) << "the forgotten record is still shown";
  Press(XK_Escape);
  int raw = desktop_program::WaitFor(game_, 10s);
  ASSERT_GE(raw, 0) << "Esc did not close the screen";
  game_ = -1;
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadText(dir_ / "output.txt");
}

TEST_F(DesktopScreen, CtrlPHeldAndTheQuestionOpenItOverThePausedGame) {
  KeepRecord();
  Start({});
  Image menu = Menu();
  ASSERT_TRUE(MenuShown(menu)) << ReadText(dir_ / "output.txt");
  auto is_menu = [&](const Image& now) { return Changed(menu, now) < 0.001; };

  // A child's chance press: Ctrl+P let go after half a second (a hold timed on purpose, shorter
  // than the two seconds it takes). The game then takes x, a key that does nothing in the menu:
  // no screen lies over it.
  Key(XK_Control_L, true);
  Key(XK_p, true);
  std::this_thread::sleep_for(500ms);
  Key(XK_p, false);
  Key(XK_Control_L, false);
  EXPECT_EQ(KeyTaken(XK_x), 'x') << trace_.Text();
  EXPECT_TRUE(trace_.Found("screen").empty()) << "a short Ctrl+P opened something";
  EXPECT_TRUE(is_menu(Shot())) << "a short Ctrl+P opened something";

  struct Case {
    const char* name;
    std::vector<KeySym> typed;
    bool opens;
    bool held_on;  // Ctrl let go before P once the question is up: P repeats as a letter
  };
  const Case cases[] = {
      {"a wrong digit", {XK_7, XK_2}, false, false},
      {"Esc", {XK_Escape}, false, false},
      {"the right digits", {XK_7, XK_1, XK_4}, true, false},
      {"the right digits after Ctrl+P held on", {XK_7, XK_1, XK_4}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Ctrl+P held until the game opens its question, which must take the two seconds.
    auto pressed = std::chrono::steady_clock::now();
    Key(XK_Control_L, true);
    Key(XK_p, true);
    bool opened = trace_.Next("screen open");
    auto held = std::chrono::steady_clock::now() - pressed;
    if (c.held_on) {
      // A parent's hand leaves Ctrl first: the question takes P's repeat, and passes it over.
      Key(XK_Control_L, false);
      ASSERT_TRUE(trace_.Next("screen key " + std::to_string('p'))) << trace_.Text();
    }
    Key(XK_p, false);
    Key(XK_Control_L, false);
    ASSERT_TRUE(opened) << "no question after Ctrl+P held\n" << trace_.Text();
    EXPECT_GE(held, 2000ms) << "the question opened before Ctrl+P was held long enough";
    ASSERT_TRUE(trace_.Next("ready"));
    Image question = Shot();
    ASSERT_FALSE(is_menu(question)) << "no question after Ctrl+P held";
    EXPECT_EQ(Count(question, kMarkGreen), 0) << "the record shows before the question is answered";
    for (KeySym key : c.typed) Press(key);
    if (c.opens) {
      ASSERT_TRUE(trace_.Next("screen key " + std::to_string('4')));
      ASSERT_TRUE(trace_.Next("ready"));
      EXPECT_GT(Count(Shot(), kMarkGreen), 0) << "the parents' screen did not show the record";
      Press(XK_Escape);
    }
    ASSERT_TRUE(trace_.Next("screen closed")) << trace_.Text();
    ASSERT_TRUE(trace_.Next("ready"));
    EXPECT_TRUE(is_menu(Shot())) << "the game's picture did not come back as it was";
  }
  // The game plays on: a click on the first exercise still starts it.
  Click(88, 150);
  ASSERT_TRUE(trace_.KeysThenReady({'1'})) << trace_.Text();
  EXPECT_GT(Changed(menu, Shot()), 0.3);
  EXPECT_TRUE(fs::exists(Record()));
}

// Playing as Leo, the screen shows Leo's answers and forgets only his; key 4 shows every child's
// together, then each other child's. Each right answer is one green mark of the same shape: Leo
// has one, Mia three.
TEST_F(DesktopScreen, ThePlayingChildsAnswersAreShownAndForgottenUnlessEveryChildIsAsked) {
  fs::create_directories(Record().parent_path());
  fs::permissions(dir_ / "state", fs::perms::owner_all);
  fs::permissions(Record().parent_path(), fs::perms::owner_all);
  const std::string mias =
      "2026-01-05 10:01:00,1,6,6,1,Mia\n2026-01-05 10:01:05,1,7,7,1,Mia\n"
      "2026-01-05 10:01:09,1,8,8,1,Mia\n";
  WriteText(Record(),
            "time,exercise,asked,answer,right,child\n2026-01-05 10:00:00,1,4,4,1,Leo\n" + mias);
  Start({"--child", "Leo"});
  ASSERT_TRUE(MenuShown(Menu())) << ReadText(dir_ / "output.txt");
  // Ctrl+P held until the game opens its question; the number words answered.
  Key(XK_Control_L, true);
  Key(XK_p, true);
  bool opened = trace_.Next("screen open");
  Key(XK_p, false);
  Key(XK_Control_L, false);
  ASSERT_TRUE(opened) << "no question after Ctrl+P held\n" << trace_.Text();
  ASSERT_TRUE(trace_.Next("ready"));
  for (KeySym key : {XK_7, XK_1, XK_4}) Press(key);
  ASSERT_TRUE(trace_.Next("screen key " + std::to_string('4')) && trace_.Next("ready"))
      << trace_.Text();
  const int leo = Count(Shot(), kMarkGreen);
  ASSERT_GT(leo, 0) << "the parents' screen did not show Leo's answers";
  for (int each : {4, 3, 1}) {  // every child's, Mia's, Leo's again
    SCOPED_TRACE(each);
    ASSERT_TRUE(ScreenTakes(XK_4, '4')) << trace_.Text();
    EXPECT_EQ(Count(Shot(), kMarkGreen), each * leo);
  }
  ASSERT_TRUE(ScreenTakes(XK_1, '1')) << trace_.Text();
  ASSERT_TRUE(ScreenTakes(XK_1, '1')) << trace_.Text();
  EXPECT_EQ(ReadText(Record()), "time,exercise,asked,answer,right,child\n" + mias);
}

// "Choose a family voice" takes the file the desktop's chooser (zenity; a stand-in here that gives
// what the test wrote for it once the test lets it) names, checks it as --install-voice does and
// keeps it; a file that is no voice, or no choice, keeps nothing. "Remove the family voice" removes
// it.
TEST_F(DesktopScreen, TheFamilyVoiceComesFromTheFileChooser) {
  fs::create_directories(dir_ / "bin");
  const std::string hang = (dir_ / "hang").string(), chooser_pid = (dir_ / "chooser.pid").string();
  const std::string go = (dir_ / "go").string();
  // It answers once the test has seen the game wait with the chooser open (the file "go").
  WriteText(dir_ / "bin/zenity", "#!/bin/sh\nif [ -e '" + hang + "' ]; then echo $$ > '" +
                                     chooser_pid + "'; exec sleep 60; fi\nuntil [ -e '" + go +
                                     "' ]; do sleep 0.01; done\nrm '" + go + "'\ncat '" +
                                     (dir_ / "chosen.txt").string() + "'\nexit $(cat '" +
                                     (dir_ / "status.txt").string() + "')\n");
  fs::permissions(dir_ / "bin/zenity", fs::perms::owner_all);
  fs::copy_file(fs::path(NUBBO_DATA_DIR) / "NUBBO123.VOX", dir_ / "family.vox");
  WriteText(dir_ / "short.vox", "VOX but far too short");
  const fs::path kept = dir_ / "data/nubbo123/NUBBO123.VOX";
  Start({"--parents"}, {{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"}});
  ASSERT_TRUE(trace_.Next("ready")) << ReadText(dir_ / "output.txt");
  struct Case {
    const char* name;
    std::string chosen;
    int status;
    bool kept;
  };
  const Case cases[] = {
      {"a file that is no voice", (dir_ / "short.vox").string() + "\n", 0, false},
      {"the chooser cancelled", "", 1, false},
      {"a voice file", (dir_ / "family.vox").string() + "\n", 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteText(dir_ / "chosen.txt", c.chosen);
    WriteText(dir_ / "status.txt", std::to_string(c.status));
    // The screen says the chooser is open and waits; then the chooser answers, and the screen
    // shows what came of it and waits again.
    ASSERT_TRUE(ScreenTakes(XK_2, '2')) << trace_.Text();
    WriteText(go, "");
    ASSERT_TRUE(trace_.Next("ready")) << ReadText(dir_ / "output.txt") << trace_.Text();
    EXPECT_EQ(fs::exists(kept), c.kept) << ReadText(dir_ / "output.txt");
  }
  EXPECT_EQ(ReadText(kept), ReadText(dir_ / "family.vox"));
  ASSERT_TRUE(ScreenTakes(XK_3, '3'));
  EXPECT_FALSE(fs::exists(kept));

  // The game ended while the chooser is still open: the chooser goes too.
  WriteText(hang, "");
  Press(XK_2);
  auto end = std::chrono::steady_clock::now() + game_trace::kLimit;
  while (ReadText(chooser_pid).empty() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  pid_t chooser = static_cast<pid_t>(std::atoi(ReadText(chooser_pid).c_str()));
  ASSERT_GT(chooser, 0);
  kill(game_, SIGTERM);
  int raw = desktop_program::WaitFor(game_, 30s);
  ASSERT_GE(raw, 0) << "the game did not end";
  game_ = -1;
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << ReadText(dir_ / "output.txt");
  EXPECT_NE(kill(chooser, 0), 0) << "the chooser was left open";
}

// With no sound device the game's own line is all a parent reads: the sound library's lines about
// the card it did not find (eight of them from ALSA) are not shown. ALSA is asked for a device
// that no machine has.
TEST(DesktopSound, NoDeviceGivesOneLineOfOurOwn) {
  fs::path dir = TempDir("no-sound-device");
  std::map<std::string, std::string> env = {{"SDL_VIDEODRIVER", "offscreen"},
                                            {"SDL_AUDIODRIVER", "alsa"},
                                            {"AUDIODEV", "nubbo-no-such-device"},
                                            {"XDG_STATE_HOME", (dir / "state").string()},
                                            {"XDG_DATA_HOME", (dir / "data").string()}};
  game_trace::Trace trace(dir / "trace.txt");
  env["NUBBO_TRACE"] = trace.file().string();
  pid_t game = Spawn(NUBBO123_PATH, {}, Environment(env, {"SOUND", "BLASTER"}), NUBBO_DATA_DIR,
                     dir / "output.txt");
  ASSERT_GT(game, 0);
  const std::string line = "nubbo123: no sound device; playing without the cat's voice\n";
  // Once the menu waits for a key, everything the start had to say is said.
  EXPECT_TRUE(trace.Next("ready")) << ReadText(dir / "output.txt");
  kill(game, SIGTERM);
  int raw = desktop_program::WaitFor(game, 10s);
  if (raw < 0) Reap(game);
  EXPECT_EQ(ReadText(dir / "output.txt"), line);
  fs::remove_all(dir);
}

}  // namespace
