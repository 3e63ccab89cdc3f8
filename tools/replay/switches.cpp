// The runner's switch access; see switches.h.
#include "tools/replay/switches.h"

#include <cstdio>
#include <optional>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace replay_switches {

namespace {

std::optional<scanning::Scanner> scanner;

void TraceScan(std::uint32_t ms, const char* what, const char* item) {
  if (item != nullptr) {
    std::fprintf(stderr, "%u %s %s\n", static_cast<unsigned>(ms), what, item);
  } else {
    std::fprintf(stderr, "%u %s\n", static_cast<unsigned>(ms), what);
  }
  std::fflush(stderr);
}

scanning::Screen ScreenNow() {
  if (platform::VideoMode() != platform::kGraphicsMode) return scanning::Screen::None;
  return scanning::ScreenOf(platform::FrameBuffer());
}

void Show(const scanning::Change& change, std::uint32_t ms) {
  switch (change.kind) {
    case scanning::Change::Moved:
    case scanning::Change::Woke:
      TraceScan(ms, "scan", scanning::ItemName(change.item));
      break;
    case scanning::Change::Paused:
      TraceScan(ms, "scan paused", nullptr);
      break;
    case scanning::Change::Ignored:
      TraceScan(ms, "press ignored", nullptr);
      break;
    case scanning::Change::Chosen: {
      TraceScan(ms, "choose", scanning::ItemName(change.item));
      scanning::Stroke stroke =
          scanning::StrokeFor(change.item, scanning::RangeShown(platform::FrameBuffer()));
      headless::TypeKeyAt(ms, stroke.ascii, stroke.scan);
      if (std::optional<scanning::Item> first = scanner->Current()) {
        TraceScan(ms, "scan", scanning::ItemName(*first));
      }
      break;
    }
    case scanning::Change::Nothing:
      break;
  }
}

}  // namespace

void Start(const scanning::Settings& settings) { scanner.emplace(settings); }

bool On() { return scanner.has_value(); }

bool TakeKey(int ascii, int scan, std::uint32_t now) {
  if (!scanner) return false;
  bool space = ascii == ' ' && scan == 57;
  bool enter = ascii == 13 && scan == 28;
  if (!space && !enter) return false;
  // The screen as it is at the press: the game may have drawn since the last look.
  Look(now);
  Show(scanner->Press(space ? scanning::Switch::Next : scanning::Switch::Choose, now), now);
  return true;
}

void Look(std::uint32_t now) {
  if (!scanner) return;
  Show(scanner->See(ScreenNow(), now), now);
  for (scanning::Change step = scanner->Tick(now); step.kind != scanning::Change::Nothing;
       step = scanner->Tick(now)) {
    Show(step, now);
  }
}

std::uint32_t NextMove() { return scanner ? scanner->NextMove() : scanning::kNever; }

}  // namespace replay_switches
