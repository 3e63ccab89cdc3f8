// The manual page's synopsis and options, written in roff from the table of options, so that the
// words --help prints and the manual's live in one place. The build puts them into the page.
#include <cstdio>
#include <string>

#include "desktop/command_line.h"
#include "desktop/options.h"

namespace desktop {

namespace {

// Text as roff reads it: a hyphen in a name is a minus (so it can be searched and copied), and a
// backslash is printed, not obeyed.
std::string Roff(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '-' ? "\\-" : c == '\\' ? "\\e" : std::string(1, c);
  return out;
}

std::string RoffSynopsis(const CommandOption& option) {
  std::string line = "\\fB" + Roff(option.name) + "\\fR";
  for (const char* argument : option.arguments) line += " \\fI" + Roff(argument) + "\\fR";
  if (option.optional.size() == 1) {
    line += " [\\fB" + Roff(option.optional[0]) + "\\fR]";
  } else if (option.optional.size() == 2) {
    line += " [\\fB" + Roff(option.optional[0]) + "\\fR \\fI" + Roff(option.optional[1]) + "\\fR]";
  }
  return line;
}

// The manual's words for an option in roff: the marks become fonts and quotes (a hyphen in a
// marked name a minus), and each sentence starts a line, as roff wants.
std::string RoffParagraph(const std::string& text) {
  std::string out;
  bool italic = false, bold = false, quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '_') {
      out += (italic = !italic) ? "\\fI" : "\\fR";
    } else if (c == '*') {
      out += (bold = !bold) ? "\\fB" : "\\fR";
    } else if (c == '"') {
      out += (quoted = !quoted) ? "\\(lq" : "\\(rq";
    } else if (c == ' ' && i > 0 && text[i - 1] == '.') {
      out += '\n';
      // A line that starts with a dot or an apostrophe would be read as a request.
      if (i + 1 < text.size() && (text[i + 1] == '.' || text[i + 1] == '\'')) out += "\\&";
    } else if (c == '-' && (italic || bold)) {
      out += "\\-";
    } else {
      out += c == '\\' ? std::string("\\e") : std::string(1, c);
    }
  }
  return out + "\n";
}

}  // namespace

bool PrintManualSection(const std::string& section, std::span<const CommandOption> options,
                        const OptionKinds& kinds) {
  if (section == "synopsis") {
    // Play first, its settings and its own options each optional (in any order), then each
    // command on a line of its own.
    std::string play;
    for (const CommandOption& option : options) {
      if (option.help && (kinds.is_setting(option) || kinds.is_play(option)))
        play += " [" + RoffSynopsis(option) + "]";
    }
    std::printf("\\fBnubbo123\\fR%s\n", play.c_str());
    for (const CommandOption& option : options) {
      if (!option.help || kinds.is_setting(option) || kinds.is_play(option)) continue;
      std::printf(".br\n\\fBnubbo123\\fR %s\n", RoffSynopsis(option).c_str());
    }
    return true;
  }
  if (section == "options") {
    for (const CommandOption& option : options) {
      if (!option.help) continue;
      std::printf(".TP\n%s\n%s", RoffSynopsis(option).c_str(),
                  RoffParagraph(option.manual).c_str());
    }
    return true;
  }
  return false;
}

}  // namespace desktop
