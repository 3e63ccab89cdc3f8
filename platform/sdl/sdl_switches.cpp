// Switch access: the desktop's hooks, the overlay surface the highlight is painted on, and the
// gamepads opened as switches.
#include "platform/sdl/sdl_switches.h"

#include <cstdio>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

SwitchHook switch_press = nullptr;
TickHook switch_tick = nullptr;
OverlayHook overlay_paint = nullptr;
OverlayClickHook overlay_click = nullptr;
double switch_tick_at_ms = 1e300;  // when the tick hook asked to be called again
SDL_Surface* overlay = nullptr;    // ARGB, window-sized, blended over the picture
std::vector<SDL_Joystick*> switch_pads;
bool key_waiting = false;

void OverlayFill(int x, int y, int w, int h, std::uint32_t argb) {
  if (overlay == nullptr) return;
  SDL_Rect rect{x, y, w, h};
  SDL_FillRect(overlay, &rect, argb);  // a plain ARGB surface: the value is the pixel
}

}  // namespace

bool SwitchAccessOn() { return switch_press != nullptr; }
bool OverlaySet() { return overlay_paint != nullptr; }

void PressSwitch(const SwitchPress& press, Uint32 timestamp) {
  if (switch_press == nullptr) return;
  if (press.down) {
    TraceLine(press.source == SwitchPress::Space   ? "switch space"
              : press.source == SwitchPress::Enter ? "switch enter"
                                                   : "switch pad");
  }
  std::uint32_t now = platform::Milliseconds();
  // The event's age, so the press is timed when it was made, not when it was handled.
  Uint32 ticks = SDL_GetTicks();
  Uint32 age = timestamp != 0 && timestamp <= ticks ? ticks - timestamp : 0;
  switch_press(press, age <= now ? now - age : 0);
}

void SetKeyWaiting(bool waiting) { key_waiting = waiting; }

bool OverlayClicked(int window_x, int window_y) {
  if (overlay_click == nullptr || overlay_paint == nullptr) return false;
  int x = 0, y = 0, width = 0, height = 0;
  SDL_Rect view{};
  if (!SurfacePoint(window_x, window_y, &x, &y, &view, &width, &height)) return false;
  return overlay_click(Canvas{width, height, view.x, view.y, view.w, view.h, nullptr}, x, y);
}

void SetOverlayClick(OverlayClickHook hook) { overlay_click = hook; }

bool GameListening() {
  return key_waiting && platform::machine::QueuedStrokes() == 0 &&
         !platform::machine::KeyBytePending();
}

void TickSwitches() {
  if (switch_tick == nullptr) return;
  std::uint32_t at = switch_tick(platform::Milliseconds());
  switch_tick_at_ms = at == 0xFFFFFFFFu ? 1e300 : static_cast<double>(at);
}

double SwitchTickDueMs() { return switch_tick_at_ms; }

void PaintOverlay(SDL_Surface* surface, const SDL_Rect& view) {
  if (overlay_paint == nullptr) return;
  if (overlay == nullptr || overlay->w != surface->w || overlay->h != surface->h) {
    SDL_FreeSurface(overlay);
    overlay =
        SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (overlay == nullptr) return;  // no memory for it: the game shows without the highlight
    SDL_SetSurfaceBlendMode(overlay, SDL_BLENDMODE_BLEND);
  }
  SDL_FillRect(overlay, nullptr, 0);
  overlay_paint(Canvas{surface->w, surface->h, view.x, view.y, view.w, view.h, OverlayFill});
  SDL_BlitSurface(overlay, nullptr, surface, nullptr);
}

void StartSwitchPads() {
  // Pads are switches only with switch access on; without a joystick subsystem the keys still are.
  if (switch_press != nullptr && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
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

void StopSwitches() {
  for (SDL_Joystick* pad : switch_pads) SDL_JoystickClose(pad);
  switch_pads.clear();
  SDL_FreeSurface(overlay);
  overlay = nullptr;
}

void SetSwitchAccess(SwitchHook press, TickHook tick, OverlayHook paint) {
  switch_press = press;
  switch_tick = tick;
  overlay_paint = paint;
  switch_tick_at_ms = 1e300;
  WindowNeedsRedraw();
}

void RedrawOverlay() {
  WindowNeedsRedraw();
  TraceTaken();  // a new picture: told "ready" again once it is shown
}

bool SoundPlaying() { return SoundActive(); }

void TypeKey(int ascii, int scan) {
  platform::machine::PushKey(static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan));
}

}  // namespace platform::sdl
