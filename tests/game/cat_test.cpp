// The talking cat on its own: mouth timelines of the praise and the correction in silence, where
// Talk draws, and the speech bubble.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>
#include <vector>

#include "cgraph/cgraph.h"
#include "game/nubbo1.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/game/harness.h"

using namespace gametest;

namespace {

// State shared with the program functions and Record, because platform::Run and the headless
// driver take plain functions with no arguments. Pictures owns the bytes the game reads through
// Nubbo.
std::vector<std::uint8_t> Pictures;
void (*Target)() = nullptr;
std::int16_t MouthX = 140, MouthY = 64;
// Only changes are kept: a mouth that stays open over several blocks adds one entry.
std::vector<std::pair<std::uint32_t, int>> Timeline;  // (ms, mouth pixel) at each change
std::uint32_t Elapsed = 0;

// Runs as the headless driver at each block; it samples one pixel of the mouth and appends (Now(),
// pixel) only when it differs from the last entry, e.g. {0, kMouthRest} then {100, kMouthOpen}.
void Record(headless::Block) {
  int pixel = Pixel(MouthX, MouthY);
  if (Timeline.empty() || Timeline.back().second != pixel) Timeline.emplace_back(Now(), pixel);
}

// The rest mouth is drawn before timing starts so the timeline opens with {0, kMouthRest}; the
// Record after Target catches a change made after the last block. Nubbo is cleared because
// Pictures is replaced by the next case.
int CatProgram() {
  OpenGraph();
  Nubbo = Pictures.data();
  Blaster = 0;
  Gender = 0;
  DrawR(MouthX, MouthY, 16, 15, Nubbo + MouthRestPic);
  std::uint32_t start = Now();
  Target();
  Elapsed = Now() - start;
  Record(headless::Block::Delay);
  Nubbo = nullptr;
  CloseGraph();
  return 0;
}

// Sound is off here (BLASTER unset, Blaster 0), so the timelines come from silent timing. Option 1
// puts the mouth at (140, 64), any other option tested at (239, 144).
void RunCat(void (*target)(), int option) {
  unsetenv("BLASTER");
  Pictures = FixturePictures();
  Target = target;
  Option = static_cast<std::int16_t>(option);
  MouthX = option == 1 ? 140 : 239;
  MouthY = option == 1 ? 64 : 144;
  Timeline.clear();
  headless::Reset();
  headless::SetDriver(Record);
  ASSERT_EQ(platform::Run(CatProgram), 0);
  headless::SetDriver(nullptr);
}

using Timeline_t = std::vector<std::pair<std::uint32_t, int>>;

// Each timeline is checked for Options 1 and 3 alike, so only where the mouth is drawn depends on
// Option. GoodGirl takes 1580 ms while its last change is at 1110: the mouth stays at rest for the
// last 470 ms.
TEST(Cat, PraiseAndCorrectionInSilence) {
  struct Case {
    const char* name;
    void (*target)();
    std::uint32_t elapsed;
    Timeline_t timeline;
  } cases[] = {
      {"GoodGirl",
       GoodGirl,
       1580,
       {{0, kMouthRest},
        {100, kMouthOpen},
        {300, kMouthRest},
        {600, kMouthOpen},
        {770, kMouthRest},
        {940, kMouthOpen},
        {1110, kMouthRest}}},
      {"Oops",
       Oops,
       1810,
       {{0, kMouthRest},
        {100, kMouthWrong},
        {400, kMouthRest},
        {550, kMouthOpen},
        {710, kMouthRest},
        {870, kMouthOpen},
        {1030, kMouthRest},
        {1190, kMouthOpen},
        {1350, kMouthRest}}},
  };
  for (int option : {1, 3}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " with Option " << option);
      RunCat(c.target, option);
      EXPECT_EQ(Elapsed, c.elapsed);
      EXPECT_EQ(Timeline, c.timeline);
    }
  }
}

std::vector<std::uint8_t> Before;
// Before is the cleared screen, so every pixel Talk did not draw can be compared to it.
int TalkProgram() {
  OpenGraph();
  Nubbo = Pictures.data();
  ClearScreen(7);
  Before.assign(platform::FrameBuffer(), platform::FrameBuffer() + platform::kScreenBytes);
  std::uint32_t start = Now();
  Talk(3, 20);
  Elapsed = Now() - start;
  Nubbo = nullptr;
  return 0;
}

// The boxes are 16 x 15 pixels, the size CatProgram draws the rest mouth with; Option 2 draws
// where Option 3 does. Talk(3, 20) must take 100 + 2 * 3 * 20 = 220 ms and leave only the rest
// mouth changed.
TEST(Cat, TalkDrawsOnlyTheMouthAndEndsAtRest) {
  struct Case {
    int option;
    int x1, y1, x2, y2;
  } cases[] = {{1, 140, 64, 155, 78}, {3, 239, 144, 254, 158}, {2, 239, 144, 254, 158}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Option " << c.option);
    Pictures = FixturePictures();
    Option = static_cast<std::int16_t>(c.option);
    headless::Reset();
    ASSERT_EQ(platform::Run(TalkProgram), 0);
    EXPECT_EQ(Elapsed, 100u + 2 * 3 * 20);
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 320; x++) {
        bool inside = x >= c.x1 && x <= c.x2 && y >= c.y1 && y <= c.y2;
        int expected = inside ? kMouthRest : Before[y * 320 + x];
        ASSERT_EQ(Pixel(x, y), expected) << "at " << x << "," << y;
      }
    }
  }
}

const char* BubbleText = "";
int BubbleProgram() {
  OpenGraph();
  Nubbo = Pictures.data();
  // At most two characters are copied, leaving text[2] as the terminator Bubble gets.
  std::uint8_t text[3] = {0, 0, 0};
  for (int i = 0; BubbleText[i] != 0 && i < 2; i++)
    text[i] = static_cast<std::uint8_t>(BubbleText[i]);
  Bubble(text);
  Nubbo = nullptr;
  return 0;
}

// Each glyph is 8 pixels wide from x 24, so one digit may reach column 31 and two reach 39. The
// bubble covers (0, 13) and (65, 64) but not (66, 64) or (0, 65), and colour 14 appears only in
// rows 28 to 35 of the text.
TEST(Cat, BubbleShowsTheNumber) {
  struct Case {
    const char* text;
    int last_x;  // right-most column that may hold colour 14
  } cases[] = {{"7", 31}, {"17", 39}, {"20", 39}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pictures = FixturePictures();
    BubbleText = c.text;
    headless::Reset();
    ASSERT_EQ(platform::Run(BubbleProgram), 0);
    EXPECT_EQ(Pixel(0, 13), kBubble);
    EXPECT_EQ(Pixel(65, 64), kBubble);
    EXPECT_EQ(Pixel(66, 64), 0);
    EXPECT_EQ(Pixel(0, 65), 0);
    for (int i = 0; c.text[i] != 0; i++) EXPECT_TRUE(GlyphShown(24 + 8 * i, 28, c.text[i], 14));
    for (int y = 0; y < 200; y++) {
      for (int x = 0; x < 320; x++) {
        if (Pixel(x, y) == 14) {
          EXPECT_TRUE(x >= 24 && x <= c.last_x && y >= 28 && y <= 35) << "at " << x << "," << y;
        }
      }
    }
  }
}

}  // namespace
