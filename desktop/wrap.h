// Words split into lines for the game's screen, where nothing scrolls.
#pragma once

#include <string>
#include <vector>

namespace desktop {

// `text` in lines of at most `columns` characters, split at spaces; a word longer than a line (a
// file's path) fills the line and goes on over the next ones, cut after a slash where it has one.
// Nothing is left out: the lines hold every character of `text` but the spaces they split at.
std::vector<std::string> WrapText(const std::string& text, std::size_t columns);

}  // namespace desktop
