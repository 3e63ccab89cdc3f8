// Writes the menu's layout from the game's own table (game/menu_layout.h) as a script for the page
// (menu-layout.js, which defines NubboMenuLayout): the shell's taps on the menu, its test of
// whether the menu is on the screen, and the browser tests read the menu from it. Built and run
// under node by the page's build.
#include <cstdio>

#include "game/menu_layout.h"

namespace {

void Rect(const char* name, int x1, int y1, int x2, int y2, const char* after) {
  std::printf("%s: [%d, %d, %d, %d]%s", name, x1, y1, x2, y2, after);
}

}  // namespace

int main() {
  std::printf(
      "// The menu's layout, generated from game/menu_layout.h by web/make/menu_layout_js.cpp: do not "
      "edit.\n");
  std::printf("// Rectangles are [x1, y1, x2, y2] in screen pixels, both corners inside.\n");
  std::printf("var NubboMenuLayout = {\n");
  std::printf("  border: { frames: %d, color: %d, colorStep: %d },\n", kMenuBorderFrames,
              kMenuBorderColor, kMenuBorderColorStep);
  std::printf("  exercises: [\n");
  for (const MenuExercise& box : kMenuExercises) {
    std::printf("    { ");
    Rect("frame", box.frame.x1, box.frame.y1, box.frame.x2, box.frame.y2, ", ");
    std::printf("color: %d, ", box.color);
    Rect("digit", box.digit_x, box.digit_y, box.digit_x + kMenuDigitWidth - 1,
         box.digit_y + kMenuDigitHeight - 1, " },\n");
  }
  std::printf("  ],\n");
  std::printf("  stairs: { x: %d, y: %d, color: %d },\n", kMenuStairsX, kMenuStairsY,
              kMenuStairsColor);
  std::printf("  genders: [\n");
  for (const MenuGender& gender : kMenuGenders) {
    std::printf("    { ");
    Rect("frame", gender.frame.x1, gender.frame.y1, gender.frame.x2, gender.frame.y2, ", ");
    Rect("picture", gender.picture_x, gender.picture_y, gender.picture_x + kMenuChoiceWidth - 1,
         gender.picture_y + kMenuChoiceHeight - 1, " },\n");
  }
  std::printf("  ],\n");
  std::printf("  chosenColor: %d,\n", kMenuChosenColor);
  std::printf("  range: { ");
  Rect("picture", kMenuRangeX, kMenuRangeY, kMenuRangeX + kMenuChoiceWidth - 1,
       kMenuRangeY + kMenuChoiceHeight - 1, ", ");
  // "1-" and two digits of the 8 x 8 font.
  Rect("text", kMenuRangeTextX, kMenuRangeTextY, kMenuRangeNumberX + 2 * 8 - 1, kMenuRangeTextY + 7,
       " }\n");
  std::printf("};\n");
  return 0;
}
