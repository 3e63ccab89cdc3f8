// The scanning driver and what it reads from the screen; see scanner.h.
#include "switch_access/scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <sstream>

namespace switch_access {

namespace {

// The frames ScreenOf and RangeShown read are kWidth by kHeight bytes, one per pixel, row after
// row, so pixel (x, y) sits at y * kWidth + x.
constexpr int kWidth = 320;
constexpr int kHeight = 200;
// At most this many shown places are kept. Note drops the oldest beyond it, so ShownAt can look
// back only this far when it finds what was framed at the start of a press.
constexpr std::size_t kHistory = 32;

// ItemName indexes this by the Item's value, so the order of these names follows the order of
// Item.
constexpr const char* kNames[kItemCount] = {
    "exercise-1", "exercise-2", "exercise-3", "girl",     "boy",      "range",    "digit-1",
    "digit-2",    "digit-3",    "digit-4",    "digit-5",  "digit-6",  "digit-7",  "digit-8",
    "digit-9",    "digit-0",    "menu",       "undo",     "again",    "choice-1", "choice-2",
    "choice-3",   "choice-4",   "choice-5",   "choice-6", "choice-7", "choice-8",
};

int At(const std::uint8_t* frame, int x, int y) { return frame[y * kWidth + x]; }

using I = Item;
// The menu: its exercises, then the child and the range. In a line the same six in that order.
const std::vector<std::vector<Item>> kMenuGroups = {{I::Exercise1, I::Exercise2, I::Exercise3},
                                                    {I::Girl, I::Boy, I::Range}};
// One group holding all six items. Because Line() is then true, StartPlace enters it at level 1
// and the scan steps item by item.
const std::vector<std::vector<Item>> kMenuLine = {
    {I::Exercise1, I::Exercise2, I::Exercise3, I::Girl, I::Boy, I::Range}};
// The keypad: 1 to 5, 6 to 0, then the house, take back and say again. In a line the house and
// take back come first, so going home is never more than a step or two away.
const std::vector<std::vector<Item>> kKeypadGroups = {
    {I::Digit1, I::Digit2, I::Digit3, I::Digit4, I::Digit5},
    {I::Digit6, I::Digit7, I::Digit8, I::Digit9, I::Digit0},
    {I::Menu, I::Undo, I::Again}};
const std::vector<std::vector<Item>> kKeypadLine = {
    {I::Menu, I::Undo, I::Digit1, I::Digit2, I::Digit3, I::Digit4, I::Digit5, I::Digit6, I::Digit7,
     I::Digit8, I::Digit9, I::Digit0, I::Again}};
// Groups returns this when no screen is recognised, so Framed frames nothing and Advance leaves
// the place as it is.
const std::vector<std::vector<Item>> kNothing = {};

// Seconds as ParseScanSeconds reads them, within [low, high] milliseconds.
bool ParseSeconds(const std::string& text, std::uint32_t low, std::uint32_t high,
                  std::uint32_t* ms) {
  // Only digits and at most one point get past this loop, so signs, exponents and spaces are
  // refused. Both ".5" and "1." are accepted and give 500 and 1000.
  int points = 0, digits = 0;
  for (char c : text) {
    if (c == '.') {
      points++;
    } else if (c >= '0' && c <= '9') {
      digits++;
    } else {
      return false;
    }
  }
  // Sixteen characters at most keep the value that strtod reads small enough for a long once it is
  // scaled to milliseconds.
  if (digits == 0 || points > 1 || text.size() > 16) return false;
  // The seconds are rounded to the nearest millisecond, so "2.0004" gives 2000.4, which becomes
  // 2000. Both bounds are inclusive.
  long rounded = std::lround(std::strtod(text.c_str(), nullptr) * 1000.0);
  if (rounded < static_cast<long>(low) || rounded > static_cast<long>(high)) return false;
  *ms = static_cast<std::uint32_t>(rounded);
  return true;
}

// Writes milliseconds as the seconds that ParseSeconds reads back. For 2050, 1000 + 50 gives
// "1050", which keeps the zero as "050"; trimming gives "05", so the result is "2.05". For 2000 it
// is "2".
std::string Seconds(std::uint32_t ms) {
  std::ostringstream out;
  out << ms / 1000;
  if (ms % 1000 != 0) {
    std::string rest = std::to_string(1000 + ms % 1000).substr(1);
    while (rest.back() == '0') rest.pop_back();
    out << '.' << rest;
  }
  return out.str();
}

struct Colour {
  const char* name;
  std::uint32_t rgb;
};
// ParseSettings looks colour names up here. SettingsText maps an rgb value back to its name and
// writes "yellow" for a value not in the table.
constexpr Colour kColours[] = {{"yellow", 0xFFD400},
                               {"white", 0xFFFFFF},
                               {"cyan", 0x00E5FF},
                               {"magenta", 0xFF40FF},
                               {"green", 0x40FF40}};

}  // namespace

const char* ItemName(Item item) { return kNames[static_cast<int>(item)]; }

// Never returns Screen::Choices; that screen comes only from the Seen given to Driver::Update.
Screen ScreenOf(const std::uint8_t* frame) {
  bool menu = true;
  // The menu's six border frames step outwards from colour 148 by two, corner to corner.
  for (int i = 0; i < 6 && menu; i++) {
    // For example, i = 0 needs 148 at both corners and i = 5 needs 158. A miss at any step ends
    // the loop with menu false.
    menu =
        At(frame, i, i) == 148 + 2 * i && At(frame, kWidth - 1 - i, kHeight - 1 - i) == 148 + 2 * i;
  }
  // The frames of the three exercise boxes, each in its own colour.
  if (menu && At(frame, 59, 120) == 232 && At(frame, 130, 120) == 233 &&
      At(frame, 201, 120) == 234) {
    return Screen::Menu;
  }
  // Any non-zero byte anywhere in the 64000 makes it an exercise; an all-zero frame is no screen
  // at all.
  for (int i = 0; i < kWidth * kHeight; i++) {
    if (frame[i] != 0) return Screen::Exercise;
  }
  return Screen::None;
}

// Any colour other than 251 at that pixel reads as the range of 10.
int RangeShown(const std::uint8_t* frame) { return At(frame, 176, 124) == 251 ? 20 : 10; }

// Items not handled by the switch are either choices or Digit1 to Digit9, told apart by their
// place in Item after Choice1.
Stroke StrokeFor(Item item, int range_shown) {
  switch (item) {
    case Item::Exercise1: return {'1', 2};
    case Item::Exercise2: return {'2', 3};
    case Item::Exercise3: return {'3', 4};
    case Item::Girl: return {0, 75};                                             // Left
    case Item::Boy: return {0, 77};                                              // Right
    case Item::Range: return range_shown == 20 ? Stroke{0, 80} : Stroke{0, 72};  // Down, Up
    case Item::Digit0: return {'0', 11};
    case Item::Menu: return {27, 1};  // Esc
    case Item::Undo: return {8, 14};  // Backspace
    case Item::Again: return {'r', 19};
    default: break;
  }
  if (item >= Item::Choice1) {
    // A choice of the program's own screen: its number, as the child would type it.
    int number = static_cast<int>(item) - static_cast<int>(Item::Choice1) + 1;
    // Choice3, for example, gives number 3 and the pair {'3', 4}, the same pair StrokeFor gives
    // Digit3.
    return {'0' + number, 1 + number};
  }
  // Digit4 gives digit 4 and so {'4', 5}.
  int digit = static_cast<int>(item) - static_cast<int>(Item::Digit1) + 1;  // 1 to 9
  return {'0' + digit, 1 + digit};
}

// Digits 1 to 9 and the exercises give an index from 0 with 0 as the second value. Girl, Boy,
// Digit0, Menu, Undo and Again give -1 with their own second value, and choices give their index
// from 0.
Preview PreviewOf(Item item, int range_shown) {
  int index = static_cast<int>(item);
  if (item >= Item::Digit1 && item <= Item::Digit9) {
    return {index - static_cast<int>(Item::Digit1), 0};
  }
  switch (item) {
    case Item::Exercise1: return {0, 0};
    case Item::Exercise2: return {1, 0};
    case Item::Exercise3: return {2, 0};
    // A range showing 20 gives index 9, the tenth number; one showing 10 gives 19.
    case Item::Range: return {range_shown == 20 ? 9 : 19, 0};  // the range it turns to
    case Item::Girl: return {-1, 587};
    case Item::Boy: return {-1, 659};
    case Item::Digit0: return {-1, 523};
    case Item::Menu: return {-1, 440};
    case Item::Undo: return {-1, 392};
    case Item::Again: return {-1, 784};
    default: break;
  }
  return {index - static_cast<int>(Item::Choice1), 0};  // a choice: its number, "one"...
}

// Knows only "two" and "one" and leaves *mode unchanged on failure, so callers handle "off"
// themselves.
bool ParseMode(const std::string& text, Mode* mode) {
  if (text == "two") {
    *mode = Mode::TwoSwitches;
  } else if (text == "one") {
    *mode = Mode::OneSwitch;
  } else {
    return false;
  }
  return true;
}

bool ParseScanSeconds(const std::string& text, std::uint32_t* ms, std::string* why) {
  if (!ParseSeconds(text, kFastestScanMs, kSlowestScanMs, ms)) {
    *why = "the scan time must be a number of seconds from 0.5 to 10, such as 2 or 1.5";
    return false;
  }
  return true;
}

// Works on a copy, so *settings changes only when every word is accepted. Empty text gives no
// words and succeeds with nothing changed. Later words win, so "speed=1 speed=2" gives 2 seconds.
bool ParseSettings(const std::string& text, Settings* settings, std::string* why) {
  if (text.size() > 400) {
    *why = "the switch settings are too long";
    return false;
  }
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  Settings s = *settings;
  // The page's first form: "two 2 say".
  if (words.size() == 3 && words[0].find('=') == std::string::npos) {
    std::uint32_t ms = 0;
    if ((words[0] == "off" || ParseMode(words[0], &s.mode)) &&
        ParseSeconds(words[1], kFastestScanMs, kSlowestScanMs, &ms) &&
        (words[2] == "say" || words[2] == "quiet")) {
      if (words[0] == "off") s.mode = Mode::Off;
      s.scan_ms = ms;
      s.say = words[2] == "say";
      *settings = s;
      return true;
    }
  }
  for (const std::string& word : words) {
    std::size_t equals = word.find('=');
    std::string name = word.substr(0, equals);
    std::string value = equals == std::string::npos ? "" : word.substr(equals + 1);
    // A word without '=' keeps ok false and falls through the empty branch to the error.
    bool ok = equals != std::string::npos;
    // Sets the flag even for a bad value. That does no harm, because the copy is dropped when ok
    // is false.
    auto yes_no = [&](bool* flag) {
      ok = value == "yes" || value == "no";
      *flag = value == "yes";
    };
    if (!ok) {
    } else if (name == "mode") {
      ok = value == "off" || ParseMode(value, &s.mode);
      // "off" is not a Mode that ParseMode knows, so it is set here.
      if (value == "off") s.mode = Mode::Off;
    } else if (name == "speed") {
      ok = ParseSeconds(value, kFastestScanMs, kSlowestScanMs, &s.scan_ms);
    } else if (name == "first") {
      ok = ParseSeconds(value, 0, kLongestExtraMs, &s.first_extra_ms);
    } else if (name == "hold") {
      ok = ParseSeconds(value, 0, kLongestHoldMs, &s.hold_ms);
    } else if (name == "guard") {
      ok = ParseSeconds(value, 0, kLongestGuardMs, &s.guard_ms);
    } else if (name == "pause") {
      ok = ParseSeconds(value, 0, kLongestPauseMs, &s.pause_ms);
    } else if (name == "rounds") {
      // One or two digits only, so "07" is 7. The range check comes after the conversion.
      ok = value.size() <= 2 && !value.empty() &&
           value.find_first_not_of("0123456789") == std::string::npos;
      if (ok) s.rounds = std::atoi(value.c_str());
      ok = ok && s.rounds >= 1 && s.rounds <= kMostRounds;
    } else if (name == "pattern") {
      ok = value == "line" || value == "groups";
      // Like start below, this sets a value even when it is invalid; the copy is then thrown away.
      s.pattern = value == "line" ? Pattern::Line : Pattern::Groups;
    } else if (name == "start") {
      ok = value == "question" || value == "press";
      s.start = value == "press" ? Start::FirstPress : Start::EndOfQuestion;
    } else if (name == "step") {
      yes_no(&s.step);
    } else if (name == "say") {
      yes_no(&s.say);
    } else if (name == "colour" || name == "color") {
      ok = false;
      for (const Colour& colour : kColours) {
        if (value == colour.name) {
          s.frame_rgb = colour.rgb;
          ok = true;
        }
      }
    } else if (name == "width") {
      // A single digit from 1 to 4, stored as its number.
      ok = value.size() == 1 && value[0] >= '1' && value[0] <= '4';
      if (ok) s.frame_width = value[0] - '0';
    } else {
      ok = false;
    }
    // The word is cut to 40 characters so a long word cannot make a long message.
    if (!ok) {
      *why = "\"" + word.substr(0, 40) +
             "\" is no switch setting (mode=two|one|off, speed=0.5-10, first=0-5, hold=0-2, "
             "guard=0-2, pause=0-5, rounds=1-10, pattern=line|groups, start=question|press, "
             "step=yes|no, say=yes|no, colour=yellow|white|cyan|magenta|green, width=1-4)";
      return false;
    }
  }
  *settings = s;
  return true;
}

// Writes every field in the key=value form that ParseSettings reads, so feeding the text back
// gives the same settings for values within those ranges.
std::string SettingsText(const Settings& s) {
  const char* colour = "yellow";
  for (const Colour& c : kColours) {
    if (c.rgb == s.frame_rgb) colour = c.name;
  }
  std::string mode = s.mode == Mode::TwoSwitches ? "two"
                     : s.mode == Mode::OneSwitch ? "one"
                                                 : "off";
  return "mode=" + mode + " speed=" + Seconds(s.scan_ms) + " first=" + Seconds(s.first_extra_ms) +
         " hold=" + Seconds(s.hold_ms) + " guard=" + Seconds(s.guard_ms) +
         " pause=" + Seconds(s.pause_ms) + " rounds=" + std::to_string(s.rounds) +
         " pattern=" + (s.pattern == Pattern::Line ? "line" : "groups") +
         " start=" + (s.start == Start::FirstPress ? "press" : "question") +
         " step=" + (s.step ? "yes" : "no") + " say=" + (s.say ? "yes" : "no") +
         " colour=" + colour + " width=" + std::to_string(s.frame_width);
}

// Only button 0 chooses; any other number, negative ones too, is Next.
Switch PadSwitch(int button) {
  // The one table of the pads' buttons: index is the button's number.
  constexpr Switch kPadButtons[] = {Switch::Choose};
  if (button >= 0 && button < static_cast<int>(std::size(kPadButtons))) return kPadButtons[button];
  return Switch::Next;
}

// ---- The driver -----------------------------------------------------------------------------

Driver::Driver(Settings settings) : settings_(settings) {}

const std::vector<std::vector<Item>>& Driver::Groups() const {
  switch (seen_.screen) {
    // The menu and keypad tables depend on the pattern; a choices screen always uses the single
    // line that Update built in choices_.
    case Screen::Menu: return Line() ? kMenuLine : kMenuGroups;
    case Screen::Exercise: return Line() ? kKeypadLine : kKeypadGroups;
    case Screen::Choices: return choices_;
    case Screen::None: break;
  }
  return kNothing;
}

bool Driver::Line() const {
  // A screen of choices is always scanned as a line, whatever the pattern setting.
  return settings_.pattern == Pattern::Line || seen_.screen == Screen::Choices;
}

// One switch without step mode moves by itself on a timer; in step mode each press moves on.
bool Driver::Auto() const { return settings_.mode == Mode::OneSwitch && !settings_.step; }

bool Driver::Taking(std::uint32_t ms) const {
  // pause_until_ is set by Choose, so for pause_ms after a choice no press is taken.
  return settings_.mode != Mode::Off && seen_.screen != Screen::None && seen_.listening &&
         ms >= pause_until_;
}

// A press that is down but has not yet been held for hold_ms. While one exists, Update makes no
// timed move or dwell choice, so the framed item cannot change under it.
bool Driver::Pending() const {
  for (const Held& h : held_) {
    if (h.down && !h.acted) return true;
  }
  return false;
}

Driver::Place Driver::StartPlace() const {
  // A line is its one group, entered.
  return Line() ? Place{1, 0, 0} : Place{0, 0, 0};
}

// With scan_ms 2000 and first_extra_ms 500, group 0 (or item 0 inside a group) gets 2500 ms and
// every other step gets 2000.
std::uint32_t Driver::StepMs() const {
  bool first = place_.level == 0 ? place_.group == 0 : place_.index == 0;
  // The first item of a round, and of a group just entered, stays a little longer.
  return settings_.scan_ms + (first ? settings_.first_extra_ms : 0);
}

void Driver::Reset(std::uint32_t ms, Output* out) {
  place_ = StartPlace();
  started_ = false;
  resting_ = false;
  move_at_ = kNever;
  dwell_at_ = kNever;
  pause_until_ = 0;
  rounds_done_ = 0;
  // Presses begun on the old screen are marked acted, so neither Update nor Up acts on them in the
  // new one.
  for (Held& h : held_) {
    h.down = false;
    h.acted = true;
  }
  // Clearing the history makes Note report Listening or Waiting for the new screen.
  history_.clear();
  Note(ms, out, false);
}

// Note records the place now shown and reports what changed. If the place and listening are
// unchanged, it adds nothing. A change in listening alone adds a history entry, so ShownAt sees
// it, but no frame event.
void Driver::Note(std::uint32_t ms, Output* out, bool say) {
  bool taking = Taking(ms);
  if (!history_.empty()) {
    const Shown& last = history_.back();
    bool same = last.place.level == place_.level && last.place.group == place_.group &&
                last.place.index == place_.index;
    if (same && last.taking == taking) return;
    if (last.taking != taking) {
      // Item::Exercise1 fills the item field of events that name no item.
      out->events.push_back({taking ? Event::Listening : Event::Waiting, Item::Exercise1, ms});
    }
    if (same) {
      history_.push_back({ms, place_, taking});
      return;
    }
  }
  if (history_.empty()) {
    // A new screen: whether the game listens already.
    out->events.push_back({taking ? Event::Listening : Event::Waiting, Item::Exercise1, ms});
  }
  history_.push_back({ms, place_, taking});
  if (history_.size() > kHistory) history_.erase(history_.begin());
  Frame frame = Framed();
  // With nothing framed (mode off, no groups, or resting) the place is still recorded but no frame
  // event is sent.
  if (frame.count == 0) return;
  out->events.push_back({frame.count > 1 ? Event::Group : Event::Framed, frame.items[0], ms});
  if (say && settings_.say) out->say = frame.items[0];
}

// Returns the newest entry begun at or before ms. With entries from 1000 and 3000, a press at 2500
// gets the one from 1000, so a held or late press acts on what was framed when it began.
Driver::Shown Driver::ShownAt(std::uint32_t ms) const {
  for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
    if (it->from_ms <= ms) return *it;
  }
  // Before this screen was shown: nothing of it was seen.
  return {ms, StartPlace(), false};
}

