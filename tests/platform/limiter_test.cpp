// The output stage: the cat's own voice passes sample for sample; loud sounds made to slip past
// a loudness check, a full-scale tone and a full-scale square stay within the ceiling from their
// first sample, whole or pulled piece by piece, and are limited, not silenced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/common/limiter.h"
#include "tests/data/loud_clips.h"
#include "tests/data/prank_voice.h"
#include "voice/vocdecode.h"

namespace {

std::vector<std::int16_t> Decode(const std::uint8_t* clip, std::size_t size, int* rate) {
  VocDecoder d;
  VocStart(&d, clip, size);
  std::vector<std::int16_t> out;
  std::int16_t chunk[1000];
  for (int n; (n = VocDecode(&d, chunk, 1000, rate)) > 0;) out.insert(out.end(), chunk, chunk + n);
  return out;
}

std::vector<std::uint8_t> ShippedVoice() {
  std::ifstream in(std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Through the streaming stage as a device pulls it, the look-ahead's delay taken off the front.
std::vector<float> Streamed(const std::vector<float>& in, int rate) {
  platform::PeakLimiter limiter;
  platform::LimiterStart(&limiter, rate);
  std::vector<float> out;
  for (std::size_t i = 0; i < in.size() + static_cast<std::size_t>(limiter.delay); ++i) {
    const float y = platform::LimiterStep(&limiter, i < in.size() ? in[i] : 0.0f);
    if (i >= static_cast<std::size_t>(limiter.delay)) out.push_back(y);
  }
  return out;
}

std::vector<float> Floats(const std::vector<std::int16_t>& s) {
  std::vector<float> out;
  for (std::int16_t v : s) out.push_back(v / 32768.0f);
  return out;
}

TEST(Limiter, LeavesTheShippedVoiceExactlyAsItIs) {
  const std::vector<std::uint8_t> file = ShippedVoice();
  ASSERT_GE(file.size(), prank::kVoiceFileSize);
  for (int clip = 0; clip < 28; ++clip) {
    int rate = 0;
    const std::size_t start = prank::kClipStarts[clip];
    const std::vector<std::int16_t> samples =
        Decode(file.data() + start, prank::kClipStarts[clip + 1] - start, &rate);
    ASSERT_FALSE(samples.empty()) << clip;
    std::vector<std::int16_t> whole = samples;
    platform::LimitSound(whole.data(), whole.size(), rate);
    EXPECT_TRUE(whole == samples) << "clip " << clip;
    // At a device's rate too: the streamed stage at 48 kHz, fed the clip's samples as they come.
    EXPECT_TRUE(Streamed(Floats(samples), 48000) == Floats(samples)) << "clip " << clip;
  }
}

TEST(Limiter, NoSamplePassesTheCeilingFromTheFirst) {
  struct Case {
    std::string name;
    std::vector<float> samples;
    int rate;
  };
  std::vector<Case> cases;
  for (const loud::Fixture& f : loud::Fixtures()) {
    const std::vector<std::uint8_t> clip = loud::Clip(f);
    int rate = 0;
    cases.push_back({f.name, Floats(Decode(clip.data(), clip.size(), &rate)), rate});
  }
  std::vector<float> sine(48000), square(8000);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] = static_cast<float>(std::sin(2 * M_PI * 440 * i / 48000.0));
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 4 < 2 ? 1.0f : -1.0f;
  cases.push_back({"full-scale sine, 48 kHz", sine, 48000});
  cases.push_back({"full-scale square, 8 kHz", square, 8000});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> whole = c.samples;
    platform::LimitSound(whole.data(), whole.size(), c.rate);
    const std::vector<float> streamed = Streamed(c.samples, c.rate);
    EXPECT_TRUE(whole == streamed) << "the same whole or streamed";
    float loudest = 0, loudest_in = 0;
    for (float v : whole) loudest = std::max(loudest, std::fabs(v));
    for (float v : c.samples) loudest_in = std::max(loudest_in, std::fabs(v));
    EXPECT_LE(loudest, platform::kCeiling);
    if (loudest_in > platform::kCeiling)
      EXPECT_GT(loudest, 0.9f * platform::kCeiling) << "limited, not silenced";
    else
      EXPECT_TRUE(whole == c.samples) << "under the ceiling: left alone (the checker's to refuse)";
    // The gain glides: between neighbours it changes by a small step, never jumps.
    double largest_step = 0;
    for (std::size_t i = 1; i < whole.size(); ++i)
      if (std::fabs(c.samples[i]) > 0.25f && std::fabs(c.samples[i - 1]) > 0.25f)
        largest_step = std::max<double>(
            largest_step, std::fabs(whole[i] / c.samples[i] - whole[i - 1] / c.samples[i - 1]));
    EXPECT_LT(largest_step, 0.2) << "the gain jumped";
  }
  // In 16-bit samples as the headless machine keeps them: at most 23197.
  std::vector<std::int16_t> full(800, 32767);
  platform::LimitSound(full.data(), full.size(), 8000);
  EXPECT_EQ(*std::max_element(full.begin(), full.end()), 23197);
}

}  // namespace
