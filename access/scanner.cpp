// The scanner and what it reads from the screen; see scanner.h.
#include "access/scanner.h"

#include <cmath>
#include <cstdlib>

namespace scanning {

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

constexpr const char* kNames[] = {
    "exercise-1", "exercise-2", "exercise-3", "girl",    "boy",     "range",
    "digit-1",    "digit-2",    "digit-3",    "digit-4", "digit-5", "digit-6",
    "digit-7",    "digit-8",    "digit-9",    "digit-0", "menu",
};

// Reads the palette index at column x, row y of a row-major 320 x 200 frame; nothing checks the
// bounds, so callers keep x below 320 and y below 200.
int At(const std::uint8_t* frame, int x, int y) { return frame[y * kWidth + x]; }

}  // namespace

// Indexes kNames by the enum's value, so the names must stay in the Item order from Exercise1 to
// Menu.
const char* ItemName(Item item) { return kNames[static_cast<int>(item)]; }

int ItemCount(Screen screen) {
  switch (screen) {
    case Screen::Menu: return kMenuItems;
    case Screen::Exercise: return kExerciseItems;
    case Screen::None: break;
  }
  // Screen::None offers no items, so Press and Tick must not reach the modulo with this count.
  return 0;
}

Item ItemAt(Screen screen, int index) {
  int first =
      screen == Screen::Menu ? static_cast<int>(Item::Exercise1) : static_cast<int>(Item::Digit1);
  // The index is not checked against ItemCount. For example, exercise index 9 is Digit1 (6) + 9 =
  // 15, which is Digit0, and index 10 gives Menu.
  return static_cast<Item>(first + index);
}

Screen ScreenOf(const std::uint8_t* frame) {
  bool menu = true;
  // The menu's six border frames step outwards from colour 148 by two, corner to corner.
  for (int i = 0; i < 6 && menu; i++) {
    menu =
        At(frame, i, i) == 148 + 2 * i && At(frame, kWidth - 1 - i, kHeight - 1 - i) == 148 + 2 * i;
  }
  // The frames of the three exercise boxes, each in its own colour.
  if (menu && At(frame, 59, 120) == 232 && At(frame, 130, 120) == 233 &&
      At(frame, 201, 120) == 234) {
    return Screen::Menu;
  }
  // Only if every byte is 0 is the screen None; a single non-zero pixel makes it an exercise.
  for (int i = 0; i < kWidth * kHeight; i++) {
    if (frame[i] != 0) return Screen::Exercise;
  }
  return Screen::None;
}

// Only colour 251 at (176, 124) means the range is 20; any other colour there gives 10.
int RangeShown(const std::uint8_t* frame) { return At(frame, 176, 124) == 251 ? 20 : 10; }

Stroke StrokeFor(Item item, int range_shown) {
  switch (item) {
    case Item::Exercise1: return {'1', 2};
    case Item::Exercise2: return {'2', 3};
    case Item::Exercise3: return {'3', 4};
    case Item::Girl: return {0, 75};                                             // Left
    case Item::Boy: return {0, 77};                                              // Right
    // The arrow turns the range shown: from 20 it sends Down (scan 80), from 10 it sends Up (72).
    case Item::Range: return range_shown == 20 ? Stroke{0, 80} : Stroke{0, 72};  // Down, Up
    case Item::Digit0: return {'0', 11};
    case Item::Menu: return {27, 1};  // Esc
    default: break;
  }
  // Digit1 to Digit9 fall through to here. For example, Digit4 gives 9 - 6 + 1 = 4 and the stroke
  // {'4', 5}.
  int digit = static_cast<int>(item) - static_cast<int>(Item::Digit1) + 1;  // 1 to 9
  return {'0' + digit, 1 + digit};
}

bool ParseMode(const std::string& text, Mode* mode) {
  if (text == "two") {
    *mode = Mode::TwoSwitches;
  } else if (text == "one") {
    *mode = Mode::OneSwitch;
  } else {
    // On false, *mode is left as it was.
    return false;
  }
  return true;
}

bool ParseScanSeconds(const std::string& text, std::uint32_t* ms, std::string* why) {
  // Digits with at most one point: no signs, exponents, spaces or words strtod would also take.
  int points = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      points++;
    } else if (c >= '0' && c <= '9') {
      digits++;
    } else {
      // A -1 count makes the check below fail for any other character.
      digits = -1;
      break;
    }
  }
  // This rejects empty text, a lone ".", two points and over 16 characters; "1." and ".5" still
  // pass.
  if (digits <= 0 || points > 1 || text.size() > 16) {
    *why = "the scan time must be a number of seconds, such as 2 or 1.5";
    return false;
  }
  double seconds = std::strtod(text.c_str(), nullptr);
  // The value is rounded to milliseconds, so "1.5" becomes 1500 and "0.0004" becomes 0, which the
  // range check rejects.
  long rounded = std::lround(seconds * 1000.0);
  if (rounded < static_cast<long>(kFastestScanMs) || rounded > static_cast<long>(kSlowestScanMs)) {
    *why = "the scan time must be from 1 to 5 seconds";
    return false;
  }
  *ms = static_cast<std::uint32_t>(rounded);
  return true;
}

void Scanner::Restart(std::uint32_t ms) {
  index_ = 0;
  steps_ = 0;
  paused_ = false;
  move_at_ = ms + settings_.scan_ms;
}

Change Scanner::See(Screen screen, std::uint32_t ms) {
  if (screen == screen_) return {};
  screen_ = screen;
  Restart(ms);
  if (screen == Screen::None) return {};
  return {Change::Moved, ItemAt(screen_, 0)};
}

Change Scanner::Press(Switch which, std::uint32_t ms) {
  if (settings_.mode == Mode::Off || screen_ == Screen::None) return {Change::Ignored};
  // Ignored presses do not update last_press_, so the gap is measured from the last press taken.
  if (last_press_ && ms - *last_press_ < kTremorMs) return {Change::Ignored};
  last_press_ = ms;
  if (settings_.mode == Mode::OneSwitch && paused_) {
    Restart(ms);
    // While resting, a press only wakes the scan at the first item; it chooses nothing.
    return {Change::Woke, ItemAt(screen_, 0)};
  }
  if (settings_.mode == Mode::TwoSwitches && which == Switch::Next) {
    index_ = (index_ + 1) % ItemCount(screen_);
    return {Change::Moved, ItemAt(screen_, index_)};
  }
  // The item is read before Restart, which resets index_ to 0.
  Item chosen = ItemAt(screen_, index_);
  Restart(ms);
  return {Change::Chosen, chosen};
}

Change Scanner::Tick(std::uint32_t ms) {
  if (NextMove() == kNever || ms < move_at_) return {};
  int count = ItemCount(screen_);
  steps_++;
  // Adding to the due time, not to ms, keeps the pace when ticks arrive late.
  move_at_ += settings_.scan_ms;
  // With 3 rounds of 10 items, the 30th step rests instead of moving, after 30 items have been
  // framed.
  if (steps_ >= settings_.rounds * count) {
    paused_ = true;
    index_ = 0;
    return {Change::Paused};
  }
  index_ = (index_ + 1) % count;
  return {Change::Moved, ItemAt(screen_, index_)};
}

std::optional<Item> Scanner::Current() const {
  if (settings_.mode == Mode::Off || screen_ == Screen::None || paused_) return std::nullopt;
  return ItemAt(screen_, index_);
}

std::uint32_t Scanner::NextMove() const {
  if (settings_.mode != Mode::OneSwitch || screen_ == Screen::None || paused_) return kNever;
  return move_at_;
}

}  // namespace scanning
