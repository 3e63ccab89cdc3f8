// Switch access: the choices a child can make on the screen the game shows, and the one driver
// that scans them. The desktop, the replay runner and the page each hand it what they see (the
// screen, whether the game is listening for a key, the clock) and the switches' presses with
// their times; it returns the item to frame, the key stroke to type and what to say. They only
// draw and play what it returns, so the runner's replays test the desktop's and the page's
// scanning exactly. Time comes in as platform milliseconds (the headless machine's virtual clock
// drives it exactly). Plain C++ with no back end.
//
// The namespace is `switch_access`, not the folder's bare `access`: <unistd.h> declares POSIX's
// access(), which a namespace of that name would clash with.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace switch_access {

// ---- What is scanned ----------------------------------------------------------------------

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
  Menu,   // the house: the way home
  Undo,   // take back the last digit (Backspace)
  Again,  // say the question again (R)
  // The choices of a screen of the program's own around the game ("Who is playing?"), in order.
  Choice1,
  Choice2,
  Choice3,
  Choice4,
  Choice5,
  Choice6,
  Choice7,
  Choice8,
};
constexpr int kItemCount = 27;
constexpr int kMostChoices = 8;

// The name tests, traces and the page's markup use: "exercise-1", "girl", "digit-0", "menu",
// "undo", "again", "choice-1".
const char* ItemName(Item item);

// Which set of choices the screen offers. None: text mode, or a screen with nothing drawn yet.
// Choices: a screen of the program's own with Seen::choices items in a line ("Who is playing?").
enum class Screen { None, Menu, Exercise, Choices };

// ---- Reading the game's screen --------------------------------------------------------------

// What the 320 x 200 frame buffer (palette indices) shows: the menu by its stepped border and the
// frames of its three exercise boxes, colours no other screen draws there; an empty (all colour 0)
// screen offers nothing; anything else is an exercise.
Screen ScreenOf(const std::uint8_t* frame);
// The highest number the menu on the screen asks (20 or 10).
int RangeShown(const std::uint8_t* frame);

// ---- The key stroke a choice types ----------------------------------------------------------

struct Stroke {
  int ascii;  // character code, 0 for an extended key
  int scan;   // PC scan code
};
// Exercises 1/2/3, Left/Right for girl/boy, the arrow that turns the range shown (Down from 20,
// Up from 10), the digit, Esc for the way home, Backspace to take back, R to hear it again.
Stroke StrokeFor(Item item, int range_shown);

// ---- Saying a choice ---------------------------------------------------------------------------

// How a framed item is said in the preview voice: a clip of the game's voice (clip n - 1 says n),
// or a short tone where no clip fits. Exercises say "one", "two", "three"; the range says the
// range it turns to ("ten" from 20, "twenty" from 10).
struct Preview {
  int clip;     // -1: none
  int tone_hz;  // used when clip is -1
};
Preview PreviewOf(Item item, int range_shown);
// The preview voice beside the question's: this much quieter, and this much higher.
constexpr double kPreviewGain = 0.5;
constexpr double kPreviewPitch = 1.15;

// ---- Settings -------------------------------------------------------------------------------

enum class Mode { Off, TwoSwitches, OneSwitch };
// Line: one item after the other. Groups: a group is framed first (a row of the keypad, a row of
// the menu), a choice goes into it, then its items one by one.
enum class Pattern { Line, Groups };
// One switch: the scan starts when the question has been asked (the game listens and has stopped
// speaking), or at the child's first press.
enum class Start { EndOfQuestion, FirstPress };

// Bounds of the timings, milliseconds.
constexpr std::uint32_t kFastestScanMs = 500;
constexpr std::uint32_t kSlowestScanMs = 10000;
constexpr std::uint32_t kLongestExtraMs = 5000;
constexpr std::uint32_t kLongestHoldMs = 2000;
constexpr std::uint32_t kLongestGuardMs = 2000;
constexpr std::uint32_t kLongestPauseMs = 5000;
constexpr int kMostRounds = 10;

struct Settings {
  Mode mode = Mode::Off;
  Pattern pattern = Pattern::Groups;
  Start start = Start::EndOfQuestion;
  bool step = false;                    // one switch: each press moves on, staying still chooses
  std::uint32_t scan_ms = 2000;         // one switch: time on each item (step: the dwell)
  std::uint32_t first_extra_ms = 1000;  // one switch: extra time on the first item of a round
  std::uint32_t hold_ms = 0;            // a press counts once held this long
  std::uint32_t guard_ms = 300;         // a switch's press this soon after its last one is a bounce
  std::uint32_t pause_ms = 500;         // after a choice, nothing is taken for this long
  int rounds = 3;                       // one switch: rounds without a choice, then the scan rests
  bool say = false;                     // say each framed choice in the preview voice
  std::uint32_t frame_rgb = 0xFFD400;   // the frame's colour
  int frame_width = 2;                  // 1 thin, 2 normal, 3 wide, 4 widest
};

