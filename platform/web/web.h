// The browser machine's controls, for the page's own main: a record of what the game does,
// in the same three kinds of event the headless runner traces.
#pragma once

#include <cstdint>

namespace web {

// A sound started (`tag` its clip address), the sound ended and nothing replaced it (the status
// word fell to 0), the keyboard module returned a key code.
enum class Event { SoundStart, SoundIdle, KeyRead };
using TraceHook = void (*)(Event event, std::uint32_t ms, const void* tag, int code);
void SetTraceHook(TraceHook hook);

// Hands one finished trace line to the page (its `nubboTrace` array).
void PageTrace(const char* line);
// Tells the page that the program has ended with `status`, after its last words on the text screen.
void PageEnded(int status);

}  // namespace web