Frame Driver::Framed() const {
  Frame frame;
  const auto& groups = Groups();
  if (settings_.mode == Mode::Off || groups.empty() || resting_) return frame;
  const std::vector<Item>& group = groups[place_.group];
  // At level 0 the whole group is framed; inside a group only the current item is.
  if (place_.level == 0) {
    for (Item item : group) frame.items[frame.count++] = item;
  } else {
    frame.items[0] = group[place_.index];
    frame.count = 1;
  }
  frame.waiting = !Taking(now_);
  return frame;
}

// Only automatic moves count rounds. In groups, going past a group's last item returns to level 0
// on that same group, and the next move goes to the next group. A round ends when the line wraps
// or the groups wrap to 0.
void Driver::Advance(Place* place, bool automatic) {
  const auto& groups = Groups();
  if (groups.empty()) return;
  bool round_over = false;
  if (place->level == 1) {
    int size = static_cast<int>(groups[place->group].size());
    place->index++;
    if (place->index >= size) {
      place->index = 0;
      if (Line()) {
        round_over = true;
      } else {
        place->level = 0;  // past the group's last item: back to the groups, on this one
      }
    }
  } else {
    place->group = (place->group + 1) % static_cast<int>(groups.size());
    round_over = place->group == 0;
  }
  // With rounds 2, the second wrap makes the scan rest at its start until a press wakes it.
  if (automatic && round_over && ++rounds_done_ >= settings_.rounds) {
    resting_ = true;
    started_ = false;
    move_at_ = kNever;
    *place = StartPlace();
  }
}

