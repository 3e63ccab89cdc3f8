// Switch access on the desktop; see switches.h. The game sees only the key stroke of each choice.
#include "desktop/switches.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_switches.h"
#include "voice/vocdecode.h"

namespace desktop {

namespace {

namespace sdl = platform::sdl;

std::optional<scanning::Scanner> scanner;
scanning::Screen drawn_screen = scanning::Screen::None;
std::optional<scanning::Item> drawn_item;
bool say_choices = false;

// ---- Saying the choices -------------------------------------------------------------------
//
// Our sound goes out only while the game's voice is silent, and the game's next clip replaces
// it. Its tag is no clip's address, so the record of answers never takes it for the cat's words.

constexpr int kToneRate = 22050;
constexpr int kToneFrames = kToneRate * 9 / 100;  // 90 ms
const char kSayTag = 0;
bool saying = false;  // our sound is the one playing
// Touched by the audio thread while our sound plays; set up only when none does.
VocDecoder say_clip;
int tone_hz = 0;       // 0: the clip, else a short tone of this pitch
int tone_position = 0;

int PullSaid(std::int16_t* out, int max, int* rate) {
  if (tone_hz == 0) return VocDecode(&say_clip, out, max, rate);
  *rate = kToneRate;
  int count = std::min(max, kToneFrames - tone_position);
  for (int i = 0; i < count; i++, tone_position++) {
    // A soft sine, faded in and out over 10 ms so it does not click.
    double fade = std::min({1.0, tone_position / 220.0, (kToneFrames - tone_position) / 220.0});
    out[i] = static_cast<std::int16_t>(5000.0 * fade * std::sin(2 * std::numbers::pi * tone_hz * tone_position / kToneRate));
  }
  return std::max(count, 0);
}

void SaidEnded() { saying = false; }

void Announce(scanning::Item item) {
  if (!say_choices || Blaster == 0 || Voices[0] == nullptr) return;
  if (sdl::SoundPlaying() && !saying) return;  // the cat is speaking
  if (saying) platform::SoundStop();           // our last one, cut for the next
  int index = static_cast<int>(item);
  int digit = index - static_cast<int>(scanning::Item::Digit1) + 1;
  if (digit >= 1 && digit <= 9) {
    // Clip n - 1 says n; it may be read up to where the next clip starts.
    std::size_t size = static_cast<std::size_t>(kVoiceStart[digit] - kVoiceStart[digit - 1]);
    VocStart(&say_clip, Voices[digit - 1], size);
    tone_hz = 0;
  } else {
    tone_hz = 523 + 60 * (index % 8);  // each choice its own pitch, the way home the same as 0
    tone_position = 0;
  }
  saying = true;
  platform::SoundStart(PullSaid, SaidEnded, &kSayTag);
}

constexpr std::uint32_t kHighlight = 0xFFFFD400;  // yellow: shows on the black and the bright pictures
constexpr std::uint32_t kOutline = 0xFF101018;    // dark edges, for the yellow on the bright ones
constexpr std::uint32_t kBox = 0xD0182040;        // the keypad's boxes, the picture faintly through
constexpr std::uint32_t kBoxEdge = 0xFFE8E8F0;
constexpr std::uint32_t kInk = 0xFFFFFFFF;

// The menu's pictures on the 320 x 200 screen, corners inside, a few pixels wider than drawn: the
// exercise boxes with their digits, the girl, the boy, the range.
struct GameRect {
  int x1, y1, x2, y2;
};
constexpr GameRect kMenuPlaces[scanning::kMenuItems] = {
    {55, 116, 121, 192}, {126, 116, 192, 192}, {197, 116, 263, 192},
    {111, 62, 141, 113}, {145, 62, 174, 113},  {176, 62, 213, 113},
};

// Our own house for the way home, 8 x 8 as the font's glyphs, top row first.
constexpr std::uint8_t kHouse[8] = {0x18, 0x3C, 0x7E, 0xFF, 0x7E, 0x66, 0x66, 0x66};

scanning::Screen ScreenNow() {
  if (platform::VideoMode() != platform::kGraphicsMode) return scanning::Screen::None;
  return scanning::ScreenOf(platform::FrameBuffer());
}

// Paints the window again when what the overlay shows has changed; `announce` when the
// highlight moved on by itself or by the switch (not to the first item of a new screen or after
// a choice, where the game speaks at once).
void Refresh(bool announce) {
  if (scanner->Showing() == drawn_screen && scanner->Current() == drawn_item) return;
  bool moved = scanner->Showing() == drawn_screen && scanner->Current() != drawn_item;
  drawn_screen = scanner->Showing();
  drawn_item = scanner->Current();
  sdl::RedrawOverlay();
  if (announce && moved && drawn_item) Announce(*drawn_item);
}

void Look(std::uint32_t ms) {
  scanner->See(ScreenNow(), ms);
  Refresh(false);
  while (scanner->Tick(ms).kind != scanning::Change::Nothing) {
  }
  Refresh(true);
}

void OnSwitch(sdl::Switch which, std::uint32_t ms) {
  Look(ms);
  scanning::Change change =
      scanner->Press(which == sdl::Switch::Next ? scanning::Switch::Next : scanning::Switch::Choose, ms);
  if (change.kind == scanning::Change::Chosen) {
    scanning::Stroke stroke = scanning::StrokeFor(change.item, scanning::RangeShown(platform::FrameBuffer()));
    sdl::TypeKey(stroke.ascii, stroke.scan);
  }
  Refresh(change.kind != scanning::Change::Chosen);
}

std::uint32_t OnTick(std::uint32_t ms) {
  Look(ms);
  return scanner->NextMove();
}

// ---- Painting -----------------------------------------------------------------------------

struct Rect {
  int x, y, w, h;
};

void Ring(const sdl::Canvas& c, Rect r, int width, std::uint32_t argb) {
  c.fill(r.x, r.y, r.w, width, argb);
  c.fill(r.x, r.y + r.h - width, r.w, width, argb);
  c.fill(r.x, r.y + width, width, r.h - 2 * width, argb);
  c.fill(r.x + r.w - width, r.y + width, width, r.h - 2 * width, argb);
}

Rect Grow(Rect r, int by) { return {r.x - by, r.y - by, r.w + 2 * by, r.h + 2 * by}; }

int Thick(const sdl::Canvas& c) { return std::max(5, c.view_width / 72); }
int Edge(const sdl::Canvas& c) { return std::max(2, Thick(c) / 3); }

// The thick frame: yellow between two dark edges, drawn just outside `r`.
void Highlight(const sdl::Canvas& c, Rect r) {
  int thick = Thick(c);
  int edge = Edge(c);
  Rect yellow = Grow(r, edge + thick);
  Ring(c, Grow(yellow, edge), edge, kOutline);
  Ring(c, yellow, thick, kHighlight);
  Ring(c, Grow(r, edge), edge, kOutline);
}

void Glyph(const sdl::Canvas& c, const std::uint8_t* rows, Rect box) {
  int dot = std::max(1, box.w * 6 / 10 / 8);
  int x0 = box.x + (box.w - 8 * dot) / 2;
  int y0 = box.y + (box.h - 8 * dot) / 2;
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++) {
      if (rows[y] & (0x80 >> x)) c.fill(x0 + x * dot, y0 + y * dot, dot, dot, kInk);
    }
  }
}

