// The hooks a program sets around the game (sdl_hooks.h): where the keyboard's strokes, Ctrl
// chords, switches and clicks go, the surface painted over the picture, the tick at each blocking
// point, and the gamepads opened as switches.
#include "platform/sdl/sdl_hooks.h"

#include <cstdio>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

namespace hooks = platform::sdl_hooks;

hooks::KeyWaitHook key_wait = nullptr;
hooks::StrokeHook stroke_hook = nullptr;
hooks::ChordHook chord_hook = nullptr;
hooks::SwitchHook switch_hook = nullptr;
hooks::PaintHook paint_hook = nullptr;
hooks::WindowClickHook window_click = nullptr;
hooks::ClickHook click_hook = nullptr;
hooks::TickHook tick_hook = nullptr;
double tick_at_ms = 1e300;       // when the tick hook asked to be called again
SDL_Surface* overlay = nullptr;  // ARGB, window-sized, blended over the picture
std::vector<SDL_Joystick*> switch_pads;
bool key_waiting = false;

void OverlayFill(int x, int y, int w, int h, std::uint32_t argb) {
  if (overlay == nullptr) return;
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(overlay, &rect, argb);  // a plain ARGB surface: the value is the pixel
}

// A click at a point of the window that the window click hook took; false otherwise.
bool WindowClicked(int window_x, int window_y) {
  if (window_click == nullptr || paint_hook == nullptr) return false;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_Rect view{};
  if (!SurfacePoint(window_x, window_y, &x, &y, &view, &width, &height)) return false;
  return window_click(hooks::Canvas{width, height, view.x, view.y, view.w, view.h, nullptr}, x, y);
}

}  // namespace

void Stroke(std::uint8_t ascii, std::uint8_t scan) {
  if (stroke_hook == nullptr || !stroke_hook(ascii, scan)) platform::machine::PushKey(ascii, scan);
}

bool ChordDown(char letter, bool repeat) {
  return chord_hook != nullptr && chord_hook(letter, true, repeat);
}

void ChordUp(char letter) {
  if (chord_hook != nullptr) chord_hook(letter, false, false);
}

void KeyWait() {
  if (key_wait != nullptr) key_wait();
}

void OnMouseDown(const SDL_MouseButtonEvent& button) {
  if (button.button != SDL_BUTTON_LEFT || button.which == SDL_TOUCH_MOUSEID) return;
  if (WindowClicked(button.x, button.y)) return;
  if (click_hook == nullptr) return;
  int x, y;
  if (PictureAt(button.x, button.y, &x, &y)) click_hook(x, y);
}

bool SwitchAccessOn() { return switch_hook != nullptr; }
bool OverlaySet() { return paint_hook != nullptr; }

void PressSwitch(const hooks::SwitchPress& press, Uint32 timestamp) {
  if (switch_hook == nullptr) return;
  std::uint32_t now = platform::Milliseconds();
  // The event's age, so the press is timed when it was made, not when it was handled.
  Uint32 ticks = SDL_GetTicks();
  Uint32 age = timestamp != 0 && timestamp <= ticks ? ticks - timestamp : 0;
  switch_hook(press, age <= now ? now - age : 0);
}

void SetKeyWaiting(bool waiting) { key_waiting = waiting; }

void TickHooks() {
  if (tick_hook == nullptr) return;
  std::uint32_t at = tick_hook(platform::Milliseconds());
  tick_at_ms = at == hooks::kNoTick ? 1e300 : static_cast<double>(at);
}

double TickDueMs() { return tick_at_ms; }

void PaintOverlay(SDL_Surface* surface, const SDL_Rect& view) {
  if (paint_hook == nullptr) return;
  if (overlay == nullptr || overlay->w != surface->w || overlay->h != surface->h) {
    SDL_FreeSurface(overlay);
    overlay =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (overlay == nullptr) return;  // no memory for it: the game shows without what is painted
    SDL_SetSurfaceBlendMode(overlay, SDL_BLENDMODE_BLEND);
  }
  SDL_FillRect(overlay, nullptr, 0);
  paint_hook(hooks::Canvas{surface->w, surface->h, view.x, view.y, view.w, view.h, OverlayFill});
  SDL_BlitSurface(overlay, nullptr, surface, nullptr);
}

void StartSwitchPads() {
  // Pads are switches only with a switch hook; without a joystick subsystem the keys still are.
  if (switch_hook != nullptr && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
    std::fprintf(stderr, "nubbo123: no gamepads (%s); Space and Enter are the switches\n",
                 SDL_GetError());
  }
}

void OnPadAdded(int device_index) {
  SDL_Joystick* pad = SDL_JoystickOpen(device_index);
  if (pad != nullptr) switch_pads.push_back(pad);
}

void OnPadRemoved(SDL_JoystickID id) {
  for (auto it = switch_pads.begin(); it != switch_pads.end(); ++it) {
    if (SDL_JoystickInstanceID(*it) == id) {
      SDL_JoystickClose(*it);
      switch_pads.erase(it);
      return;
    }
  }
}

void StopPadsAndOverlay() {
  for (SDL_Joystick* pad : switch_pads) SDL_JoystickClose(pad);
  switch_pads.clear();
  SDL_FreeSurface(overlay);
  overlay = nullptr;
}

}  // namespace platform::sdl

namespace platform::sdl_hooks {

bool PushStroke(std::uint8_t ascii, std::uint8_t scan) {
  return platform::machine::PushKey(ascii, scan);
}

int QueuedStrokes() { return platform::machine::QueuedStrokes(); }

bool GameListening() {
  return sdl::key_waiting && platform::machine::QueuedStrokes() == 0 &&
         !platform::machine::KeyBytePending();
}

void SetKeyWaitHook(KeyWaitHook hook) { sdl::key_wait = hook; }
void SetStrokeHook(StrokeHook hook) { sdl::stroke_hook = hook; }
void SetChordHook(ChordHook hook) { sdl::chord_hook = hook; }
void SetSwitchHook(SwitchHook hook) { sdl::switch_hook = hook; }

void SetPaintHook(PaintHook hook) {
  sdl::paint_hook = hook;
  sdl::WindowNeedsRedraw();
}

void SetWindowClickHook(WindowClickHook hook) { sdl::window_click = hook; }

ClickHook SetClickHook(ClickHook hook) {
  ClickHook replaced = sdl::click_hook;
  sdl::click_hook = hook;
  return replaced;
}

void RedrawWindow() {
  sdl::WindowNeedsRedraw();
  sdl::TraceTaken();  // a new picture: told "ready" again once it is shown
}

void PictureChanged() { sdl::PictureMayHaveChanged(); }

void SetTickHook(TickHook hook) {
  sdl::tick_hook = hook;
  sdl::tick_at_ms = 1e300;
}

void TakeEvents() {
  sdl::Pump();
  sdl::ServicePresent();
}

void Sleep(std::uint32_t until_ms) { sdl::WaitSlice(until_ms); }

bool SoundPlaying() { return sdl::SoundActive(); }
void PauseSound(bool paused) { sdl::PauseSound(paused); }

void TraceLine(const char* what) { sdl::TraceLine(what); }
void TraceLine(const char* what, long value) { sdl::TraceLine(what, value); }
void TraceReady() { sdl::TraceWaitingForKey(); }
void TraceTaken() { sdl::TraceTaken(); }

}  // namespace platform::sdl_hooks
