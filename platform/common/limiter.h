// A safety limiter on what the speaker plays. A voice file is checked for loudness before the
// game takes it, but whatever escapes the check (a file placed by other means, a clip built to
// slip past the measure) must still not play at full scale for long: the gain follows the sound's
// power averaged over 5 ms (held, falling back over 200 ms) and keeps it at -6 dBFS at most.
// Below that it does nothing at all, sample for sample: the cat's own voice (-10.8 dBFS at its
// loudest 5 ms, clip 5, so measured) plays exactly as it is, and replays and traces do not change.
#pragma once

#include <cstdint>

namespace platform {

struct Limiter {
  double average = 0;  // the mean square over the last 5 ms or so, full scale 1
  double held = 0;     // the average, held at its peaks and falling back slowly
};

// Limits `count` mono samples at `rate` in place; `state` carries on from the previous call.
void Limit(Limiter* state, std::int16_t* samples, int count, int rate);

}  // namespace platform
