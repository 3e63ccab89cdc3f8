// The desktop program's command line read as a whole: the words may come in any order, and what
// they ask for is sorted into settings, the options of play and at most one command.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "desktop/options.h"

namespace desktop {

// What each option of the table is, told by the program (main.cpp), which owns the table.
struct OptionKinds {
  // How the game is played (--switch): taken with play or with any command.
  bool (*is_setting)(const CommandOption&);
  // What play itself is given (--voice, --child): taken with play only, or by a command whose
  // optional part it is (--progress takes --child).
  bool (*is_play)(const CommandOption&);
};

struct GivenOption {
  const CommandOption* option;
  Args arguments;
};

// A command line sorted. `problem` is empty when it can be run: the settings first, in the order
// given, then the command, or play with the options of play when there is no command.
struct CommandLine {
  std::vector<GivenOption> settings;
  std::vector<GivenOption> play;
  const CommandOption* command = nullptr;  // null: play
  Args command_arguments;                  // its own, then its optional part when given
  std::string problem;                     // what is wrong, in words for the terminal
};

CommandLine ReadCommandLine(const Args& words, std::span<const CommandOption> options,
                            OptionKinds kinds);

}  // namespace desktop
