// The desktop's own file chooser (zenity), asked for a voice file while the game's window stays
// alive.
#pragma once

#include <string>

namespace desktop {

enum class Chosen {
  kFile,       // `*path` holds it
  kNothing,    // the chooser was closed without a choice
  kNoChooser,  // there is none on this computer
  kCannotAsk,  // it could not be started: `*path` holds the system's reason
};

Chosen ChooseVoiceFile(std::string* path);

}  // namespace desktop
