// Test-only access to the desktop machine (sdl_testing.h): the window's pixels, its size and
// state, and events pushed as the window system would deliver them.
#include <SDL.h>

#include <cstdio>

#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/sdl_testing.h"

namespace platform::sdl_testing {

// Lets tests drive the desktop back end without SDL names: present the frame buffer and read the
// window back, resize the window, and push quit, key, text and pad-button events into SDL's queue,
// where the next Pump takes them like real ones. Key events turn the test's Key into a scancode
// and keycode through KeyCodes, and its modifier bits into SDL's. Window and sound-device queries
// pass straight to the sdl namespace.
bool PresentAndRead(Frame* frame) { return sdl::Present(frame); }
int PresentCount() { return sdl::PresentCount(); }

void ResizeWindow(int width, int height) {
  // Does nothing before OpenWindow or after CloseWindow, when GameWindow is null.
  if (sdl::GameWindow() != nullptr) SDL_SetWindowSize(sdl::GameWindow(), width, height);
}

void PushQuit() {
  SDL_Event event{};
  // HandleEvent counts SDL_QUIT as a close request, so the next Pump ends the run with
  // platform::Exit(0).
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

namespace {

// The keycode follows from the scancode under the current layout, except for the two letters set
// just below.
void KeyCodes(Key key, SDL_Scancode* code, SDL_Keycode* sym) {
  switch (key) {
    case Key::Up: *code = SDL_SCANCODE_UP; break;
    case Key::Down: *code = SDL_SCANCODE_DOWN; break;
    case Key::Home: *code = SDL_SCANCODE_HOME; break;
    case Key::F1: *code = SDL_SCANCODE_F1; break;
    case Key::F12: *code = SDL_SCANCODE_F12; break;
    case Key::Escape: *code = SDL_SCANCODE_ESCAPE; break;
    case Key::Backspace: *code = SDL_SCANCODE_BACKSPACE; break;
    case Key::Return: *code = SDL_SCANCODE_RETURN; break;
    case Key::KeypadEnter: *code = SDL_SCANCODE_KP_ENTER; break;
    case Key::Tab: *code = SDL_SCANCODE_TAB; break;
    case Key::F11: *code = SDL_SCANCODE_F11; break;
    case Key::A: *code = SDL_SCANCODE_A; break;
    case Key::C: *code = SDL_SCANCODE_C; break;
    case Key::Keypad0: *code = SDL_SCANCODE_KP_0; break;
    case Key::Keypad2: *code = SDL_SCANCODE_KP_2; break;
    case Key::Keypad8: *code = SDL_SCANCODE_KP_8; break;
    case Key::LeftAlt: *code = SDL_SCANCODE_LALT; break;
    case Key::LeftCtrl: *code = SDL_SCANCODE_LCTRL; break;
    case Key::Space: *code = SDL_SCANCODE_SPACE; break;
  }
  *sym = SDL_GetKeyFromScancode(*code);
  // A and C always get the letter keycodes, whatever the layout maps their scancodes to.
  if (key == Key::A) *sym = SDLK_a;
  if (key == Key::C) *sym = SDLK_c;
}

void PushKeyEvent(Uint32 type, SDL_Scancode code, SDL_Keycode sym, int modifiers,
                  bool repeat = false) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat ? 1 : 0;
  // 0 when no window is open.
  event.key.windowID = sdl::GameWindow() != nullptr ? SDL_GetWindowID(sdl::GameWindow()) : 0;
  event.key.keysym.scancode = code;
  event.key.keysym.sym = sym;
  Uint16 mod = 0;
  if (modifiers & kModCtrl) mod |= KMOD_LCTRL;
  if (modifiers & kModAlt) mod |= KMOD_LALT;
  if (modifiers & kModNumLock) mod |= KMOD_NUM;
  if (modifiers & kModShift) mod |= KMOD_LSHIFT;
  if (modifiers & kModAltGr) mod |= KMOD_MODE;  // AltGr as a level-3 shift (or else right Alt)
  if (modifiers & kModCapsLock) mod |= KMOD_CAPS;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

void PushKey(Uint32 type, Key key, int modifiers) {
  SDL_Scancode code;
  SDL_Keycode sym;
  KeyCodes(key, &code, &sym);
  PushKeyEvent(type, code, sym, modifiers);
}

}  // namespace

void PushKeyDown(Key key, int modifiers) { PushKey(SDL_KEYDOWN, key, modifiers); }
void PushKeyUp(Key key, int modifiers) { PushKey(SDL_KEYUP, key, modifiers); }

void PushKeyRepeat(Key key, int modifiers) {
  SDL_Scancode code;
  SDL_Keycode sym;
  KeyCodes(key, &code, &sym);
  PushKeyEvent(SDL_KEYDOWN, code, sym, modifiers, true);
}

// Only a button-down is pushed, from instance 0. Its timestamp stays 0, so PressSwitch gives it
// age 0 and times it when it is handled. With switch access off, PressSwitch drops it.
void PushPadButton(int button) {
  SDL_Event event{};
  event.type = SDL_JOYBUTTONDOWN;
  event.jbutton.which = 0;
  event.jbutton.button = static_cast<Uint8>(button);
  event.jbutton.state = SDL_PRESSED;
  SDL_PushEvent(&event);
}

void PushNumberRowKeyDown(int digit, int modifiers) {
  // Digit 0 is a case of its own because the number row runs 1 to 9, then 0. For example, digit 3
  // gives SDL_SCANCODE_1 + 2, the 3 key.
  SDL_Scancode code =
      digit == 0 ? SDL_SCANCODE_0 : static_cast<SDL_Scancode>(SDL_SCANCODE_1 + digit - 1);
  PushKeyEvent(SDL_KEYDOWN, code, SDL_GetKeyFromScancode(code), modifiers);
}

void PushText(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = sdl::GameWindow() != nullptr ? SDL_GetWindowID(sdl::GameWindow()) : 0;
  // snprintf cuts text longer than SDL's fixed buffer and always ends it with a null.
  std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
  SDL_PushEvent(&event);
}

bool WindowShown() { return sdl::WindowShown(); }
bool Fullscreen() { return sdl::Fullscreen(); }
void AudioDevice(int* rate, int* channels) { sdl::AudioDeviceFormat(rate, channels); }

}  // namespace platform::sdl_testing
