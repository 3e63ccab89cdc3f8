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
    if (out.samples.size() > 2 * kVocMaxFrames) break;  // a runaway clip fails below, not here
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
  Block(clip, 4, {1, 0});                 // marker
  Block(clip, 5, {'h', 'i', 0});          // text
  Block(clip, 2, {126, 128});             // continuation at the same rate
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
  struct Case { int count; int passes; };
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

TEST(VocDecoder, EndlessRepeatStopsAtTheLongestClip) {
  Bytes clip;
  Sound(clip, Tc(8000), 0, {128});
  RepeatStart(clip, 0xFFFF);
  Silence(clip, 4000, Tc(8000));
  RepeatEnd(clip);
  Terminator(clip);
  const Decoded d = DecodeAll(clip, 8192);
  EXPECT_EQ(d.samples.size(), kVocMaxFrames);
  EXPECT_TRUE(d.ended);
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
  Sound(clip, Tc(10000), 0, {140});                 // the next type 1 is mono again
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

TEST(VocDecoder, AdpcmKnownSamples) {
  struct Case {
    const char* name;
    int pack;
    Bytes data;  // reference byte first
    std::vector<int> values;  // the 8-bit values given out
  };
  const Case cases[] = {
      // 4-bit: +7 at s0 (+7, s1), -7 at s1 (-15, s2), +0 at s2 (+2, s1), -0 at s1 (-1, s0).
      {"4-bit", 1, {128, 0x7F, 0x08}, {128, 135, 120, 122, 121}},
      // Held to 255 at the top, and the step stops at its ceiling of 3 (+7, +15, +30, +60, +60).
      {"4-bit clamp", 1, {250, 0x77}, {250, 255, 255}},
      {"4-bit ceiling", 1, {0, 0x77, 0x77, 0x00}, {0, 7, 22, 52, 112, 116, 118}},
      // 2.6-bit: 011 (+3, s1), 111 (-7, s2), 01 -> 010 (+10, s2).
      {"2.6-bit", 2, {100, 0x7D}, {100, 103, 96, 106}},
      // 2-bit: 01 (+1, s1), 01 (+3, s2), 11 (-6, s3), 00 (+4, s2).
      {"2-bit", 3, {128, 0x5C}, {128, 129, 132, 126, 130}},
      {"2-bit low clamp", 3, {2, 0xFF}, {2, 1, 0, 0, 0}},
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

TEST(VocDecoder, AdpcmContinuationKeepsStateAndNewBlockTakesNewReference) {
  Bytes clip;
  Sound(clip, Tc(8000), 1, {128, 0x70});  // 128, +7 -> 135 (s1), +0 -> 136 (s0)
  Block(clip, 2, {0x10});                 // no reference: +1 -> 137, +0 -> 137
  Sound(clip, Tc(8000), 1, {50, 0x10});   // a new reference: 50, 51, 51
  Terminator(clip);
  std::vector<std::int16_t> want;
  for (int v : {128, 135, 136, 137, 137, 50, 51, 51}) want.push_back(S8(v));
  EXPECT_EQ(DecodeAll(clip).samples, want);
}

TEST(VocDecoder, DamagedClipsEndCleanlyAfterWhatCameBefore) {
  struct Case {
    const char* name;
    Bytes bad;  // what follows one good frame
  };
  auto block = [](int type, Bytes body) { Bytes b; Block(b, type, body); return b; };
  auto sound9 = [](std::uint32_t rate, int ch, int fmt) { Bytes b; Sound9(b, rate, 8, ch, fmt, {1, 2, 3, 4}); return b; };
  auto sound = [](int tc, int pack) { Bytes b; Sound(b, tc, pack, {1, 2}); return b; };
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
  struct Case { const char* name; Bytes clip; };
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
  EXPECT_EQ(whole.samples.size(), 7u + 3u + 2u);
}

}  // namespace
