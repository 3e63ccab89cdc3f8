// The voice file NUBBO123.VOX and voxtool: the committed file's clips, the encoder against the
// decoder the game plays with, packing and exporting, and what a damaged file is told.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/data/voice_helpers.h"
#include "voice/vocdecode.h"
#include "voxfile/voxfile.h"

namespace {

namespace fs = std::filesystem;

// Reads the committed voice file from the data folder. A failed read is recorded as a test failure
// with the reader's error text, but the function still returns, so callers that index into the
// file first assert its size.
std::vector<std::uint8_t> Committed() {
  std::vector<std::uint8_t> file;
  std::string error;
  EXPECT_TRUE(vox::ReadFile(std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX", &file, &error)) << error;
  return file;
}

// 220384 is where the clip table ends: the sum of the 28 clip spaces checked below.
TEST(CommittedVoiceFile, IsExactlyTheClipTableLong) { EXPECT_EQ(Committed().size(), 220384u); }

TEST(CommittedVoiceFile, EveryClipIsSoundThatEndsWithinItsSpace) {
  std::vector<std::uint8_t> file = Committed();
  // Asserted before anything else because every later step indexes the file by the clip starts; a
  // short file would make those reads run past its end.
  ASSERT_EQ(file.size(), vox::kFileSize);
  // CheckFile and CheckCardLimits return an empty string when they find nothing; any text they
  // return is the report.
  EXPECT_EQ(vox::CheckFile(file), "");
  EXPECT_EQ(vox::CheckCardLimits(file), "");  // a real sound card plays every clip as we hear it
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    SCOPED_TRACE("clip " + std::to_string(clip));
    const std::uint8_t* data = file.data() + vox::kClipStart[clip];
    // CheckClip is handed only this clip's space, so a clip whose blocks run into the next clip is
    // reported rather than read on.
    vox::ClipInfo info = vox::CheckClip(data, vox::ClipSpace(clip));
    ASSERT_TRUE(info.ok) << info.error;
    // After the terminator, the rest of the clip's space must be zeros, and the last block must be
    // the terminator (type 0).
    EXPECT_TRUE(info.padding_zero);
    EXPECT_EQ(info.blocks.back().type, 0);
    EXPECT_LE(info.used, vox::ClipSpace(clip));
    // The decoder, reading only the clip's space, ends it and gives what the blocks hold.
    int rate;
    // Decode gets the same bound as the checker, so the two are compared over the same bytes.
    std::vector<std::int16_t> samples = Decode(data, vox::ClipSpace(clip), &rate);
    std::size_t frames = 0;
    // The decoder must give exactly as many samples as the checker's blocks add up to; a mismatch
    // means the two read a block's length differently.
    for (const vox::BlockInfo& b : info.blocks) frames += b.frames;
    EXPECT_EQ(samples.size(), frames);
    EXPECT_GE(rate, 8000);
    double seconds = static_cast<double>(samples.size()) / rate;
    // Between 0.3 and 2 seconds, for example 2,400 to 16,000 samples at 8,000 Hz.
    EXPECT_GT(seconds, 0.3);
    EXPECT_LT(seconds, 2.0);
    // Faded ends: no click when the clip starts or stops.
    EXPECT_LE(std::abs(samples.front()), 512);
    EXPECT_LE(std::abs(samples.back()), 512);
  }
}

TEST(CommittedVoiceFile, OffsetsAddUpToTheGamesClipTable) {
  // The game steps from clip to clip by these spaces; they must lead to the same starts.
  const std::size_t spaces[] = {6932,  6262, 5118, 4852, 5892, 5759,  6496,  6127, 7101, 6764,
                                6227,  7537, 8376, 8643, 7940, 8409,  9450,  8745, 7639, 5321,
                                12338, 4514, 9685, 8645, 7324, 11866, 12439, 13983};
  // Running sum of spaces: clip 1 must start at 6932 and clip 2 at 6932 + 6262 = 13194. After all
  // 28 clips the sum must reach the file size.
  std::size_t start = 0;
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    EXPECT_EQ(vox::kClipStart[clip], start) << "clip " << clip;
    start += spaces[clip];
  }
  EXPECT_EQ(start, vox::kFileSize);
}

// Test signals: 16-bit samples of a given kind and length.
std::vector<std::int16_t> Signal(const std::string& kind, int n) {
  // Any kind not named below, like "silence", leaves every sample at 0.
  std::vector<std::int16_t> s(n);
  // The seed is reset on each call, so the same kind and length always give the same noise.
  unsigned seed = 12345;
  for (int i = 0; i < n; ++i) {
    double v = 0;
    // "sine" has about 90 samples a period; "fast sine" turns 1.3 radians a sample, about 0.2 of a
    // cycle. "noise" takes the top 16 bits of a linear congruential step, 0 to 65535, and folds
    // them to -10000..9999. "full-scale square" holds each value for 7 samples, so its period is
    // 14 samples.
    if (kind == "sine")
      v = 9000 * std::sin(i * 0.07);
    else if (kind == "fast sine")
      v = 12000 * std::sin(i * 1.3);
    else if (kind == "noise")
      v = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 20000 - 10000;
    else if (kind == "full-scale square")
      v = (i / 7) % 2 ? 32767 : -32768;
    else if (kind == "silence")
      v = 0;
    // Every kind stays within the int16_t range, so the cast does not wrap.
    s[i] = static_cast<std::int16_t>(v);
  }
  return s;
}

// One encoder case: which signal, how many samples, the encoding, and the least signal-to-noise
// ratio in dB that the round trip must beat.
struct CodecCase {
  const char* kind;
  int length;
  vox::Encoding encoding;
  double min_snr;  // a working encoder reaches this; a broken one falls far below
};
// Gives each case a readable name in gtest's failure output instead of raw bytes.
void PrintTo(const CodecCase& c, std::ostream* os) { *os << c.kind << " " << c.length; }

class EncoderMatchesDecoder : public ::testing::TestWithParam<CodecCase> {};

TEST_P(EncoderMatchesDecoder, DecodesToTheSignalAndPacksBackTheSameBytes) {
  const CodecCase& c = GetParam();
  std::vector<std::int16_t> input = Signal(c.kind, c.length);
  // 11111 Hz is 1,000,000 / 90, a rate the one-byte time constant can state exactly, so the
  // decoder must give 11111 back.
  std::vector<std::uint8_t> clip = vox::EncodeClip(input, 11111, c.encoding);
  // EncodedSize predicts the clip's byte count without encoding; the packer can rely on it only if
  // the two agree.
  EXPECT_EQ(clip.size(), vox::EncodedSize(input.size(), c.encoding));
  vox::ClipInfo info = vox::CheckClip(clip.data(), clip.size());
  ASSERT_TRUE(info.ok) << info.error;
  int rate;
  std::vector<std::int16_t> decoded = Decode(clip, &rate);
  EXPECT_EQ(rate, 11111);
  // ADPCM fills its last byte with codes that hold the last sample.
  ASSERT_EQ(decoded.size(), vox::DecodedFrames(input.size(), c.encoding));
  // The decoded clip may be longer than the input, so only the first input.size() samples are
  // compared.
  ASSERT_GE(decoded.size(), input.size());
  // SNR in dB is 10·log10(signal / noise). Noise is floored at 1 so an exact decode does not
  // divide by zero. For example, 35 dB means the noise energy is below signal / 3162.
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < input.size(); ++i) {
    signal += static_cast<double>(input[i]) * input[i];
    noise += std::pow(static_cast<double>(decoded[i]) - input[i], 2);
  }
  // Silence has no signal energy to form a ratio, so its decode must be exact.
  if (signal > 0)
    EXPECT_GT(10 * std::log10(signal / std::max(noise, 1.0)), c.min_snr);
  else
    EXPECT_EQ(noise, 0);
  // What the decoder gave, encoded again, is the same clip.
  EXPECT_EQ(vox::EncodeClip(decoded, rate, c.encoding), clip);
}

