// Test-only look inside the desktop back end: lets a test present the frame buffer, read the
// window's pixels back, close the window as a user would, and see the window state. Only tests
// include this; the game never does.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::sdl_testing {

struct Frame {
  int width = 0;  // the window's real size in pixels
  int height = 0;
  int view_x = 0;  // where the 4:3 picture lies inside it
  int view_y = 0;
  int view_width = 0;
  int view_height = 0;
  std::vector<std::uint32_t> pixels;  // 0xAARRGGBB, row by row
};

// Brings the window up to date with the frame buffer now (as at a retrace) and reads the window's
// pixels back; false when no window is shown or it has no surface.
bool PresentAndRead(Frame* frame);
// How many pictures have been sent to the window so far (an unchanged screen sends none).
int PresentCount();
// Resizes the window as the user or the window system would.
void ResizeWindow(int width, int height);
// Posts the quit event the window system sends when the window is closed.
void PushQuit();
// Key events as the window system would deliver them (the test stays free of SDL's own names).
enum class Key {
  Up,
  Down,
  Home,
  F1,
  F12,
  Escape,
  Backspace,
  Return,
  KeypadEnter,
  Tab,
  F11,
  A,
  C,
  Keypad0,
  Keypad2,
  Keypad8,
  LeftAlt,
  LeftCtrl,
  Space
};
constexpr int kModCtrl = 1;
constexpr int kModAlt = 2;
constexpr int kModNumLock = 4;
constexpr int kModShift = 8;
constexpr int kModAltGr = 16;
constexpr int kModCapsLock = 32;
void PushKeyDown(Key key, int modifiers);
// The key of the number row that a US keyboard labels `digit`, whatever the layout types with it
// (its text comes as a separate PushText, as the window system sends it).
void PushNumberRowKeyDown(int digit, int modifiers);
void PushKeyUp(Key key, int modifiers);
void PushText(const char* utf8);
// A press of a joystick or gamepad's button `button` (from 0); a held key's repeated key down.
void PushPadButton(int button);
void PushKeyRepeat(Key key, int modifiers = 0);
bool WindowShown();
bool Fullscreen();
// The opened sound device's sample rate and channel count (0 when none is open).
void AudioDevice(int* rate, int* channels);

}  // namespace platform::sdl_testing
