// Clicks on the menu's pictures: the same keys a tap gives on the page.
#pragma once

#include <cstdint>

namespace desktop {

// What a click at (x, y) of the 320 x 200 screen does on the menu: a key stroke (ascii, or 0 and a
// scan code), or nothing (false) beside the pictures or when the menu is not on the screen.
// `screen` is the frame buffer.
struct MenuStroke {
  int ascii = 0;
  int scan = 0;
};
bool MenuClick(const unsigned char* screen, int x, int y, MenuStroke* stroke);

// Whether a click at (x, y) falls on the big cat of exercise one or three as `screen` shows it
// (`pictures` the game's picture data): that click says the question again.
bool CatClick(const unsigned char* screen, const unsigned char* pictures, int x, int y);

// Hands the desktop's back end the click hook that types those keys; clicks in the first
// `quiet_ms_first` milliseconds do nothing (the rest of a double click that chose on another
// screen).
void InstallMenuClicks(std::uint32_t quiet_ms_first = 0);

}  // namespace desktop
