#include "platform/common/limiter.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform {

void LimiterStart(PeakLimiter* limiter, int rate) {
  *limiter = PeakLimiter{};
  const double r = std::max(rate, 1);
  limiter->delay =
      std::clamp(static_cast<int>(std::lround(kLookAheadSeconds * r)), 1, PeakLimiter::kMaxDelay);
  for (int i = 0; i <= limiter->delay; ++i) limiter->need[i] = limiter->glide[i] = 1;
  limiter->release = 1 - std::exp(-1.0 / (kReleaseSeconds * r));
  limiter->quiet = limiter->delay + 1;
}

// Why no sample passes the ceiling: the sample going out entered `delay` steps ago. Each gain
// asked for at those delay + 1 steps is at most the least gain needed over the delay + 1
// samples before it, and so at most what the outgoing sample needs; their average is too.
float LimiterStep(PeakLimiter* l, float sample) {
  const int n = l->delay + 1;
  const int slot = l->at;
  l->at = l->at + 1 == n ? 0 : l->at + 1;
  l->held[slot] = sample;
  const float out = l->held[l->at];  // the oldest sample held, taken in `delay` steps ago
  const float size = std::fabs(sample);
  const double need = size > kCeiling ? kCeiling / static_cast<double>(size) : 1.0;
  l->need[slot] = need;
  if (need == 1 && l->last == 1 && l->quiet > l->delay) return out;  // the usual case: no change
  // The gain asked for now: no more than the least needed by any sample still held, and otherwise
  // coming back up towards 1.
  double least = 1;
  for (int i = 0; i < n; ++i) least = std::min(least, l->need[i]);
  double asked = l->last + (1 - l->last) * l->release;
  if (asked > 1 - 1e-6) asked = 1;
  asked = std::min(asked, least);
  l->last = asked;
  l->glide[slot] = asked;
  l->quiet = asked == 1 ? l->quiet + 1 : 0;
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += l->glide[i];
  const double gain = l->quiet > l->delay ? 1.0 : sum / n;
  const float limited = static_cast<float>(out * gain);
  return std::clamp(limited, -kCeiling, kCeiling);  // rounding alone could pass it by a hair
}

void LimitSound(float* samples, std::size_t count, int rate) {
  PeakLimiter limiter;
  LimiterStart(&limiter, rate);
  const std::size_t delay = static_cast<std::size_t>(limiter.delay);
  for (std::size_t i = 0; i < count + delay; ++i) {
    const float out = LimiterStep(&limiter, i < count ? samples[i] : 0.0f);
    if (i >= delay) samples[i - delay] = out;
  }
}

void LimitSound(std::int16_t* samples, std::size_t count, int rate) {
  std::vector<float> floats(count);
  for (std::size_t i = 0; i < count; ++i) floats[i] = samples[i] / 32768.0f;
  LimitSound(floats.data(), count, rate);
  // An unchanged sample comes back exactly; a limited one is at most 23197.
  for (std::size_t i = 0; i < count; ++i)
    samples[i] = static_cast<std::int16_t>(std::lround(floats[i] * 32768.0f));
}

}  // namespace platform
