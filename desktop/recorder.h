// The desktop program's recorder: every answer into the user's record file (DefaultPath).
#pragma once

namespace progress {

// Hooks the desktop back end's events to a tracker whose rows go to the record file. Call before
// platform::Run; the game plays the same whether the file can be written or not.
void InstallDesktopRecorder();

}  // namespace progress
