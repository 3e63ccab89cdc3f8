// Looking at the game's windows from a test on an X server of its own.
#pragma once

#include <X11/Xlib.h>

namespace x_windows {

// A window can go between listing the windows and looking at one (the game is ending, or SDL
// replaces a window as it starts): that window is then simply not there. Xlib's default handler
// would end the whole test run instead; every other error still goes to it.
inline XErrorHandler& DefaultHandler() {
  static XErrorHandler handler = nullptr;
  return handler;
}

inline int IgnoreGoneWindows(Display* display, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) return 0;
  return DefaultHandler() ? DefaultHandler()(display, error) : 0;
}

// Call once before looking at windows.
inline void TolerateGoneWindows() {
  XErrorHandler previous = XSetErrorHandler(IgnoreGoneWindows);
  if (previous != IgnoreGoneWindows) DefaultHandler() = previous;
}

}  // namespace x_windows