void Driver::Choose(Item item, std::uint32_t ms, Output* out) {
  out->chosen = item;
  out->events.push_back({Event::Chosen, item, ms});
  // Taking stays false until this time, so the Note below reports Waiting.
  pause_until_ = ms + settings_.pause_ms;
  place_ = StartPlace();
  started_ = false;
  rounds_done_ = 0;
  move_at_ = kNever;
  dwell_at_ = kNever;
  Note(ms, out, false);
}

void Driver::Select(const Place& place, std::uint32_t ms, Output* out) {
  const auto& groups = Groups();
  // Level 0 enters the group. In step mode the dwell timer is cleared, so nothing is chosen until
  // the child steps again.
  if (place.level == 0) {
    place_ = {1, place.group, 0};  // into the group, at its first item
    if (Auto()) move_at_ = ms + StepMs();
    if (settings_.step) dwell_at_ = kNever;
    Note(ms, out, true);
    return;
  }
  Choose(groups[place.group][place.index], ms, out);
}

// `seen` is what was framed when the press began. In one-switch mode `which` is not looked at: the
// press wakes a resting scan, steps, starts the scan, or selects.
void Driver::Act(Switch which, const Shown& seen, std::uint32_t ms, Output* out) {
  // Not listening when the press began, or not now: nothing happens, and nothing looks taken.
  if (!seen.taking || !Taking(now_)) {
    out->events.push_back({Event::Ignored, Item::Exercise1, ms});
    return;
  }
  if (settings_.mode == Mode::OneSwitch) {
    if (resting_) {
      resting_ = false;
      rounds_done_ = 0;
      place_ = StartPlace();
      started_ = Auto();
      if (started_) move_at_ = now_ + StepMs();
      Note(ms, out, true);
      return;
    }
    if (settings_.step) {
      place_ = seen.place;
      Advance(&place_, false);
      // In step mode the press moves one step and arms the dwell. If no press comes within
      // scan_ms, Update selects the place the press moved to.
      dwell_at_ = now_ + settings_.scan_ms;
      Note(ms, out, true);
      return;
    }
    if (!started_) {
      // The first press starts the scan (the start at a press, or a press before the question
      // ended): it chooses nothing.
      started_ = true;
      rounds_done_ = 0;
      move_at_ = now_ + StepMs();
      return;
    }
    Select(seen.place, ms, out);
    return;
  }
  // With two switches, Next moves on from the place seen at the press, and Choose selects it.
  if (which == Switch::Next) {
    place_ = seen.place;
    Advance(&place_, false);
    Note(ms, out, true);
    return;
  }
  Select(seen.place, ms, out);
}

