// The desktop machine's controls for the desktop program's own main: strokes it queues for the
// game when the game waits for a key (the picker hands a child's menu choices over as keys).
#pragma once

#include <cstdint>

namespace platform::sdl_desktop {

// Called on the game's thread each time the game waits for a key with none queued: the screen it
// drew is complete then (the first time, the menu). Null stops it.
using KeyWaitHook = void (*)();
void SetKeyWaitHook(KeyWaitHook hook);
// Queues a stroke as if typed (ascii 0: an extended key, `scan` its scan code); false when the
// type-ahead queue is full.
bool PushStroke(std::uint8_t ascii, std::uint8_t scan);

}  // namespace platform::sdl_desktop
