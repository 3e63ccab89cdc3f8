// A screen of the desktop program's own over the paused game (the parents' screen), opened by a
// held Ctrl+P or run directly, and the one tick the program hangs on the machine's blocking
// points. Built on the desktop machine's hooks (platform/sdl/sdl_hooks.h).
#pragma once

#include <cstdint>

#include "platform/sdl/sdl_hooks.h"

namespace desktop {

// How long Ctrl+P must be held before the screen set below runs: no child presses that by chance.
constexpr std::uint32_t kHoldMs = 2000;
// Runs `screen` over the paused game once Ctrl+P has been held kHoldMs; null stops it. Ctrl+P
// itself is no key for the game while a screen is set.
using Screen = void (*)();
void SetHeldKeyScreen(Screen screen);

// Runs `screen` now (the held key runs it this way): the sound is paused, the game's waiting keys,
// picture, palette, font and cursor are put aside, keys typed meanwhile go to ReadScreenKey and
// clicks on the picture to `clicks` (null: none); all of it comes back as it was when `screen`
// returns. The game's clock runs on: a wait of the game that ended meanwhile ends when the
// screen closes.
void RunScreen(Screen screen, platform::sdl_hooks::ClickHook clicks);

// Inside RunScreen: the next key typed, waiting at most `wait_ms` while the window is kept up to
// date; 0 when none came. An extended key (arrows, F-keys) is kExtendedKey + its scan code.
constexpr int kExtendedKey = 0x100;
int ReadScreenKey(unsigned wait_ms);

// Switch access's own tick, called at every blocking point beside the held key's (one tick hook
// serves both); null stops it.
void SetSwitchTick(platform::sdl_hooks::TickHook tick);

}  // namespace desktop
