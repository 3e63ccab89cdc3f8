// The parents' screen: what the child practised, forgetting it, the family voice and where the
// files live, drawn in the game's own way. Opened by `nubbo123 --parents` (the menu entry's
// action), or in the game by Ctrl+P held two seconds and a number-words question.
#pragma once

namespace desktop {

// `nubbo123 --parents`: the screen alone, in the game's window; Esc closes it.
int RunParentsScreen();
// In the game: Ctrl+P held, then the question, opens the screen over the paused game.
void InstallParentsKey();

}  // namespace desktop
