// The desktop machine's controls, for the desktop program's own main: a record of what the game
// does, in the same three kinds of event the headless and browser back ends report.
#pragma once

#include <cstdint>

namespace sdl {

// A sound started (`tag` its clip address; also when no device can play it), the sound ended
// and nothing replaced it, the keyboard module returned a key code. Called on the game's thread.
enum class Event { SoundStart, SoundIdle, KeyRead };
using TraceHook = void (*)(Event event, std::uint32_t ms, const void* tag, int code);
void SetTraceHook(TraceHook hook);

}  // namespace sdl

namespace sdl {

// ---- Switch access (the desktop's, around the game) ----------------------------------------
//
// While a switch hook is set, Space and Enter (the keys switch interfaces send) and every
// joystick or gamepad button are switches: they go to the hook, never to the game. A held key's
// repeats are not presses. The first button of a pad is Next, any other Choose.
enum class Switch { Next, Choose };
using SwitchHook = void (*)(Switch which, std::uint32_t ms);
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
// Set before platform::Run; null hooks turn it off.
void SetSwitchAccess(SwitchHook press, TickHook tick, OverlayHook overlay);
// The overlay's picture changed: the window is drawn again at its next frame.
void RedrawOverlay();
// Types a key stroke into the game's keyboard queue, as a key press would.
void TypeKey(int ascii, int scan);
// A started sound has not ended yet (the game's or one the desktop started).
bool SoundPlaying();

}  // namespace sdl
