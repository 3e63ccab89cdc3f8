// The headless machine: the platform over memory with a virtual millisecond clock. Nothing here
// waits for real time; every blocking call moves the clock at once, stopping wherever something
// is due (a wake time, a key typed at a set time, the end of a sound) to let the driver act.
// The same script therefore gives the same run, key for key and sample for sample.
//
// Implemented: [x] the frame buffer, palette and text screen in memory (no window)
//              [x] keys typed at set virtual times into the 15-stroke queue
//              [x] sounds pulled whole and kept (Sounds()), timed exactly by their rates
//              [x] the virtual clock, the retrace wait, a settable calendar
//              [x] a driver at every blocking point; the run ends when nobody will type
//              [x] the trace hook (platform::SetTraceHook)
//              [x] the number chooser (platform::SetNumberChooser), reset with the machine
//              [x] say it again (R while the game waits for a key)
// Missing:     [ ] real time, a window and a sound device: nothing is seen or heard
#include "platform/headless/headless.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "platform/common/limiter.h"
#include "platform/common/machine.h"
#include "platform/platform.h"

namespace {

using headless::kNever;

struct PendingKey {
  std::uint32_t ms;
  std::uint64_t order;  // keys typed for the same moment arrive in the order they were typed
  std::uint8_t ascii;
  std::uint8_t scan;
};

std::uint32_t now = 0;
long calendar = 0;
std::vector<PendingKey> pending_keys;  // sorted by (ms, order)
std::uint64_t key_order = 0;
std::uint32_t wake_ms = kNever;
headless::Driver driver = nullptr;

std::vector<headless::SoundRecord> sounds;
bool sound_available = true;
bool sound_open = false;
// The sound now playing, if any.
bool playing = false;
std::size_t playing_index = 0;
platform::SoundEnded playing_ended = nullptr;
// Sounds started without an open device end at the next blocking point.

// A runaway source that never reports its end is cut here (over 6 minutes at 22 kHz), so a
// run can never hang in SoundStart.
constexpr std::size_t kMaxSoundSamples = std::size_t{1} << 23;

// Exact length of the pulled samples in milliseconds, rounded up: the sum of count / rate over
// runs of equal rate, kept as a fraction so that no rounding creeps in before the last step.
std::uint32_t DurationMs(const std::vector<int>& rates) {
  unsigned __int128 num = 0;  // milliseconds = num / den
  unsigned __int128 den = 1;
  std::size_t i = 0;
  bool exact = true;
  long double approx = 0;
  while (i < rates.size()) {
    std::size_t j = i;
    while (j < rates.size() && rates[j] == rates[i]) ++j;
    std::uint64_t count = j - i;
    std::uint64_t rate = static_cast<std::uint64_t>(std::max(rates[i], 1));
    approx += static_cast<long double>(count) * 1000.0L / rate;
    if (exact) {
      // num/den + count*1000/rate
      std::uint64_t g = std::gcd(static_cast<std::uint64_t>(den), rate);
      unsigned __int128 new_den = den / g * rate;
      if (new_den > (unsigned __int128)1 << 62) {
        exact = false;
      } else {
        num = num * (new_den / den) + (unsigned __int128)count * 1000u * (new_den / rate);
        den = new_den;
        unsigned __int128 a = num, b = den;
        while (b != 0) {
          unsigned __int128 t = a % b;
          a = b;
          b = t;
        }
        if (a > 1) {
          num /= a;
          den /= a;
        }
      }
    }
    i = j;
  }
  long double ms = exact ? static_cast<long double>((num + den - 1) / den) : approx + 0.999999L;
  if (ms >= static_cast<long double>(kNever - 1)) return kNever - 1;
  return static_cast<std::uint32_t>(ms);
}

std::uint32_t playing_end_ms = kNever;  // worked out once when the sound starts

std::uint32_t SoundEndTime() { return playing ? playing_end_ms : kNever; }

// Ends the playing sound now; `replaced` keeps the trace quiet since the word never falls to 0.
void EndPlaying(bool replaced) {
  if (!playing) return;
  playing = false;
  sounds[playing_index].end_ms = now;
  platform::SoundEnded ended = playing_ended;
  playing_ended = nullptr;
  if (!replaced) {
    platform::machine::Trace(platform::TraceEvent::SoundIdle, sounds[playing_index].tag, 0);
  }
  if (ended != nullptr) ended();
}

// Everything due at the current moment: keys typed for it, the end of the sound.
void ProcessDue() {
  std::size_t delivered = 0;
  while (delivered < pending_keys.size() && pending_keys[delivered].ms <= now) {
    platform::machine::PushKey(pending_keys[delivered].ascii, pending_keys[delivered].scan);
    ++delivered;
  }
  pending_keys.erase(pending_keys.begin(), pending_keys.begin() + delivered);
  if (playing && SoundEndTime() <= now) EndPlaying(false);
  platform::machine::DeliverDeferredSoundEnds();
}

// The next moment after now at which something is due, or kNever.
std::uint32_t NextEvent() {
  std::uint32_t next = kNever;
  if (wake_ms != kNever && wake_ms > now) next = wake_ms;
  if (!pending_keys.empty()) next = std::min(next, std::max(pending_keys.front().ms, now + 1));
  if (playing) next = std::min(next, std::max(SoundEndTime(), now + 1));
  return next;
}

void CallDriver(headless::Block where) {
  if (driver != nullptr) driver(where);
  ProcessDue();
}

// Moves the clock to `target`, stopping at every due moment on the way to let the driver act.
void StepTo(std::uint32_t target, headless::Block where) {
  ProcessDue();
  CallDriver(where);
  while (now < target) {
    now = std::min(target, NextEvent());
    ProcessDue();
    CallDriver(where);
  }
}

}  // namespace

