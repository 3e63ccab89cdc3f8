// A clip played for real through the desktop back end, into SDL's `disk` audio driver (set up
// by environment variables only): the file must hold the clip, resampled to the device rate,
// whole, without clicks, and the status word must fall to 0 at its end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/voice/voc_builder.h"
#include "tests/voice/voice_files.h"
#include "voice/voice.h"

using namespace voctest;

namespace {

constexpr int kClipRate = 8000;
constexpr int kClipFrames = 2400;  // 300 ms
constexpr double kToneHz = 500.0;
constexpr int kDeviceRate = 48000;  // what the back end asks of a device that takes any rate

std::vector<std::uint8_t> ToneSamples() {
  // A cosine starts at its peak: without fades its first and last samples would click. Its
  // level, -7 dBFS, stays under the playback limiter's, so it comes out as it went in.
  std::vector<std::uint8_t> s(kClipFrames);
  for (int i = 0; i < kClipFrames; ++i)
    s[i] = static_cast<std::uint8_t>(
        std::lround(128 + 80 * std::cos(2 * M_PI * kToneHz * i / kClipRate)));
  return s;
}

struct Outcome {
  int open = -1;
  bool status_set = false;
  bool fell = false;
  std::uint32_t waited_ms = 0;
} outcome;

int PlayOneClip() {
  outcome.open = OpenVoice("NUBBO123.VOX");
  if (outcome.open != 1) return 0;
  platform::delay(100);  // let the device run a little before the clip
  const std::uint32_t start = platform::Milliseconds();
  PlayVoice(lpVoiceBuffer);
  outcome.status_set = wVoiceStatus.load() != 0;
  while (wVoiceStatus.load() != 0 && platform::Milliseconds() - start < 5000) platform::Idle();
  outcome.fell = wVoiceStatus.load() == 0;
  outcome.waited_ms = platform::Milliseconds() - start;
  platform::delay(200);  // some silence after it
  CloseVoice();
  return 0;
}

TEST(VoiceDesktop, ClipReachesTheDiskDriverWholeAndClean) {
  ScratchDir dir;
  const std::string out = dir.path() + "/audio.raw";
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", out.c_str(), 1);
  setenv("NUBBO_WINDOWED", "1", 1);
  setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
  setenv("SOUND", NUBBO_DATA_DIR, 1);
  Bytes clip;
  Sound(clip, Tc(kClipRate), 0, ToneSamples());
  Terminator(clip);
  Bytes file(kVoiceFileBytes, 0);
  std::copy(clip.begin(), clip.end(), file.begin());
  WriteFile("NUBBO123.VOX", file);

  ASSERT_EQ(platform::Run(PlayOneClip), 0);
  ASSERT_EQ(outcome.open, 1);
  EXPECT_TRUE(outcome.status_set);
  ASSERT_TRUE(outcome.fell);
  // The word falls when the clip has been handed to the device, a buffer ahead of the ear; it
  // must not fall long before the clip's 300 ms.
  EXPECT_GE(outcome.waited_ms, 250u);

  // The device writes 32-bit float stereo frames.
  std::FILE* f = std::fopen(out.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<float> raw;
  float buf[4096];
  for (std::size_t n; (n = std::fread(buf, sizeof(float), 4096, f)) > 0;)
    raw.insert(raw.end(), buf, buf + n);
  std::fclose(f);
  ASSERT_EQ(raw.size() % 2, 0u);
  std::vector<float> mono;
  for (std::size_t i = 0; i + 1 < raw.size(); i += 2) {
    ASSERT_FLOAT_EQ(raw[i], raw[i + 1]);
    mono.push_back(raw[i]);
  }

  // The sounding part: from the first to the last sample clearly above silence.
  const float amplitude = 80.0f / 128.0f;
  std::size_t first = mono.size(), last = 0;
  for (std::size_t i = 0; i < mono.size(); ++i) {
    if (std::fabs(mono[i]) > 0.02f) {
      first = std::min(first, i);
      last = i;
    }
  }
  ASSERT_LT(first, last);
  const double seconds = static_cast<double>(last - first + 1) / kDeviceRate;
  EXPECT_NEAR(seconds, 0.3, 0.006);  // whole: 300 ms, give or take the fades

  // No clicks: no step between neighbours larger than the tone itself can make.
  const double tone_step = amplitude * 2 * M_PI * kToneHz / kDeviceRate;
  double worst = 0;
  for (std::size_t i = 1; i < mono.size(); ++i)
    worst = std::max(worst, std::fabs(double(mono[i]) - mono[i - 1]));
  EXPECT_LT(worst, 2.0 * tone_step);

  // The clip itself, resampled: compare the middle with the tone at the device rate, at the
  // best alignment near where it starts.
  const std::vector<std::uint8_t> tone = ToneSamples();
  auto expected = [&](double t) {  // linear interpolation of the 8-bit clip at time t seconds
    const double x = t * kClipRate;
    const int i = static_cast<int>(std::floor(x));
    if (i < 0 || i + 1 >= kClipFrames) return 0.0;
    const double a = (tone[i] - 128) / 128.0, b = (tone[i + 1] - 128) / 128.0;
    return a + (b - a) * (x - i);
  };
  double best = 1e9;
  for (int lag = -200; lag <= 200; ++lag) {
    double err = 0, power = 0;
    for (int k = kDeviceRate / 50; k < kDeviceRate / 4; ++k) {  // 20 ms to 250 ms into the clip
      const long at = static_cast<long>(first) + lag + k;
      if (at < 0 || at >= static_cast<long>(mono.size())) continue;
      const double want = expected(static_cast<double>(k) / kDeviceRate);
      err += (mono[at] - want) * (mono[at] - want);
      power += want * want;
    }
    if (power > 0) best = std::min(best, std::sqrt(err / power));
  }
  EXPECT_LT(best, 0.05);  // within 5 % (RMS) of the clip
  RecordProperty("sounding_ms", std::to_string(seconds * 1000));
  RecordProperty("largest_step_vs_tone", std::to_string(worst / tone_step));
  RecordProperty("rms_error", std::to_string(best));
  RecordProperty("status_ms", std::to_string(outcome.waited_ms));
}

}  // namespace