// "two" or "one"; false for anything else.
bool ParseMode(const std::string& text, Mode* mode);
// Seconds from 0.5 to 10 ("1", "2.5") into milliseconds; false otherwise, with the reason.
bool ParseScanSeconds(const std::string& text, std::uint32_t* ms, std::string* why);
// Words "name=value" separated by spaces, each changing one setting of `*settings`:
//   mode=off|two|one speed=S first=S hold=S guard=S pause=S rounds=N pattern=line|groups
//   start=question|press step=yes|no say=yes|no colour=yellow|white|cyan|magenta|green
//   width=1..4
// (S seconds, as ParseScanSeconds, but first, hold, guard and pause may be 0). The page's older
// form "two 2 say" is read too. False, with the reason and `*settings` untouched, on any fault.
bool ParseSettings(const std::string& text, Settings* settings, std::string* why);
// The settings in the words ParseSettings reads.
std::string SettingsText(const Settings& settings);

// ---- The driver -----------------------------------------------------------------------------

enum class Switch { Next, Choose };

constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// A gamepad's button as a switch, the same on the desktop and the page: the first button (the
// bottom face button, "A") chooses, every other moves on. With one switch every button is a press.
Switch PadSwitch(int button);

// What the platform sees at a moment.
struct Seen {
  Screen screen = Screen::None;
  bool listening = false;  // the game waits for a key, none queued
  bool speaking = false;   // a sound of the game's is playing
  int range_shown = 20;
  int choices = 0;  // Screen::Choices: how many (1 to kMostChoices)
};

// What is framed now. A group frames several items.
struct Frame {
  Item items[kMostChoices] = {};
  int count = 0;         // 0: nothing framed (no screen, switch access off, or resting)
  bool waiting = false;  // the game is not listening: the frame is shown held (dimmed)
};

// What happened in a call, in order, for traces.
struct Event {
  enum Kind {
    Framed,     // the frame moved to `item` (a group: its first item)
    Group,      // the frame moved to the group starting with `item`
    Chosen,     // `item` was chosen: type its stroke
    Waiting,    // the game stopped listening: the frame is held
    Listening,  // the game listens again
    Resting,    // one switch: the scan rests until a press
    Ignored,    // a press taken for nothing: a bounce, too short, or while the game was not
                // listening (nothing visible happens)
  } kind;
  Item item = Item::Exercise1;
  std::uint32_t ms = 0;
};

struct Output {
  std::optional<Item> chosen;  // type this item's stroke now (the page: the house goes home)
  std::optional<Item> say;     // say this item in the preview voice
  std::vector<Event> events;
};

class Driver {
 public:
  explicit Driver(Settings settings);

  // The platform's view at `ms`: a new screen starts the scan over, and the steps due by `ms`
  // are made. Call at least by NextWake() and whenever the screen, listening or speaking changed.
  Output Update(const Seen& seen, std::uint32_t ms);
  // A switch went down or up at `ms`, which may lie a little in the past (an event's own time):
  // the press chooses what was framed at its start. Call Update first with the current view.
  Output Down(Switch which, std::uint32_t ms);
  Output Up(Switch which, std::uint32_t ms);

  Frame Framed() const;
  // When Update next has something to do by itself; kNever when it waits for a press or a view.
  std::uint32_t NextWake() const;
  const Settings& settings() const { return settings_; }

 private:
  struct Place {
    int level = 0;  // 0: the groups (or the line's only group entered); 1: inside a group
    int group = 0;
    int index = 0;
  };
  struct Shown {
    std::uint32_t from_ms;
    Place place;
    bool taking;  // a press at that moment would be taken
  };
  struct Held {
    bool down = false;
    std::uint32_t down_ms = 0;
    std::optional<std::uint32_t> last_ms;  // the last press, for the repeat guard
    bool acted = false;
    Shown seen{};
  };

  const std::vector<std::vector<Item>>& Groups() const;
  bool Line() const;
  bool Auto() const;  // one switch, the frame moving by itself
  bool Taking(std::uint32_t ms) const;
  bool Pending() const;  // a press held, waiting for its hold time
  void Reset(std::uint32_t ms, Output* out);
  void Note(std::uint32_t ms, Output* out, bool say);
  Shown ShownAt(std::uint32_t ms) const;
  void Act(Switch which, const Shown& seen, std::uint32_t ms, Output* out);
  void Select(const Place& place, std::uint32_t ms, Output* out);
  Place StartPlace() const;
  // Moves `place` on by one; an automatic step may end a round, and the last round rests.
  void Advance(Place* place, bool automatic);
  void Choose(Item item, std::uint32_t ms, Output* out);
  std::uint32_t StepMs() const;

  Settings settings_;
  Seen seen_;
  std::uint32_t now_ = 0;
  Place place_;
  bool started_ = false;  // one switch: the scan runs
  bool resting_ = false;
  std::uint32_t move_at_ = kNever;
  std::uint32_t dwell_at_ = kNever;
  std::uint32_t pause_until_ = 0;
  int rounds_done_ = 0;
  int group_steps_ = 0;
  Held held_[2];
  std::vector<Shown> history_;              // what was shown since when, newest last
  std::vector<std::vector<Item>> choices_;  // Screen::Choices: its one line
};

}  // namespace switch_access
