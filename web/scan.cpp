// Switch access for the page: the scanner the desktop and the replay runner use, driven by the
// page's switches (web/scan.js) through these few C functions. The page's clock is the game's
// (platform::Milliseconds), and the screen is read from the game's own frame buffer, so the page
// scans exactly as they do.
#include <emscripten.h>

#include <memory>

#include "access/scanner.h"
#include "platform/platform.h"

namespace {

std::unique_ptr<scanning::Scanner> scanner;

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

// The milliseconds until the next automatic step, or -1 when nothing moves by itself.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_wait() {
  if (!scanner || scanner->NextMove() == scanning::kNever) return -1;
  std::uint32_t now = platform::Milliseconds();
  std::uint32_t at = scanner->NextMove();
  return at > now ? static_cast<int>(at - now) : 0;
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

}  // extern "C"
