// NUBBO1: where the menu screen puts the parts a player chooses with, and in which colours.
// DrawMenu draws from this table; the page's taps on the menu and its test of whether the menu is
// on the screen are generated from it (web/make/menu_layout_js.cpp), so the two cannot drift apart.
#pragma once

#include <cstdint>

// A rectangle with both corners inside, in screen pixels.
struct MenuRect {
  std::int16_t x1, y1, x2, y2;
};

// The stepped border: frame n (0 the outermost) is inset n pixels, in colour 148 + 2n.
constexpr int kMenuBorderFrames = 6;
constexpr std::uint8_t kMenuBorderColor = 148;
constexpr std::uint8_t kMenuBorderColorStep = 2;

// The three exercise boxes: the frame and its colour, the picture inside, the digit below.
struct MenuExercise {
  MenuRect frame;
  std::uint8_t color;
  std::int16_t picture_x, picture_y, picture_width, picture_height;
  std::int16_t digit_x, digit_y;
};
constexpr MenuExercise kMenuExercises[3] = {
    {{59, 120, 117, 166}, 232, 61, 122, 55, 42, 78, 170},
    {{130, 120, 188, 166}, 233, 151, 134, 8, 10, 149, 170},
    {{201, 120, 259, 166}, 234, 203, 124, 55, 32, 220, 170},
};
constexpr std::int16_t kMenuDigitWidth = 20;  // one digit picture of the charset
constexpr std::int16_t kMenuDigitHeight = 19;

// The small staircase in the second box: step n (1 to Range) rises 2 pixels from the one before,
// starting at the bottom left, in colour 232 + n - 1.
constexpr std::int16_t kMenuStairsX = 138;
constexpr std::int16_t kMenuStairsY = 164;
constexpr std::uint8_t kMenuStairsColor = 232;

// The girl (Gender 0) and the boy (1): each picture, and the frame drawn around the chosen one.
struct MenuGender {
  MenuRect frame;
  std::int16_t picture_x, picture_y;
};
constexpr MenuGender kMenuGenders[2] = {
    {{116, 66, 136, 109}, 118, 70},
    {{149, 66, 169, 109}, 151, 70},
};
constexpr std::uint8_t kMenuChosenColor = 235;
// The gender and range pictures are all this size.
constexpr std::int16_t kMenuChoiceWidth = 17;
constexpr std::int16_t kMenuChoiceHeight = 38;

// The range: its picture, and "1-" with the highest number written over it in the 8 x 8 font.
constexpr std::int16_t kMenuRangeX = 184;
constexpr std::int16_t kMenuRangeY = 70;
constexpr std::int16_t kMenuRangeTextX = 178;
constexpr std::int16_t kMenuRangeNumberX = 194;
constexpr std::int16_t kMenuRangeTextY = 84;
constexpr std::uint8_t kMenuRangeTextColor = 144;
