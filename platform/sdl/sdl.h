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

// Called on the game's thread each time the game waits for a key with none queued: the screen it
// drew is complete then (the first time, the menu). Null stops it.
using KeyWaitHook = void (*)();
void SetKeyWaitHook(KeyWaitHook hook);
// Queues a stroke as if typed (ascii 0: an extended key, `scan` its scan code); false when the
// type-ahead queue is full.
bool PushStroke(std::uint8_t ascii, std::uint8_t scan);

}  // namespace sdl
