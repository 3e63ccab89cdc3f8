// The desktop back end for real, on SDL's offscreen video and dummy audio drivers: the picture
// it draws is the frame buffer through the palette, window-system key events become the PC's
// key bytes, a close request ends the run with status 0, and sounds end exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "platform/common/limiter.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "platform/sdl/sdl_testing.h"
#include "tests/data/loud_clips.h"
#include "voice/vocdecode.h"

namespace {

namespace hooks = platform::sdl_hooks;
namespace st = platform::sdl_testing;

// No display or sound card needed: SDL draws off screen and plays to a dummy device, windowed.
const bool drivers_chosen = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("NUBBO_WINDOWED", "1", 1);
  return true;
}();

std::function<int()> body;
int RunBody() { return body(); }
int RunInMachine(std::function<int()> f) {
  body = std::move(f);
  return platform::Run(RunBody);
}

// Every key byte that has arrived so far, without waiting.
std::vector<int> Drain() {
  std::vector<int> bytes;
  while (platform::kbhit()) bytes.push_back(platform::getch());
  return bytes;
}

// 40 x 25 blocks of 8 x 8 pixels, each its own colour, with a palette of distinct colours.
std::vector<std::uint8_t> DrawBlocks() {
  std::uint8_t* fb = platform::FrameBuffer();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) fb[y * 320 + x] = static_cast<std::uint8_t>((y / 8) * 40 + x / 8);
  std::vector<std::uint8_t> pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = static_cast<std::uint8_t>(i % 64);
    pal[i * 3 + 1] = static_cast<std::uint8_t>((i * 7) % 64);
    pal[i * 3 + 2] = static_cast<std::uint8_t>(63 - i / 4);
  }
  platform::SetPalette(pal.data(), 0, 256);
  return pal;
}

// The blocks of DrawBlocks in their colours inside a 4:3 view centred in the window, black around.
void ExpectBlocks(const st::Frame& frame, const std::vector<std::uint8_t>& pal,
                  const std::string& name) {
  EXPECT_NEAR(frame.view_width * 3, frame.view_height * 4, 4) << name;
  EXPECT_TRUE(frame.view_width == frame.width || frame.view_height == frame.height) << name;
  EXPECT_NEAR(frame.view_x * 2 + frame.view_width, frame.width, 1) << name;
  EXPECT_NEAR(frame.view_y * 2 + frame.view_height, frame.height, 1) << name;
  for (int by = 0; by < 25; ++by) {
    for (int bx = 0; bx < 40; ++bx) {
      int index = (by * 40 + bx) & 0xFF;
      // The middle of the block on the window.
      int wx = frame.view_x + (bx * 8 + 4) * frame.view_width / 320;
      int wy = frame.view_y + (by * 8 + 4) * frame.view_height / 200;
      std::uint32_t expected = 0xFF000000u | (pal[index * 3] * 255u / 63u) << 16 |
                               (pal[index * 3 + 1] * 255u / 63u) << 8 |
                               (pal[index * 3 + 2] * 255u / 63u);
      std::uint32_t got = frame.pixels[static_cast<std::size_t>(wy) * frame.width + wx];
      if (got != expected) {
        ADD_FAILURE() << name << ": block " << bx << "," << by << ": " << std::hex << got << " not "
                      << expected;
        return;
      }
    }
  }
  // Outside the 4:3 picture the window is black: the far corner of each bar.
  if (frame.view_y > 0 || frame.view_x > 0) {
    EXPECT_EQ(frame.pixels[0] & 0xFFFFFFu, 0u) << name;
    EXPECT_EQ(frame.pixels.back() & 0xFFFFFFu, 0u) << name;
  }
}

TEST(SdlBackEnd, ShowsTheFrameBufferThroughThePaletteAtFourByThree) {
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    EXPECT_TRUE(st::WindowShown());
    EXPECT_FALSE(st::Fullscreen());  // NUBBO_WINDOWED=1
    std::vector<std::uint8_t> pal = DrawBlocks();
    st::Frame frame;
    EXPECT_TRUE(st::PresentAndRead(&frame));
    // The offscreen driver's display is 1024 x 768: twice 320 x 240 is the largest whole
    // multiple inside 90 % of it.
    EXPECT_EQ(frame.width, 640);
    EXPECT_EQ(frame.height, 480);
    ExpectBlocks(frame, pal, "as created");
    return 0;
  });
}

