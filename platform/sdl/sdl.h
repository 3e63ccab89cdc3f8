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
