// Switch access on the desktop: the scanner over the window. Space and Enter and any gamepad's
// buttons are the switches, the highlight is a thick frame painted over the picture, and in an
// exercise a row of eleven boxes (1 to 9, 0 and a house for the way home) along its top.
#pragma once

#include "access/scanner.h"

namespace desktop {

// Turns switch access on for the coming run of the game.
void StartSwitchAccess(const scanning::Settings& settings);

}  // namespace desktop
