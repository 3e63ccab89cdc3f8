// The desktop program's own screens and clicks under Xvfb, driven through the XTest extension as
// a keyboard and a mouse would: clicks on the menu's range, girl and boy choose them, one on the
// first exercise starts it and one beside the pictures does nothing; the parents' screen opens
// from --parents and from Ctrl+P held with the number-words question, shows the record, forgets
// it only when confirmed, takes the family voice from the file chooser, and gives the game back
// as it was.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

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
#include "tests/desktop/x_windows.h"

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

class DesktopScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string size = std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24";
    xvfb_ = Spawn(XVFB_PATH,
                  {"-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"},
                  Environment({}, {}), dir_, dir_ / "xvfb.txt");
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << ReadText(dir_ / "xvfb.txt");
    display_name_ = ":" + number;
    x_windows::TolerateGoneWindows();
    display_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(display_, nullptr);
    xtst_ = dlopen("libXtst.so.6", RTLD_NOW);  // stays loaded: it hooks the display's close
    ASSERT_NE(xtst_, nullptr) << "libXtst.so.6 (installed with the X server) is needed";
    fake_key_ = reinterpret_cast<FakeKey>(dlsym(xtst_, "XTestFakeKeyEvent"));
    fake_button_ = reinterpret_cast<FakeButton>(dlsym(xtst_, "XTestFakeButtonEvent"));
    fake_motion_ = reinterpret_cast<FakeMotion>(dlsym(xtst_, "XTestFakeMotionEvent"));
    ASSERT_TRUE(fake_key_ && fake_button_ && fake_motion_);
  }

  void TearDown() override {
    Reap(game_);
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (WaitFor(xvfb_, 5s) < 0) Reap(xvfb_);
    }
    fs::remove_all(dir_);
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
                                              {"NUBBO_PARENTS_QUESTION", "714"}};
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

  // The colour the window shows for palette entry `index` of the game's palette (data/art).
  static std::uint32_t GameColour(int index) {
    std::ifstream palette(fs::path(NUBBO_DATA_DIR) / "art/palette.txt");
    std::string line;
    while (std::getline(palette, line)) {
      unsigned entry, r, g, b;
      if (std::sscanf(line.c_str(), "%u %u %u %u", &entry, &r, &g, &b) == 4 &&
          entry == static_cast<unsigned>(index)) {
        return (r * 255 / 63) << 16 | (g * 255 / 63) << 8 | (b * 255 / 63);
      }
    }
    return 0xFFFFFFFF;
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

  // The menu once it has kept one picture for a while, up to 15 s.
  Image Menu() {
    Until(MenuShown, 15s);
    return Settled(500ms);
  }

  // Waits until the screen has kept one picture for `still` (something on it), up to 15 s.
  Image Settled(std::chrono::milliseconds still = 1000ms) {
    Image last = Shot();
    auto since = std::chrono::steady_clock::now();
    auto end = since + 15s;
    while (std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      Image now = Shot();
      if (now != last) {
        last = now;
        since = std::chrono::steady_clock::now();
      } else if (std::chrono::steady_clock::now() - since >= still &&
                 Count(last, 0) < static_cast<int>(last.size())) {
        return last;
      }
    }
    return last;
  }

  // Waits up to `limit` for a screen that `ok` accepts; the last one seen.
  template <typename Ok>
  Image Until(Ok ok, std::chrono::milliseconds limit = 5000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    Image image = Shot();
    while (!ok(image) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(50ms);
      image = Shot();
    }
    return image;
  }

  void Key(KeySym sym, bool down) {
    fake_key_(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Press(KeySym sym) {
    Key(sym, true);
    Key(sym, false);
    std::this_thread::sleep_for(100ms);
  }
  // Ctrl+P held for `held`.
  void HoldCtrlP(std::chrono::milliseconds held) {
    Key(XK_Control_L, true);
    Key(XK_p, true);
    std::this_thread::sleep_for(held);
    Key(XK_p, false);
    Key(XK_Control_L, false);
  }
  // A left click at (x, y) of the game's 320 x 200 picture.
  void Click(int x, int y) {
    int sx = kViewX + (x * kViewWidth + kViewWidth / 2) / 320;
    int sy = (y * kScreenHeight + kScreenHeight / 2) / 200;
    fake_motion_(display_, 0, sx, sy, CurrentTime);
    fake_button_(display_, 1, True, CurrentTime);
    fake_button_(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }

  using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
  using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
  using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

  fs::path dir_;
  pid_t xvfb_ = -1, game_ = -1;
  std::string display_name_;
  Display* display_ = nullptr;
  void* xtst_ = nullptr;
  FakeKey fake_key_ = nullptr;
  FakeButton fake_button_ = nullptr;
  FakeMotion fake_motion_ = nullptr;
};

TEST_F(DesktopScreen, ClicksOnTheMenusPicturesChooseAndStartExerciseOne) {
  Start({});
  Image menu = Menu();
  ASSERT_TRUE(MenuShown(menu)) << ReadText(dir_ / "output.txt");
  Click(5, 100);    // the menu's border, beside every picture
  Click(300, 150);  // right of the third box
  std::this_thread::sleep_for(800ms);
  EXPECT_LT(Changed(menu, Shot()), 0.01) << "a click beside the pictures changed the screen";
  // The choices: the range picture turns 1-20 to 1-10 and back (the top of its twentieth step
  // shows entry 251 at 1-20), the boy and the girl take the frame (entry 235 around the boy).
  const std::uint32_t twentieth = GameColour(251), chosen = GameColour(235);
  struct Choice {
    const char* name;
    int x, y;
    int at_x, at_y;
    bool shown;  // whether (at_x, at_y) shows `colour` afterwards
    std::uint32_t colour;
  };
  const Choice choices[] = {
      {"range to 1-10", 195, 90, 176, 124, false, twentieth},
      {"range back to 1-20", 195, 90, 176, 124, true, twentieth},
      {"the boy", 160, 90, 149, 66, true, chosen},
      {"the girl", 125, 90, 149, 66, false, chosen},
  };
  for (const Choice& c : choices) {
    SCOPED_TRACE(c.name);
    std::this_thread::sleep_for(300ms);  // the menu has taken the last click in
    Click(c.x, c.y);
    Image now = Until([&](const Image& image) {
      return MenuShown(image) && (PictureAt(image, c.at_x, c.at_y) == c.colour) == c.shown;
    });
    EXPECT_EQ(PictureAt(now, c.at_x, c.at_y) == c.colour, c.shown);
  }
  menu = Settled(500ms);

  Click(88, 150);  // the first exercise's box
  Image exercise =
      Until([&](const Image& now) { return !MenuShown(now) && Changed(menu, now) > 0.3; });
  EXPECT_FALSE(MenuShown(exercise))
      << "the first exercise did not start: " << ReadText(dir_ / "output.txt");
  // Its screen is the game's, not the menu: a click there is no answer and changes nothing.
  Image settled = Settled();
  Click(88, 150);
  std::this_thread::sleep_for(800ms);
  EXPECT_LT(Changed(settled, Shot()), 0.01);
}

TEST_F(DesktopScreen, TheParentsScreenShowsTheRecordAndForgetsItOnlyWhenConfirmed) {
  KeepRecord();
  Start({"--parents"});
  Image screen = Until([](const Image& now) { return Count(now, kMarkGreen) > 0; });
  EXPECT_GT(Count(screen, kMarkGreen), 0)
      << "no right answer marked: " << ReadText(dir_ / "output.txt");
  Press(XK_1);
  Press(XK_2);  // not the same key again: the record is kept
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(fs::exists(Record()));
  Press(XK_1);
  Press(XK_1);
  Image forgotten = Until([](const Image& now) { return Count(now, kMarkGreen) == 0; });
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_EQ(Count(forgotten, kMarkGreen), 0) << "the forgotten record is still shown";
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

  HoldCtrlP(500ms);  // too short: a child's chance press
  std::this_thread::sleep_for(1000ms);
  EXPECT_TRUE(is_menu(Shot())) << "a short Ctrl+P opened something";

  struct Case {
    const char* name;
    std::vector<KeySym> typed;
    bool opens;
  };
  const Case cases[] = {
      {"a wrong digit", {XK_7, XK_2}, false},
      {"Esc", {XK_Escape}, false},
      {"the right digits", {XK_7, XK_1, XK_4}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HoldCtrlP(2600ms);
    Image question = Until([&](const Image& now) { return !is_menu(now); });
    ASSERT_FALSE(is_menu(question)) << "no question after Ctrl+P held";
    EXPECT_EQ(Count(question, kMarkGreen), 0) << "the record shows before the question is answered";
    for (KeySym key : c.typed) Press(key);
    if (c.opens) {
      Image parents = Until([](const Image& now) { return Count(now, kMarkGreen) > 0; });
      EXPECT_GT(Count(parents, kMarkGreen), 0) << "the parents' screen did not show the record";
      Press(XK_Escape);
    }
    Image back = Until(is_menu);
    EXPECT_TRUE(is_menu(back)) << "the game's picture did not come back as it was";
  }
  // The game plays on: a click on the first exercise still starts it.
  Click(88, 150);
  Image exercise = Until([&](const Image& now) { return Changed(menu, now) > 0.3; });
  EXPECT_GT(Changed(menu, exercise), 0.3);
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
  HoldCtrlP(2600ms);
  for (KeySym key : {XK_7, XK_1, XK_4}) Press(key);
  const int leo = Count(Until([](const Image& now) { return Count(now, kMarkGreen) > 0; }),
                        kMarkGreen);
  ASSERT_GT(leo, 0) << "the parents' screen did not show Leo's answers";
  for (int each : {4, 3, 1}) {  // every child's, Mia's, Leo's again
    SCOPED_TRACE(each);
    Press(XK_4);
    Image shown = Until([&](const Image& now) { return Count(now, kMarkGreen) == each * leo; });
    EXPECT_EQ(Count(shown, kMarkGreen), each * leo);
  }
  Press(XK_1);
  Press(XK_1);
  auto end = std::chrono::steady_clock::now() + 5s;
  while (ReadText(Record()).find("Leo") != std::string::npos &&
         std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_EQ(ReadText(Record()), "time,exercise,asked,answer,right,child\n" + mias);
}

// "Choose a family voice" takes the file the desktop's chooser (zenity; a stand-in here that gives
// what the test wrote for it) names, checks it as --install-voice does and keeps it; a file that is
// no voice, or no choice, keeps nothing. "Remove the family voice" removes it.
TEST_F(DesktopScreen, TheFamilyVoiceComesFromTheFileChooser) {
  fs::create_directories(dir_ / "bin");
  const std::string hang = (dir_ / "hang").string(), chooser_pid = (dir_ / "chooser.pid").string();
  WriteText(dir_ / "bin/zenity", "#!/bin/sh\nif [ -e '" + hang + "' ]; then echo $$ > '" +
                                     chooser_pid + "'; exec sleep 60; fi\ncat '" +
                                     (dir_ / "chosen.txt").string() + "'\nexit $(cat '" +
                                     (dir_ / "status.txt").string() + "')\n");
  fs::permissions(dir_ / "bin/zenity", fs::perms::owner_all);
  fs::copy_file(fs::path(NUBBO_DATA_DIR) / "NUBBO123.VOX", dir_ / "family.vox");
  WriteText(dir_ / "short.vox", "VOX but far too short");
  const fs::path kept = dir_ / "data/nubbo123/NUBBO123.VOX";
  Start({"--parents"}, {{"PATH", (dir_ / "bin").string() + ":/usr/bin:/bin"}});
  Until([](const Image& now) { return Count(now, 0) < static_cast<int>(now.size()) / 2; });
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
    Press(XK_2);
    auto end = std::chrono::steady_clock::now() + 5s;
    while (!fs::exists(kept) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    EXPECT_EQ(fs::exists(kept), c.kept) << ReadText(dir_ / "output.txt");
  }
  EXPECT_EQ(ReadText(kept), ReadText(dir_ / "family.vox"));
  Press(XK_3);
  auto end = std::chrono::steady_clock::now() + 5s;
  while (fs::exists(kept) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(fs::exists(kept));

  // The game ended while the chooser is still open: the chooser goes too.
  WriteText(hang, "");
  Press(XK_2);
  end = std::chrono::steady_clock::now() + 10s;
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
  pid_t game = Spawn(NUBBO123_PATH, {}, Environment(env, {"SOUND", "BLASTER"}), NUBBO_DATA_DIR,
                     dir / "output.txt");
  ASSERT_GT(game, 0);
  const std::string line = "nubbo123: no sound device; playing without the cat's voice\n";
  auto end = std::chrono::steady_clock::now() + 10s;
  while (ReadText(dir / "output.txt").find(line) == std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(50ms);
  }
  std::this_thread::sleep_for(300ms);  // anything printed after it would show too
  kill(game, SIGTERM);
  int raw = desktop_program::WaitFor(game, 10s);
  if (raw < 0) Reap(game);
  EXPECT_EQ(ReadText(dir / "output.txt"), line);
  fs::remove_all(dir);
}

}  // namespace
