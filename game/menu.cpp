// NUBBO1: the menu screen, drawn whole before every key the menu reads.
#include <charconv>

#include "cgraph/cgraph.h"
#include "game/menu_layout.h"
#include "game/nubbo1.h"
#include "keyboard/keyboard.h"

// Redraws the whole menu from a cleared screen on every call and reads Range and Gender, so a
// choice the menu loop makes shows on the next draw.
void DrawMenu() {
  // Three zeroed bytes: to_chars writes at most two digits and no terminator, so the third byte
  // ends the text GraphStringImage reads.
  std::uint8_t string[3] = {0, 0, 0};
  std::int16_t number;
  std::uint8_t color;
  std::int16_t x1, y1, x2, y2;

  ClearScreen(0);

  // The stepped border, outermost frame first.
  for (number = 0; number < kMenuBorderFrames; number++) {
    x1 = number;
    y1 = number;
    // Frame n is inset n pixels on each side: frame 0 spans 0..319 by 0..199, and frame 5 spans
    // 5..314 by 5..194 in colour 148 + 2*5 = 158.
    x2 = static_cast<std::int16_t>(319 - number);
    y2 = static_cast<std::int16_t>(199 - number);
    Frame(x1, y1, x2, y2,
          static_cast<std::uint8_t>(kMenuBorderColor + kMenuBorderColorStep * number),
          kModeReplace);
  }

  // The three exercise boxes and their pictures.
  for (const MenuExercise& box : kMenuExercises) {
    Frame(box.frame.x1, box.frame.y1, box.frame.x2, box.frame.y2, box.color, kModeReplace);
  }
  const int pictures[3] = {MenuPicOne, MenuPicTwo, MenuPicThree};
  for (int i = 0; i < 3; i++) {
    const MenuExercise& box = kMenuExercises[i];
    DrawR(box.picture_x, box.picture_y, box.picture_width, box.picture_height, Nubbo + pictures[i]);
  }

  // A small staircase of Range steps in the second box, drawn over its picture where they meet.
  x1 = kMenuStairsX;
  y1 = kMenuStairsY;
  color = kMenuStairsColor;
  // Each step draws a 2-pixel riser, a dot 2 to the right at its foot and a 2-pixel tread, then
  // moves up and right. With Range 20 the pen ends at x 178, y 124, and the colours run from 232
  // to 251.
  for (number = 1; number <= Range; number++) {
    Line(x1, y1, x1, static_cast<std::int16_t>(y1 - 2), color, kModeReplace);
    Plot(static_cast<std::int16_t>(x1 + 2), y1, color, kModeReplace);
    Line(x1, static_cast<std::int16_t>(y1 - 2), static_cast<std::int16_t>(x1 + 2),
         static_cast<std::int16_t>(y1 - 2), color, kModeReplace);
    x1 = static_cast<std::int16_t>(x1 + 2);
    y1 = static_cast<std::int16_t>(y1 - 2);
    color++;
  }

  // Each digit gets its own terminated string because DrawString stops at the first zero byte.
  std::uint8_t digits[3][2] = {{'1', 0}, {'2', 0}, {'3', 0}};
  for (int i = 0; i < 3; i++) {
    DrawString(kMenuExercises[i].digit_x, kMenuExercises[i].digit_y, digits[i],
               Nubbo + DigitCharset, 0);
  }

  DrawR(kMenuGenders[0].picture_x, kMenuGenders[0].picture_y, kMenuChoiceWidth, kMenuChoiceHeight,
        Nubbo + GenderPicZero);
  DrawR(kMenuGenders[1].picture_x, kMenuGenders[1].picture_y, kMenuChoiceWidth, kMenuChoiceHeight,
        Nubbo + GenderPicOne);
  DrawR(kMenuRangeX, kMenuRangeY, kMenuChoiceWidth, kMenuChoiceHeight, Nubbo + RangePic);

  std::uint8_t dash[] = "1-";
  GraphStringImage(kMenuRangeTextX, kMenuRangeTextY, dash, kMenuRangeTextColor, kModeTransparent);
  // Range is 10 or 20 here, so the two digits fill the buffer and the third byte stays 0.
  std::to_chars(reinterpret_cast<char*>(string), reinterpret_cast<char*>(string) + 2, Range);
  GraphStringImage(kMenuRangeNumberX, kMenuRangeTextY, string, kMenuRangeTextColor,
                   kModeTransparent);

  // A frame in colour 0 over the cleared background leaves only the chosen picture framed.
  for (int gender = 0; gender < 2; gender++) {
    const MenuRect& frame = kMenuGenders[gender].frame;
    Frame(frame.x1, frame.y1, frame.x2, frame.y2, Gender == gender ? kMenuChosenColor : 0,
          kModeReplace);
  }

  DrawR(74, 8, 172, 29, Nubbo + TitlePic);
  std::uint8_t credit[] = "by Quimbrel";
  GraphStringImage(116, 41, credit, 32, kModeTransparent);
}