Output Driver::Update(const Seen& seen, std::uint32_t ms) {
  Output out;
  // now_ never goes back, so a call with an older time cannot undo timers.
  if (ms > now_) now_ = ms;
  int count = seen.screen == Screen::Choices ? std::clamp(seen.choices, 0, kMostChoices) : 0;
  // A change in the number of choices counts as a new screen, so the line is rebuilt and the scan
  // starts again.
  bool new_screen = seen.screen != seen_.screen ||
                    (seen.screen == Screen::Choices &&
                     count != static_cast<int>(choices_.empty() ? 0 : choices_[0].size()));
  seen_ = seen;
  if (new_screen) {
    choices_.clear();
    if (count > 0) {
      choices_.emplace_back();
      for (int i = 0; i < count; i++) {
        choices_[0].push_back(static_cast<Item>(static_cast<int>(Item::Choice1) + i));
      }
    } else if (seen_.screen == Screen::Choices) {
      // A choices screen with no choices is treated as no screen; later Down calls are ignored.
      seen_.screen = Screen::None;  // no choices: nothing to scan
    }
  }
  if (settings_.mode == Mode::Off) return out;
  if (new_screen) {
    Reset(now_, &out);
  } else {
    Note(now_, &out, false);
  }  // listening began or ended, or the pause after a choice is over
  // A press held long enough counts now, with what was framed when it began.
  for (int s = 0; s < 2; s++) {
    Held& h = held_[s];
    if (h.down && !h.acted && now_ - h.down_ms >= settings_.hold_ms) {
      h.acted = true;
      Act(static_cast<Switch>(s), h.seen, now_, &out);
    }
  }
  // Only one switch moves by itself; two switches and no screen need nothing more.
  if (settings_.mode != Mode::OneSwitch || seen_.screen == Screen::None) return out;
  if (!Taking(now_)) {
    // The game is not listening (it speaks, praises, climbs): the scan stops and starts afresh.
    if (started_ || dwell_at_ != kNever || place_.level != StartPlace().level ||
        place_.index != 0 || place_.group != 0) {
      started_ = false;
      move_at_ = kNever;
      dwell_at_ = kNever;
      place_ = StartPlace();
      Note(now_, &out, false);
    }
    return out;
  }
  if (settings_.step) {
    if (dwell_at_ != kNever && now_ >= dwell_at_ && !Pending()) {
      dwell_at_ = kNever;
      Select(place_, now_, &out);
    }
    return out;
  }
  // With Start::FirstPress this never starts the scan; the first press does, in Act.
  if (!started_ && !resting_ && settings_.start == Start::EndOfQuestion && !seen_.speaking) {
    started_ = true;
    rounds_done_ = 0;
    move_at_ = now_ + StepMs();
  }
  if (started_ && !Pending() && now_ >= move_at_) {
    Advance(&place_, true);
    if (resting_) {
      out.events.push_back({Event::Resting, Item::Exercise1, now_});
      // Resting goes into the history directly, without Note, so no frame event is sent while
      // nothing is framed.
      history_.push_back({now_, place_, Taking(now_)});
      return out;
    }
    // Timed from when it is shown, so a late look never shortens an item's time.
    move_at_ = now_ + StepMs();
    Note(now_, &out, true);
  }
  return out;
}

