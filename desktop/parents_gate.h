// The gate before the parents' screen over the game: three number words to type as digits, a
// question a reader answers and a young child does not.
#pragma once

namespace desktop::parents {

// Asks the question inside the game's screen; true when the digits were typed. A wrong digit,
// Esc, or no answer for a while goes back to the game.
bool GateOpens();

}  // namespace desktop::parents
