// Switch access on the desktop: the scanner over the window. Space and Enter and any gamepad's
// buttons are the switches, the highlight is a thick frame painted over the picture, and in an
// exercise a row of eleven boxes (1 to 9, 0 and a house for the way home) along its top.
#pragma once

#include "access/scanner.h"

namespace desktop {

// Turns switch access on for the coming run of the game. With `say_choices` the cat says each
// digit as it is highlighted, with the voice in use, and the other choices get a short sound;
// never over the cat's own speech, which cuts it short.
void StartSwitchAccess(const scanning::Settings& settings, bool say_choices);

}  // namespace desktop
