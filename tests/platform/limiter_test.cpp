// The playback limiter: the cat's own voice passes sample for sample, a full-scale tone is held
// near -6 dBFS after its first few milliseconds, whatever the rate and however it is cut into
// pulls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/common/limiter.h"
#include "tests/data/prank_voice.h"
#include "voice/vocdecode.h"

namespace {

std::vector<std::int16_t> DecodeClip(const std::vector<std::uint8_t>& file, int clip, int* rate) {
  VocDecoder d;
  const std::size_t start = prank::kClipStarts[clip];
  VocStart(&d, file.data() + start, prank::kClipStarts[clip + 1] - start);
  std::vector<std::int16_t> out;
  std::int16_t chunk[1000];
  for (int n; (n = VocDecode(&d, chunk, 1000, rate)) > 0;) out.insert(out.end(), chunk, chunk + n);
  return out;
}

// Limited as a back end pulls: pieces of `piece` samples, one state for the whole sound.
std::vector<std::int16_t> Limited(std::vector<std::int16_t> samples, int rate, int piece) {
  platform::Limiter limiter;
  for (std::size_t at = 0; at < samples.size(); at += piece)
    platform::Limit(&limiter, samples.data() + at,
                    static_cast<int>(std::min<std::size_t>(piece, samples.size() - at)), rate);
  return samples;
}

TEST(Limiter, LeavesTheShippedVoiceExactlyAsItIs) {
  std::ifstream in(std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX", std::ios::binary);
  const std::vector<std::uint8_t> file{std::istreambuf_iterator<char>(in), {}};
  ASSERT_GE(file.size(), prank::kVoiceFileSize);
  for (int clip = 0; clip < 28; ++clip) {
    int rate = 0;
    const std::vector<std::int16_t> samples = DecodeClip(file, clip, &rate);
    ASSERT_FALSE(samples.empty()) << clip;
    for (int piece : {256, 4096})
      EXPECT_TRUE(Limited(samples, rate, piece) == samples) << "clip " << clip;
  }
}

TEST(Limiter, HoldsAFullScaleToneNearMinusSixDecibels) {
  // The prank clip as it decodes (a 2 kHz square wave at 8 kHz), and a full-scale sine at 44.1 kHz.
  int prank_rate = 0;
  const std::vector<std::int16_t> square = DecodeClip(prank::Voice(), 0, &prank_rate);
  std::vector<std::int16_t> sine(44100 * 2);
  for (std::size_t i = 0; i < sine.size(); ++i)
    sine[i] =
        static_cast<std::int16_t>(std::lround(32767 * std::sin(2 * M_PI * 440 * i / 44100.0)));
  struct Case {
    const char* name;
    const std::vector<std::int16_t>& samples;
    int rate;
  };
  for (const Case& c : {Case{"square", square, prank_rate}, Case{"sine", sine, 44100}}) {
    SCOPED_TRACE(c.name);
    const std::vector<std::int16_t> out = Limited(c.samples, c.rate, 256);
    EXPECT_TRUE(out == Limited(c.samples, c.rate, 4093)) << "the same however it is pulled";
    // Past the first 30 ms: each 10 ms at -6 dBFS (power) or less, give or take half a decibel.
    const std::size_t window = c.rate / 100;
    double loudest = 0;
    for (std::size_t at = c.rate * 3 / 100; at + window <= out.size(); at += window) {
      double power = 0;
      for (std::size_t i = at; i < at + window; ++i)
        power += (out[i] / 32768.0) * (out[i] / 32768.0);
      loudest = std::max(loudest, power / window);
    }
    EXPECT_LT(10 * std::log10(loudest), -5.5);
    EXPECT_GT(10 * std::log10(loudest), -7.0) << "limited, not silenced";
    // Full scale only at the very start, while the limiter catches up.
    std::size_t last_full = 0;
    for (std::size_t i = 0; i < out.size(); ++i)
      if (std::abs(out[i]) >= 32000) last_full = i;
    EXPECT_LT(last_full, static_cast<std::size_t>(c.rate / 100)) << "samples";
  }
}

}  // namespace
