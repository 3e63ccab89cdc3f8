// Clicks on the menu's pictures: the same keys a tap gives on the page.
#pragma once

namespace desktop {

// What a click at (x, y) of the 320 x 200 screen does on the menu: a key stroke (ascii, or 0 and a
// scan code), or nothing (false) beside the pictures or when the menu is not on the screen.
// `screen` is the frame buffer.
struct MenuStroke {
  int ascii = 0;
  int scan = 0;
};
bool MenuClick(const unsigned char* screen, int x, int y, MenuStroke* stroke);

// Hands the desktop's back end the click hook that types those keys.
void InstallMenuClicks();

}  // namespace desktop
