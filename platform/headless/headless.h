// The headless machine's controls, for tests and tools that link the headless back end:
// a virtual millisecond clock, keys typed at chosen virtual times, a settable calendar, a record
// of the sounds played, and a driver called at every blocking point so a script can steer a game.
#pragma once

#include <cstdint>
#include <vector>

namespace headless {

constexpr std::uint32_t kNever = 0xFFFFFFFFu;

// Puts the machine back to power-on: text mode, zeroed frame buffer and palette, empty key queue,
// no pending keys, clock at 0, calendar at 0, no sound, no driver, no trace hook
// (platform::SetTraceHook).
void Reset();

// The calendar time in seconds that platform::time() reports.
void SetCalendarTime(long seconds);

// Types a key stroke at virtual time `ms` (now, if that has passed): `ascii` is the character
// code (0 for an extended key) and `scan` the PC scan code. Dropped like on the PC when the
// 15-stroke queue is full at that moment.
void TypeKeyAt(std::uint32_t ms, int ascii, int scan);

// Where the game blocks: in getch with nothing queued, in delay, in the retrace wait, in Idle.
enum class Block { KeyWait, Delay, Retrace, Idle };

// Called at every blocking point before the clock moves (and again each time it has moved).
// In it the driver may type keys, read the screen, set WakeAt, or end the run (platform::Exit).
// When the game waits for a key with none queued or pending and no wake time is set, the run
// ends as if the window had been closed (exit status 0).
using Driver = void (*)(Block where);
void SetDriver(Driver driver);
// The clock stops at `ms` (if still ahead) so the driver is called at that moment; kNever clears
// it.
void WakeAt(std::uint32_t ms);

// Every sound started since Reset, in order: when, which, when it ended, what it played.
struct SoundRecord {
  std::uint32_t start_ms;
  std::uint32_t end_ms;  // kNever while it still plays
  const void* tag;
  std::vector<std::int16_t> samples;  // the whole sound, mono
  std::vector<int> rates;             // the rate of each sample (clips may change rate)
};
const std::vector<SoundRecord>& Sounds();

// Whether the audio device opens (false plays the machine without a sound card).
void SetSoundAvailable(bool available);

}  // namespace headless
