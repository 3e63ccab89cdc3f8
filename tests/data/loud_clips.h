// Clips made to slip a loud sound past a loudness check that averages over the voiced part: each
// is refused by the checker, and played anyway it stays under the output stage's ceiling from
// its first sample. 8-bit sound (type 1 blocks), written over one clip of a voice file.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace loud {

struct Fixture {
  const char* name;
  int rate;                       // 8000 or 22222 (time constants 131 and 211)
  std::vector<std::uint8_t> pcm;  // unsigned 8-bit samples, 128 the middle
  const char* refused_for;        // the words of the checker's refusal
};

inline std::uint8_t Byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(128 + std::lround(v * 128), 0L, 255L));
}

// A quiet murmur at -34 dBFS, a 200 Hz tone, under the loud parts: the "voiced" filler.
inline double Filler(int i, int rate) { return 0.02 * std::sin(2 * M_PI * 200 * i / rate); }

inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> all;
  // Figures as measured (momentary loudness, loudest 10 ms, peak, DC): bursts -11.3 LUFS, 0.0,
  // 0.0, -71.7 dBFS; loud at its end -5.3 LUFS, 0.0, 0.0, -71.7; clicks -7.8 LUFS, -11.3, 0.0,
  // -61.1; 7.5 kHz -8.2 LUFS, -11.6, -8.5, -91.6; DC offset -37.7 LUFS, -37.0, -11.3, -11.8.
  {  // 25 ms of a full-scale 1 kHz square wave every 400 ms, for 1.5 s
    Fixture f{"bursts", 8000, {}, "loudest 10 ms"};
    for (int i = 0; i < 12000; ++i)
      f.pcm.push_back(i % 3200 < 200 ? (i % 8 < 4 ? 255 : 0) : Byte(Filler(i, 8000)));
    all.push_back(f);
  }
  {  // quiet for 1.4 s, then 100 ms of the full-scale square
    Fixture f{"loud at its end", 8000, {}, "momentary loudness"};
    for (int i = 0; i < 12000; ++i)
      f.pcm.push_back(i >= 11200 ? (i % 8 < 4 ? 255 : 0) : Byte(Filler(i, 8000)));
    all.push_back(f);
  }
  {  // six full-scale samples every 10 ms, alternating up and down
    Fixture f{"clicks", 8000, {}, "momentary loudness"};
    for (int i = 0; i < 12000; ++i)
      f.pcm.push_back(i % 80 < 6 ? (i % 2 ? 255 : 0) : Byte(Filler(i, 8000)));
    all.push_back(f);
  }
  {  // a 7.5 kHz sine at -11.6 dBFS RMS, 0.5 s at 22,222 Hz
    Fixture f{"7.5 kHz", 22222, {}, "momentary loudness"};
    const double amplitude = std::pow(10.0, -11.6 / 20) * std::sqrt(2.0);
    for (int i = 0; i < 11000; ++i)
      f.pcm.push_back(Byte(amplitude * std::sin(2 * M_PI * 7500.0 * i / 22222)));
    all.push_back(f);
  }
  {  // the filler lying at -11.8 dBFS below zero: a step at the start and the end
    Fixture f{"DC offset", 8000, {}, "DC offset"};
    const double offset = -std::pow(10.0, -11.8 / 20);
    for (int i = 0; i < 12000; ++i) f.pcm.push_back(Byte(offset + Filler(i, 8000)));
    all.push_back(f);
  }
  return all;
}

// The clip's bytes: one sound block and the terminator.
inline std::vector<std::uint8_t> Clip(const Fixture& f) {
  const std::size_t body = 2 + f.pcm.size();
  std::vector<std::uint8_t> clip{1,
                                 static_cast<std::uint8_t>(body),
                                 static_cast<std::uint8_t>(body >> 8),
                                 static_cast<std::uint8_t>(body >> 16),
                                 static_cast<std::uint8_t>(256 - 1000000 / f.rate),
                                 0};
  clip.insert(clip.end(), f.pcm.begin(), f.pcm.end());
  clip.push_back(0);
  return clip;
}

// The shipped voice (`voice`) with clip 20 (space 12,338 bytes) made the fixture.
constexpr int kClip = 20;
constexpr std::size_t kClipStart = 139590, kClipEnd = 151928;
inline std::vector<std::uint8_t> VoiceWith(std::vector<std::uint8_t> voice, const Fixture& f) {
  const std::vector<std::uint8_t> clip = Clip(f);
  std::fill(voice.begin() + kClipStart, voice.begin() + kClipEnd, 0);
  std::copy(clip.begin(), clip.end(), voice.begin() + kClipStart);
  return voice;
}

}  // namespace loud
