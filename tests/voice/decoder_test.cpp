// The voice-data decoder: every block type, every encoding against hand-computed samples, and
// damaged clips that must end cleanly without a read outside the clip.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/voice/voc_builder.h"
#include "voice/vocdecode.h"

using namespace voctest;

namespace {

struct Decoded {
  std::vector<std::int16_t> samples;
  std::vector<int> rates;  // the rate of each sample
  bool ended = false;      // a call after the end gave 0 again
};

// Decodes a clip held in a block of exactly its own size (so a sanitizer sees any overrun),
// `chunk` frames a call.
Decoded DecodeAll(const Bytes& clip, int chunk = 64) {
  std::vector<std::uint8_t> exact(clip);
  VocDecoder d;
  VocStart(&d, exact.empty() ? nullptr : exact.data(), exact.size());
  Decoded out;
  std::vector<std::int16_t> buf(chunk);
  for (;;) {
    int rate = -1;
    const int n = VocDecode(&d, buf.data(), chunk, &rate);
    if (n == 0) break;
    EXPECT_GT(n, 0);
    EXPECT_LE(n, chunk);
    for (int i = 0; i < n; ++i) {
      out.samples.push_back(buf[i]);
      out.rates.push_back(rate);
    }
    // A runaway clip fails below, not here: 20 s at the highest rate is twice the bound.
    if (out.samples.size() > 20u * kVocMaxRate) break;
  }
  int rate = -1;
  out.ended = VocDecode(&d, buf.data(), chunk, &rate) == 0;
  return out;
}

std::int16_t S8(int v) { return static_cast<std::int16_t>((v - 128) * 256); }

TEST(VocDecoder, Pcm8MonoKnownSamples) {
  Bytes clip;
  Sound(clip, Tc(8000), 0, {128, 255, 0, 129});
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{0, 32512, -32768, 256}));
  EXPECT_EQ(d.rates, std::vector<int>(4, 8000));
  EXPECT_TRUE(d.ended);
}

TEST(VocDecoder, ContinuationKeepsFormatAndNonSoundBlocksAreSkipped) {
  Bytes clip;
  Sound(clip, Tc(10000), 0, {130});
  Block(clip, 4, {1, 0});         // marker
  Block(clip, 5, {'h', 'i', 0});  // text
  Block(clip, 2, {126, 128});     // continuation at the same rate
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{S8(130), S8(126), S8(128)}));
  EXPECT_EQ(d.rates, std::vector<int>(3, 10000));
}

TEST(VocDecoder, SilenceGivesZerosAtItsOwnRate) {
  Bytes clip;
  Sound(clip, Tc(8000), 0, {200});
  Silence(clip, 5, Tc(10000));
  Block(clip, 2, {60});  // the continuation is back at the sound's rate
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{S8(200), 0, 0, 0, 0, 0, S8(60)}));
  EXPECT_EQ(d.rates, (std::vector<int>{8000, 10000, 10000, 10000, 10000, 10000, 8000}));
}

TEST(VocDecoder, OneCallNeverMixesRates) {
  Bytes clip;
  Sound(clip, Tc(8000), 0, {1, 2});
  Sound(clip, Tc(20000), 0, {3, 4});
  Terminator(clip);
  std::vector<std::uint8_t> exact(clip);
  VocDecoder d;
  VocStart(&d, exact.data(), exact.size());
  std::int16_t buf[16];
  int rate = 0;
  EXPECT_EQ(VocDecode(&d, buf, 16, &rate), 2);
  EXPECT_EQ(rate, 8000);
  EXPECT_EQ(VocDecode(&d, buf, 16, &rate), 2);
  EXPECT_EQ(rate, 20000);
  EXPECT_EQ(buf[1], S8(4));
  EXPECT_EQ(VocDecode(&d, buf, 16, &rate), 0);
}

TEST(VocDecoder, RepeatPlaysTheSectionCountPlusOneTimes) {
  struct Case {
    int count;
    int passes;
  };
  for (const Case c : {Case{0, 1}, Case{1, 2}, Case{2, 3}}) {
    Bytes clip;
    Sound(clip, Tc(8000), 0, {10});
    RepeatStart(clip, c.count);
    Block(clip, 2, {20, 30});
    RepeatEnd(clip);
    Block(clip, 2, {40});
    Terminator(clip);
    std::vector<std::int16_t> want{S8(10)};
    for (int i = 0; i < c.passes; ++i) {
      want.push_back(S8(20));
      want.push_back(S8(30));
    }
    want.push_back(S8(40));
    EXPECT_EQ(DecodeAll(clip).samples, want) << "count " << c.count;
  }
}