// The window's size is whatever the user or the window system made it, not the size asked
// for: the picture must fill the real window at 4:3, whole and centred.
TEST(SdlBackEnd, PictureFollowsTheWindowsRealSize) {
  struct Case {
    int width, height;
  };
  const Case cases[] = {{1280, 960}, {1000, 500}, {400, 700}, {333, 251}, {1920, 1080}};
  RunInMachine([&] {
    platform::SetVideoMode(platform::kGraphicsMode);
    std::vector<std::uint8_t> pal = DrawBlocks();
    for (const Case& c : cases) {
      std::string name = std::to_string(c.width) + "x" + std::to_string(c.height);
      st::ResizeWindow(c.width, c.height);
      platform::WaitRetrace();
      st::Frame frame;
      if (!st::PresentAndRead(&frame)) {
        ADD_FAILURE() << name << ": nothing to read";
        return 0;
      }
      EXPECT_EQ(frame.width, c.width) << name;
      EXPECT_EQ(frame.height, c.height) << name;
      ExpectBlocks(frame, pal, name);
    }
    return 0;
  });
}

// A screen that does not change is not drawn again, however often the game waits; a change shows
// at the next blocking point a frame on, and then the window holds exactly what a whole redraw
// gives.
TEST(SdlBackEnd, OnlyAChangedPictureIsDrawnAgain) {
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    std::vector<std::uint8_t> pal = DrawBlocks();
    platform::WaitRetrace();
    int before = st::PresentCount();
    for (int i = 0; i < 5; ++i) platform::WaitRetrace();
    for (int i = 0; i < 30; ++i) platform::Idle();
    platform::delay(40);
    platform::kbhit();
    EXPECT_EQ(st::PresentCount(), before) << "the unchanged screen was drawn again";

    // A few pixels drawn, then the busy wait on a clip: shown within a frame.
    std::uint8_t* fb = platform::FrameBuffer();
    for (int y = 61; y < 77; ++y)
      for (int x = 137; x < 153; ++x) fb[y * 320 + x] = static_cast<std::uint8_t>(x * y);
    // A frame is 14 ms; the bound leaves room for a loaded machine and stays well under the
    // half second an idle wait may last, which is what a picture left to the next wake would take.
    std::uint32_t start = platform::Milliseconds();
    while (st::PresentCount() == before && platform::Milliseconds() - start < 400) platform::Idle();
    EXPECT_EQ(st::PresentCount(), before + 1);
    // A frame (14 ms) to the next look, then the picture sent; the rest is room for a checked
    // build on a busy machine (45 ms seen there). A back end that waited for a retrace or a key
    // to show the change would take the loop's whole 400 ms.
    EXPECT_LE(platform::Milliseconds() - start, 250u);

    // What the partial update left on the window equals a whole fresh picture.
    st::Frame partial, whole;
    if (!st::PresentAndRead(&partial)) {
      ADD_FAILURE() << "nothing to read";
      return 0;
    }
    EXPECT_EQ(st::PresentCount(), before + 1);
    st::ResizeWindow(700, 500);
    platform::WaitRetrace();
    st::ResizeWindow(partial.width, partial.height);
    platform::WaitRetrace();
    EXPECT_EQ(st::PresentCount(), before + 3);  // each size change draws the whole window
    if (!st::PresentAndRead(&whole)) {
      ADD_FAILURE() << "nothing to read";
      return 0;
    }
    EXPECT_EQ(partial.width, whole.width);
    EXPECT_EQ(partial.height, whole.height);
    EXPECT_TRUE(partial.pixels == whole.pixels);

    // One palette entry changed: drawn again at the next retrace.
    std::uint8_t rgb[3] = {63, 0, 0};
    platform::SetPalette(rgb, 5, 1);
    platform::WaitRetrace();
    EXPECT_EQ(st::PresentCount(), before + 4);
    return 0;
  });
}

