// The fixed layout of the picture data file: raw blocks back to back, no header.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace shp {

struct Block {
  std::string_view name;  // also the name of its PNG in the art folder
  std::size_t offset;
  int width;  // 0 for the palette, which is not a picture
  int height;
};

inline constexpr std::size_t kPaletteSize = 768;
inline constexpr std::size_t kDataSize = 44984;

// The digit charset is ten 20x19 pictures one after the other; stacked
// top to bottom they form one 20x190 picture with exactly the same bytes.
inline constexpr std::array<Block, 15> kBlocks{{
    {"BigCatPic", 0, 150, 166},
    {"MouthRestPic", 24900, 16, 15},
    {"MouthOpenPic", 25140, 16, 15},
    {"MouthWrongPic", 25380, 16, 15},
    {"PaletteBlock", 25620, 0, 0},
    {"DigitCharset", 26388, 20, 190},
    {"BubblePic", 30188, 66, 52},
    {"SmallCatPic", 33620, 16, 18},
    {"MenuPicOne", 33908, 55, 42},
    {"MenuPicTwo", 36218, 8, 10},
    {"MenuPicThree", 36298, 55, 32},
    {"GenderPicZero", 38058, 17, 38},
    {"GenderPicOne", 38704, 17, 38},
    {"RangePic", 39350, 17, 38},
    {"TitlePic", 39996, 172, 29},
}};

constexpr std::size_t BlockSize(const Block& block) {
  return block.width == 0
             ? kPaletteSize
             : static_cast<std::size_t>(block.width) * static_cast<std::size_t>(block.height);
}

// The blocks must follow one another with no gap and end at the data size.
constexpr bool LayoutIsContiguous() {
  std::size_t at = 0;
  for (const Block& block : kBlocks) {
    if (block.offset != at) return false;
    at += BlockSize(block);
  }
  return at == kDataSize;
}
static_assert(LayoutIsContiguous(), "picture blocks must tile the data exactly");

}  // namespace shp
