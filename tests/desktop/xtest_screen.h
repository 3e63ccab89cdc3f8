// A test fixture for the desktop program on an X server of its own (Xvfb), driven through the
// XTest extension as a keyboard and a mouse would. A test's SetUp makes dir_ and calls
// StartScreen; TearDown ends the game (game_) and the server and removes dir_. Needs NUBBO_DATA_DIR.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/x_windows.h"

class XTestScreen : public ::testing::Test {
 protected:
  // Starts Xvfb with one screen of width x height (its output in dir_/xvfb.txt), opens it and
  // finds XTest's calls. A failure here is fatal to the test (check HasFatalFailure after).
  void StartScreen(int width, int height) {
    using desktop_program::ReadText;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string size = std::to_string(width) + "x" + std::to_string(height) + "x24";
    xvfb_ = desktop_program::Spawn(
        XVFB_PATH, {"-displayfd", std::to_string(fds[1]), "-screen", "0", size, "-nolisten", "tcp"},
        desktop_program::Environment({}, {}), dir_, dir_ / "xvfb.txt");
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
    using namespace std::chrono_literals;
    desktop_program::Reap(game_);
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      if (desktop_program::WaitFor(xvfb_, 5s) < 0) desktop_program::Reap(xvfb_);
    }
    std::filesystem::remove_all(dir_);
  }

  void Key(KeySym sym, bool down) {
    fake_key_(display_, XKeysymToKeycode(display_, sym), down ? True : False, CurrentTime);
    XSync(display_, False);
  }
  void Press(KeySym sym) {
    Key(sym, true);
    Key(sym, false);
  }
  // A left click at the screen's pixel (sx, sy).
  void ClickAt(int sx, int sy) {
    fake_motion_(display_, 0, sx, sy, CurrentTime);
    fake_button_(display_, 1, True, CurrentTime);
    fake_button_(display_, 1, False, CurrentTime);
    XSync(display_, False);
  }

  // The colour the window shows for palette entry `index` of the game's palette
  // (data/art/palette.txt), 0xRRGGBB; 0xFFFFFFFF for none.
  static std::uint32_t GameColour(int index) {
    std::ifstream palette(std::filesystem::path(NUBBO_DATA_DIR) / "art/palette.txt");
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

  std::filesystem::path dir_;
  pid_t xvfb_ = -1, game_ = -1;
  std::string display_name_;
  Display* display_ = nullptr;

 private:
  using FakeKey = int (*)(Display*, unsigned, Bool, unsigned long);
  using FakeButton = int (*)(Display*, unsigned, Bool, unsigned long);
  using FakeMotion = int (*)(Display*, int, int, int, unsigned long);

  void* xtst_ = nullptr;
  FakeKey fake_key_ = nullptr;
  FakeButton fake_button_ = nullptr;
  FakeMotion fake_motion_ = nullptr;
};
