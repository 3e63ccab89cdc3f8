// Switch access on the desktop machine, for the desktop program around the game. No SDL names:
// the desktop sees only these plain types.
//
// While a switch hook is set, Space and Enter (the keys switch interfaces send) and every
// joystick or gamepad button are switches: they go to the hook, down and up, never to the game.
// A held key's repeats are not presses. Which switch a pad's button is, the program says
// (switch_access::PadSwitch, the page's table too).
#pragma once

#include <cstdint>

namespace platform::sdl {

// A key is Space or Enter; a pad button gives its number.
struct SwitchPress {
  enum Source { Space, Enter, PadButton } source;
  int button;  // for PadButton
  bool down;   // pressed, or let go
};
// `ms` is the event's own time on the platform's clock (it may lie a little in the past).
using SwitchHook = void (*)(const SwitchPress& press, std::uint32_t ms);
// Called at every blocking point with the clock; returns the time it wants to be called again
// (the window's waits end by then), or 0xFFFFFFFF for no time in particular.
using TickHook = std::uint32_t (*)(std::uint32_t ms);
// Paints over the window's picture, never into the game's frame buffer: `fill` sets a rectangle
// of window pixels to 0xAARRGGBB, blended over the picture by its alpha. (view_x, view_y,
// view_width, view_height) is where the 320 x 200 picture lies in the window.
struct Canvas {
  int width, height;
  int view_x, view_y, view_width, view_height;
  void (*fill)(int x, int y, int w, int h, std::uint32_t argb);
};
using OverlayHook = void (*)(const Canvas& canvas);
// A left click at (x, y) of the window's pixels, `canvas` as painted (its fill unset): true when
// it fell on something the overlay drew and was taken, so it reaches nothing else. Null: none.
using OverlayClickHook = bool (*)(const Canvas& canvas, int x, int y);
void SetOverlayClick(OverlayClickHook hook);
// Set before platform::Run; null hooks turn it off.
void SetSwitchAccess(SwitchHook press, TickHook tick, OverlayHook overlay);
// The overlay's picture changed: the window is drawn again at its next frame.
void RedrawOverlay();
// Types a key stroke into the game's keyboard queue, as a key press would.
void TypeKey(int ascii, int scan);
// A started sound has not ended yet (the game's or one the desktop started).
bool SoundPlaying();
// The game waits in getch for a key and none is queued: a stroke typed now answers what it asks.
bool GameListening();

}  // namespace platform::sdl