// ---- The headless machine's controls ------------------------------------------------------

namespace headless {

void Reset() {
  platform::machine::ResetMachine();
  now = 0;
  calendar = 0;
  pending_keys.clear();
  key_order = 0;
  wake_ms = kNever;
  driver = nullptr;
  platform::SetTraceHook(nullptr);
  platform::SetNumberChooser(nullptr);
  sounds.clear();
  sound_available = true;
  sound_open = false;
  playing = false;
  playing_ended = nullptr;
}

void SetCalendarTime(long seconds) { calendar = seconds; }

void TypeKeyAt(std::uint32_t ms, int ascii, int scan) {
  PendingKey key{std::max(ms, now), key_order++, static_cast<std::uint8_t>(ascii),
                 static_cast<std::uint8_t>(scan)};
  if (key.ms <= now) {
    platform::machine::PushKey(key.ascii, key.scan);
    return;
  }
  auto at = std::upper_bound(pending_keys.begin(), pending_keys.end(), key,
                             [](const PendingKey& a, const PendingKey& b) {
                               return a.ms != b.ms ? a.ms < b.ms : a.order < b.order;
                             });
  pending_keys.insert(at, key);
}

void SetDriver(Driver d) { driver = d; }
void WakeAt(std::uint32_t ms) { wake_ms = ms; }
const std::vector<SoundRecord>& Sounds() { return sounds; }
void SetSoundAvailable(bool available) { sound_available = available; }

}  // namespace headless

// ---- The platform over the virtual clock ---------------------------------------------------

namespace platform {

namespace machine {
bool BackendStart() { return true; }
void BackendStop() { SoundClose(); }
void BackendVideoModeChanged(int) {}
}  // namespace machine

int getch() {
  ProcessDue();
  if (machine::KeyBytePending()) return machine::PopKeyByte();
  machine::AgainKeyWait wait;
  for (;;) {
    CallDriver(headless::Block::KeyWait);
    wait.Poll();
    if (machine::KeyBytePending()) return machine::PopKeyByte();
    std::uint32_t next = NextEvent();
    if (next == kNever) Exit(0);  // nobody will ever type: as if the window were closed
    now = next;
    ProcessDue();
  }
}

int kbhit() {
  machine::AgainSawKbhit();
  ProcessDue();
  return machine::KeyBytePending() ? 1 : 0;
}

void NoteKeyRead(int code) {
  machine::AgainSawKeyRead(code);
  platform::machine::Trace(platform::TraceEvent::KeyRead, nullptr, code);
}

std::uint32_t Milliseconds() { return now; }

void delay(unsigned ms) {
  std::uint64_t target = static_cast<std::uint64_t>(now) + ms;
  StepTo(static_cast<std::uint32_t>(std::min<std::uint64_t>(target, kNever - 1)),
         headless::Block::Delay);
}

void WaitRetrace() {
  // Frames start every 1000/70 ms; the next start strictly after now, on the whole millisecond.
  std::uint64_t frame = static_cast<std::uint64_t>(now) * 70 / 1000 + 1;
  std::uint64_t target = (frame * 1000 + 69) / 70;
  StepTo(static_cast<std::uint32_t>(std::min<std::uint64_t>(target, kNever - 1)),
         headless::Block::Retrace);
}

void Idle() { StepTo(now + 1, headless::Block::Idle); }

long time() { return calendar; }

bool SoundOpen() {
  sound_open = sound_available;
  return sound_open;
}

void SoundStart(SoundPull pull, SoundEnded ended, const void* tag) {
  EndPlaying(true);
  pull = machine::AgainSoundStarting(pull, tag);
  if (!sound_open || pull == nullptr) {
    machine::DeferSoundEnded(ended);
    return;
  }
  headless::SoundRecord record{now, kNever, tag, {}, {}};
  std::int16_t chunk[4096];
  for (;;) {
    int rate = 0;
    std::size_t room = kMaxSoundSamples - record.samples.size();
    int got = pull(chunk, static_cast<int>(std::min<std::size_t>(4096, room)), &rate);
    if (got <= 0) break;
    got = std::min(got, 4096);
    record.samples.insert(record.samples.end(), chunk, chunk + got);
    record.rates.insert(record.rates.end(), static_cast<std::size_t>(got), rate);
    if (record.samples.size() >= kMaxSoundSamples) break;
  }
  // The output stage, as the speaker would get the sound: no sample beyond the ceiling.
  if (!record.rates.empty())
    LimitSound(record.samples.data(), record.samples.size(), record.rates.front());
  sounds.push_back(std::move(record));
  playing = true;
  playing_index = sounds.size() - 1;
  playing_ended = ended;
  std::uint32_t length = DurationMs(sounds.back().rates);
  playing_end_ms = length >= kNever - 1 - now ? kNever - 1 : now + length;
  platform::machine::Trace(platform::TraceEvent::SoundStart, tag, 0);
}

void SoundStop() { EndPlaying(false); }

void SoundClose() {
  SoundStop();
  sound_open = false;
}

}  // namespace platform
