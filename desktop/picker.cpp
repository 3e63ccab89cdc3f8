// "Who is playing?": the desktop's screen before the menu when two or more children play here.
// Drawn in the game's own manner on the game's screen (its palette, border, font and colours),
// it lets the child find their animal and take it with its number, with the arrows and Enter, or
// with a click.
#include <cstdint>
#include <string>
#include <string_view>

#include "cgraph/cgraph.h"
#include "desktop/commands.h"
#include "desktop/menu_clicks.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "progress/children.h"

namespace desktop {

namespace {

#include "data/art/children/children.inc"

constexpr int kPictureSize = NUBBO_CHILD_PICTURE_SIZE;

struct AnimalPicture {
  const char* name;
  std::uint8_t pixels[kPictureSize * kPictureSize];
};

constexpr std::uint8_t kPalette[256 * 3] = {NUBBO_CHILD_PALETTE};
constexpr AnimalPicture kPictures[] = {NUBBO_CHILD_ANIMALS};

// The pictures come in the order of the children file's names for them.
constexpr bool SameAnimals() {
  if (std::size(kPictures) != std::size(progress::kAnimals)) return false;
  for (std::size_t i = 0; i < std::size(kPictures); i++) {
    if (std::string_view(kPictures[i].name) != progress::kAnimals[i]) return false;
  }
  return true;
}
static_assert(SameAnimals(),
              "data/art/children/children.inc and progress::kAnimals name the same animals");

// Colours of the game palette the menu uses too.
constexpr std::uint8_t kBorderColour = 148;  // the stepped border's outermost frame, then +2 each
constexpr std::uint8_t kTitleColour = 144;   // the menu's bright yellow
constexpr std::uint8_t kChosenColour = 235;  // the frame round the chosen girl or boy
constexpr std::uint8_t kNameColour = 180;    // white
constexpr std::uint8_t kFirstStepColour = 232;  // the rainbow of the steps, one a child

constexpr int kColumns = 4;
constexpr int kCellWidth = 74;
constexpr int kCellHeight = 78;

const progress::Children* shown = nullptr;
int selected = 0;

void DrawPicture(int x, int y, const AnimalPicture& picture) {
  std::uint8_t* screen = platform::FrameBuffer();
  for (int row = 0; row < kPictureSize; row++) {
    for (int column = 0; column < kPictureSize; column++) {
      std::uint8_t colour = picture.pixels[row * kPictureSize + column];
      if (colour != 0) screen[(y + row) * platform::kScreenWidth + x + column] = colour;
    }
  }
}

// The name in the 8 x 8 font's characters (ASCII, then Latin-1 from A0 to FF; anything else a
// dot), at most `cells` of them. Names are checked UTF-8 by the time they are shown.
std::string Shown(std::string_view name, std::size_t cells) {
  std::string text;
  for (std::size_t i = 0; i < name.size();) {
    unsigned char lead = static_cast<unsigned char>(name[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < name.size(); k++) {
      code = code << 6 | (static_cast<unsigned char>(name[i + k]) & 0x3F);
    }
    text += code < 0x80 || (code >= 0xA0 && code <= 0xFF) ? static_cast<char>(code) : '.';
    i += length;
  }
  if (text.size() > cells) text = text.substr(0, cells - 1) + ".";
  return text;
}

void DrawText(int x, int y, const std::string& text, std::uint8_t colour) {
  std::string copy = text;
  GraphStringImage(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                   reinterpret_cast<std::uint8_t*>(copy.data()), colour, kModeTransparent);
}

// The top left corner of child `i`'s cell: rows of four, each row centred.
void CellOrigin(int i, int count, int* x, int* y) {
  int rows = (count + kColumns - 1) / kColumns;
  int row = i / kColumns;
  int in_row = row + 1 < rows ? kColumns : count - row * kColumns;
  *x = (platform::kScreenWidth - in_row * kCellWidth) / 2 + (i % kColumns) * kCellWidth;
  *y = 36 + (rows == 1 ? kCellHeight / 2 : 0) + row * (kCellHeight + 4);
}

// Where child `i`'s picture lies, its frames taken in.
void PictureOrigin(int i, int count, int* x, int* y) {
  CellOrigin(i, count, x, y);
  *x += (kCellWidth - kPictureSize) / 2;
  *y += 12;
}

constexpr int kNameGap = 7;  // from the picture's foot to its name's top

// The child whose picture (with its frames) or name lies at (x, y) of the screen, or -1.
int ChildAt(int x, int y, int count) {
  for (int i = 0; i < count; i++) {
    int picture_x, picture_y;
    PictureOrigin(i, count, &picture_x, &picture_y);
    bool on_picture = x >= picture_x - 4 && x <= picture_x + kPictureSize + 3 &&
                      y >= picture_y - 4 && y <= picture_y + kPictureSize + 3;
    int name_y = picture_y + kPictureSize + kNameGap;
    int name_x = picture_x + kPictureSize / 2 - kCellWidth / 2;
    bool on_name = x >= name_x && x < name_x + kCellWidth && y >= name_y && y < name_y + 8;
    if (on_picture || on_name) return i;
  }
  return -1;
}

// The second click of a double click on a picture comes this long after the first at most: it
// must not reach the menu drawn meanwhile, where the range picture may lie under it.
constexpr std::uint32_t kDoubleClickMs = 600;
bool chosen_by_click = false;

// A click on a child is their number, as the child would type it.
void OnPickerClick(int x, int y) {
  if (shown == nullptr || platform::sdl_hooks::QueuedStrokes() > 0)
    return;  // the last click is not taken in yet
  int child = ChildAt(x, y, static_cast<int>(shown->children.size()));
  if (child < 0) return;
  platform::sdl_hooks::PushStroke(static_cast<std::uint8_t>('1' + child), 0);
  chosen_by_click = true;
}

void DrawPicker() {
  ClearScreen(0);
  for (int frame = 0; frame < 6; frame++) {
    Frame(static_cast<std::int16_t>(frame), static_cast<std::int16_t>(frame),
          static_cast<std::int16_t>(319 - frame), static_cast<std::int16_t>(199 - frame),
          static_cast<std::uint8_t>(kBorderColour + 2 * frame), kModeReplace);
  }
  const std::string title = "Who is playing?";
  DrawText((platform::kScreenWidth - 8 * static_cast<int>(title.size())) / 2, 16, title,
           kTitleColour);
  const int count = static_cast<int>(shown->children.size());
  for (int i = 0; i < count; i++) {
    const progress::Child& child = shown->children[i];
    int x, y, picture_x, picture_y;
    CellOrigin(i, count, &x, &y);
    PictureOrigin(i, count, &picture_x, &picture_y);
    std::uint8_t step = static_cast<std::uint8_t>(kFirstStepColour + 2 * i);
    DrawText(x + kCellWidth / 2 - 4, y, std::to_string(i + 1), step);
    // The chosen child's frame is the menu's frame of the chosen picture, doubled.
    for (int ring = 0; ring < (i == selected ? 2 : 1); ring++) {
      Frame(static_cast<std::int16_t>(picture_x - 3 - ring),
            static_cast<std::int16_t>(picture_y - 3 - ring),
            static_cast<std::int16_t>(picture_x + kPictureSize + 2 + ring),
            static_cast<std::int16_t>(picture_y + kPictureSize + 2 + ring),
            i == selected ? kChosenColour : step, kModeReplace);
    }
    DrawPicture(picture_x, picture_y, kPictures[child.picture]);
    std::string name = Shown(child.name, kCellWidth / 8);
    DrawText(x + (kCellWidth - 8 * static_cast<int>(name.size())) / 2,
             picture_y + kPictureSize + kNameGap, name,
             i == selected ? kChosenColour : kNameColour);
  }
}

int PickerProgram() {
  OpenGraph();
  platform::SetPalette(kPalette, 0, 256);
  const int count = static_cast<int>(shown->children.size());
  for (;;) {
    DrawPicker();
    int key = platform::getch();
    if (key == 0) key = 256 + platform::getch();            // an extended key: its scan code
    if (key >= '1' && key < '1' + count) return key - '1';  // a child's number takes them
    if (key == 256 + 75) selected = (selected + count - 1) % count;     // left: round to the last
    if (key == 256 + 77) selected = (selected + 1) % count;             // right: round to the first
    if (key == 256 + 72 && selected >= kColumns) selected -= kColumns;  // up a row
    if (key == 256 + 80 && selected + kColumns < count) selected += kColumns;  // down a row
    if (key == 13) return selected;
    if (key == 27) return -1;
  }
}

}  // namespace

int PickerChoices() { return shown ? static_cast<int>(shown->children.size()) : 0; }

// The whole of child `i` as the child sees it (number, picture and name), so that the switch's
// thick frame goes round them all and covers none of them.
void PickerPlace(int i, int* x1, int* y1, int* x2, int* y2) {
  int x = 0, y = 0, picture_x = 0, picture_y = 0;
  CellOrigin(i, PickerChoices(), &x, &y);
  PictureOrigin(i, PickerChoices(), &picture_x, &picture_y);
  *x1 = x + 2;
  *y1 = y - 2;
  *x2 = x + kCellWidth - 3;
  *y2 = picture_y + kPictureSize + kNameGap + 9;
}

int PickChild(const progress::Children& children, int first) {
  shown = &children;
  selected = first >= 0 && first < static_cast<int>(children.children.size()) ? first : 0;
  // The picker takes the clicks while it shows; the menu's come back after it.
  chosen_by_click = false;
  platform::sdl_hooks::SetClickHook(OnPickerClick);
  int chosen = PickerProgram();
  InstallMenuClicks(chosen_by_click ? kDoubleClickMs : 0);
  shown = nullptr;
  return chosen;
}

}  // namespace desktop
