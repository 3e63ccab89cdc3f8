// The browser machine: the page (page.js) shows the frame buffer through the palette on a canvas
// at the next animation frame after either has changed, queues the key strokes of the keyboard
// and of the touch keypad, and plays whole sounds through WebAudio. The game keeps its blocking
// style: every blocking point here sleeps with emscripten_sleep, which (through Asyncify) hands
// the thread back to the browser until a timer wakes the game again, and the key wait sleeps
// until the page wakes it (a key, a sound's end). Nothing of the page calls into the game while
// it sleeps; the game asks the page for keys and for the end of its sound at each blocking point.
//
// Implemented: [x] the frame buffer on a canvas, painted only when it or the palette changed
//              [x] key strokes from the keyboard and the touch keypad; the house as a request
//              [x] whole sounds through WebAudio, resampled into the rates it takes
//              [x] the clock, the retrace wait, a calendar the page may fix
//              [x] the trace hook (platform::SetTraceHook) and trace lines for the page
//              [x] the number chooser (platform::SetNumberChooser)
//              [x] say it again (R, or the page's tap on the cat, while the game waits for a key)
// Missing:     [ ] a sound cut with a fade (a stopped sound ends at once)
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/web/web.h"

// ---- The page's side (page.js defines NubboPage) ---------------------------------------------

// clang-format off
EM_JS(void, nubbo_page_start, (int frame_buffer, int palette), {
  NubboPage.start(frame_buffer, palette);
});
EM_JS(void, nubbo_page_mode, (int mode), {
  NubboPage.setMode(mode);
});
// The next queued stroke as ascii * 256 + scan, or -1 when none is waiting.
EM_JS(int, nubbo_page_take_key, (), {
  return NubboPage.takeKey();
});
// 1 once after each press of the page's house.
EM_JS(int, nubbo_page_take_home, (), {
  return NubboPage.takeHome() ? 1 : 0;
});
// 1 when the game's screen is its menu.
EM_JS(int, nubbo_page_at_menu, (), {
  return NubboPage.atMenu() ? 1 : 0;
});
EM_JS(int, nubbo_page_sound_open, (), {
  return NubboPage.soundOpen() ? 1 : 0;
});
EM_JS(void, nubbo_page_sound_start, (int id, int samples, int count, int rate), {
  NubboPage.soundStart(id, HEAPF32.subarray(samples >> 2, (samples >> 2) + count), rate);
});
// 1 once the sound has played out, or its time has passed where it could not be heard.
EM_JS(int, nubbo_page_sound_done, (int id), {
  return NubboPage.soundDone(id) ? 1 : 0;
});
EM_JS(void, nubbo_page_sound_stop, (int id), {
  NubboPage.soundStop(id);
});
// The calendar time the page was asked to fix (?time=SECONDS, for repeatable runs), or -1.
EM_JS(int, nubbo_page_calendar, (), {
  return NubboPage.calendar();
});
EM_JS(void, nubbo_page_trace, (const char* line), {
  NubboPage.trace(UTF8ToString(line));
});
EM_JS(void, nubbo_page_ended, (int status), {
  NubboPage.ended(status);
});
// The frame buffer or the palette differs from what the page last showed.
EM_JS(void, nubbo_page_changed, (), {
  NubboPage.changed();
});
// Hands the thread to the browser until a key stroke or the end of a sound reaches the page, or
// `ms` have passed, whichever is first.
EM_JS(void, nubbo_page_wait, (int ms), {
  return Asyncify.handleSleep(function (wakeUp) { NubboPage.waitForWake(ms, wakeUp); });
});
// clang-format on

