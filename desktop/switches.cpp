// Switch access on the desktop; see switches.h. What is framed, chosen and said is the scanning
// driver's; this file only paints and plays it, and the game sees only the key stroke of a choice.
#include "desktop/switches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "desktop/commands.h"
#include "desktop/screen.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "voice/vocdecode.h"

namespace desktop {

namespace {

namespace hooks = platform::sdl_hooks;
namespace sa = switch_access;

std::optional<sa::Driver> driver;
bool given = false;        // the settings came from the command line, not from the child's own
bool forget = false;       // --switch off: the child's kept switch access is forgotten
bool home_wanted = false;  // the house was clicked while the game was not listening
sa::Frame drawn;           // what the window shows now

// ---- Saying the choices -------------------------------------------------------------------
//
// Our sound goes out only while the game's voice is silent, and the game's next clip replaces
// it. Its tag is no clip's address, so the record of answers never takes it for the cat's words.
// The preview voice is the cat's clip played quieter and a little higher, so it never sounds like
// the question.

constexpr int kToneRate = 22050;
constexpr int kToneFrames = kToneRate * 9 / 100;  // 90 ms
const char kSayTag = 0;
bool saying = false;  // our sound is the one playing
// Touched by the audio thread while our sound plays; set up only when none does.
VocDecoder say_clip;
int tone_hz = 0;  // 0: the clip, else a short tone of this pitch
int tone_position = 0;

int PullSaid(std::int16_t* out, int max, int* rate) {
  if (tone_hz == 0) {
    int count = VocDecode(&say_clip, out, max, rate);
    for (int i = 0; i < count; i++) out[i] = static_cast<std::int16_t>(out[i] * sa::kPreviewGain);
    *rate = static_cast<int>(*rate * sa::kPreviewPitch);
    return count;
  }
  *rate = kToneRate;
  int count = std::min(max, kToneFrames - tone_position);
  for (int i = 0; i < count; i++, tone_position++) {
    // A soft sine, faded in and out over 10 ms so it does not click.
    double fade = std::min({1.0, tone_position / 220.0, (kToneFrames - tone_position) / 220.0});
    out[i] = static_cast<std::int16_t>(
        5000.0 * sa::kPreviewGain * fade *
        std::sin(2 * std::numbers::pi * tone_hz * tone_position / kToneRate));
  }
  return std::max(count, 0);
}

void SaidEnded() { saying = false; }

void Announce(sa::Item item) {
  if (Blaster == 0 || Voices[0] == nullptr) return;
  if (hooks::SoundPlaying() && !saying) return;  // the cat is speaking
  if (saying) platform::SoundStop();             // our last one, cut for the next
  sa::Preview preview = sa::PreviewOf(item, sa::RangeShown(platform::FrameBuffer()));
  if (preview.clip >= 0 && preview.clip + 1 < kVoiceCount && Voices[preview.clip] != nullptr) {
    // A clip may be read up to where the next one starts.
    std::size_t size =
        static_cast<std::size_t>(kVoiceStart[preview.clip + 1] - kVoiceStart[preview.clip]);
    VocStart(&say_clip, Voices[preview.clip], size);
    tone_hz = 0;
  } else {
    tone_hz = preview.tone_hz;
    tone_position = 0;
  }
  saying = true;
  platform::SoundStart(PullSaid, SaidEnded, &kSayTag);
}

// ---- Driving ------------------------------------------------------------------------------

// A choice's stroke into the game's keyboard queue, as a key press would.
void Type(const sa::Stroke& stroke) {
  hooks::PushStroke(static_cast<std::uint8_t>(stroke.ascii),
                    static_cast<std::uint8_t>(stroke.scan));
}

sa::Seen SeenNow() {
  sa::Seen seen;
  if (PickerChoices() > 0) {
    // "Who is playing?": its children in a line.
    seen.screen = sa::Screen::Choices;
    seen.choices = PickerChoices();
  } else if (platform::VideoMode() == platform::kGraphicsMode) {
    seen.screen = sa::ScreenOf(platform::FrameBuffer());
    seen.range_shown = sa::RangeShown(platform::FrameBuffer());
  }
  seen.listening = hooks::GameListening();
  seen.speaking = hooks::SoundPlaying() && !saying;
  return seen;
}

bool SameFrame(const sa::Frame& a, const sa::Frame& b) {
  if (a.count != b.count || a.waiting != b.waiting) return false;
  for (int i = 0; i < a.count; i++) {
    if (a.items[i] != b.items[i]) return false;
  }
  return true;
}

void Play(const sa::Output& out) {
  if (out.chosen) {
    sa::Stroke stroke = sa::StrokeFor(*out.chosen, sa::RangeShown(platform::FrameBuffer()));
    Type(stroke);
    if (*out.chosen >= sa::Item::Choice1) hooks::PushStroke(13, 28);  // a child: the number, Enter
  }
  if (out.say) Announce(*out.say);
  sa::Frame now = driver->Framed();
  if (!SameFrame(now, drawn)) {
    drawn = now;
    hooks::RedrawWindow();
  }
}

void OnSwitch(const hooks::SwitchPress& press, std::uint32_t ms) {
  if (press.down) {
    hooks::TraceLine(press.source == hooks::SwitchPress::Space   ? "switch space"
                     : press.source == hooks::SwitchPress::Enter ? "switch enter"
                                                                 : "switch pad");
  }
  Play(driver->Update(SeenNow(), platform::Milliseconds()));
  sa::Switch which = press.source == hooks::SwitchPress::Space   ? sa::Switch::Next
                     : press.source == hooks::SwitchPress::Enter ? sa::Switch::Choose
                                                                 : sa::PadSwitch(press.button);
  Play(press.down ? driver->Down(which, ms) : driver->Up(which, ms));
}

std::uint32_t OnTick(std::uint32_t ms) {
  sa::Seen seen = SeenNow();
  if (home_wanted && seen.screen != sa::Screen::Exercise) home_wanted = false;
  if (home_wanted && seen.listening) {
    home_wanted = false;
    // The house clicked during the cat's words: home as soon as it listens.
    hooks::PushStroke(27, 1);
    seen.listening = false;
  }
  Play(driver->Update(seen, ms));
  return driver->NextWake();
}

// ---- Painting -----------------------------------------------------------------------------

constexpr std::uint32_t kOutline = 0xFF101018;  // dark edges, for the frame on the bright pictures
constexpr std::uint32_t kWaiting = 0xFF707078;  // the frame while the game is not listening
constexpr std::uint32_t kBox = 0xFF182040;
constexpr std::uint32_t kBoxEdge = 0xFFE8E8F0;
constexpr std::uint32_t kInk = 0xFFFFFFFF;

// The menu's pictures on the 320 x 200 screen, corners inside, a few pixels wider than drawn: the
// exercise boxes with their digits, the girl, the boy, the range.
struct GameRect {
  int x1, y1, x2, y2;
};
constexpr GameRect kMenuPlaces[6] = {
    {55, 116, 121, 192}, {126, 116, 192, 192}, {197, 116, 263, 192},
    {111, 62, 141, 113}, {145, 62, 174, 113},  {176, 62, 213, 113},
};

// Our own glyphs, 8 x 8 as the font's, top row first: the house, take back (an arrow left), say
// again (a mouth with sound).
constexpr std::uint8_t kHouse[8] = {0x18, 0x3C, 0x7E, 0xFF, 0x7E, 0x66, 0x66, 0x66};
constexpr std::uint8_t kUndo[8] = {0x10, 0x30, 0x7F, 0xFF, 0x7F, 0x30, 0x10, 0x00};
constexpr std::uint8_t kAgain[8] = {0x0C, 0x1A, 0xF9, 0xF9, 0xF9, 0x1A, 0x0C, 0x00};

// The keypad in the strip beside the picture: one column a group, in scanning order.
constexpr sa::Item kKeypad[3][5] = {
    {sa::Item::Digit1, sa::Item::Digit2, sa::Item::Digit3, sa::Item::Digit4, sa::Item::Digit5},
    {sa::Item::Digit6, sa::Item::Digit7, sa::Item::Digit8, sa::Item::Digit9, sa::Item::Digit0},
    {sa::Item::Menu, sa::Item::Undo, sa::Item::Again, sa::Item::Menu, sa::Item::Menu}};
constexpr int kKeypadRows[3] = {5, 5, 3};

struct Rect {
  int x, y, w, h;
};

void Ring(const hooks::Canvas& c, Rect r, int width, std::uint32_t argb) {
  c.fill(r.x, r.y, r.w, width, argb);
  c.fill(r.x, r.y + r.h - width, r.w, width, argb);
  c.fill(r.x, r.y + width, width, r.h - 2 * width, argb);
  c.fill(r.x + r.w - width, r.y + width, width, r.h - 2 * width, argb);
}

Rect Grow(Rect r, int by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

Rect Union(Rect a, Rect b) {
  int x1 = std::min(a.x, b.x), y1 = std::min(a.y, b.y);
  int x2 = std::max(a.x + a.w, b.x + b.w), y2 = std::max(a.y + a.h, b.y + b.h);
  return {x1, y1, x2 - x1, y2 - y1};
}

int Thick(const hooks::Canvas& c) {
  int width = driver->settings().frame_width;
  return std::max(2 + width, c.view_width * (1 + width) / 216);
}
int Edge(const hooks::Canvas& c) { return std::max(2, Thick(c) / 3); }

// The thick frame, in its colour between two dark edges (grey while waiting), just outside `r`.
void Highlight(const hooks::Canvas& c, Rect r, bool waiting) {
  int thick = Thick(c);
  int edge = Edge(c);
  Rect inner = Grow(r, edge + thick);
  std::uint32_t colour = waiting ? kWaiting : 0xFF000000u | driver->settings().frame_rgb;
  Ring(c, Grow(inner, edge), edge, kOutline);
  Ring(c, inner, thick, colour);
  Ring(c, Grow(r, edge), edge, kOutline);
}

void Glyph(const hooks::Canvas& c, const std::uint8_t* rows, Rect box) {
  int dot = std::max(1, box.w * 6 / 10 / 8);
  int x0 = box.x + (box.w - 8 * dot) / 2;
  int y0 = box.y + (box.h - 8 * dot) / 2;
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      if (rows[y] & (0x80 >> x)) c.fill(x0 + x * dot, y0 + y * dot, dot, dot, kInk);
    }
  }
}

// Box `row` of column `column` in the strip right of the picture, room left for the frame.
Rect KeypadBox(const hooks::Canvas& c, int column, int row) {
  int left = c.view_x + c.view_width;
  int room = c.width - left;
  int margin = 2 * Edge(c) + Thick(c) + 2;
  int size = std::min((room - 4 * margin) / 3, (c.height - 6 * margin) / 5);
  int top = (c.height - 5 * size - 4 * margin) / 2;
  return {left + margin + column * (size + margin), top + row * (size + margin), size, size};
}

Rect OnWindow(const hooks::Canvas& c, GameRect g) {
  int x1 = c.view_x + g.x1 * c.view_width / platform::kScreenWidth;
  int y1 = c.view_y + g.y1 * c.view_height / platform::kScreenHeight;
  int x2 = c.view_x + (g.x2 + 1) * c.view_width / platform::kScreenWidth;
  int y2 = c.view_y + (g.y2 + 1) * c.view_height / platform::kScreenHeight;
  return {x1, y1, x2 - x1, y2 - y1};
}

void Paint(const hooks::Canvas& c) {
  sa::Frame frame = driver->Framed();
  if (frame.count == 0) return;
  bool menu = frame.items[0] <= sa::Item::Range;
  std::optional<Rect> around;
  auto add = [&around](Rect r) { around = around ? Union(*around, r) : r; };
  if (frame.items[0] >= sa::Item::Choice1) {
    for (int i = 0; i < frame.count; i++) {
      GameRect place{};
      PickerPlace(static_cast<int>(frame.items[i]) - static_cast<int>(sa::Item::Choice1), &place.x1,
                  &place.y1, &place.x2, &place.y2);
      add(OnWindow(c, place));
    }
    Highlight(c, *around, frame.waiting);
    return;
  }
  if (menu) {
    for (int i = 0; i < frame.count; i++) {
      add(OnWindow(c, kMenuPlaces[static_cast<int>(frame.items[i])]));
    }
    Highlight(c, *around, frame.waiting);
    return;
  }
  if (KeypadBox(c, 0, 0).w < 8) return;  // a window too small for the boxes shows the game alone
  const std::uint8_t* font = platform::DefaultFont();
  for (int column = 0; column < 3; column++) {
    for (int row = 0; row < kKeypadRows[column]; row++) {
      Rect box = KeypadBox(c, column, row);
      sa::Item item = kKeypad[column][row];
      c.fill(box.x, box.y, box.w, box.h, kBox);
      Ring(c, box, std::max(1, box.w / 40), kBoxEdge);
      if (item == sa::Item::Menu) {
        Glyph(c, kHouse, box);
      } else if (item == sa::Item::Undo) {
        Glyph(c, kUndo, box);
      } else if (item == sa::Item::Again) {
        Glyph(c, kAgain, box);
      } else {
        char digit = sa::ItemName(item)[6];  // "digit-N"
        Glyph(c, font + 8 * static_cast<unsigned char>(digit), box);
      }
      for (int i = 0; i < frame.count; i++) {
        if (frame.items[i] == item) add(box);
      }
    }
  }
  if (around) Highlight(c, *around, frame.waiting);
}

// A click on a box of the keypad beside the picture is that key, in every mode: the house goes
// home, a digit types itself.
bool OnClick(const hooks::Canvas& c, int x, int y) {
  if (driver->Framed().count == 0 || driver->Framed().items[0] < sa::Item::Digit1 ||
      driver->Framed().items[0] > sa::Item::Again || KeypadBox(c, 0, 0).w < 8) {
    return false;  // no keypad shown
  }
  for (int column = 0; column < 3; column++) {
    for (int row = 0; row < kKeypadRows[column]; row++) {
      Rect box = KeypadBox(c, column, row);
      if (x < box.x || y < box.y || x >= box.x + box.w || y >= box.y + box.h) continue;
      sa::Item item = kKeypad[column][row];
      if (!hooks::GameListening()) {
        // Nothing is typed while the cat speaks (it would be lost, or answer the next question);
        // the house is kept until the game listens.
        home_wanted = home_wanted || item == sa::Item::Menu;
        return true;
      }
      sa::Stroke stroke = sa::StrokeFor(item, 20);
      Type(stroke);
      return true;
    }
  }
  return false;
}

void Start(const sa::Settings& settings) {
  driver.emplace(settings);
  saying = false;
  drawn = sa::Frame{};
  hooks::SetSwitchHook(OnSwitch);
  SetSwitchTick(OnTick);
  hooks::SetPaintHook(Paint);
  hooks::SetWindowClickHook(OnClick);
}

}  // namespace

void StartSwitchAccess(const sa::Settings& settings) {
  Start(settings);
  given = true;
}

void ForgetSwitchAccess() { forget = true; }

bool FollowChild(std::string* kept) {
  if (forget) {
    if (kept->empty()) return false;
    kept->clear();
    return true;
  }
  if (given && driver) {
    std::string words = sa::SettingsText(driver->settings());
    if (*kept == words) return false;
    *kept = words;
    return true;
  }
  sa::Settings settings;
  std::string why;
  if (kept->empty() || !sa::ParseSettings(*kept, &settings, &why) ||
      settings.mode == sa::Mode::Off) {
    return false;  // none, or words of a newer program: played by the keys
  }
  Start(settings);
  return false;
}

}  // namespace desktop