TEST(SdlBackEnd, KeyEventsBecomeThePcsKeyBytes) {
  struct Case {
    std::string name;
    std::function<void()> type;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {"Up", [] { st::PushKeyDown(st::Key::Up, 0); }, {0, 72}},
      {"Home", [] { st::PushKeyDown(st::Key::Home, 0); }, {0, 71}},
      {"F1", [] { st::PushKeyDown(st::Key::F1, 0); }, {0, 59}},
      {"F12", [] { st::PushKeyDown(st::Key::F12, 0); }, {0, 134}},
      {"Esc", [] { st::PushKeyDown(st::Key::Escape, 0); }, {27}},
      {"Backspace", [] { st::PushKeyDown(st::Key::Backspace, 0); }, {8}},
      {"Enter", [] { st::PushKeyDown(st::Key::Return, 0); }, {13}},
      {"keypad Enter", [] { st::PushKeyDown(st::Key::KeypadEnter, 0); }, {13}},
      {"Tab", [] { st::PushKeyDown(st::Key::Tab, 0); }, {9}},
      {"digit text", [] { st::PushText("7"); }, {55}},
      {"Latin-1 text", [] { st::PushText("\xC3\xA9"); }, {233}},
      {"text beyond Latin-1", [] { st::PushText("\xE2\x82\xAC"); }, {}},
      {"letter key gives no byte of its own", [] { st::PushKeyDown(st::Key::A, 0); }, {}},
      {"Ctrl+C once, its text skipped",
       [] {
         st::PushKeyDown(st::Key::C, st::kModCtrl);
         st::PushText("c");
       },
       {3}},
      {"keypad 8, Num Lock off", [] { st::PushKeyDown(st::Key::Keypad8, 0); }, {0, 72}},
      {"keypad 8, Num Lock on: only its text",
       [] {
         st::PushKeyDown(st::Key::Keypad8, st::kModNumLock);
         st::PushText("8");
       },
       {56}},
      {"Alt with 2 0 0 on the keypad",
       [] {
         st::PushKeyDown(st::Key::Keypad2, st::kModAlt | st::kModNumLock);
         st::PushText("2");
         st::PushKeyDown(st::Key::Keypad0, st::kModAlt);  // Num Lock off: still a digit
         st::PushKeyDown(st::Key::Keypad0, st::kModAlt);
         st::PushKeyUp(st::Key::LeftAlt, 0);
       },
       {200}},
      {"Alt code past 255 keeps its low byte",
       [] {
         st::PushKeyDown(st::Key::Keypad2, st::kModAlt);
         st::PushKeyDown(st::Key::Keypad8, st::kModAlt);
         st::PushKeyDown(st::Key::Keypad8, st::kModAlt);
         st::PushKeyUp(st::Key::LeftAlt, 0);
       },
       {288 & 0xFF}},
      {"F11 switches the window, no key", [] { st::PushKeyDown(st::Key::F11, 0); }, {}},
      {"Alt+Enter switches the window, no key",
       [] { st::PushKeyDown(st::Key::Return, st::kModAlt); },
       {}},
  };
  RunInMachine([&] {
    platform::SetVideoMode(platform::kGraphicsMode);
    for (const Case& c : cases) {
      Drain();
      c.type();
      EXPECT_EQ(Drain(), c.bytes) << c.name;
    }
    return 0;
  });
}

// What each layout's number row types, unshifted and with Shift, keys 1 to 9 then 0 (UTF-8).
struct Layout {
  const char* name;
  const char* plain[10];
  const char* shifted[10];
};
const Layout kLayouts[] = {
    {"US",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
     {"!", "@", "#", "$", "%", "^", "&", "*", "(", ")"}},
    {"French AZERTY",
     {"&", "\xC3\xA9", "\"", "'", "(", "-", "\xC3\xA8", "_", "\xC3\xA7", "\xC3\xA0"},
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}},
    {"German",
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"},
     {"!", "\"", "\xC2\xA7", "$", "%", "&", "/", "(", ")", "="}},
    {"Belgian AZERTY",
     {"&", "\xC3\xA9", "\"", "'", "(", "\xC2\xA7", "\xC3\xA8", "!", "\xC3\xA7", "\xC3\xA0"},
     {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}},
};