// The keypad's eleven boxes along the top of the picture, in scanning order.
Rect KeypadBox(const sdl::Canvas& c, int index) {
  int gap = std::max(6, c.view_width / 64);
  int size = (c.view_width - 12 * gap) / scanning::kExerciseItems;
  int top = 2 * Edge(c) + Thick(c) + 2;  // room for the highlight above the row
  return {c.view_x + gap + index * (size + gap), c.view_y + top, size, size};
}

Rect OnWindow(const sdl::Canvas& c, GameRect g) {
  int x1 = c.view_x + g.x1 * c.view_width / platform::kScreenWidth;
  int y1 = c.view_y + g.y1 * c.view_height / platform::kScreenHeight;
  int x2 = c.view_x + (g.x2 + 1) * c.view_width / platform::kScreenWidth;
  int y2 = c.view_y + (g.y2 + 1) * c.view_height / platform::kScreenHeight;
  return {x1, y1, x2 - x1, y2 - y1};
}

void Paint(const sdl::Canvas& c) {
  std::optional<scanning::Item> current = scanner->Current();
  if (scanner->Showing() == scanning::Screen::Menu) {
    if (current) Highlight(c, OnWindow(c, kMenuPlaces[static_cast<int>(*current)]));
    return;
  }
  if (scanner->Showing() != scanning::Screen::Exercise) return;
  if (KeypadBox(c, 0).w < 8) return;  // a window too small for the boxes shows the game alone
  const std::uint8_t* font = platform::DefaultFont();
  for (int i = 0; i < scanning::kExerciseItems; i++) {
    Rect box = KeypadBox(c, i);
    c.fill(box.x, box.y, box.w, box.h, kBox);
    Ring(c, box, std::max(1, box.w / 40), kBoxEdge);
    scanning::Item item = scanning::ItemAt(scanning::Screen::Exercise, i);
    if (item == scanning::Item::Menu) {
      Glyph(c, kHouse, box);
    } else {
      char digit = scanning::ItemName(item)[6];  // "digit-N"
      Glyph(c, font + 8 * static_cast<unsigned char>(digit), box);
    }
    if (current == item) Highlight(c, box);
  }
}

}  // namespace

void StartSwitchAccess(const scanning::Settings& settings, bool say) {
  scanner.emplace(settings);
  say_choices = say;
  saying = false;
  drawn_screen = scanning::Screen::None;
  drawn_item.reset();
  sdl::SetSwitchAccess(OnSwitch, OnTick, Paint);
}

}  // namespace desktop