// Clips that would hold the game for hours: each stops after 10 s of sound, counted in seconds
// whatever the rate.
TEST(VocDecoder, LongRepeatsStopAfterTenSeconds) {
  struct Case {
    const char* name;
    Bytes clip;
  };
  Bytes passes;  // 65,535 passes over 65,536 frames of silence at 3,906 Hz: 7,373 s
  RepeatStart(passes, 0xFFFE);
  Silence(passes, 65536, Tc(3906));
  RepeatEnd(passes);
  Terminator(passes);
  Bytes endless;  // one sample at 1,000 Hz, repeated without end
  RepeatStart(endless, 0xFFFF);
  Sound9(endless, 1000, 8, 1, 0, {200});
  RepeatEnd(endless);
  Terminator(endless);
  Bytes fast;  // the same at the highest rate
  RepeatStart(fast, 0xFFFF);
  Sound9(fast, kVocMaxRate, 8, 1, 0, {200, 201});
  RepeatEnd(fast);
  Terminator(fast);
  for (const Case& c : {Case{"65,535 passes", passes}, Case{"endless at 1,000 Hz", endless},
                        Case{"endless at 48,000 Hz", fast}}) {
    const Decoded d = DecodeAll(c.clip, 4096);
    double seconds = 0;
    for (int rate : d.rates) seconds += 1.0 / rate;
    EXPECT_LE(seconds, 10.0) << c.name;
    EXPECT_GT(seconds, 9.999) << c.name;
    EXPECT_TRUE(d.ended) << c.name;
  }
}

// A clip of exactly 10 s plays whole.
TEST(VocDecoder, TenSecondsPlayWhole) {
  Bytes clip;
  RepeatStart(clip, 9);
  Silence(clip, 8000, Tc(8000));
  RepeatEnd(clip);
  Sound(clip, Tc(8000), 0, {77});
  Terminator(clip);
  const Decoded d = DecodeAll(clip, 4096);
  EXPECT_EQ(d.samples.size(), 80000u);  // the last sample would be one past 10 s
  Bytes whole;
  RepeatStart(whole, 9);
  Silence(whole, 7999, Tc(8000));
  RepeatEnd(whole);
  Sound(whole, Tc(8000), 0, {77});
  Terminator(whole);
  const Decoded w = DecodeAll(whole, 4096);
  ASSERT_EQ(w.samples.size(), 79991u);
  EXPECT_EQ(w.samples.back(), S8(77));
}

TEST(VocDecoder, RepeatsThatGiveNoFramesDoNotHang) {
  // An endless section of markers and an empty sound block: nothing to play, so it must pass.
  Bytes clip;
  RepeatStart(clip, 0xFFFF);
  Block(clip, 4, {0, 0});
  Sound(clip, Tc(8000), 0, {});
  RepeatEnd(clip);
  Sound(clip, Tc(8000), 0, {99});
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  EXPECT_EQ(d.samples, std::vector<std::int16_t>{S8(99)});
  EXPECT_TRUE(d.ended);
}

TEST(VocDecoder, ExtendedBlockGivesStereoWhichIsMixedToMono) {
  Bytes clip;
  Extended(clip, 65536 - 16000, 0, 1);  // 256,000,000 / (2 * 16,000) = 8,000 frames a second
  Sound(clip, 0, 3, {128, 128, 255, 1, 0, 0, 7});  // its own rate and pack are overridden
  Sound(clip, Tc(10000), 0, {140});                // the next type 1 is mono again
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  // (127 * 256 + -127 * 256) / 2 = 0; a lone trailing byte is not a frame.
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{0, 0, -32768, S8(140)}));
  EXPECT_EQ(d.rates, (std::vector<int>{8000, 8000, 8000, 10000}));
}