// The byte the game gets for one Latin-1 character given in UTF-8.
int Latin1(const char* utf8) {
  auto* p = reinterpret_cast<const unsigned char*>(utf8);
  return p[0] < 0x80 ? p[0] : ((p[0] & 0x1F) << 6) | (p[1] & 0x3F);
}

TEST(SdlBackEnd, DigitKeysGiveTheirDigitsOnEveryLayout) {
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    for (const Layout& layout : kLayouts) {
      for (int i = 0; i < 10; ++i) {
        int digit = (i + 1) % 10;
        SCOPED_TRACE(std::string(layout.name) + ", the key of " + std::to_string(digit));
        Drain();
        // Unshifted, as a child types: the digit of the key's place, once, its text skipped.
        st::PushNumberRowKeyDown(digit, 0);
        st::PushText(layout.plain[i]);
        EXPECT_EQ(Drain(), std::vector<int>{'0' + digit});
        // Caps Lock changes nothing.
        st::PushNumberRowKeyDown(digit, st::kModCapsLock);
        st::PushText(layout.shifted[i]);
        EXPECT_EQ(Drain(), std::vector<int>{'0' + digit});
        // With Shift the layout's own character (a digit on AZERTY).
        st::PushNumberRowKeyDown(digit, st::kModShift);
        st::PushText(layout.shifted[i]);
        EXPECT_EQ(Drain(), std::vector<int>{Latin1(layout.shifted[i])});
      }
    }
    return 0;
  });
}

TEST(SdlBackEnd, OnlyTheDigitKeysTextIsSkipped) {
  struct Case {
    std::string name;
    std::function<void()> type;
    std::vector<int> bytes;
  };
  const Case cases[] = {
      {"held down: a digit for every repeat",
       [] {
         for (int i = 0; i < 3; ++i) {
           st::PushNumberRowKeyDown(1, 0);
           st::PushText("&");
         }
       },
       {'1', '1', '1'}},
      {"AltGr keeps the layout's character (French AltGr+0 is @)",
       [] {
         st::PushNumberRowKeyDown(0, st::kModAltGr);
         st::PushText("@");
       },
       {'@'}},
      {"a key that typed nothing leaves the next key's text alone",
       [] {
         st::PushNumberRowKeyDown(2, 0);
         st::PushKeyDown(st::Key::A, 0);
         st::PushText("q");
       },
       {'2', 'q'}},
      {"the rest of a text event after the key's character",
       [] {
         st::PushNumberRowKeyDown(3, 0);
         st::PushText("\"x");
       },
       {'3', 'x'}},
  };
  RunInMachine([&] {
    platform::SetVideoMode(platform::kGraphicsMode);
    for (const Case& c : cases) {
      Drain();
      c.type();
      EXPECT_EQ(Drain(), c.bytes) << c.name;
    }
    return 0;
  });
}

// Switch access: Space, Enter and pad buttons go to the hook and never to the game, other keys
// still do; the overlay is painted over the picture; the tick hook's time shortens the waits.
std::vector<std::string> switch_presses;
int ticks = 0;
std::uint32_t TickEvery20Ms(std::uint32_t ms) {
  ++ticks;
  return ms + 20;
}

