// Clicks on the menu's pictures become the keys a child would type: an exercise box (or its digit
// below it) its digit, the girl Left, the boy Right, the range picture whichever of Up or Down
// changes the range. In exercises one and three a click on the big cat is R: the cat says the
// question again. Clicks anywhere else, or on any other screen, do nothing.
#include "desktop/menu_clicks.h"

#include <cstdint>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"

namespace desktop {
namespace {

constexpr int kUp = 72, kDown = 80, kLeft = 75, kRight = 77;
// A second click on an exercise box within this time is the same choice (the menu stays on the
// screen for a moment after the key): a double click starts one exercise.
constexpr std::uint32_t kChoiceGuardMs = 600;

struct Region {
  int x1, y1, x2, y2;  // both corners inside, a few pixels wider than drawn
  MenuStroke stroke;   // ascii 0, scan 0: whichever arrow changes the range
};

const Region kRegions[] = {
    {55, 116, 121, 192, {'1', 0}},    {126, 116, 192, 192, {'2', 0}},
    {197, 116, 263, 192, {'3', 0}},   {111, 62, 141, 113, {0, kLeft}},
    {145, 62, 174, 113, {0, kRight}}, {176, 62, 213, 113, {0, 0}},
};

int At(const unsigned char* screen, int x, int y) { return screen[y * platform::kScreenWidth + x]; }

// The menu is on the screen: its stepped border and the frames of its three exercise boxes, in
// colours no other screen of the game uses there.
bool MenuShown(const unsigned char* screen) {
  for (int i = 0; i < 6; i++) {
    if (At(screen, i, i) != 148 + 2 * i || At(screen, 319 - i, 199 - i) != 148 + 2 * i)
      return false;
  }
  return At(screen, 59, 120) == 232 && At(screen, 130, 120) == 233 && At(screen, 201, 120) == 234;
}

// The big cat as exercise one (whole, at 71, 0) and exercise three (its top 120 rows, at 170, 80)
// draw it.
struct CatPlace {
  int x, y, height;
};
constexpr CatPlace kCats[] = {{71, 0, 166}, {170, 80, 120}};
constexpr int kCatWidth = 150;

// The cat is on the screen there: its top 40 rows, above the mouth, as the picture has them
// (leaving out its left four columns, which exercise three's answer field may have eaten).
bool CatShown(const unsigned char* screen, const unsigned char* picture, const CatPlace& cat) {
  for (int row = 0; row < 40; row++) {
    const unsigned char* drawn = screen + (cat.y + row) * platform::kScreenWidth + cat.x + 4;
    const unsigned char* own = picture + row * kCatWidth + 4;
    for (int x = 0; x < kCatWidth - 4; x++) {
      if (drawn[x] != own[x]) return false;
    }
  }
  return true;
}

std::uint32_t last_choice_ms = 0;
bool chose_before = false;
std::uint32_t quiet_from_ms = 0, quiet_ms = 0;

void OnClick(int x, int y) {
  MenuStroke stroke;
  if (platform::sdl_hooks::QueuedStrokes() > 0) return;  // the last click is not taken in yet
  if (platform::Milliseconds() - quiet_from_ms < quiet_ms) return;
  if (!MenuClick(platform::FrameBuffer(), x, y, &stroke)) {
    if (CatClick(platform::FrameBuffer(), Nubbo, x, y)) {
      platform::sdl_hooks::PushStroke(platform::kAgainKey, 19);  // the scan code of R
    }
    return;
  }
  if (stroke.ascii != 0) {
    std::uint32_t now = platform::Milliseconds();
    if (chose_before && now - last_choice_ms < kChoiceGuardMs) return;
    chose_before = true;
    last_choice_ms = now;
  }
  platform::sdl_hooks::PushStroke(static_cast<std::uint8_t>(stroke.ascii),
                                  static_cast<std::uint8_t>(stroke.scan));
}

}  // namespace

bool MenuClick(const unsigned char* screen, int x, int y, MenuStroke* stroke) {
  if (x < 0 || y < 0 || x >= platform::kScreenWidth || y >= platform::kScreenHeight) return false;
  if (!MenuShown(screen)) return false;
  for (const Region& region : kRegions) {
    if (x < region.x1 || x > region.x2 || y < region.y1 || y > region.y2) continue;
    *stroke = region.stroke;
    if (stroke->ascii == 0 && stroke->scan == 0) {
      // The top of the small staircase's twentieth step shows the range 1-20.
      stroke->scan = At(screen, 176, 124) == 251 ? kDown : kUp;
    }
    return true;
  }
  return false;
}

bool CatClick(const unsigned char* screen, const unsigned char* pictures, int x, int y) {
  if (pictures == nullptr) return false;
  for (const CatPlace& cat : kCats) {
    if (x < cat.x || x >= cat.x + kCatWidth || y < cat.y || y >= cat.y + cat.height) continue;
    if (CatShown(screen, pictures + BigCatPic, cat)) return true;
  }
  return false;
}

void InstallMenuClicks(std::uint32_t quiet_ms_first) {
  quiet_from_ms = platform::Milliseconds();
  quiet_ms = quiet_ms_first;
  platform::sdl_hooks::SetClickHook(OnClick);
}

}  // namespace desktop
