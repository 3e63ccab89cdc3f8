// The desktop program's additions to its window: clicks on the picture, and a screen of its own
// over the paused game, opened by a held Ctrl+P or run directly.
#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_desktop.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

platform::sdl_desktop::ClickHook click_hook = nullptr;
platform::sdl_desktop::Screen held_key_screen = nullptr;
double held_since_ms = -1;  // when Ctrl+P went down; -1 while it is not held
bool screen_running = false;
std::deque<int> screen_keys;  // keys typed while a screen runs, as ReadScreenKey gives them

}  // namespace

void OnMouseDown(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT || button.which == SDL_TOUCH_MOUSEID) return;
  if (OverlayClicked(button.x, button.y)) return;  // a box of switch access's keypad
  if (click_hook == nullptr) return;
  int x, y;
  if (PictureAt(button.x, button.y, &x, &y)) click_hook(x, y);
}

bool HoldKeyDown(const SDL_KeyboardEvent& key) {
  if (held_key_screen == nullptr) return false;
  if (!key.repeat && held_since_ms < 0 && !screen_running) held_since_ms = NowMs();
  return true;
}

void HoldKeyUp(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  if (key.keysym.sym == SDLK_p || code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL)
    held_since_ms = -1;
}

double HeldKeyDueMs() {
  return held_since_ms < 0 ? std::numeric_limits<double>::infinity()
                           : held_since_ms + sdl_desktop::kHoldMs;
}

void ServiceHeldKey() {
  if (held_since_ms < 0 || screen_running || held_key_screen == nullptr) return;
  if (NowMs() < HeldKeyDueMs()) return;
  held_since_ms = -1;
  sdl_desktop::RunScreen(held_key_screen, nullptr);
}

bool GiveScreenKey(std::uint8_t ascii, std::uint8_t scan) {
  if (!screen_running) return false;
  if (screen_keys.size() < 16)
    screen_keys.push_back(ascii != 0 ? ascii : sdl_desktop::kExtendedKey + scan);
  return true;
}

}  // namespace platform::sdl

namespace platform::sdl_desktop {

void SetClickHook(ClickHook hook) { sdl::click_hook = hook; }

bool PushStroke(std::uint8_t ascii, std::uint8_t scan) {
  return platform::machine::PushKey(ascii, scan);
}
int QueuedStrokes() { return platform::machine::QueuedStrokes(); }

void SetHeldKeyScreen(Screen screen) {
  sdl::held_key_screen = screen;
  sdl::held_since_ms = -1;
}

namespace {

// What a screen puts aside and gives back.
struct GameAside {
  std::uint8_t pixels[platform::kScreenBytes];
  std::uint8_t palette[768];
  const std::uint8_t* font;
  int column, row;
  ClickHook clicks;
};

}  // namespace

void RunScreen(Screen screen, ClickHook clicks) {
  if (sdl::screen_running || screen == nullptr) return;
  static GameAside aside;  // 64 KB: not on the stack
  std::memcpy(aside.pixels, platform::FrameBuffer(), sizeof aside.pixels);
  std::memcpy(aside.palette, platform::Palette(), sizeof aside.palette);
  aside.font = platform::GraphicsFont();
  platform::GetCursor(&aside.column, &aside.row);
  aside.clicks = sdl::click_hook;
  sdl::click_hook = clicks;
  sdl::screen_running = true;
  sdl::screen_keys.clear();
  sdl::PauseSound(true);
  sdl::TraceLine("screen open");
  sdl::TraceTaken();
  // A window closed or a signal inside the screen ends the program from there (platform::Exit
  // unwinds through here); everything else comes back.
  struct GiveBack {
    ~GiveBack() {
      sdl::PauseSound(false);
      sdl::screen_running = false;
      sdl::screen_keys.clear();
      sdl::click_hook = aside.clicks;
      platform::SetGraphicsFont(aside.font);
      platform::SetCursor(aside.column, aside.row);
      platform::SetPalette(aside.palette, 0, 256);
      std::memcpy(platform::FrameBuffer(), aside.pixels, sizeof aside.pixels);
      sdl::WindowNeedsRedraw();
      sdl::PictureMayHaveChanged();
      sdl::TraceLine("screen closed");
      sdl::TraceTaken();
    }
  } give_back;
  screen();
}

int ReadScreenKey(unsigned wait_ms) {
  double until = sdl::NowMs() + wait_ms;
  sdl::PictureMayHaveChanged();
  for (;;) {
    sdl::Pump();
    sdl::ServicePresent();
    if (!sdl::screen_keys.empty()) {
      int key = sdl::screen_keys.front();
      sdl::screen_keys.pop_front();
      sdl::TraceLine("screen key", key);
      sdl::TraceTaken();
      return key;
    }
    sdl::TraceWaitingForKey();
    if (sdl::NowMs() >= until) return 0;
    sdl::WaitSlice(until);
  }
}

}  // namespace platform::sdl_desktop
