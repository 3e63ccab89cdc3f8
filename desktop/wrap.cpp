// Words split into lines (wrap.h).
#include "desktop/wrap.h"

namespace desktop {

std::vector<std::string> WrapText(const std::string& text, std::size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  auto end_line = [&] {
    lines.push_back(line);
    line.clear();
  };
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    while (!word.empty()) {
      std::size_t room = line.empty()                ? columns
                         : line.size() + 1 < columns ? columns - line.size() - 1
                                                     : 0;
      if (word.size() <= room) {
        line += (line.empty() ? "" : " ") + word;
        break;
      }
      // A word that fits on a line of its own goes there; a longer one (a path) fills the line
      // and goes on over the next, cut after a slash where it has one.
      if (!line.empty() && (word.size() <= columns || room < 8)) {
        end_line();
        continue;
      }
      std::size_t cut = room;
      std::size_t slash = word.rfind('/', room - 1);
      if (slash != std::string::npos && slash > 0) cut = slash + 1;
      line += (line.empty() ? "" : " ") + word.substr(0, cut);
      word.erase(0, cut);
      end_line();
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace desktop
