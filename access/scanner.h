// Switch access: the choices a child can make on the screen the game shows, and the scanner that
// steps a highlight over them. One switch or two; time comes in as platform milliseconds, so the
// headless machine's virtual clock drives it exactly. Plain C++ with no back end: the desktop, the
// replay runner and the page each feed it what they see (the screen, switch presses, the clock)
// and type the chosen item's key stroke into the game.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace scanning {

// ---- What is scanned ----------------------------------------------------------------------

// In the menu the first six, in an exercise the last eleven, each in scanning order.
enum class Item {
  Exercise1,
  Exercise2,
  Exercise3,
  Girl,
  Boy,
  Range,
  Digit1,
  Digit2,
  Digit3,
  Digit4,
  Digit5,
  Digit6,
  Digit7,
  Digit8,
  Digit9,
  Digit0,
  Menu,
};

// The name tests, traces and the page's markup use: "exercise-1", "girl", "digit-0", "menu".
const char* ItemName(Item item);

// Which set of choices the screen offers. None: text mode, or a screen with nothing drawn yet
// (the start, the moment between two screens).
enum class Screen { None, Menu, Exercise };

constexpr int kMenuItems = 6;
constexpr int kExerciseItems = 11;
int ItemCount(Screen screen);
// The item at `index` (0 to ItemCount - 1) of the screen's choices.
Item ItemAt(Screen screen, int index);

// ---- Reading the game's screen --------------------------------------------------------------

// What the 320 x 200 frame buffer (palette indices) shows: the menu by its stepped border and the
// frames of its three exercise boxes, colours no other screen draws there; an empty (all colour 0)
// screen offers nothing; anything else is an exercise.
Screen ScreenOf(const std::uint8_t* frame);
// The highest number the menu on the screen asks (20 or 10): the top of the small staircase's
// twentieth step shows only for 20.
int RangeShown(const std::uint8_t* frame);

// ---- The key stroke a choice types ----------------------------------------------------------

struct Stroke {
  int ascii;  // character code, 0 for an extended key
  int scan;   // PC scan code
};
// Exercises 1/2/3, Left/Right for girl/boy, the arrow that turns the range shown (Down from 20,
// Up from 10), the digit, Esc for the way home.
Stroke StrokeFor(Item item, int range_shown);

// ---- Settings -------------------------------------------------------------------------------

enum class Mode { Off, TwoSwitches, OneSwitch };

constexpr std::uint32_t kDefaultScanMs = 2000;
constexpr std::uint32_t kFastestScanMs = 1000;
constexpr std::uint32_t kSlowestScanMs = 5000;
constexpr int kDefaultRounds = 3;
constexpr std::uint32_t kTremorMs = 300;  // a press this soon after the last one taken is a bounce

struct Settings {
  Mode mode = Mode::Off;
  std::uint32_t scan_ms = kDefaultScanMs;  // one switch: the highlight's time on each item
  int rounds = kDefaultRounds;  // one switch: whole rounds without a choice, then a pause
};

// "two" or "one"; false for anything else.
bool ParseMode(const std::string& text, Mode* mode);
// Seconds from 1 to 5, whole or with decimals ("1", "2.5"), into milliseconds; false otherwise,
// with the reason in `*why`.
bool ParseScanSeconds(const std::string& text, std::uint32_t* ms, std::string* why);

// ---- The scanner ----------------------------------------------------------------------------

enum class Switch { Next, Choose };

constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// What a call did. `item` is the item highlighted now (Moved, Woke) or the one chosen (Chosen).
struct Change {
  enum Kind { Nothing, Moved, Chosen, Paused, Woke, Ignored } kind = Nothing;
  Item item = Item::Exercise1;
};

class Scanner {
 public:
  explicit Scanner(Settings settings) : settings_(settings) {}

  // The screen seen at `ms`. A new set of choices starts the highlight at its first item.
  Change See(Screen screen, std::uint32_t ms);
  // A switch pressed at `ms`. Two switches: Next moves on, Choose chooses. One switch: either
  // chooses, or wakes a paused scan. A press within kTremorMs of the last one taken is ignored.
  // After a choice the highlight starts again at the first item.
  Change Press(Switch which, std::uint32_t ms);
  // One switch: at most one automatic step due by `ms` (call again until it returns Nothing).
  Change Tick(std::uint32_t ms);

  // The highlighted item; none when nothing is scanned or the scan is paused.
  std::optional<Item> Current() const;
  Screen Showing() const { return screen_; }
  bool Paused() const { return paused_; }
  // When Tick next has a step to make; kNever when nothing moves by itself.
  std::uint32_t NextMove() const;

 private:
  void Restart(std::uint32_t ms);

  Settings settings_;
  Screen screen_ = Screen::None;
  int index_ = 0;
  int steps_ = 0;  // automatic steps since the last restart
  bool paused_ = false;
  std::uint32_t move_at_ = 0;
  std::optional<std::uint32_t> last_press_;
};

}  // namespace scanning
