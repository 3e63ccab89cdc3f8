// The command line read as a whole (command_line.h).
#include "desktop/command_line.h"

#include <algorithm>
#include <cstddef>

namespace desktop {

namespace {

std::string Needs(const CommandOption& option) {
  std::string text;
  for (const char* argument : option.arguments)
    text += std::string(text.empty() ? "" : " ") + argument;
  return std::string(option.name) + " needs " + text;
}

const CommandOption* Find(std::span<const CommandOption> options, const std::string& word) {
  auto found = std::find_if(options.begin(), options.end(),
                            [&](const CommandOption& o) { return word == o.name; });
  return found == options.end() ? nullptr : &*found;
}

// The option of the table whose optional part starts with `word` (--forget-progress for --yes),
// when `word` is not an option of its own; null when none has.
const CommandOption* OwnerOf(std::span<const CommandOption> options, const std::string& word) {
  auto found = std::find_if(options.begin(), options.end(), [&](const CommandOption& o) {
    return !o.optional.empty() && word == o.optional[0];
  });
  return found == options.end() ? nullptr : &*found;
}

}  // namespace

CommandLine ReadCommandLine(const Args& words, std::span<const CommandOption> options,
                            OptionKinds kinds) {
  CommandLine line;
  std::vector<const CommandOption*> seen;
  // The optional parts given as words of their own (--yes), with their arguments.
  std::vector<GivenOption> extras;
  const CommandOption* last = nullptr;  // the option the next bare word would belong to
  for (std::size_t at = 0; at < words.size();) {
    const std::string& word = words[at];
    const CommandOption* option = Find(options, word);
    if (option == nullptr) {
      // An optional word right after its own option (--forget-progress --yes), or before it.
      bool belongs = last != nullptr && !last->optional.empty() && word == last->optional[0];
      if (!belongs && last != nullptr && !last->optional.empty()) {
        line.problem =
            std::string(last->name) + " takes only " + last->optional[0] + ", not '" + word + "'";
        return line;
      }
      const CommandOption* owner = belongs                    ? last
                                   : word.rfind("--", 0) == 0 ? OwnerOf(options, word)
                                                              : nullptr;
      if (owner != nullptr) {
        std::size_t wanted = owner->optional.size() - 1;
        if (words.size() - at - 1 < wanted) {
          line.problem = word + " needs " + owner->optional[1];
          return line;
        }
        extras.push_back(
            {nullptr, Args(words.begin() + static_cast<std::ptrdiff_t>(at),
                           words.begin() + static_cast<std::ptrdiff_t>(at + 1 + wanted))});
        at += 1 + wanted;
        last = nullptr;
        continue;
      }
      if (last != nullptr && word.rfind("--", 0) != 0) {
        line.problem = "too many arguments for " + std::string(last->name);
      } else {
        line.problem = "unknown option '" + word + "'";
      }
      return line;
    }
    std::size_t wanted = option->arguments.size();
    if (words.size() - at - 1 < wanted) {
      line.problem = Needs(*option);
      return line;
    }
    if (std::find(seen.begin(), seen.end(), option) != seen.end()) {
      line.problem = std::string(option->name) + " is given twice";
      return line;
    }
    seen.push_back(option);
    GivenOption given{option, Args(words.begin() + static_cast<std::ptrdiff_t>(at + 1),
                                   words.begin() + static_cast<std::ptrdiff_t>(at + 1 + wanted))};
    at += 1 + wanted;
    last = option;
    if (kinds.is_setting(*option)) {
      line.settings.push_back(given);
    } else if (kinds.is_play(*option)) {
      line.play.push_back(given);
    } else if (line.command != nullptr) {
      line.problem = std::string(line.command->name) + " and " + option->name +
                     " are two things to do: give one of them";
      return line;
    } else {
      line.command = option;
      line.command_arguments = given.arguments;
    }
  }
  // What follows play or a command besides the settings: an option of play the command takes as
  // its optional part (--progress --child NAME) is handed to it.
  std::vector<Args> parts;
  for (const GivenOption& extra : extras) parts.push_back(extra.arguments);
  if (line.command != nullptr) {
    for (const GivenOption& given : line.play) {
      parts.push_back({given.option->name});
      parts.back().insert(parts.back().end(), given.arguments.begin(), given.arguments.end());
    }
    line.play.clear();
  } else if (!parts.empty()) {
    line.problem = parts[0][0] + " goes with " + OwnerOf(options, parts[0][0])->name;
    return line;
  }
  for (const Args& part : parts) {
    const std::vector<const char*>& optional = line.command->optional;
    if (optional.empty() || part[0] != optional[0]) {
      line.problem = part[0] + " does not go with " + line.command->name;
      return line;
    }
    if (std::find(line.command_arguments.begin(), line.command_arguments.end(), part[0]) !=
        line.command_arguments.end()) {
      line.problem = part[0] + " is given twice";
      return line;
    }
    line.command_arguments.insert(line.command_arguments.end(), part.begin(), part.end());
  }
  return line;
}

}  // namespace desktop