TEST(SdlBackEnd, SwitchAccessTakesItsKeysAndPaintsOverThePicture) {
  switch_presses.clear();
  hooks::SetSwitchHook([](const hooks::SwitchPress& press, std::uint32_t) {
    if (!press.down) return;
    switch_presses.push_back(press.source == hooks::SwitchPress::Space ? "space"
                             : press.source == hooks::SwitchPress::Enter
                                 ? "enter"
                                 : "pad " + std::to_string(press.button));
  });
  hooks::SetTickHook(TickEvery20Ms);
  hooks::SetPaintHook(
      [](const hooks::Canvas& c) { c.fill(c.view_x + 4, c.view_y + 4, 10, 6, 0xFFFF0000u); });
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    Drain();
    st::PushKeyDown(st::Key::Space, 0);
    st::PushText(" ");
    st::PushKeyRepeat(st::Key::Space);  // a held switch is one press
    st::PushKeyDown(st::Key::Return, 0);
    st::PushKeyDown(st::Key::KeypadEnter, 0);
    st::PushPadButton(0);
    st::PushPadButton(3);
    st::PushKeyDown(st::Key::Return, st::kModAlt);  // still the window's full screen switch
    st::PushText("7");
    EXPECT_EQ(Drain(), std::vector<int>{55});
    EXPECT_EQ(switch_presses,
              (std::vector<std::string>{"space", "enter", "enter", "pad 0", "pad 3"}));
    EXPECT_TRUE(st::Fullscreen());
    st::PushKeyDown(st::Key::F11, 0);
    Drain();

    st::Frame frame;
    EXPECT_TRUE(st::PresentAndRead(&frame));
    auto pixel = [&](int x, int y) {
      return frame.pixels[static_cast<std::size_t>(y) * frame.width + x] & 0xFFFFFFu;
    };
    EXPECT_EQ(pixel(frame.view_x + 5, frame.view_y + 5), 0xFF0000u);
    EXPECT_EQ(pixel(frame.view_x + 20, frame.view_y + 20), 0u);  // the cleared frame buffer
    // Nothing of the overlay went into the game's own frame buffer.
    const std::uint8_t* fb = platform::FrameBuffer();
    EXPECT_TRUE(
        std::all_of(fb, fb + platform::kScreenBytes, [](std::uint8_t p) { return p == 0; }));

    // Waits end for the tick's wanted time (every 20 ms here, where they would last 200 ms).
    ticks = 0;
    platform::delay(200);
    EXPECT_GE(ticks, 4);
    return 0;
  });
  hooks::SetSwitchHook(nullptr);
  hooks::SetTickHook(nullptr);
  hooks::SetPaintHook(nullptr);
}

// A program's hooks on the keyboard: Ctrl with a letter goes to the chord hook (down, the held
// key's repeats, let go, and Ctrl let go), and a chord it takes never reaches the game; the
// stroke hook sees every stroke before the game's queue.
std::vector<std::string> chords;
std::vector<int> hooked_strokes;

TEST(SdlBackEnd, ChordAndStrokeHooksSeeTheKeysBeforeTheGame) {
  chords.clear();
  hooked_strokes.clear();
  hooks::SetChordHook([](char letter, bool down, bool repeat) {
    chords.push_back(std::string(!down    ? "up "
                                 : repeat ? "repeat "
                                          : "down ") +
                     (letter != 0 ? std::string(1, letter) : "ctrl"));
    return letter == 'a';
  });
  RunInMachine([] {
    Drain();
    st::PushKeyDown(st::Key::A, st::kModCtrl);
    st::PushKeyRepeat(st::Key::A, st::kModCtrl);
    st::PushKeyUp(st::Key::A, st::kModCtrl);
    st::PushKeyDown(st::Key::C, st::kModCtrl);
    st::PushKeyUp(st::Key::LeftCtrl, 0);
    EXPECT_EQ(Drain(), std::vector<int>{3});  // Ctrl+C was not taken: the game's, as always
    EXPECT_EQ(chords,
              (std::vector<std::string>{"down a", "repeat a", "up a", "down c", "up ctrl"}));

    hooks::SetStrokeHook([](std::uint8_t ascii, std::uint8_t scan) {
      if (ascii != 0 && (ascii < '0' || ascii > '9')) return false;
      hooked_strokes.push_back(ascii != 0 ? ascii : 0x100 + scan);
      return true;
    });
    st::PushText("7x");
    st::PushKeyDown(st::Key::Up, 0);
    EXPECT_EQ(Drain(), std::vector<int>{'x'});
    EXPECT_EQ(hooked_strokes, (std::vector<int>{'7', 0x100 + 72}));
    hooks::SetStrokeHook(nullptr);
    st::PushText("7");
    EXPECT_EQ(Drain(), std::vector<int>{'7'});
    return 0;
  });
  hooks::SetChordHook(nullptr);
}

