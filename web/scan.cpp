// Switch access for the page: the scanner the desktop and the replay runner use, driven by the
// page's switches (web/scan.js) through these few C functions. The page's clock is the game's
// (platform::Milliseconds), and the screen is read from the game's own frame buffer, so the page
// scans exactly as they do.
#include <emscripten.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "access/scanner.h"
#include "platform/platform.h"
#include "voice/vocdecode.h"
#include "voxfile/format.h"

namespace {

std::unique_ptr<scanning::Scanner> scanner;

// The voice the game opens (the family's own, when one is kept, is put in this place).
constexpr const char* kVoicePath = "/nubbo/NUBBO123.VOX";
// A spoken number is short; the decoder itself stops a clip after 10 s.
constexpr int kMaxSamples = 10 * kVocMaxRate;
std::vector<std::int16_t> clip_samples;
int clip_rate = 0;

// A change as one number for the page: kind * 256 + item.
int Packed(scanning::Change change) {
  return static_cast<int>(change.kind) * 256 + static_cast<int>(change.item);
}

}  // namespace

extern "C" {

// mode: 0 off, 1 two switches, 2 one switch; scan_ms is bounded to the scanner's range.
EMSCRIPTEN_KEEPALIVE void nubbo_scan_configure(int mode, int scan_ms) {
  scanning::Settings settings;
  settings.mode = mode == 1   ? scanning::Mode::TwoSwitches
                  : mode == 2 ? scanning::Mode::OneSwitch
                              : scanning::Mode::Off;
  std::uint32_t ms = scan_ms < 0 ? scanning::kDefaultScanMs : static_cast<std::uint32_t>(scan_ms);
  if (ms < scanning::kFastestScanMs) ms = scanning::kFastestScanMs;
  if (ms > scanning::kSlowestScanMs) ms = scanning::kSlowestScanMs;
  settings.scan_ms = ms;
  scanner = std::make_unique<scanning::Scanner>(settings);
}

// The screen the page shows now: 0 none, 1 the menu, 2 an exercise (the game is in graphics mode:
// `graphics` is 0 for text, which offers nothing).
EMSCRIPTEN_KEEPALIVE int nubbo_scan_see(int graphics) {
  if (!scanner) return 0;
  scanning::Screen screen =
      graphics ? scanning::ScreenOf(platform::FrameBuffer()) : scanning::Screen::None;
  scanner->See(screen, platform::Milliseconds());
  return static_cast<int>(screen);
}

// which: 0 next, 1 choose. Returns the change, packed.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_press(int which) {
  if (!scanner) return 0;
  return Packed(scanner->Press(which == 0 ? scanning::Switch::Next : scanning::Switch::Choose,
                               platform::Milliseconds()));
}

// One automatic step if one is due; the change, packed.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_tick() {
  if (!scanner) return 0;
  return Packed(scanner->Tick(platform::Milliseconds()));
}

// The highlighted item, or -1.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_current() {
  if (!scanner) return -1;
  std::optional<scanning::Item> item = scanner->Current();
  return item ? static_cast<int>(*item) : -1;
}

EMSCRIPTEN_KEEPALIVE const char* nubbo_scan_name(int item) {
  if (item < 0 || item > static_cast<int>(scanning::Item::Menu)) return "";
  return scanning::ItemName(static_cast<scanning::Item>(item));
}

// The stroke the item types on the screen shown now, as character code * 256 + scan code; the
// way home is the page's own request, not a key (-1).
EMSCRIPTEN_KEEPALIVE int nubbo_scan_stroke(int item) {
  if (item < 0 || item >= static_cast<int>(scanning::Item::Menu)) return -1;
  scanning::Stroke stroke = scanning::StrokeFor(static_cast<scanning::Item>(item),
                                                scanning::RangeShown(platform::FrameBuffer()));
  return stroke.ascii * 256 + stroke.scan;
}

// Clip `clip` of the voice in use, decoded for the page to say a highlighted number: the count of
// 16-bit samples (at nubbo_clip_samples(), nubbo_clip_rate() a second), 0 when the file is
// missing, short or the clip holds no sound.
EMSCRIPTEN_KEEPALIVE int nubbo_clip_decode(int clip) {
  clip_samples.clear();
  clip_rate = 0;
  if (clip < 0 || clip >= vox::kClipCount) return 0;
  std::size_t start = vox::kClipStart[clip];
  std::size_t size = vox::ClipSpace(clip);
  std::vector<std::uint8_t> bytes(size);
  std::FILE* file = std::fopen(kVoicePath, "rb");
  if (!file) return 0;
  bool read = std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
              std::fread(bytes.data(), 1, size, file) == size;
  std::fclose(file);
  if (!read) return 0;
  VocDecoder decoder;
  VocStart(&decoder, bytes.data(), bytes.size());
  clip_samples.resize(kMaxSamples);
  int count = 0;
  while (count < kMaxSamples) {
    int rate = 0;
    int got = VocDecode(&decoder, clip_samples.data() + count, kMaxSamples - count, &rate);
    if (got <= 0) break;
    // One rate a clip: the page plays it as one buffer, and a part at another rate would sound
    // wrong in it.
    if (clip_rate == 0) clip_rate = rate;
    if (rate != clip_rate) break;
    count += got;
  }
  clip_samples.resize(count);
  return clip_rate > 0 ? count : 0;
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* nubbo_clip_samples() { return clip_samples.data(); }
EMSCRIPTEN_KEEPALIVE int nubbo_clip_rate() { return clip_rate; }

}  // extern "C"
