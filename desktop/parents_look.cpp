// How the parents' screens look (parents_look.h).
#include "desktop/parents_look.h"

#include <algorithm>

#include "cgraph/cgraph.h"
#include "platform/platform.h"

namespace desktop::parents {

namespace {

constexpr std::uint8_t kPalette[] = {
    6,  8,  20,  // back
    10, 14, 32,  // panel
    60, 60, 58,  // text
    36, 38, 44,  // dim
    20, 56, 24,  // green
    63, 28, 24,  // red
    63, 56, 16,  // yellow
    18, 28, 54,  // chosen line
    63, 44, 12,  // title
    30, 40, 63,  // line
};

}  // namespace

void TextAt(int x, int y, const std::string& text, std::uint8_t colour) {
  std::string shown;
  for (char c : text) {
    if (x + 8 * static_cast<int>(shown.size() + 1) > 8 * kColumns) break;
    // Our font draws the 8-bit PC characters; anything else (a UTF-8 name) shows as '?'.
    unsigned char byte = static_cast<unsigned char>(c);
    shown += byte >= 32 && byte < 127 ? c : '?';
  }
  GraphStringImage(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                   reinterpret_cast<std::uint8_t*>(shown.data()), colour, kModeTransparent);
}

void Text(int column, int row, const std::string& text, std::uint8_t colour) {
  TextAt(column * 8, row * 8, text, colour);
}

void Centred(int row, const std::string& text, std::uint8_t colour) {
  Text(std::max(0, (kColumns - static_cast<int>(text.size())) / 2), row, text, colour);
}

void Background(const std::string& title) {
  platform::SetPalette(kPalette, 0, sizeof kPalette / 3);
  Font = const_cast<std::uint8_t*>(platform::DefaultFont());
  Box(0, 0, 319, 199, kBack, kModeReplace);
  // One pixel of border: the text's last row (y 192 to 198) stays whole.
  Frame(0, 0, 319, 199, kLine, kModeReplace);
  Box(1, 1, 318, 12, kPanel, kModeReplace);
  TextAt(std::max(0, (320 - 8 * static_cast<int>(title.size())) / 2), 4, title, kTitle);
}

}  // namespace desktop::parents
