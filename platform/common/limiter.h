// The output stage every sound passes on its way to the speaker: a look-ahead peak limiter with a
// true ceiling. No sample it gives out lies beyond kCeiling, from the very first one: the gain
// needed by each sample is known kLookAheadSeconds before the sample goes out, so the gain can
// glide down over that time and be there when the peak arrives; it glides back up over about
// kReleaseSeconds. A sound that never passes the ceiling goes through sample for sample (the
// gain stays exactly 1): the cat's own voice peaks at -5.1 dBFS, 2.1 dB under it (docs/voice.md
// says why the ceiling lies where it does).
//
// A back end runs it on the samples exactly as the speaker gets them: after any change of rate
// and after mixing, at the device's own rate, so nothing downstream can raise a peak again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// -3.0 dBFS, sample peak: 23197 in 16-bit samples, exactly, so a limited sample rounds within it.
constexpr float kCeiling = 23197.0f / 32768;
constexpr double kLookAheadSeconds = 0.002;
constexpr double kReleaseSeconds = 0.06;

// The limiter's state: the last few samples held back, and the gain each of them needs.
struct PeakLimiter {
  static constexpr int kMaxDelay = 400;  // 2 ms at up to 200,000 Hz
  int delay = 0;                         // samples held back: the look-ahead
  int at = 0;                            // where the next sample goes in the rings
  float held[kMaxDelay + 1] = {};        // the samples waiting to go out
  double need[kMaxDelay + 1] = {};       // the gain each of them needs (1: none)
  double glide[kMaxDelay + 1] = {};      // the gain asked for at each step; averaged for output
  double release = 0;                    // how far the gain comes back up a sample
  double last = 1;                       // the last gain asked for
  int quiet = 0;  // steps the gain asked for has been 1; more than `delay`, the gain is exactly 1
};

// Starts (or restarts) a limiter for sound at `rate` frames a second.
void LimiterStart(PeakLimiter* limiter, int rate);
// Takes in one sample and gives out the one taken in `limiter->delay` samples ago, limited.
// The first `delay` samples out are silence.
float LimiterStep(PeakLimiter* limiter, float sample);
// A whole sound at once, in place and in time (the look-ahead is taken from the sound itself).
void LimitSound(float* samples, std::size_t count, int rate);
void LimitSound(std::int16_t* samples, std::size_t count, int rate);

}  // namespace platform