TEST(SdlBackEnd, FullScreenSwitchesBackAndForth) {
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    bool before = st::Fullscreen();
    st::PushKeyDown(st::Key::F11, 0);
    Drain();
    EXPECT_NE(st::Fullscreen(), before);
    st::PushKeyDown(st::Key::F11, 0);
    Drain();
    EXPECT_EQ(st::Fullscreen(), before);
    return 0;
  });
}

TEST(SdlBackEnd, TextModeHidesTheWindow) {
  platform::SetVideoMode(platform::kTextMode);  // as the program starts
  RunInMachine([] {
    EXPECT_FALSE(st::WindowShown());
    platform::SetVideoMode(platform::kGraphicsMode);
    EXPECT_TRUE(st::WindowShown());
    platform::SetVideoMode(platform::kTextMode);
    EXPECT_FALSE(st::WindowShown());
    return 0;
  });
}

TEST(SdlBackEnd, ClosingTheWindowEndsTheRunWithStatusZero) {
  bool after = false;
  std::uint32_t asked = 0, ended = 0;
  int status = RunInMachine([&] {
    platform::SetVideoMode(platform::kGraphicsMode);
    st::PushQuit();
    asked = platform::Milliseconds();
    platform::getch();
    after = true;
    return 7;
  });
  ended = platform::Milliseconds();
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(after);
  // The key wait would never end by itself; the bound holds the back end's shutdown too, with
  // room for a checked build on a busy machine.
  EXPECT_LT(ended - asked, 3000u);
}

TEST(SdlBackEnd, ClosingDuringADelayEndsItEarly) {
  int status = RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    st::PushQuit();
    platform::delay(60000);
    return 7;
  });
  EXPECT_EQ(status, 0);
}

TEST(SdlBackEnd, NoDisplayGivesOneLineAndStatusOne) {
  const char* saved = std::getenv("SDL_VIDEODRIVER");
  std::string keep = saved != nullptr ? saved : "";
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStdout();
  bool ran = false;
  int status = RunInMachine([&] {
    ran = true;
    return 0;
  });
  std::string out = testing::internal::GetCapturedStdout();
  if (saved != nullptr)
    setenv("SDL_VIDEODRIVER", keep.c_str(), 1);
  else
    unsetenv("SDL_VIDEODRIVER");
  EXPECT_EQ(status, 1);
  EXPECT_FALSE(ran);
  EXPECT_EQ(out.rfind("nubbo123: no display available (", 0), 0u) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
}

TEST(SdlBackEnd, RetraceWaitsAreFrameSpaced) {
  RunInMachine([] {
    platform::SetVideoMode(platform::kGraphicsMode);
    platform::WaitRetrace();
    std::uint32_t start = platform::Milliseconds();
    for (int i = 0; i < 7; ++i) platform::WaitRetrace();
    std::uint32_t spent = platform::Milliseconds() - start;
    // Seven frame starts are 100 ms apart, less the time the first present took after its frame
    // began: the wait is paced by the clock and never runs free.
    EXPECT_GE(spent, 85u);
    return 0;
  });
}

// ---- Sound on the dummy audio driver -------------------------------------------------------

std::atomic<int> pulled{0};
std::atomic<int> pulls_after_stop{0};
std::atomic<bool> stopped{false};
int length = 0;
int ended_calls = 0;

int PullTone(std::int16_t* out, int max, int* rate) {
  if (stopped) ++pulls_after_stop;
  *rate = 11025;
  int n = std::min(max, length - pulled.load());
  for (int i = 0; i < n; ++i)
    out[i] = static_cast<std::int16_t>(((pulled + i) / 10 % 2) ? 8000 : -8000);
  pulled += n;
  return n;
}

void ResetTone(int samples) {
  pulled = 0;
  pulls_after_stop = 0;
  stopped = false;
  length = samples;
  ended_calls = 0;
}

