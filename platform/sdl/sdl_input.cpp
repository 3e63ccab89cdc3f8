// The desktop machine's keyboard: SDL's key and text events become the BIOS key strokes of a PC,
// which the console's getch and kbhit hand to the game.
#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

int alt_code = -1;            // the value typed so far with Alt and the keypad digits
int alt_digit_texts = 0;      // keypad digits typed under Alt whose text event must be skipped
SDL_Keycode ctrl_letter = 0;  // a control code given for it; its text event, if any, is skipped

// A digit key was given its digit by position at its key-down: the key's own text, the next
// character typed (whatever the layout makes of the key: "&", "1", "é"), is skipped.
bool digit_key_text = false;

int ExtendedScan(SDL_Scancode code, bool num_lock) {
  switch (code) {
    case SDL_SCANCODE_UP: return 72;
    case SDL_SCANCODE_DOWN: return 80;
    case SDL_SCANCODE_LEFT: return 75;
    case SDL_SCANCODE_RIGHT: return 77;
    case SDL_SCANCODE_HOME: return 71;
    case SDL_SCANCODE_END: return 79;
    case SDL_SCANCODE_PAGEUP: return 73;
    case SDL_SCANCODE_PAGEDOWN: return 81;
    case SDL_SCANCODE_INSERT: return 82;
    case SDL_SCANCODE_DELETE: return 83;
    case SDL_SCANCODE_F12: return 134;
    default: break;
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 59 + (code - SDL_SCANCODE_F1);
  if (num_lock) return -1;  // the keypad types digits through the text events
  switch (code) {
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    default: return -1;
  }
}

// The digit a key of the number row stands for by its position, whatever the layout prints on
// it (on a French keyboard the unshifted "1" types "&"); -1 for any other key.
int NumberRowDigit(SDL_Scancode code) {
  if (code == SDL_SCANCODE_0) return 0;
  if (code >= SDL_SCANCODE_1 && code <= SDL_SCANCODE_9) return 1 + (code - SDL_SCANCODE_1);
  return -1;
}

int KeypadDigit(SDL_Scancode code) {
  if (code == SDL_SCANCODE_KP_0) return 0;
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return 1 + (code - SDL_SCANCODE_KP_1);
  return -1;
}

}  // namespace

void ResetKeys() {
  alt_code = -1;
  alt_digit_texts = 0;
  ctrl_letter = 0;
  digit_key_text = false;
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  SDL_Keycode sym = key.keysym.sym;
  Uint16 mod = key.keysym.mod;
  bool alt = (mod & KMOD_ALT) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool num_lock = (mod & KMOD_NUM) != 0;
  ctrl_letter = 0;
  digit_key_text = false;

  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (code == SDL_SCANCODE_F11 || (alt && enter)) {
    if (!key.repeat) ToggleFullscreen();
    return;
  }
  bool space = code == SDL_SCANCODE_SPACE;
  if (SwitchAccessOn() && (space || enter) && !alt && !ctrl) {
    if (!key.repeat) {
      PressSwitch({space ? sdl_hooks::SwitchPress::Space : sdl_hooks::SwitchPress::Enter, 0, true},
                  key.timestamp);
    }
    return;
  }
  int digit = KeypadDigit(code);
  if (alt && digit >= 0) {
    // Alt held and a code typed on the keypad: the character comes when Alt is let go.
    alt_code = (std::max(alt_code, 0) * 10 + digit) & 0xFFFF;
    if (num_lock) ++alt_digit_texts;
    return;
  }
  int scan = ExtendedScan(code, num_lock);
  if (scan >= 0) {
    Stroke(0, static_cast<std::uint8_t>(scan));
    return;
  }
  switch (code) {
    case SDL_SCANCODE_ESCAPE: Stroke(27, 1); return;
    case SDL_SCANCODE_BACKSPACE: Stroke(8, 14); return;
    case SDL_SCANCODE_RETURN: Stroke(13, 28); return;
    case SDL_SCANCODE_KP_ENTER: Stroke(13, 28); return;
    case SDL_SCANCODE_TAB: Stroke(9, 15); return;
    default: break;
  }
  // The digit keys give their digits from their position on every layout; with Shift, AltGr or
  // Ctrl held they keep the layout's characters (a shifted French "1" is a 1 anyway).
  bool plain = (mod & (KMOD_SHIFT | KMOD_CTRL | KMOD_ALT | KMOD_MODE)) == 0;
  int position_digit = NumberRowDigit(code);
  if (position_digit < 0 && num_lock) position_digit = digit;  // Num Lock off gave its arrow above
  if (plain && position_digit >= 0) {
    Stroke(static_cast<std::uint8_t>('0' + position_digit), 0);
    digit_key_text = true;
    return;
  }
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    ctrl_letter = sym;
    if (ChordDown(static_cast<char>('a' + (sym - SDLK_a)), key.repeat != 0)) return;
    Stroke(static_cast<std::uint8_t>(sym - SDLK_a + 1), 0);
  }
}

