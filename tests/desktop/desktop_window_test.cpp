// The desktop program on a real X server (Xvfb, one of its own for each case): the window after
// F11 lies wholly on small and large screens, and the game ends cleanly (status 0, no abort,
// nothing left in TMPDIR or XDG_RUNTIME_DIR) when its display goes away or a signal ends it. The
// game's trace says when it waits at its menu and when it has placed its window.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/game_trace.h"
#include "tests/desktop/x_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_program;
using namespace std::chrono_literals;

// An X server of the test's own with one screen of the given size; it picks a free display.
class XServer {
 public:
  XServer(int width, int height, const fs::path& log) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    pid_ = Spawn(XVFB_PATH,
                 {"-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"},
                 Environment({}, {}), fs::current_path(), log);
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    if (!number.empty()) name_ = ":" + number;
  }
  ~XServer() { Stop(); }
  const std::string& name() const { return name_; }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    if (WaitFor(pid_, 5s) < 0) Reap(pid_);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

struct Geometry {
  int x = 0, y = 0, width = 0, height = 0;
};

// A window may go between the listing and the look at it (the game closing it is what the signal
// test waits for); Xlib's default handler would end the test there.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The game's window as the X server has it: found by its title among the top-level windows.
bool FindWindow(Display* display, Window* found, Geometry* geometry) {
  XSetErrorHandler(IgnoreXError);
  Window root = DefaultRootWindow(display), parent, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(display, root, &root, &parent, &children, &count)) return false;
  bool ok = false;
  for (unsigned i = 0; i < count && !ok; ++i) {
    char* title = nullptr;
    XWindowAttributes attributes;
    if (XFetchName(display, children[i], &title) && title != nullptr &&
        std::string(title) == "Nubbo 123" &&
        XGetWindowAttributes(display, children[i], &attributes) &&
        attributes.map_state == IsViewable) {
      *found = children[i];
      *geometry = Geometry{attributes.x, attributes.y, attributes.width, attributes.height};
      ok = true;
    }
    if (title != nullptr) XFree(title);
  }
  if (children != nullptr) XFree(children);
  return ok;
}

class DesktopWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_ / "tmp");
    fs::create_directories(dir_ / "runtime");
    WriteText(dir_ / "family.vox", std::string(220384, '\0'));  // every clip only its terminator
    trace_ = game_trace::Trace(dir_ / "game-trace.txt");
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
    Reap(pid_);
    fs::remove_all(dir_);
  }

  // Starts the game with a family voice on `server` and waits until its window is shown and it
  // waits for a key at its menu.
  bool StartGame(const XServer& server) {
    trace_.Skip();  // a game before this one has ended: its lines are past
    std::map<std::string, std::string> env = {{"DISPLAY", server.name()},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"TMPDIR", (dir_ / "tmp").string()},
                                              {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
                                              {"XDG_DATA_HOME", (dir_ / "data-home").string()},
                                              {"NUBBO_TRACE", trace_.file().string()}};
    pid_ = Spawn(NUBBO123_PATH, {"--voice", (dir_ / "family.vox").string()},
                 Environment(env, {"NUBBO_WINDOWED", "SOUND", "BLASTER", "WAYLAND_DISPLAY"}),
                 NUBBO_DATA_DIR, dir_ / "output.txt");
    x_windows::TolerateGoneWindows();
    display_ = XOpenDisplay(server.name().c_str());
    if (pid_ <= 0 || display_ == nullptr) return false;
    auto end =
        std::chrono::steady_clock::now() + 30s;  // a checked build on a busy machine starts slowly
    while (!FindWindow(display_, &window_, &shown_)) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(20ms);
    }
    return trace_.Next("ready");
  }

  // Presses and releases a key as the keyboard would (the XTest extension).
  void PressKey(KeySym key) {
    void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
    ASSERT_NE(xtst, nullptr) << "libXtst.so.6 (installed with the X server) is needed";
    auto fake = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
        dlsym(xtst, "XTestFakeKeyEvent"));
    ASSERT_NE(fake, nullptr);
    XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
    KeyCode code = XKeysymToKeycode(display_, key);
    fake(display_, code, True, CurrentTime);
    fake(display_, code, False, CurrentTime);
    XSync(display_, False);
    // libXtst stays loaded: it hooks the display's close.
  }

  // Waits for the game to end; its raw wait status, or -1 when it did not end within `limit`.
  int WaitForEnd(std::chrono::milliseconds limit) {
    int raw = WaitFor(pid_, limit);
    if (raw >= 0) pid_ = -1;
    return raw;
  }

  void ExpectNothingLeftBehind() {
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir_ / "runtime"));
  }

  std::string Output() { return ReadText(dir_ / "output.txt"); }

  fs::path dir_;
  game_trace::Trace trace_{""};
  pid_t pid_ = -1;
  Display* display_ = nullptr;
  Window window_ = 0;
  Geometry shown_;
};