TEST(SdlBackEnd, SoundPlaysOutAndEndsOnce) {
  RunInMachine([] {
    if (!platform::SoundOpen()) {
      ADD_FAILURE() << "the dummy audio driver did not open";
      return 0;
    }
    ResetTone(1103);  // 100 ms
    std::uint32_t start = platform::Milliseconds();
    platform::SoundStart(
        PullTone, [] { ++ended_calls; }, nullptr);
    while (ended_calls == 0 && platform::Milliseconds() - start < 3000) platform::Idle();
    EXPECT_EQ(ended_calls, 1);
    EXPECT_EQ(pulled, 1103);
    EXPECT_GE(platform::Milliseconds() - start, 90u);
    platform::delay(50);
    EXPECT_EQ(ended_calls, 1);
    platform::SoundClose();
    EXPECT_EQ(ended_calls, 1);
    return 0;
  });
}

TEST(SdlBackEnd, StopEndsOnceAndPullIsNeverCalledAfterIt) {
  RunInMachine([] {
    if (!platform::SoundOpen()) {
      ADD_FAILURE() << "the dummy audio driver did not open";
      return 0;
    }
    ResetTone(11025 * 10);
    platform::SoundStart(
        PullTone, [] { ++ended_calls; }, nullptr);
    platform::delay(60);
    platform::SoundStop();
    stopped = true;
    EXPECT_EQ(ended_calls, 1);
    platform::delay(60);
    EXPECT_EQ(pulls_after_stop, 0);
    EXPECT_EQ(ended_calls, 1);
    // A replacement ends the playing sound inside the start of the next.
    ResetTone(11025 * 10);
    static int second = 0;
    second = 0;
    platform::SoundStart(
        PullTone, [] { ++ended_calls; }, nullptr);
    platform::SoundStart(
        PullTone, [] { ++second; }, nullptr);
    EXPECT_EQ(ended_calls, 1);
    EXPECT_EQ(second, 0);
    platform::SoundClose();
    EXPECT_EQ(second, 1);
    return 0;
  });
}

int PullSteady(std::int16_t* out, int max, int* rate) {
  // Half the samples at 8000 Hz, the rest at 11025 Hz, all at one level: resampled, it stays
  // that level, so the device's output shows exactly how long the sound lasted.
  *rate = pulled < length / 2 ? 8000 : 11025;
  int n = std::min(max, (pulled < length / 2 ? length / 2 : length) - pulled.load());
  std::fill(out, out + n, std::int16_t{16384});
  pulled += n;
  return n;
}

TEST(SdlBackEnd, ResampledSoundKeepsItsLengthAndFadesInAndOut) {
  // One file per process: several build trees may run this test at the same moment.
  std::string file =
      testing::TempDir() + "nubbo_platform_sound_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  int rate = 0, channels = 0;
  RunInMachine([&] {
    if (!platform::SoundOpen()) {
      ADD_FAILURE() << "the disk audio driver did not open";
      return 0;
    }
    st::AudioDevice(&rate, &channels);
    ResetTone(8000);  // 500 ms at 8000 Hz and 362.8 ms at 11025 Hz
    platform::SoundStart(
        PullSteady, [] { ++ended_calls; }, nullptr);
    std::uint32_t start = platform::Milliseconds();
    while (ended_calls == 0 && platform::Milliseconds() - start < 5000) platform::Idle();
    platform::delay(30);
    platform::SoundClose();
    return 0;
  });
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_GT(rate, 0);
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples;
  float value;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
  std::remove(file.c_str());
  std::vector<float> mono;
  for (std::size_t i = 0; i + channels <= samples.size(); i += channels) mono.push_back(samples[i]);
  std::size_t first = 0;
  while (first < mono.size() && std::fabs(mono[first]) < 1e-4f) ++first;
  std::size_t last = mono.size();
  while (last > first && std::fabs(mono[last - 1]) < 1e-4f) --last;
  ASSERT_LT(first, last);
  double heard_ms = (last - first) * 1000.0 / rate;
  EXPECT_NEAR(heard_ms, 500.0 + 4000 * 1000.0 / 11025, 3.0);
  // No click: the level is reached over a few milliseconds at the start and left the same way.
  EXPECT_LT(mono[first], 0.1f);
  EXPECT_LT(mono[last - 1], 0.1f);
  EXPECT_NEAR(mono[first + rate / 100], 0.5f, 0.01f);  // 10 ms in: the full level
  EXPECT_NEAR(mono[(first + last) / 2], 0.5f, 0.01f);
}

