// NUBBO1: the menu screen, drawn whole before every key the menu reads.
#include <charconv>

#include "cgraph/cgraph.h"
#include "game/nubbo1.h"
#include "keyboard/keyboard.h"

void DrawMenu() {
  std::uint8_t string[3] = {0, 0, 0};
  std::int16_t number;
  std::uint8_t color;
  std::int16_t x1, y1, x2, y2;

  ClearScreen(0);

  // The stepped border, outermost frame first.
  for (number = 0; number < 6; number++) {
    x1 = number;
    y1 = number;
    x2 = static_cast<std::int16_t>(319 - number);
    y2 = static_cast<std::int16_t>(199 - number);
    Frame(x1, y1, x2, y2, static_cast<std::uint8_t>(148 + 2 * number), kModeReplace);
  }

  // The three exercise boxes and their pictures.
  Frame(59, 120, 117, 166, 232, kModeReplace);
  Frame(130, 120, 188, 166, 233, kModeReplace);
  Frame(201, 120, 259, 166, 234, kModeReplace);
  DrawR(61, 122, 55, 42, Nubbo + MenuPicOne);
  DrawR(151, 134, 8, 10, Nubbo + MenuPicTwo);
  DrawR(203, 124, 55, 32, Nubbo + MenuPicThree);

  // A small staircase of Range steps in the second box, drawn over its picture where they meet.
  x1 = 138;
  y1 = 164;
  color = 232;
  for (number = 1; number <= Range; number++) {
    Line(x1, y1, x1, static_cast<std::int16_t>(y1 - 2), color, kModeReplace);
    Plot(static_cast<std::int16_t>(x1 + 2), y1, color, kModeReplace);
    Line(x1, static_cast<std::int16_t>(y1 - 2), static_cast<std::int16_t>(x1 + 2),
         static_cast<std::int16_t>(y1 - 2), color, kModeReplace);
    x1 = static_cast<std::int16_t>(x1 + 2);
    y1 = static_cast<std::int16_t>(y1 - 2);
    color++;
  }

  std::uint8_t one[] = "1";
  std::uint8_t two[] = "2";
  std::uint8_t three[] = "3";
  DrawString(78, 170, one, Nubbo + DigitCharset, 0);
  DrawString(149, 170, two, Nubbo + DigitCharset, 0);
  DrawString(220, 170, three, Nubbo + DigitCharset, 0);

  DrawR(118, 70, 17, 38, Nubbo + GenderPicZero);
  DrawR(151, 70, 17, 38, Nubbo + GenderPicOne);
  DrawR(184, 70, 17, 38, Nubbo + RangePic);

  std::uint8_t dash[] = "1-";
  GraphStringImage(178, 84, dash, 144, kModeTransparent);
  std::to_chars(reinterpret_cast<char*>(string), reinterpret_cast<char*>(string) + 2, Range);
  GraphStringImage(194, 84, string, 144, kModeTransparent);

  // A frame in colour 0 over the cleared background leaves only the chosen picture framed.
  Frame(116, 66, 136, 109, Gender == 0 ? 235 : 0, kModeReplace);
  Frame(149, 66, 169, 109, Gender == 1 ? 235 : 0, kModeReplace);

  DrawR(74, 8, 172, 29, Nubbo + TitlePic);
  std::uint8_t credit[] = "by Quimbrel";
  GraphStringImage(116, 41, credit, 32, kModeTransparent);
}
