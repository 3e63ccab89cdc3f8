// A screen of the program's own over the paused game, opened by a held Ctrl+P or run directly;
// see screen.h. The machine hands it Ctrl+P, the strokes typed and a tick at each blocking
// point; what is put aside and given back is the platform's own state.
#include "desktop/screen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>

#include "platform/platform.h"

namespace desktop {
namespace {

namespace hooks = platform::sdl_hooks;

Screen held_key_screen = nullptr;
bool held = false;  // Ctrl+P is held, since held_since_ms
std::uint32_t held_since_ms = 0;
bool screen_running = false;
std::deque<int> screen_keys;  // keys typed while a screen runs, as ReadScreenKey gives them
hooks::TickHook switch_tick = nullptr;

// Ctrl+P going down starts the hold, and is no key for the game; Ctrl or P let go ends it.
bool OnChord(char letter, bool down, bool repeat) {
  if (!down) {
    if (letter == 'p' || letter == 0) held = false;
    return false;
  }
  if (letter != 'p' || held_key_screen == nullptr) return false;
  if (!repeat && !held && !screen_running) {
    held = true;
    held_since_ms = platform::Milliseconds();
  }
  return true;
}

// While a screen runs its keys go to it.
bool OnStroke(std::uint8_t ascii, std::uint8_t scan) {
  if (!screen_running) return false;
  if (screen_keys.size() < 16) screen_keys.push_back(ascii != 0 ? ascii : kExtendedKey + scan);
  return true;
}

// At every blocking point: switch access's step, then the held key's screen once it is due.
std::uint32_t OnTick(std::uint32_t ms) {
  std::uint32_t next = switch_tick != nullptr ? switch_tick(ms) : hooks::kNoTick;
  if (held && !screen_running && held_key_screen != nullptr &&
      platform::Milliseconds() >= held_since_ms + kHoldMs) {
    held = false;
    RunScreen(held_key_screen, nullptr);
  }
  if (held) next = std::min(next, held_since_ms + kHoldMs);
  return next;
}

void HookTick() {
  bool wanted = switch_tick != nullptr || held_key_screen != nullptr;
  hooks::SetTickHook(wanted ? OnTick : nullptr);
}

// What a screen puts aside and gives back.
struct GameAside {
  std::uint8_t pixels[platform::kScreenBytes];
  std::uint8_t palette[768];
  const std::uint8_t* font;
  int column, row;
  hooks::ClickHook clicks;
};

}  // namespace

void SetHeldKeyScreen(Screen screen) {
  held_key_screen = screen;
  held = false;
  hooks::SetChordHook(screen != nullptr ? OnChord : nullptr);
  HookTick();
}

void SetSwitchTick(hooks::TickHook tick) {
  switch_tick = tick;
  HookTick();
}

void RunScreen(Screen screen, hooks::ClickHook clicks) {
  if (screen_running || screen == nullptr) return;
  static GameAside aside;  // 64 KB: not on the stack
  std::memcpy(aside.pixels, platform::FrameBuffer(), sizeof aside.pixels);
  std::memcpy(aside.palette, platform::Palette(), sizeof aside.palette);
  aside.font = platform::GraphicsFont();
  platform::GetCursor(&aside.column, &aside.row);
  aside.clicks = hooks::SetClickHook(clicks);
  screen_running = true;
  screen_keys.clear();
  hooks::SetStrokeHook(OnStroke);
  hooks::PauseSound(true);
  hooks::TraceLine("screen open");
  hooks::TraceTaken();
  // A window closed or a signal inside the screen ends the program from there (platform::Exit
  // unwinds through here); everything else comes back.
  struct GiveBack {
    ~GiveBack() {
      hooks::PauseSound(false);
      screen_running = false;
      screen_keys.clear();
      hooks::SetStrokeHook(nullptr);
      hooks::SetClickHook(aside.clicks);
      platform::SetGraphicsFont(aside.font);
      platform::SetCursor(aside.column, aside.row);
      platform::SetPalette(aside.palette, 0, 256);
      std::memcpy(platform::FrameBuffer(), aside.pixels, sizeof aside.pixels);
      hooks::RedrawWindow();
      hooks::TraceLine("screen closed");
      hooks::TraceTaken();
    }
  } give_back;
  screen();
}

int ReadScreenKey(unsigned wait_ms) {
  std::uint32_t until = platform::Milliseconds() + wait_ms;
  hooks::PictureChanged();
  for (;;) {
    hooks::TakeEvents();
    if (!screen_keys.empty()) {
      int key = screen_keys.front();
      screen_keys.pop_front();
      hooks::TraceLine("screen key", key);
      hooks::TraceTaken();
      return key;
    }
    hooks::TraceReady();
    if (platform::Milliseconds() >= until) return 0;
    hooks::Sleep(until);
  }
}

}  // namespace desktop
