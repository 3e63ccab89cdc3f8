// The browser machine's controls, for the page's own main: its trace lines and the program's end
// go to the page. (What the game does comes through platform::SetTraceHook, as on every back end.)
#pragma once

namespace web {

// Hands one finished trace line to the page (its `nubboTrace` array).
void PageTrace(const char* line);
// Tells the page that the program has ended with `status`, after its last words on the text screen.
void PageEnded(int status);

}  // namespace web
