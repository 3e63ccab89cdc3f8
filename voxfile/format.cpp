/*
 * Keeps one table of facts per encoding and answers every lookup from it: the name used for
 * parsing and printing, the pack byte, and the card's rate limits. It also converts between a rate
 * and the time constant byte. CardTopRate and CardLimitProblem combine the limits with that
 * conversion.
 */
#include "voxfile/format.h"

#include <cmath>
#include <cstdio>

namespace vox {

namespace {

struct EncodingFacts {
  Encoding encoding;
  const char* name;
  const char* description;
  int min_rate, max_rate;  // the card's, normal-speed mono output
};
// No lower bound is given for the card's ADPCM; 4,000 Hz, its lowest for 8-bit sound, is taken
// for all: below it no clip of ours would be understood anyway.
constexpr EncodingFacts kEncodings[] = {
    {Encoding::kPcm8, "pcm8", "8-bit PCM", 4000, 23000},
    {Encoding::kAdpcm4, "adpcm4", "4-bit ADPCM", 4000, 12000},
    {Encoding::kAdpcm26, "adpcm26", "2.6-bit ADPCM", 4000, 13000},
    {Encoding::kAdpcm2, "adpcm2", "2-bit ADPCM", 4000, 11000},
};
// The enum's value is the index, so kEncodings must stay in the enum's order.
const EncodingFacts& Facts(Encoding e) { return kEncodings[static_cast<int>(e)]; }

}  // namespace

const char* EncodingName(Encoding e) { return Facts(e).name; }

bool ParseEncoding(const std::string& s, Encoding* e) {
  for (const EncodingFacts& f : kEncodings) {
    if (s == f.name) {
      *e = f.encoding;
      return true;
    }
  }
  return false;
}

int EncodingCodec(Encoding e) { return static_cast<int>(e); }
int CardMinRate(Encoding e) { return Facts(e).min_rate; }
int CardMaxRate(Encoding e) { return Facts(e).max_rate; }

// Walks time constants from the fastest rate down and takes the first rate under the maximum; for
// 4-bit ADPCM (12,000 Hz), tc 173 gives 12,048 and tc 172 gives 1,000,000 / 84 = 11,904.
int CardTopRate(Encoding e) {
  for (int tc = 255; tc >= 0; --tc) {
    int rate = RateForTimeConstant(tc);
    if (rate <= CardMaxRate(e)) return rate >= CardMinRate(e) ? rate : 0;
  }
  return 0;
}

// The divisor is rounded to the nearest: 11,025 Hz gives 90.7, so 91 and tc 165, which reads back
// as 10,989 Hz. Rates below about 3,900 Hz give -1.
int TimeConstantForRate(int rate) {
  if (rate <= 0) return -1;
  long divisor = std::lround(1000000.0 / rate);
  if (divisor < 1 || divisor > 256) return -1;
  return static_cast<int>(256 - divisor);
}

int RateForTimeConstant(int tc) { return 1000000 / (256 - tc); }

std::string CardLimitProblem(int codec, int rate) {
  // Pack bytes beyond the table's four pass with no limit.
  if (codec < 0 || codec > 3) return "";
  const EncodingFacts& f = kEncodings[codec];
  char text[160];
  if (rate > f.max_rate) {
    std::snprintf(text, sizeof text, "%s at %d Hz: the sound card plays it at %d Hz at most",
                  f.description, rate, f.max_rate);
    return text;
  }
  if (rate < f.min_rate) {
    std::snprintf(text, sizeof text, "%s at %d Hz: the sound card plays it at %d Hz at least",
                  f.description, rate, f.min_rate);
    return text;
  }
  return "";
}

}  // namespace vox