// The loud clips made to slip past a loudness check, decoded as the game decodes them and played
// through the disk driver at the device's rate: no sample the device gets passes the ceiling.
std::vector<std::int16_t> loud_samples;
int loud_rate = 0;
int PullLoud(std::int16_t* out, int max, int* rate) {
  *rate = loud_rate;
  int n = std::min(max, static_cast<int>(loud_samples.size()) - pulled.load());
  std::copy(loud_samples.begin() + pulled, loud_samples.begin() + pulled + n, out);
  pulled += n;
  return n;
}

// Plays `clip` through the disk driver; what the device got, as its first channel.
std::vector<float> PlayedThroughDisk(const std::vector<std::uint8_t>& clip);

TEST(SdlBackEnd, LoudClipsStayUnderTheCeiling) {
  for (const loud::Fixture& f : loud::Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<float> samples = PlayedThroughDisk(loud::Clip(f));
    ASSERT_FALSE(samples.empty());
    float loudest = 0;
    for (float v : samples) loudest = std::max(loudest, std::fabs(v));
    EXPECT_LE(loudest, platform::kCeiling);
    EXPECT_GT(loudest, 0.2f) << "it was heard";
  }
  // The cat's clip with the highest peak (clip 5, -5.1 dBFS), resampled by SDL to the device's
  // rate: still under the ceiling, so the stage left it as it was.
  std::ifstream in(std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX", std::ios::binary);
  const std::vector<std::uint8_t> voice{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GT(voice.size(), 34815u);
  const std::vector<float> own =
      PlayedThroughDisk(std::vector<std::uint8_t>(voice.begin() + 29056, voice.begin() + 34815));
  float loudest = 0;
  for (float v : own) loudest = std::max(loudest, std::fabs(v));
  EXPECT_LT(loudest, platform::kCeiling);
  EXPECT_GT(loudest, 0.4f) << "it was heard";
}

std::vector<float> PlayedThroughDisk(const std::vector<std::uint8_t>& clip) {
  VocDecoder d;
  VocStart(&d, clip.data(), clip.size());
  loud_samples.clear();
  std::int16_t chunk[1000];
  for (int n; (n = VocDecode(&d, chunk, 1000, &loud_rate)) > 0;)
    loud_samples.insert(loud_samples.end(), chunk, chunk + n);
  std::string file =
      testing::TempDir() + "nubbo_platform_loud_" + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  ended_calls = 0;
  pulled = 0;
  RunInMachine([&] {
    if (!platform::SoundOpen()) {
      ADD_FAILURE() << "the disk audio driver did not open";
      return 0;
    }
    platform::SoundStart(
        PullLoud, [] { ++ended_calls; }, nullptr);
    std::uint32_t start = platform::Milliseconds();
    while (ended_calls == 0 && platform::Milliseconds() - start < 5000) platform::Idle();
    platform::SoundClose();
    return 0;
  });
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  std::ifstream in(file, std::ios::binary);
  std::vector<float> samples;
  float value;
  while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
  std::remove(file.c_str());
  return samples;
}

TEST(SdlBackEnd, WithoutAnAudioDeviceSoundsStillEnd) {
  const char* saved = std::getenv("SDL_AUDIODRIVER");
  std::string keep = saved != nullptr ? saved : "";
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  RunInMachine([] {
    EXPECT_FALSE(platform::SoundOpen());
    ResetTone(1000);
    platform::SoundStart(
        PullTone, [] { ++ended_calls; }, nullptr);
    EXPECT_EQ(ended_calls, 0);
    platform::Idle();
    EXPECT_EQ(ended_calls, 1);
    EXPECT_EQ(pulled, 0);
    return 0;
  });
  if (saved != nullptr)
    setenv("SDL_AUDIODRIVER", keep.c_str(), 1);
  else
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
