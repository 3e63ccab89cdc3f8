// Switch access on the desktop: the scanning driver over the window. Space and Enter and any
// gamepad's buttons are the switches; the frame is painted around the menu's pictures, and in an
// exercise around the keypad's boxes (1 to 0, the house, take back, say again) in a strip beside
// the picture, never over it.
#pragma once

#include <string>

#include "access/scanner.h"

namespace desktop {

// Turns switch access on for the coming run of the game. With `settings.say` each framed choice
// is said in the preview voice (quieter and higher than the cat's questions), never over the
// cat's own speech.
void StartSwitchAccess(const switch_access::Settings& settings);

// The child who plays is known, `kept` their switch settings (words, empty for none): settings
// given on the command line become theirs (`*kept` rewritten; true when that changed it, to be
// saved); without any given, theirs turn switch access on.
bool FollowChild(std::string* kept);
// --switch off: the child plays by the keys, and FollowChild forgets their kept switch access.
void ForgetSwitchAccess();

}  // namespace desktop