namespace {

constexpr double kFrameMs = 1000.0 / 70.0;
// The longest the game sleeps in one go while waiting for a key, so a key is taken in promptly.
constexpr double kKeySliceMs = 8.0;
// The longest the game sleeps in one go inside a pause, so that the house is noticed promptly.
constexpr double kPauseSliceMs = 40.0;
// A loop that only polls the keyboard still gives the browser a turn this often.
constexpr double kLongestBusyMs = 50.0;
// A game waiting for a key still looks round this often (for the page's own changes, say).
constexpr int kLongestKeyWaitMs = 1000;
// A runaway source that never reports its end is cut here (about 3 minutes at 22 kHz).
constexpr std::size_t kMaxSoundSamples = std::size_t{1} << 22;
// WebAudio buffers take rates in this range everywhere; others are resampled into it.
constexpr int kLowestRate = 8000;
constexpr int kHighestRate = 96000;

double start_ms = 0;
double last_yield_ms = 0;
// The clock time of the display's first retrace, set when the game first waits for one; -1 before.
double retrace_origin_ms = -1;

// What the page last showed, to tell whether the screen needs painting again: the game draws
// only while it runs, so it is compared each time the game hands the thread back.
std::uint8_t shown_frame[platform::kScreenBytes];
std::uint8_t shown_palette[3 * 256];

double NowMs() { return emscripten_get_now() - start_ms; }

void NoteChanges() {
  const std::uint8_t* frame = platform::FrameBuffer();
  const std::uint8_t* palette = platform::Palette();
  if (std::memcmp(frame, shown_frame, sizeof shown_frame) == 0 &&
      std::memcmp(palette, shown_palette, sizeof shown_palette) == 0) {
    return;
  }
  std::memcpy(shown_frame, frame, sizeof shown_frame);
  std::memcpy(shown_palette, palette, sizeof shown_palette);
  nubbo_page_changed();
}

// Hands the thread to the browser for `ms` (0: just one turn of its event loop).
void Sleep(double ms) {
  NoteChanges();
  emscripten_sleep(static_cast<unsigned>(std::max(0.0, std::ceil(ms))));
  last_yield_ms = NowMs();
}

// ---- Sound --------------------------------------------------------------------------------

bool sound_open = false;
bool deferred_ends = false;  // a sound that could not play waits for its end to be told
int sound_id = 0;
bool current_active = false;
platform::SoundEnded current_ended = nullptr;

void EndCurrent(bool replaced) {
  if (!current_active) return;
  current_active = false;
  nubbo_page_sound_stop(sound_id);
  platform::SoundEnded ended = current_ended;
  current_ended = nullptr;
  if (!replaced) platform::machine::Trace(platform::TraceEvent::SoundIdle, nullptr, 0);
  if (ended != nullptr) ended();
}

// Pulls the whole sound and brings it to one rate (clips may change rate on the way): the first
// run's rate, moved into the range WebAudio takes. Runs at another rate are resampled linearly.
std::vector<float> PullWhole(platform::SoundPull pull, int* out_rate) {
  std::vector<float> out;
  int target = 0;
  std::int16_t chunk[4096];
  std::size_t pulled = 0;
  double carry = 0;  // the resampler's position into the next source sample, across chunks
  float last = 0;    // the source sample before this chunk, for runs that are resampled
  while (pulled < kMaxSoundSamples) {
    int rate = 0;
    int room = static_cast<int>(std::min<std::size_t>(4096, kMaxSoundSamples - pulled));
    int got = pull(chunk, room, &rate);
    if (got <= 0) break;
    got = std::min(got, room);
    pulled += static_cast<std::size_t>(got);
    if (rate <= 0) continue;  // samples with no rate cannot be placed in time: skipped
    if (target == 0) target = std::clamp(rate, kLowestRate, kHighestRate);
    if (rate == target) {
      for (int i = 0; i < got; ++i) out.push_back(chunk[i] / 32768.0f);
      carry = 0;
    } else {
      // Output sample k of this run lies at source position carry + k * step, where position
      // 0 is the sample before the chunk (`last`) and 1 the chunk's first.
      double step = static_cast<double>(rate) / target;
      double at = carry;
      for (; at < got; at += step) {
        int whole = static_cast<int>(at);
        double part = at - whole;
        float a = whole == 0 ? last : chunk[whole - 1] / 32768.0f;
        float b = chunk[whole] / 32768.0f;
        out.push_back(static_cast<float>(a + (b - a) * part));
      }
      carry = at - got;
    }
    last = chunk[got - 1] / 32768.0f;
  }
  *out_rate = target == 0 ? kLowestRate : target;
  return out;
}

// Game thread, at blocking points: hands over the end of a sound that has played out.
void ServiceSound() {
  if (current_active && nubbo_page_sound_done(sound_id)) EndCurrent(false);
  deferred_ends = false;  // set again by a sound that an ending starts and that cannot play either
  platform::machine::DeliverDeferredSoundEnds();
}

// ---- The house ----------------------------------------------------------------------------
//
// The page's house takes the child back to the menu from anywhere. The game reads Esc as "back
// to the menu" only in its answer field, and it empties the key queue before every question, so
// an Esc typed during the praise is lost. The house is therefore no key: from the press until the
// game waits for a key at its menu, the clip is cut, no new clip sounds, every wait returns at
// once, and Esc is handed to the game only when it blocks reading a key outside the menu. At the
// menu the request is dropped, so a second press can never end the game.

bool going_home = false;
// getch has handed out the 0 of an extended key and owes its scan code.
bool scan_owed = false;
// The keys queued before the press are still to be dropped (not in the middle of an extended key).
bool drop_queued = false;

void DropQueuedStrokes() {
  if (scan_owed) return;
  while (platform::machine::QueuedStrokes() > 0) {
    if (platform::machine::PopKeyByte() == 0) platform::machine::PopKeyByte();
  }
  drop_queued = false;
}

void TakeHome() {
  if (nubbo_page_take_home()) {
    going_home = true;
    drop_queued = true;
    EndCurrent(false);
  }
  if (drop_queued) DropQueuedStrokes();
}

// Takes in the keys the page has queued since the last blocking point; the 15-stroke queue
// drops what it has no room for, as the BIOS did.
void TakeKeys() {
  for (;;) {
    int stroke = nubbo_page_take_key();
    if (stroke < 0) return;
    platform::machine::PushKey(static_cast<std::uint8_t>((stroke >> 8) & 0xFF),
                               static_cast<std::uint8_t>(stroke & 0xFF));
  }
}

void Pump() {
  TakeHome();
  TakeKeys();
  ServiceSound();
}

// On the way home nothing is waited for, but the browser still gets a turn now and then.
void HurryHome() {
  if (NowMs() - last_yield_ms >= kLongestBusyMs) Sleep(0);
}

void WaitUntil(double target_ms) {
  for (;;) {
    Pump();
    if (going_home) {
      HurryHome();
      return;
    }
    double now = NowMs();
    if (now >= target_ms) return;
    Sleep(std::min(target_ms - now, kPauseSliceMs));
  }
}

}  // namespace