TEST_F(DesktopWindow, AfterF11TheWindowLiesWhollyOnTheScreen) {
  struct Case {
    int width, height;
    int expected_width, expected_height;  // the largest whole multiple of 320 x 240 in 90 %
  };
  const Case cases[] = {
      {800, 480, 320, 240},
      {1024, 600, 640, 480},
      {1920, 1080, 1280, 960},
      {3840, 2160, 2560, 1920},
  };
  for (const Case& c : cases) {
    std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(name);
    XServer server(c.width, c.height, dir_ / "xvfb.log");
    ASSERT_FALSE(server.name().empty()) << ReadText(dir_ / "xvfb.log");
    ASSERT_TRUE(StartGame(server)) << Output();
    // Full screen at start: the whole screen.
    EXPECT_EQ(shown_.width, c.width);
    EXPECT_EQ(shown_.height, c.height);
    PressKey(XK_F11);
    // The game has placed its window and drawn it anew: the X server has done what it asked.
    ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();
    Geometry window;
    ASSERT_TRUE(FindWindow(display_, &window_, &window));
    EXPECT_EQ(window.width, c.expected_width);
    EXPECT_EQ(window.height, c.expected_height);
    EXPECT_GE(window.x, 0);
    EXPECT_GE(window.y, 0);
    EXPECT_LE(window.x + window.width, c.width);
    EXPECT_LE(window.y + window.height, c.height);
    EXPECT_GE(window.height * 2, c.height);
    EXPECT_NEAR(window.x * 2 + window.width, c.width, 1) << "centred";
    EXPECT_NEAR(window.y * 2 + window.height, c.height, 1) << "centred";
    XCloseDisplay(display_);
    display_ = nullptr;
    kill(pid_, SIGTERM);
    int raw = WaitForEnd(30s);
    EXPECT_TRUE(raw >= 0 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Output();
  }
}

TEST_F(DesktopWindow, WhenTheDisplayGoesAwayTheGameEndsCleanly) {
  XServer server(1024, 600, dir_ / "xvfb.log");
  ASSERT_FALSE(server.name().empty()) << ReadText(dir_ / "xvfb.log");
  ASSERT_TRUE(StartGame(server)) << Output();
  XCloseDisplay(display_);
  display_ = nullptr;
  server.Stop();
  int raw = WaitForEnd(30s);  // a checked build's exit scans for leaks, slowly on a busy machine
  ASSERT_GE(raw, 0) << "the game did not end";
  EXPECT_FALSE(WIFSIGNALED(raw)) << "ended by signal " << WTERMSIG(raw) << ": " << Output();
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Output();
  EXPECT_EQ(Output(), "nubbo123: the display went away; the game ends\n");
  ExpectNothingLeftBehind();
}

TEST_F(DesktopWindow, SignalsEndTheGameCleanly) {
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    XServer server(800, 480, dir_ / "xvfb.log");
    ASSERT_FALSE(server.name().empty()) << ReadText(dir_ / "xvfb.log");
    ASSERT_TRUE(StartGame(server)) << Output();
    auto sent = std::chrono::steady_clock::now();
    kill(pid_, signal);
    // The game has seen the signal when its window is gone. That is timed, not the exit after it,
    // which a checked build spends scanning for leaks. A game that missed the signal would sit
    // in its menu for ever; one that woke only at its longest wait (half a second) cannot be told
    // apart from here. The bound is room for a checked build, and the X server, on a machine with
    // every core busy: the window took up to 2.4 s to go there, 40 ms on a quiet one.
    Geometry ignored;
    while (FindWindow(display_, &window_, &ignored) &&
           std::chrono::steady_clock::now() - sent < 10s) {
      std::this_thread::sleep_for(5ms);
    }
    const auto seen = std::chrono::steady_clock::now() - sent;
    EXPECT_LT(seen, 6s) << "the signal was not seen";
    std::printf("%s: the window gone %lld ms after the signal\n", strsignal(signal),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(seen).count()));
    int raw = WaitForEnd(30s);
    ASSERT_GE(raw, 0) << "the game did not end";
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << Output();
    // Nothing of the game's own (a checked build may add its leak checker's summary).
    EXPECT_EQ(Output().find("nubbo123"), std::string::npos) << Output();
    EXPECT_EQ(Output().find("terminate"), std::string::npos) << Output();
    ExpectNothingLeftBehind();
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

}  // namespace