void OnKeyUp(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  SDL_Keycode sym = key.keysym.sym;
  if (sym >= SDLK_a && sym <= SDLK_z) ChordUp(static_cast<char>('a' + (sym - SDLK_a)));
  if (code == SDL_SCANCODE_LCTRL || code == SDL_SCANCODE_RCTRL) ChordUp(0);
  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (SwitchAccessOn() && (code == SDL_SCANCODE_SPACE || enter)) {
    PressSwitch({enter ? sdl_hooks::SwitchPress::Enter : sdl_hooks::SwitchPress::Space, 0, false},
                key.timestamp);
  }
  if ((code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT) && alt_code >= 0) {
    // As the PC: the low byte of the typed number; a 0 there gives no key.
    std::uint8_t ch = static_cast<std::uint8_t>(alt_code & 0xFF);
    if (ch != 0) Stroke(ch, 0);
    alt_code = -1;
  }
}

void OnText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    // Decode one UTF-8 sequence; only the Latin-1 range has PC character codes here.
    unsigned cp = *p;
    int extra = 0;
    if (cp >= 0xF0) {
      cp &= 0x07;
      extra = 3;
    } else if (cp >= 0xE0) {
      cp &= 0x0F;
      extra = 2;
    } else if (cp >= 0xC0) {
      cp &= 0x1F;
      extra = 1;
    } else if (cp >= 0x80) {
      ++p;
      continue;
    }  // a stray continuation byte
    ++p;
    bool broken = false;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) {
        broken = true;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (broken) continue;
    if (digit_key_text) {
      digit_key_text = false;
      continue;
    }
    if (cp < 32 || cp == 127 || cp > 255) continue;
    if (SwitchAccessOn() && cp == ' ') continue;  // Space is a switch: its key down took it
    if (alt_digit_texts > 0 && cp >= '0' && cp <= '9') {
      --alt_digit_texts;
      continue;
    }
    if (ctrl_letter != 0 && (cp == static_cast<unsigned>(ctrl_letter) ||
                             cp == static_cast<unsigned>(ctrl_letter - 32))) {
      ctrl_letter = 0;
      continue;
    }
    Stroke(static_cast<std::uint8_t>(cp), 0);
  }
}

}  // namespace platform::sdl

namespace platform {

// ---- Keyboard -----------------------------------------------------------------------------

namespace {

int TakeKeyByte() {
  sdl::TraceTaken();
  return machine::PopKeyByte();
}

}  // namespace

int getch() {
  machine::AgainKeyWait wait;  // from here R asks for the question again
  sdl::Pump();
  if (machine::KeyBytePending()) return TakeKeyByte();
  // The screen is complete and the game waits: the program may queue strokes of its own.
  sdl::KeyWait();
  if (machine::KeyBytePending()) return TakeKeyByte();
  sdl::PictureMayHaveChanged();
  // The game listens: switch access may answer now (its tick runs in every pump).
  sdl::SetKeyWaiting(true);
  // The program's tick sees the game listening before "ready" is told: a switch pressed after
  // that is never dated before the listening began (and taken as a press while it was not).
  sdl::TickHooks();
  for (;;) {
    wait.Poll();
    sdl::ServicePresent();
    sdl::TraceWaitingForKey();
    sdl::WaitSlice(sdl::NowMs() + sdl::kLongestWaitMs);
    sdl::Pump();
    if (machine::KeyBytePending()) {
      sdl::SetKeyWaiting(false);
      return TakeKeyByte();
    }
  }
}

int kbhit() {
  machine::AgainSawKbhit();
  sdl::Pump();
  sdl::PictureMayHaveChanged();
  sdl::ServicePresent();
  return machine::KeyBytePending() ? 1 : 0;
}

void NoteKeyRead(int code) {
  machine::AgainSawKeyRead(code);
  sdl::TraceGameEvent(platform::TraceEvent::KeyRead, nullptr, code);
  platform::machine::Trace(platform::TraceEvent::KeyRead, nullptr, code);
}

}  // namespace platform
