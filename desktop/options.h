// The desktop program's table of options (main.cpp) and the manual page written from it.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "desktop/commands.h"

namespace desktop {

// One line of the table: the option, its arguments, the line --help prints, and the manual's
// words for it. Those are plain sentences with three marks, turned into the manual page's own by
// --help-man: _word_ is in italics (what the user types in its place), *word* in bold (a
// command), and "words" are quoted.
struct CommandOption {
  const char* name;
  std::vector<const char*> arguments;
  const char* help;  // null: not shown to users (the build's own options)
  const char* manual;
  int (*run)(const Args&);
  // An option that may follow, with its argument ({"--child", "NAME"}), handed to `run` after
  // the arguments when given.
  std::vector<const char*> optional = {};
};

// Prints the manual page's "synopsis" or "options" section (roff) from `options`: the synopsis
// shows play first, with its settings and its own options (`kinds`, command_line.h) each optional,
// then each command. False for another section name.
struct OptionKinds;
bool PrintManualSection(const std::string& section, std::span<const CommandOption> options,
                        const OptionKinds& kinds);

}  // namespace desktop
