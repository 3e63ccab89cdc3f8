#include "platform/common/limiter.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

constexpr double kCeiling = 0.251188643150958;  // -6 dBFS as power: 10^(-6/10)
constexpr double kAverageSeconds = 0.005;
constexpr double kFallSeconds = 0.2;

}  // namespace

void Limit(Limiter* state, std::int16_t* samples, int count, int rate) {
  if (rate <= 0) return;
  const double average_step = 1 - std::exp(-1.0 / (kAverageSeconds * rate));
  const double fall = 1 - std::exp(-1.0 / (kFallSeconds * rate));
  double average = state->average, held = state->held;
  for (int i = 0; i < count; ++i) {
    const double x = samples[i] / 32768.0;
    average += average_step * (x * x - average);
    held = average > held ? average : held + fall * (average - held);
    if (held > kCeiling) {
      const double limited = x * std::sqrt(kCeiling / held);
      samples[i] =
          static_cast<std::int16_t>(std::clamp(std::lround(limited * 32768), -32768L, 32767L));
    }
  }
  state->average = average;
  state->held = held;
}

}  // namespace platform