Output Driver::Down(Switch which, std::uint32_t ms) {
  Output out;
  if (settings_.mode == Mode::Off || seen_.screen == Screen::None) {
    out.events.push_back({Event::Ignored, Item::Exercise1, ms});
    return out;
  }
  Held& h = held_[static_cast<int>(which)];
  // With guard_ms 200, presses at 1000 and 1150 make the second a bounce. last_ms is not updated
  // by a bounce, and the ms >= check keeps an earlier time from wrapping the unsigned difference.
  if (h.last_ms && ms >= *h.last_ms && ms - *h.last_ms < settings_.guard_ms) {
    h.down = false;  // a bounce: its release is nothing either
    out.events.push_back({Event::Ignored, Item::Exercise1, ms});
    return out;
  }
  h.last_ms = ms;
  h.down = true;
  h.down_ms = ms;
  h.acted = false;
  h.seen = ShownAt(ms);
  // With no hold time the press acts as it goes down; Up then finds it already acted.
  if (settings_.hold_ms == 0) {
    h.acted = true;
    Act(which, h.seen, ms, &out);
  }
  return out;
}

Output Driver::Up(Switch which, std::uint32_t ms) {
  Output out;
  Held& h = held_[static_cast<int>(which)];
  if (!h.down) return out;
  h.down = false;
  if (h.acted) return out;
  h.acted = true;
  // A press let go after at least hold_ms acts here if Update has not acted on it yet.
  if (ms - h.down_ms >= settings_.hold_ms) {
    Act(which, h.seen, ms, &out);
  } else {
    out.events.push_back({Event::Ignored, Item::Exercise1, ms});  // let go too soon
  }
  return out;
}

// The earliest time at which Update has something to do: a pause ending, a hold completing, a
// timed move or a dwell. It is kNever when there is none, and moves wait while a press is held.
std::uint32_t Driver::NextWake() const {
  std::uint32_t wake = kNever;
  auto at = [&wake](std::uint32_t ms) {
    if (ms < wake) wake = ms;
  };
  if (settings_.mode == Mode::Off || seen_.screen == Screen::None) return wake;
  if (pause_until_ > now_) at(pause_until_);
  for (const Held& h : held_) {
    if (h.down && !h.acted) at(h.down_ms + settings_.hold_ms);
  }
  if (Auto() && started_ && !Pending()) at(move_at_);
  if (settings_.step && dwell_at_ != kNever) at(dwell_at_);
  return wake;
}

}  // namespace switch_access
