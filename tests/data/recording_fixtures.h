// Recordings made in a test, as people make them: a spoken-like take with room noise, hum and
// an offset, written in the WAV formats recorders write. Shared by the family voice tests and the
// desktop program's --make-voice tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace recording_fixtures {

namespace fs = std::filesystem;

// What a take holds, second by second, before it is written in some format.
struct Take {
  double lead = 0.5;      // room noise before the words, seconds
  double voiced = 0.6;    // the words
  double tail = 0.7;      // room noise after
  double level_db = -12;  // the voice's peak
  double noise_db = -55;  // room noise (white), 0 for none
  double hum_db = -45;    // 50 Hz hum, 0 for none
  double dc = 0.02;       // offset
  bool swell = true;      // the voice swells and fades like a word (else it is even throughout)
  unsigned seed = 1;
};

// A voiced sound: harmonics of a gliding pitch under two formant peaks, swelling and fading like
// a spoken word, with a short noisy onset like a consonant.
inline std::vector<double> Synthesize(const Take& t, int rate) {
  std::size_t frames = static_cast<std::size_t>((t.lead + t.voiced + t.tail) * rate);
  std::vector<double> x(frames, t.dc);
  std::mt19937 random(t.seed);
  std::normal_distribution<double> gauss(0, 1);
  double noise = t.noise_db < 0 ? std::pow(10, t.noise_db / 20) : 0;
  double hum = t.hum_db < 0 ? std::pow(10, t.hum_db / 20) : 0;
  double peak = std::pow(10, t.level_db / 20);
  std::size_t start = static_cast<std::size_t>(t.lead * rate);
  std::size_t length = static_cast<std::size_t>(t.voiced * rate);
  double phase = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    x[i] += noise * gauss(random) + hum * std::sin(2 * M_PI * 50 * i / rate);
    if (i < start || i >= start + length) continue;
    double u = static_cast<double>(i - start) / length;
    double f0 = 170 - 40 * u;
    phase += 2 * M_PI * f0 / rate;
    double voice = 0;
    for (int h = 1; h * f0 < std::min(3800.0, rate / 2.0); ++h) {
      double f = h * f0;
      double formants =
          1 / (1 + std::pow((f - 650) / 150, 2)) + 0.5 / (1 + std::pow((f - 1900) / 250, 2));
      voice += formants * std::sin(h * phase) / 3;
    }
    double onset = u < 0.08 ? 0.3 * gauss(random) * (1 - u / 0.08) : 0;
    x[i] += peak * (voice * (t.swell ? std::sqrt(std::sin(M_PI * u)) : 1.0) + onset * 0.5);
  }
  return x;
}

// The WAV formats recorders write.
struct Format {
  const char* name;
  int rate;
  int channels;
  int bits;
  bool is_float;
  bool extensible;  // WAVE_FORMAT_EXTENSIBLE, as many recorders write for 24-bit and float
};

inline void Put16(std::vector<std::uint8_t>* v, unsigned x) {
  v->push_back(x & 0xFF);
  v->push_back((x >> 8) & 0xFF);
}
inline void Put32(std::vector<std::uint8_t>* v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back((x >> (8 * i)) & 0xFF);
}
inline void PutTag(std::vector<std::uint8_t>* v, const char* tag) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<std::uint8_t>(tag[i]));
}

inline std::vector<std::uint8_t> EncodeWav(const std::vector<double>& mono, const Format& f) {
  int bytes = f.bits / 8;
  std::vector<std::uint8_t> body;
  for (double v : mono) {
    for (int c = 0; c < f.channels; ++c) {
      // Stereo takes differ a little between the channels, as two microphones do.
      double s = std::clamp(c == 0 ? v : v * 0.9, -1.0, 1.0);
      if (f.is_float) {
        float x = static_cast<float>(s);
        std::uint32_t u;
        std::memcpy(&u, &x, 4);
        Put32(&body, u);
      } else if (bytes == 1) {
        body.push_back(static_cast<std::uint8_t>(std::clamp(std::lround(s * 127) + 128, 0L, 255L)));
      } else {
        long max = (1L << (f.bits - 1)) - 1;
        long q = std::lround(s * max);
        for (int b = 0; b < bytes; ++b)
          body.push_back((static_cast<unsigned long>(q) >> (8 * b)) & 0xFF);
      }
    }
  }
  std::vector<std::uint8_t> d;
  PutTag(&d, "RIFF");
  Put32(&d, 0);  // filled in below
  PutTag(&d, "WAVE");
  PutTag(&d, "fmt ");
  Put32(&d, f.extensible ? 40 : 16);
  Put16(&d, f.extensible ? 0xFFFE : (f.is_float ? 3 : 1));
  Put16(&d, f.channels);
  Put32(&d, f.rate);
  Put32(&d, f.rate * f.channels * bytes);
  Put16(&d, f.channels * bytes);
  Put16(&d, f.bits);
  if (f.extensible) {
    Put16(&d, 22);
    Put16(&d, f.bits);
    Put32(&d, f.channels == 2 ? 3 : 4);
    Put16(&d, f.is_float ? 3 : 1);  // the sub-format GUID: its first two bytes are the tag
    const std::uint8_t rest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    d.insert(d.end(), rest, rest + 14);
  }
  PutTag(&d, "LIST");  // a chunk recorders add that the reader must step over
  Put32(&d, 5);
  d.insert(d.end(), {'I', 'N', 'F', 'O', 'x', 0});
  PutTag(&d, "data");
  Put32(&d, static_cast<std::uint32_t>(body.size()));
  d.insert(d.end(), body.begin(), body.end());
  std::uint32_t riff = static_cast<std::uint32_t>(d.size() - 8);
  for (int i = 0; i < 4; ++i) d[4 + i] = (riff >> (8 * i)) & 0xFF;
  return d;
}

const Format kFormats[] = {
    {"44.1 kHz 16-bit stereo", 44100, 2, 16, false, false},
    {"8 kHz 16-bit mono", 8000, 1, 16, false, false},
    {"48 kHz 24-bit mono", 48000, 1, 24, false, true},
    {"48 kHz float stereo", 48000, 2, 32, true, true},
    {"22.05 kHz float mono", 22050, 1, 32, true, false},
    {"11.025 kHz 8-bit mono", 11025, 1, 8, false, false},
    {"16 kHz 32-bit mono", 16000, 1, 32, false, false},
};

inline void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

}  // namespace recording_fixtures