namespace web {

void PageTrace(const char* line) { nubbo_page_trace(line); }
void PageEnded(int status) { nubbo_page_ended(status); }

}  // namespace web

namespace platform {

// ---- Back end start and stop ----------------------------------------------------------------

namespace machine {

bool BackendStart() {
  start_ms = emscripten_get_now();
  last_yield_ms = 0;
  retrace_origin_ms = -1;
  going_home = false;
  scan_owed = false;
  drop_queued = false;
  nubbo_page_start(static_cast<int>(reinterpret_cast<std::uintptr_t>(FrameBuffer())),
                   static_cast<int>(reinterpret_cast<std::uintptr_t>(Palette())));
  nubbo_page_mode(VideoMode());
  return true;
}

void BackendStop() { SoundClose(); }

void BackendVideoModeChanged(int mode) { nubbo_page_mode(mode); }

}  // namespace machine

// ---- Keyboard -----------------------------------------------------------------------------

int getch() {
  Pump();
  machine::AgainKeyWait wait;
  while (!machine::KeyBytePending()) {
    if (going_home) {
      if (nubbo_page_at_menu()) {
        going_home = false;  // home: from here the keys are the menu's again
      } else {
        machine::PushKey(27, 1);
        break;
      }
    }
    // A sound that could not play ends at the next blocking point; otherwise the page wakes the
    // game for a key or a sound's end, and the waiting game costs the browser nothing.
    if (deferred_ends) {
      Sleep(kKeySliceMs);
    } else {
      NoteChanges();
      nubbo_page_wait(kLongestKeyWaitMs);
      last_yield_ms = NowMs();
    }
    Pump();
    if (!going_home) wait.Poll();
  }
  int byte = machine::PopKeyByte();
  scan_owed = !scan_owed && byte == 0;
  return byte;
}

int kbhit() {
  machine::AgainSawKbhit();
  // Never blocks, but a loop of nothing but kbhit must not freeze the page.
  if (NowMs() - last_yield_ms >= kLongestBusyMs) Sleep(0);
  Pump();
  return machine::KeyBytePending() ? 1 : 0;
}

void NoteKeyRead(int code) {
  machine::AgainSawKeyRead(code);
  platform::machine::Trace(platform::TraceEvent::KeyRead, nullptr, code);
}

// ---- Time ---------------------------------------------------------------------------------

std::uint32_t Milliseconds() { return static_cast<std::uint32_t>(NowMs()); }

void delay(unsigned ms) { WaitUntil(NowMs() + ms); }

void WaitRetrace() {
  // The display's phase is the machine's, not the game's: its first retrace comes just as the
  // game first waits for one (so the menu is not held back at start), then one every 1/70 s.
  double now = NowMs();
  if (retrace_origin_ms < 0) {
    retrace_origin_ms = now;
    Pump();
    return;
  }
  // The next frame start strictly after now.
  double target =
      retrace_origin_ms + (std::floor((now - retrace_origin_ms) / kFrameMs) + 1) * kFrameMs;
  WaitUntil(target);
}

void Idle() {
  if (going_home) {
    HurryHome();
  } else {
    Sleep(1);
  }
  Pump();
}

long time() {
  // The page may fix the calendar, so that the random numbers of a run can be repeated (the
  // game seeds its generator from it), as the headless runner's --time does.
  static long fixed = -2;
  if (fixed == -2) fixed = nubbo_page_calendar();
  if (fixed >= 0) return fixed;
  return static_cast<long>(std::time(nullptr));
}

// ---- Sound --------------------------------------------------------------------------------

bool SoundOpen() {
  if (!sound_open) sound_open = nubbo_page_sound_open() != 0;
  return sound_open;
}

void SoundStart(SoundPull pull, SoundEnded ended, const void* tag) {
  EndCurrent(true);
  // Started, heard or not (as on the desktop): the record of answers sees a verdict even when
  // the house cuts it, or there is no sound.
  platform::machine::Trace(platform::TraceEvent::SoundStart, tag, 0);
  pull = machine::AgainSoundStarting(pull, tag);
  // On the way home a clip ends unheard, as where there is no sound.
  if (!sound_open || pull == nullptr || going_home) {
    machine::DeferSoundEnded(ended);
    deferred_ends = true;
    return;
  }
  int rate = 0;
  std::vector<float> samples = PullWhole(pull, &rate);
  ++sound_id;
  // The page copies the samples before this returns; its timer ends even an unheard sound.
  nubbo_page_sound_start(sound_id,
                         static_cast<int>(reinterpret_cast<std::uintptr_t>(samples.data())),
                         static_cast<int>(samples.size()), rate);
  current_active = true;
  current_ended = ended;
}

void SoundStop() { EndCurrent(false); }

void SoundClose() {
  EndCurrent(false);
  sound_open = false;
  platform::machine::DeliverDeferredSoundEnds();
}

}  // namespace platform