TEST(VocDecoder, NewFormatBlocks) {
  Bytes clip;
  Sound9(clip, 22050, 16, 2, 4, {0xE8, 0x03, 0xB8, 0x0B, 0x00, 0x80, 0x00, 0x80, 0x01});
  Sound9(clip, 11025, 8, 1, 0, {0, 255});
  Sound9(clip, 16000, 16, 1, 4, {0x34, 0x12, 0xFF, 0xFF});
  Terminator(clip);
  const Decoded d = DecodeAll(clip);
  // (1000 + 3000) / 2, (-32768 + -32768) / 2; the odd last byte is dropped.
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{2000, -32768, S8(0), S8(255), 0x1234, -1}));
  EXPECT_EQ(d.rates, (std::vector<int>{22050, 22050, 11025, 11025, 16000, 16000}));
}

// ADPCM vectors worked out by hand from the card's rule (see vocdecode.h). The reference byte
// sets the starting value and is not played; codes run from the high bits of each byte down.
TEST(VocDecoder, AdpcmKnownSamples) {
  struct Case {
    const char* name;
    int pack;
    Bytes data;               // reference byte first
    std::vector<int> values;  // the 8-bit values given out
  };
  const Case cases[] = {
      // +5 four times climbs s 0 -> 3 (deltas 5, 11, 22, 44; at the top it stays), then +0 four
      // times falls back (deltas 4, 2, 1, 0).
      {"4-bit climbs and falls back",
       1,
       {0, 0x55, 0x55, 0x00, 0x00},
       {5, 16, 38, 82, 86, 88, 89, 89}},
      // +4 keeps s 0; +6 raises it, so +4 then moves 9; -4 at s 1 is -9; -7 at s 1 is -15.
      {"4-bit magnitudes 5 to 7 raise the level, 4 does not",
       1,
       {100, 0x44, 0x64, 0xCF},
       {104, 108, 114, 123, 114, 99}},
      {"4-bit held at 255", 1, {250, 0x77}, {255, 255}},
      // -7 and -11 are held at 0; the value is 0, not below it, when +6 follows.
      {"4-bit held at 0", 1, {3, 0xFD, 0x10}, {0, 0, 6, 8}},
      // 3-bit codes 011 climb s 0 -> 4 (+3, +7, +14, +28, +35 at the top, which stays); the
      // shifted 2-bit code 01 is magnitude 2 (+10 at s 2, +25 at s 4); 000 at s 4 moves 5.
      {"2.6-bit reaches the fifth level",
       2,
       {0, 0x6D, 0x6D, 0x60, 0x12},
       {3, 10, 20, 34, 62, 87, 122, 127, 131, 133, 132, 132}},
      // 01 climbs s 0 -> 5 (+1, +3, +6, +12, +24, +48 at the top), 00 falls (+16, +8), then
      // 11 is -12 at s 3 and raises again, 10 is -0 (-8, -4, -2) and lowers.
      {"2-bit climbs to the sixth level and back",
       3,
       {128, 0x55, 0x50, 0xEA},
       {129, 132, 138, 150, 174, 222, 238, 246, 234, 226, 222, 220}},
      {"2-bit held at 0", 3, {2, 0xFF}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes clip;
    Sound(clip, Tc(8000), c.pack, c.data);
    Terminator(clip);
    std::vector<std::int16_t> want;
    for (int v : c.values) want.push_back(S8(v));
    EXPECT_EQ(DecodeAll(clip).samples, want) << c.name;
  }
}

TEST(VocDecoder, AdpcmContinuationKeepsStateAndNewBlockStartsOver) {
  Bytes clip;
  Sound(clip, Tc(8000), 1, {128, 0x77});    // +7 -> 135 (s 1), +15 -> 150 (s 2)
  Block(clip, 2, {0x10});                   // no reference, s still 2: +6 -> 156, +2 -> 158 (s 1)
  Sound(clip, Tc(8000), 1, {50, 0x10});     // a new reference at s 0: +1 -> 51, +0 -> 51
  Sound(clip, Tc(8000), 1, {200});          // a reference alone plays nothing...
  Block(clip, 2, {0x70});                   // ...but is where its continuation starts: 207, 208
  Sound9(clip, 8000, 4, 1, 1, {10, 0x71});  // a type 9 block begins with its reference too: 17, 20
  Terminator(clip);
  std::vector<std::int16_t> want;
  for (int v : {135, 150, 156, 158, 51, 51, 207, 208, 17, 20}) want.push_back(S8(v));
  EXPECT_EQ(DecodeAll(clip).samples, want);
}

TEST(VocDecoder, DamagedClipsEndCleanlyAfterWhatCameBefore) {
  struct Case {
    const char* name;
    Bytes bad;  // what follows one good frame
  };
  auto block = [](int type, Bytes body) {
    Bytes b;
    Block(b, type, body);
    return b;
  };
  auto sound9 = [](std::uint32_t rate, int ch, int fmt) {
    Bytes b;
    Sound9(b, rate, 8, ch, fmt, {1, 2, 3, 4});
    return b;
  };
  auto sound = [](int tc, int pack) {
    Bytes b;
    Sound(b, tc, pack, {1, 2});
    return b;
  };
  Bytes too_long;
  Block(too_long, 1, {Tc(8000), 0, 1, 2, 3});
  too_long.resize(too_long.size() - 2);  // the block claims 5 bytes, 3 are there
  Bytes stereo_adpcm;
  Extended(stereo_adpcm, 65536 - 16000, 1, 1);
  Sound(stereo_adpcm, 0, 1, {128, 0x11});
  const Case cases[] = {
      {"no terminator", {}},
      {"block longer than the clip", too_long},
      {"header cut short", {1, 5, 0}},
      {"unknown type", block(0x0A, {1, 2})},
      {"type 1 with an unknown pack", sound(Tc(8000), 4)},
      {"type 1 rate too high", sound(250, 0)},
      {"type 1 without its two bytes", block(1, {Tc(8000)})},
      {"silence without its three bytes", block(3, {1, 0})},
      {"silence rate too high", block(3, {1, 0, 255})},
      {"repeat without its count", block(6, {1})},
      {"extended without its four bytes", block(8, {0, 0, 0})},
      {"extended with an unknown mode", block(8, {0, 0xC1, 0, 2})},
      {"stereo ADPCM", stereo_adpcm},
      {"type 9 rate 0", sound9(0, 1, 0)},
      {"type 9 rate absurd", sound9(1000000, 1, 0)},
      {"type 9 a-law", sound9(8000, 1, 6)},
      {"type 9 three channels", sound9(8000, 3, 0)},
      {"type 9 header cut short", block(9, {0x40, 0x1F, 0, 0, 8, 1, 0, 0})},
  };
  for (const Case& c : cases) {
    Bytes clip;
    Sound(clip, Tc(8000), 0, {77});
    clip.insert(clip.end(), c.bad.begin(), c.bad.end());
    const Decoded d = DecodeAll(clip);
    EXPECT_EQ(d.samples, std::vector<std::int16_t>{S8(77)}) << c.name;
    EXPECT_TRUE(d.ended) << c.name;
  }
}

TEST(VocDecoder, ClipsWithNothingToPlay) {
  struct Case {
    const char* name;
    Bytes clip;
  };
  Bytes cont;
  Block(cont, 2, {1, 2, 3});  // a continuation with no sound block before it
  const Case cases[] = {{"empty", {}}, {"only the terminator", {0}}, {"continuation first", cont}};
  for (const Case& c : cases) {
    const Decoded d = DecodeAll(c.clip);
    EXPECT_TRUE(d.samples.empty()) << c.name;
    EXPECT_TRUE(d.ended) << c.name;
  }
  VocDecoder d;
  VocStart(&d, nullptr, 100);  // no clip at all: nothing is read
  std::int16_t buf[4];
  int rate = 0;
  EXPECT_EQ(VocDecode(&d, buf, 4, &rate), 0);
}

TEST(VocDecoder, BytesAfterTheTerminatorAreNeverPlayed) {
  Bytes clip;
  Sound(clip, Tc(8000), 0, {90});
  Terminator(clip);
  Sound(clip, Tc(8000), 0, {91, 92});
  EXPECT_EQ(DecodeAll(clip).samples, std::vector<std::int16_t>{S8(90)});
}

TEST(VocDecoder, FramesComeOutTheSameWhateverTheCallSize) {
  Bytes clip;
  Sound(clip, Tc(8000), 1, {128, 0x7F, 0x08, 0x33});
  Silence(clip, 3, Tc(8000));
  Sound9(clip, 8000, 16, 1, 4, {1, 0, 2, 0});
  Terminator(clip);
  const Decoded whole = DecodeAll(clip, 64);
  for (int chunk : {1, 2, 3, 5}) EXPECT_EQ(DecodeAll(clip, chunk).samples, whole.samples) << chunk;
  EXPECT_EQ(whole.samples.size(), 6u + 3u + 2u);
}

}  // namespace