// Odd lengths probe a partly filled last byte. 2001 leaves one 4-bit code over (2 per byte), 2002
// leaves one 2.6-bit code over (3 per byte), and 2003 leaves three 2-bit codes over (4 per byte).
// Lengths 1 and 2 test the smallest clips.
INSTANTIATE_TEST_SUITE_P(
    Signals, EncoderMatchesDecoder,
    ::testing::Values(CodecCase{"sine", 2000, vox::Encoding::kPcm8, 35},
                      CodecCase{"noise", 999, vox::Encoding::kPcm8, 30},
                      CodecCase{"full-scale square", 100, vox::Encoding::kPcm8, 40},
                      CodecCase{"sine", 2000, vox::Encoding::kAdpcm4, 30},
                      CodecCase{"sine", 2001, vox::Encoding::kAdpcm4, 30},
                      CodecCase{"fast sine", 1000, vox::Encoding::kAdpcm4, 3},
                      CodecCase{"full-scale square", 501, vox::Encoding::kAdpcm4, 2},
                      CodecCase{"silence", 300, vox::Encoding::kAdpcm4, 0},
                      CodecCase{"sine", 1, vox::Encoding::kAdpcm4, 0},
                      CodecCase{"sine", 2, vox::Encoding::kAdpcm4, 0},
                      CodecCase{"sine", 2000, vox::Encoding::kAdpcm26, 22},
                      CodecCase{"sine", 2002, vox::Encoding::kAdpcm26, 22},
                      CodecCase{"noise", 1000, vox::Encoding::kAdpcm26, 3},
                      CodecCase{"full-scale square", 301, vox::Encoding::kAdpcm26, 1},
                      CodecCase{"sine", 2000, vox::Encoding::kAdpcm2, 15},
                      CodecCase{"sine", 2003, vox::Encoding::kAdpcm2, 15},
                      CodecCase{"noise", 1000, vox::Encoding::kAdpcm2, 1},
                      CodecCase{"silence", 301, vox::Encoding::kAdpcm2, 0}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores. "full-scale square" with 100
      // samples as pcm8 becomes full_scale_square_100_pcm8.
      std::string name = std::string(info.param.kind) + "_" + std::to_string(info.param.length) +
                         "_" + vox::EncodingName(info.param.encoding);
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// Squared error of a decoded clip against the samples it was made from.
double SquaredError(const std::vector<std::int16_t>& input, const std::vector<std::uint8_t>& clip) {
  int rate;
  // decoded.at() throws if the decode is shorter than the input, so a short decode fails the test
  // instead of reading past the vector.
  std::vector<std::int16_t> decoded = Decode(clip, &rate);
  double error = 0;
  for (std::size_t i = 0; i < input.size(); ++i)
    error += std::pow(static_cast<double>(decoded.at(i)) - input[i], 2);
  return error;
}

TEST(AdpcmEncoder, NoCodeRunBeatsItOnShortClips) {
  // Every reference byte and every run of codes for two bytes of data, stepped through the
  // decoder's rule (a run is dropped once it is already worse than the best): none comes closer
  // than what EncodeClip wrote, as the decoder plays it.
  struct Case {
    vox::Encoding encoding;
    int pack, codes;
  };
  // Code counts per case: 4 for 4-bit (2 per byte), 6 for 2.6-bit (3 per byte) and 8 for 2-bit (4
  // per byte), after the reference byte.
  const Case cases[] = {{vox::Encoding::kAdpcm4, kVocAdpcm4, 4},
                        {vox::Encoding::kAdpcm26, kVocAdpcm26, 6},
                        {vox::Encoding::kAdpcm2, kVocAdpcm2, 8}};
  for (const Case& c : cases) {
    for (const char* kind : {"sine", "noise", "full-scale square"}) {
      SCOPED_TRACE(std::string(vox::EncodingName(c.encoding)) + " " + kind);
      std::vector<std::int16_t> input = Signal(kind, c.codes);
      // Scaled by 3/4 and raised by 2000 so the signal is off-centre and no longer at full scale.
      // A square's 32767 becomes 26575 and its -32768 becomes -22576, both inside int16_t.
      for (std::int16_t& v : input) v = static_cast<std::int16_t>(v * 3 / 4 + 2000);
      const double best = SquaredError(input, vox::EncodeClip(input, 8000, c.encoding));
      double exhaustive = std::numeric_limits<double>::infinity();
      // Codes per step: 4 bits give 16 codes, 3 bits give 8 and 2 bits give 4.
      const int code_count = c.pack == kVocAdpcm4 ? 16 : c.pack == kVocAdpcm26 ? 8 : 4;
      // i is the next code's index, value the decoder's 8-bit output so far, level its step state,
      // and error the squared error gathered so far.
      std::function<void(int, int, int, double)> search = [&](int i, int value, int level,
                                                              double error) {
        // Any run already at least as bad as the best complete run is dropped. Ties are dropped
        // too, which cannot change the minimum.
        if (error >= exhaustive) return;
        if (i == c.codes) {
          exhaustive = error;
          return;
        }
        for (int code = 0; code < code_count; ++code) {
          // The third code of a 2.6-bit byte has two bits, shifted up: its lowest bit is 0.
          if (c.pack == kVocAdpcm26 && i % 3 == 2 && (code & 1)) continue;
          int v = value, s = level;
          // VocAdpcmStep updates the value and level exactly as the decoder does, so the search
          // scores what playback would give.
          VocAdpcmStep(c.pack, code, &v, &s);
          // An 8-bit value maps to 16 bits as (v - 128) · 256, so v = 200 is compared as 18432.
          search(i + 1, v, s, error + std::pow((v - 128) * 256.0 - input[i], 2));
        }
      };
      // Each of the 256 reference bytes is tried as the starting value, with the step level at 0.
      for (int reference = 0; reference < 256; ++reference) search(0, reference, 0, 0);
      // Exact equality: the encoder must find the true optimum for these short clips, not just
      // come close.
      EXPECT_EQ(best, exhaustive);
    }
  }
}

TEST(AdpcmEncoder, SearchIsNeverWorseThanGreedyAndBetterOnSpeechLikeSound) {
  // A vowel-like buzz with a hiss on it, as loud as our clips.
  std::vector<std::int16_t> input(4000);
  unsigned seed = 7;
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Three sines at about 52, 10 and 3 samples a period, peaks 5000, 2500 and 1200. The hiss is
    // -750..749 from the same generator Signal uses.
    double buzz = 5000 * std::sin(i * 0.12) + 2500 * std::sin(i * 0.61) + 1200 * std::sin(i * 1.9);
    double hiss = static_cast<int>((seed = seed * 1103515245 + 12345) >> 16) % 1500 - 750;
    input[i] = static_cast<std::int16_t>(buzz + hiss);
  }
  for (vox::Encoding e :
       {vox::Encoding::kAdpcm4, vox::Encoding::kAdpcm26, vox::Encoding::kAdpcm2}) {
    const double search = SquaredError(input, vox::EncodeClip(input, 11111, e));
    const double greedy = SquaredError(input, vox::EncodeClipGreedy(input, 11111, e));
    // An error ratio of 0.8 is 10·log10(1 / 0.8) ≈ 0.97 dB.
    EXPECT_LT(search, greedy * 0.8) << vox::EncodingName(e);  // at least 1 dB better
  }
}

TEST(CardLimits, RatesEachEncodingIsPlayedAt) {
  struct Case {
    vox::Encoding encoding;
    int min, max, top;
  };
  // top is the fastest rate a time constant can state within max, with rate = 1,000,000 / (256 -
  // tc). For PCM, 1,000,000 / 44 = 22727, while / 43 = 23255 is over 23000. For 4-bit, / 84 =
  // 11904, while / 83 = 12048 is over 12000.
  for (const Case c : {Case{vox::Encoding::kPcm8, 4000, 23000, 22727},
                       Case{vox::Encoding::kAdpcm4, 4000, 12000, 11904},
                       Case{vox::Encoding::kAdpcm26, 4000, 13000, 12987},
                       Case{vox::Encoding::kAdpcm2, 4000, 11000, 10989}}) {
    SCOPED_TRACE(vox::EncodingName(c.encoding));
    EXPECT_EQ(vox::CardMinRate(c.encoding), c.min);
    EXPECT_EQ(vox::CardMaxRate(c.encoding), c.max);
    EXPECT_EQ(vox::CardTopRate(c.encoding), c.top);
    const int codec = vox::EncodingCodec(c.encoding);
    EXPECT_EQ(vox::CardLimitProblem(codec, c.max), "");
    EXPECT_EQ(vox::CardLimitProblem(codec, c.min), "");
    // One hertz past either limit must be refused, and the message says which side was crossed.
    EXPECT_NE(vox::CardLimitProblem(codec, c.max + 1).find("at most"), std::string::npos);
    EXPECT_NE(vox::CardLimitProblem(codec, c.min - 1).find("at least"), std::string::npos);
  }
  // Codec 1 is 4-bit ADPCM; the message form here is what voxtool prints for clip 3 further down.
  EXPECT_EQ(vox::CardLimitProblem(1, 15873),
            "4-bit ADPCM at 15873 Hz: the sound card plays it at 12000 Hz at most");
  vox::Encoding e;
  // Each name must parse and print back the same, so names written in a manifest read back to the
  // same encoding.
  for (const char* name : {"pcm8", "adpcm4", "adpcm26", "adpcm2"}) {
    ASSERT_TRUE(vox::ParseEncoding(name, &e)) << name;
    EXPECT_STREQ(vox::EncodingName(e), name);
  }
  EXPECT_FALSE(vox::ParseEncoding("adpcm3", &e));
}

TEST(CardLimits, CheckClipNamesASoundBlockTheCardCannotPlay) {
  std::vector<std::int16_t> samples = Signal("sine", 100);
  struct Case {
    int rate;
    vox::Encoding encoding;
    const char* beyond;
  };
  // 11904 Hz suits 4-bit ADPCM but is over 2-bit's 11000. 3906 Hz is 1,000,000 / 256, the slowest
  // a time constant can state, and is under the card's 4000.
  for (const Case c :
       {Case{15873, vox::Encoding::kAdpcm4, "block 1 at byte 0: 4-bit ADPCM at 15873 Hz"},
        Case{11904, vox::Encoding::kAdpcm4, ""},
        Case{11904, vox::Encoding::kAdpcm2, "2-bit ADPCM at 11904 Hz"},
        Case{22727, vox::Encoding::kPcm8, ""},
        Case{3906, vox::Encoding::kPcm8,
             "8-bit PCM at 3906 Hz: the sound card plays it at 4000 Hz at least"}}) {
    std::vector<std::uint8_t> clip = vox::EncodeClip(samples, c.rate, c.encoding);
    vox::ClipInfo info = vox::CheckClip(clip.data(), clip.size());
    // Being beyond the card is reported in beyond_card, apart from ok, because the game's own
    // decoder still plays such a clip.
    EXPECT_TRUE(info.ok) << c.rate;  // played by our decoder all the same
    if (*c.beyond == 0)
      EXPECT_EQ(info.beyond_card, "") << c.rate;
    else
      EXPECT_NE(info.beyond_card.find(c.beyond), std::string::npos) << info.beyond_card;
  }
}

TEST(RateByte, EveryTimeConstantSurvivesARateRoundTrip) {
  // Every one of the 256 time constants must map to a rate and back unchanged.
  for (int tc = 0; tc < 256; ++tc)
    EXPECT_EQ(vox::TimeConstantForRate(vox::RateForTimeConstant(tc)), tc);
  EXPECT_EQ(vox::TimeConstantForRate(0), -1);
  // Rates the byte cannot state give -1. 3000 is below 1,000,000 / 256 ≈ 3906.
  EXPECT_EQ(vox::TimeConstantForRate(3000), -1);  // below the slowest the byte can say
}

// A sound clip of `data` PCM bytes, its terminator and `padding` zeros.
std::vector<std::uint8_t> PcmClip(std::size_t data, std::size_t padding) {
  // Block type 1 with a three-byte length that also counts the time-constant and codec bytes (data
  // + 2). Time constant 165 is 1,000,000 / 91 ≈ 10989 Hz and codec 0 is 8-bit PCM. The data bytes
  // are 128, the 8-bit midpoint. data + 2 must stay under 65536, since the third length byte is
  // written as 0.
  std::vector<std::uint8_t> clip = {
      1, static_cast<std::uint8_t>(data + 2), static_cast<std::uint8_t>((data + 2) >> 8), 0, 165,
      0};
  clip.insert(clip.end(), data, 128);
  clip.push_back(0);
  clip.insert(clip.end(), padding, 0);
  return clip;
}

// message is matched as a substring of CheckClip's error.
struct DamageCase {
  const char* name;
  std::vector<std::uint8_t> clip;
  const char* message;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedClip : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedClip, IsToldWhatIsWrong) {
  const DamageCase& c = GetParam();
  vox::ClipInfo info = vox::CheckClip(c.clip.data(), c.clip.size());
  EXPECT_FALSE(info.ok);
  EXPECT_NE(info.error.find(c.message), std::string::npos) << info.error;
}

std::vector<std::uint8_t> Overrun() {
  // PcmClip(100, 0) is 107 bytes. After the 4-byte header, 103 remain, so a length of 200 overruns
  // by 97.
  std::vector<std::uint8_t> c = PcmClip(100, 0);
  c[1] = 200;  // claims 200 bytes, 103 are there
  return c;
}
std::vector<std::uint8_t> NoTerminator() {
  std::vector<std::uint8_t> c = PcmClip(100, 0);
  // Drops the trailing terminator byte.
  c.pop_back();
  return c;
}

// header_cut has 2 bytes where a 4-byte header is needed. short_sound's length 1 cannot hold even
// the time constant and codec. too_fast's time constant 250 gives 1,000,000 / 6 = 166666 Hz.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedClip,
    ::testing::Values(
        DamageCase{"overrun", Overrun(), "overruns the clip's space by 97 bytes"},
        DamageCase{"no_terminator", NoTerminator(), "no terminator block"},
        DamageCase{"empty", {}, "no terminator block"},
        DamageCase{"unknown_type", {12, 0, 0, 0, 0}, "unknown type 12"},
        DamageCase{"header_cut", {1, 5}, "header overruns the clip's end"},
        DamageCase{"unknown_codec", {1, 3, 0, 0, 165, 7, 128, 0}, "unknown codec 7"},
        DamageCase{"short_sound", {1, 1, 0, 0, 165, 0}, "bad length 1"},
        DamageCase{"silence_length", {3, 2, 0, 0, 10, 0, 0}, "bad length 2"},
        DamageCase{"orphan_continue", {2, 1, 0, 0, 128, 0}, "follows no sound data block"},
        DamageCase{"too_fast", {1, 2, 0, 0, 250, 0, 0}, "rate 166666 Hz, outside 1000 to 48000"},
        DamageCase{"stereo_adpcm",
                   {9, 13, 0, 0, 0x40, 0x1F, 0, 0, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0},
                   "cannot be played"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CheckClip, AcceptsTheExtendedBlockFormThatTheDecoderPlays) {
  // Type 8 (22,050 Hz mono 8-bit) gives the format; the type 1 block's own bytes are then unused.
  std::vector<std::uint8_t> clip = {8, 4, 0,    0,    0xA6, 0xD2, 0,   0,   1, 6,
                                    0, 0, 0xFF, 0xFF, 128,  140,  150, 140, 0};
  // The decoder's rate and frame count must match what CheckClip reports for the type 1 block,
  // showing that both took the format from the type 8 block.
  vox::ClipInfo info = vox::CheckClip(clip.data(), clip.size());
  ASSERT_TRUE(info.ok) << info.error;
  int rate;
  EXPECT_EQ(Decode(clip, &rate).size(), info.blocks[1].frames);
  EXPECT_EQ(info.blocks[1].rate, rate);
  EXPECT_EQ(info.blocks[1].codec, 0);
}

TEST(DamagedFile, ShortFileAndBadClipsAreNamed) {
  std::vector<std::uint8_t> file = Committed();
  // One byte short. The report states both sizes and ends with a newline.
  file.resize(220383);
  EXPECT_EQ(vox::CheckFile(file), "the file is 220383 bytes; the clip table needs 220384\n");
  file = Committed();
  // 0x55 is 85, the type named in the report, which also states clip 5's start and space.
  file[vox::kClipStart[5]] = 0x55;  // clip 5's first block header
  std::string report = vox::CheckFile(file);
  EXPECT_NE(report.find("clip 5 (at 29056, space 5759): block 1 at byte 0 has unknown type 85"),
            std::string::npos)
      << report;
  // Undamaged clips are left out of the report.
  EXPECT_EQ(report.find("clip 4"), std::string::npos);
}

TEST(Voxtool, ExportThenPackGivesBackTheFileByteForByte) {
  fs::path dir = TempDir("roundtrip");
  int status;
  std::string out =
      RunTool("export " + std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX " + (dir / "clips").string(),
              &status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("pack " + (dir / "clips").string() + " " + (dir / "again.vox").string(), &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::uint8_t> again;
  std::string error;
  ASSERT_TRUE(vox::ReadFile((dir / "again.vox").string(), &again, &error)) << error;
  // Export followed by pack must reproduce every byte, padding included, or packing would silently
  // change the game's file.
  EXPECT_TRUE(again == Committed());
  fs::remove_all(dir);
}

TEST(Voxtool, ListAndExportOfADamagedFileSayWhatIsWrong) {
  fs::path dir = TempDir("damaged");
  std::vector<std::uint8_t> file = Committed();
  // Clip 21's first block claims far more than its space.
  file[vox::kClipStart[21] + 3] = 0x7F;
  std::string error;
  ASSERT_TRUE(vox::WriteFile((dir / "bad.vox").string(), file, &error));
  int status;
  std::string out = RunTool("list " + (dir / "bad.vox").string(), &status);
  // list exits with status 1 on a damaged file.
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("ERROR: block 1 (sound data) at byte 0"), std::string::npos) << out;
  out = RunTool("export " + (dir / "bad.vox").string() + " " + (dir / "out").string(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("clip 21 (at 151928, space 4514): block 1 (sound data)"), std::string::npos)
      << out;
  // Cut to 1000 bytes, so the clip table itself no longer fits.
  file.resize(1000);
  ASSERT_TRUE(vox::WriteFile((dir / "short.vox").string(), file, &error));
  out = RunTool("list " + (dir / "short.vox").string(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("the file is 1000 bytes; the clip table needs 220384"), std::string::npos)
      << out;
  fs::remove_all(dir);
}

TEST(Voxtool, PackRefusesAClipThatDoesNotFitOrThatTheCardCannotPlay) {
  fs::path dir = TempDir("nofit");
  int status;
  std::string out =
      RunTool("export " + std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX " + dir.string(), &status);
  ASSERT_EQ(status, 0) << out;
  // Appends manifest lines asking for 4-bit ADPCM for clips 21 and 3.
  std::ofstream(dir / "clips.txt", std::ios::app) << "21 adpcm4\n3 adpcm4\n";
  // Clip 21 (4,514 bytes of space) made a second long: too long even as 4-bit ADPCM.
  vox::Wav wav;
  wav.rate = 11904;
  wav.samples = Signal("sine", 11904);
  std::string error;
  ASSERT_TRUE(vox::WriteWav((dir / "clip21.wav").string(), wav, &error)) << error;
  // Clip 3 short enough, but at a rate the card plays 4-bit ADPCM no faster than 12,000 Hz.
  wav.rate = 15873;
  wav.samples = Signal("sine", 1000);
  ASSERT_TRUE(vox::WriteWav((dir / "clip03.wav").string(), wav, &error)) << error;
  out = RunTool("pack " + dir.string() + " " + (dir / "out.vox").string(), &status);
  EXPECT_EQ(status, 1);
  // 11904 samples at 4 bits are 5952 bytes; with the 8 bytes of header, reference and terminator
  // the clip needs 5960.
  EXPECT_NE(
      out.find("clip 21 does not fit: adpcm4 at 11904 Hz needs 5960 bytes, its space is 4514"),
      std::string::npos)
      << out;
  EXPECT_NE(
      out.find("clip 3: 4-bit ADPCM at 15873 Hz: the sound card plays it at 12000 Hz at most"),
      std::string::npos)
      << out;
  // When any clip is refused, no output file is written.
  EXPECT_FALSE(fs::exists(dir / "out.vox"));
  // A clip that is not a WAV file at all is named too.
  std::ofstream(dir / "clip03.wav") << "not sound";
  out = RunTool("pack " + dir.string() + " " + (dir / "out.vox").string(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("clip03.wav: not a WAV file"), std::string::npos) << out;
  fs::remove_all(dir);
}

TEST(Voxtool, PackChoosesTheFinestEncodingThatFits) {
  fs::path dir = TempDir("choose");
  int status;
  std::string out =
      RunTool("export " + std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX " + dir.string(), &status);
  ASSERT_EQ(status, 0) << out;
  // --encoding auto: the manifest export wrote is set aside and pack chooses (without the
  // manifest the folder would be taken for a family's recordings).
  struct Case {
    int clip;
    int samples;
    int rate;
    int codec;
  };
  // 8000 samples as 4-bit come to 4000 + 8 = 4008 bytes. Clip 4's 12987 Hz is 2.6-bit ADPCM's top
  // rate, too fast for 4-bit's 12000, so 2.6-bit (codec 2) is chosen.
  const Case cases[] = {
      {0, 4000, 8000, 0},   // 4,007 bytes as 8-bit PCM: fits clip 0's 6,932
      {1, 8000, 8000, 1},   // 8,007 as PCM, 4,008 as 4-bit ADPCM: clip 1 has 6,262
      {2, 12000, 8000, 2},  // 6,008 as 4-bit, 4,008 as 2.6-bit: clip 2 has 5,118
      {3, 16000, 8000, 3},  // 5,341 as 2.6-bit, 4,008 as 2-bit: clip 3 has 4,852
      {4, 8000, 12987, 2},  // too long as PCM; fits as 4-bit, which the card plays no faster
                            // than 12,000 Hz
  };
  std::string error;
  for (const Case& c : cases) {
    vox::Wav wav;
    wav.rate = c.rate;
    wav.samples = Signal("sine", c.samples);
    ASSERT_TRUE(
        vox::WriteWav((dir / ("clip0" + std::to_string(c.clip) + ".wav")).string(), wav, &error));
  }
  out = RunTool("pack " + dir.string() + " " + (dir / "out.vox").string() + " --encoding auto",
                &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(vox::ReadFile((dir / "out.vox").string(), &file, &error));
  for (const Case& c : cases) {
    vox::ClipInfo info =
        vox::CheckClip(file.data() + vox::kClipStart[c.clip], vox::ClipSpace(c.clip));
    ASSERT_TRUE(info.ok) << c.clip;
    EXPECT_EQ(info.blocks[0].codec, c.codec) << "clip " << c.clip;
    // The codec number doubles as the Encoding value, and frames are counted with any filler codes
    // in the last byte.
    EXPECT_EQ(info.blocks[0].frames,
              vox::DecodedFrames(c.samples, static_cast<vox::Encoding>(c.codec)));
  }
  fs::remove_all(dir);
}

TEST(Voxtool, CheckAndListNameClipsBeyondTheCard) {
  fs::path dir = TempDir("card");
  int status;
  std::string committed = std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX";
  std::string out = RunTool("check " + committed, &status);
  EXPECT_EQ(status, 0) << out;
  // The committed file must pass the check with status 0.
  EXPECT_NE(out.find("all 28 clips are sound, no louder than the cat's own voice allows and inside "
                     "the sound card's limits"),
            std::string::npos)
      << out;
  // Clip 1 as 4-bit ADPCM at 15,873 Hz: our decoder plays it, the card would not.
  std::vector<std::uint8_t> file = Committed();
  std::vector<std::uint8_t> clip =
      vox::EncodeClip(Signal("sine", 2000), 15873, vox::Encoding::kAdpcm4);
  // Clip 1's whole space is zeroed before the new clip is copied in, so no old bytes remain where
  // zero padding is required.
  std::fill(file.begin() + vox::kClipStart[1], file.begin() + vox::kClipStart[2], 0);
  std::copy(clip.begin(), clip.end(), file.begin() + vox::kClipStart[1]);
  std::string error;
  ASSERT_TRUE(vox::WriteFile((dir / "fast.vox").string(), file, &error));
  out = RunTool("check " + (dir / "fast.vox").string(), &status);
  EXPECT_EQ(status, 1);
  EXPECT_NE(out.find("clip 1: block 1 at byte 0: 4-bit ADPCM at 15873 Hz: the sound card plays it "
                     "at 12000 Hz at most"),
            std::string::npos)
      << out;
  // Clip 2 is untouched and must not be named.
  EXPECT_EQ(out.find("clip 2"), std::string::npos) << out;
  out = RunTool("list " + (dir / "fast.vox").string(), &status);
  // A clip beyond the card only is listed as a note, not an error, so list exits 0.
  EXPECT_EQ(status, 0) << out;  // not damaged: our game plays it
  EXPECT_NE(out.find("beyond the sound card: block 1 at byte 0: 4-bit ADPCM at 15873 Hz"),
            std::string::npos)
      << out;
  fs::remove_all(dir);
}

}  // namespace
