// The runner's switch access; see switches.h. Only the trace is the runner's own: what is framed
// and chosen is the scanning driver's.
#include "tools/replay/switches.h"

#include <cstdio>
#include <optional>

#include "platform/platform.h"

namespace replay_switches {

namespace {

namespace sa = switch_access;

std::optional<sa::Driver> driver;
bool listening = false;  // the game waits in getch, nothing queued, since the last look

void TraceLine(std::uint32_t ms, const char* what, const char* item) {
  if (item != nullptr) {
    std::fprintf(stderr, "%u %s %s\n", static_cast<unsigned>(ms), what, item);
  } else {
    std::fprintf(stderr, "%u %s\n", static_cast<unsigned>(ms), what);
  }
  std::fflush(stderr);
}

bool Speaking() {
  const auto& sounds = headless::Sounds();
  return !sounds.empty() && sounds.back().end_ms == headless::kNever;
}

sa::Seen SeenNow() {
  sa::Seen seen;
  if (platform::VideoMode() == platform::kGraphicsMode) {
    seen.screen = sa::ScreenOf(platform::FrameBuffer());
    seen.range_shown = sa::RangeShown(platform::FrameBuffer());
  }
  seen.listening = listening;
  seen.speaking = Speaking();
  return seen;
}

void Show(const sa::Output& out, std::uint32_t now) {
  for (const sa::Event& event : out.events) {
    const char* item = sa::ItemName(event.item);
    switch (event.kind) {
      case sa::Event::Framed: TraceLine(now, "scan", item); break;
      case sa::Event::Group: TraceLine(now, "scan group", item); break;
      case sa::Event::Chosen: TraceLine(now, "choose", item); break;
      case sa::Event::Waiting: TraceLine(now, "scan waiting", nullptr); break;
      case sa::Event::Listening: TraceLine(now, "scan listening", nullptr); break;
      case sa::Event::Resting: TraceLine(now, "scan paused", nullptr); break;
      case sa::Event::Ignored: TraceLine(now, "press ignored", nullptr); break;
    }
  }
  if (out.chosen) {
    sa::Stroke stroke = sa::StrokeFor(*out.chosen, sa::RangeShown(platform::FrameBuffer()));
    headless::TypeKeyAt(now, stroke.ascii, stroke.scan);
    listening = false;  // the key is queued: the game is busy with it until it waits again
    Show(driver->Update(SeenNow(), now), now);
  }
}

}  // namespace

void Start(const sa::Settings& settings) { driver.emplace(settings); }

bool On() { return driver.has_value(); }

bool TakeKey(int ascii, int scan, std::uint32_t now, Edge edge) {
  if (!driver) return false;
  bool space = ascii == ' ' && scan == 57;
  bool enter = ascii == 13 && scan == 28;
  if (!space && !enter) return false;
  sa::Switch which = space ? sa::Switch::Next : sa::Switch::Choose;
  // The screen as it is at the press: the game may have drawn since the last look.
  Show(driver->Update(SeenNow(), now), now);
  if (edge != Edge::Up) Show(driver->Down(which, now), now);
  if (edge != Edge::Down) Show(driver->Up(which, now), now);
  return true;
}

void Look(std::uint32_t now, headless::Block where) {
  if (!driver) return;
  listening = where == headless::Block::KeyWait;
  Show(driver->Update(SeenNow(), now), now);
}

std::uint32_t NextMove() { return driver ? driver->NextWake() : sa::kNever; }

}  // namespace replay_switches
