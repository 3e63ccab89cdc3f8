// How the parents' screens look (the screen itself and the question before it): the game's
// 320 x 200 picture with the 8 x 8 font, 40 columns of text, in colours of their own.
#pragma once

#include <cstdint>
#include <string>

namespace desktop::parents {

constexpr int kColumns = 40;

// The screens' own colours, in the palette's first entries (the game's come back afterwards).
enum Colour : std::uint8_t {
  kBack,
  kPanel,
  kText,
  kDim,
  kGreen,
  kRed,
  kYellow,
  kChosen,
  kTitle,
  kLine
};

// Text at pixel (x, y), cut at the screen's right edge; a byte outside printable ASCII shows as
// '?'.
void TextAt(int x, int y, const std::string& text, std::uint8_t colour);
// Text at a text cell (column, row of 8 x 8).
void Text(int column, int row, const std::string& text, std::uint8_t colour);
void Centred(int row, const std::string& text, std::uint8_t colour);
// The background: the screen filled, a border, a title bar with `title` centred.
void Background(const std::string& title);

}  // namespace desktop::parents
