// The drawing library on the headless machine: the exact pixels of its lines, the draw-mode and
// blit rules with their collision values, the font text, the BIOS-style text cursor, and a
// randomized comparison with a plain reference so no call touches a pixel it should not.
#include "cgraph/cgraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

// The screen is 320 × 200 with one byte per pixel, 64000 bytes in all, addressed as y * kW + x.
constexpr int kW = 320;
constexpr int kH = 200;
constexpr int kBytes = kW * kH;

using Pixels = std::vector<std::pair<int, int>>;
using Screen = std::vector<std::uint8_t>;

// Parts of the cases' test names (letters, digits and underscores only).
std::string Number(int n) { return n < 0 ? "Minus" + std::to_string(-n) : std::to_string(n); }
// Modes outside the four known ones are named by number, for example -1 gives ModeMinus1.
std::string ModeName(int mode) {
  switch (mode) {
    case kModeReplace: return "Replace";
    case kModeXor: return "Xor";
    case kModeTransparent: return "Transparent";
    case kModeUnder: return "Under";
  }
  return "Mode" + Number(mode);
}

// A copy of the whole frame, taken so it can be compared after a call.
Screen Snapshot() { return Screen(VgaScreen, VgaScreen + kBytes); }

// Every pixel that is not 0, as (x, y), in screen order.
Pixels Inked() {
  // Pixels come out in row-major order, so the wanted lists are put through Sorted before
  // comparing.
  Pixels out;
  for (int i = 0; i < kBytes; ++i)
    if (VgaScreen[i] != 0) out.emplace_back(i % kW, i / kW);
  return out;
}

// Sorts by row, then column, matching the order Inked produces.
Pixels Sorted(Pixels p) {
  std::sort(p.begin(), p.end(), [](auto a, auto b) {
    return a.second != b.second ? a.second < b.second : a.first < b.first;
  });
  return p;
}

// Offsets at which two screens differ.
std::vector<int> Changed(const Screen& before, const Screen& after) {
  // Offsets are y * kW + x, so x is offset % kW and y is offset / kW.
  std::vector<int> out;
  for (int i = 0; i < kBytes; ++i)
    if (before[i] != after[i]) out.push_back(i);
  return out;
}

// Lets a string literal be passed as the byte pointer the text calls take.
std::uint8_t* Bytes(const char* s) { return reinterpret_cast<std::uint8_t*>(const_cast<char*>(s)); }

class Cgraph : public ::testing::Test {
 protected:
  // Each test starts on a freshly reset headless machine with UserFont cleared and graphics
  // opened. This way a font installed by an earlier test cannot carry into the font tests below.
  void SetUp() override {
    headless::Reset();
    UserFont = nullptr;
    OpenGraph();
  }
  void TearDown() override { CloseGraph(); }
};

// ---- Screen, mode, palette -------------------------------------------------------------------

TEST(CgraphOpen, SavesModeAndFontThenClearsTheScreen) {
  // The frame is filled with 77 before OpenGraph, so the checks that follow prove the open clears
  // it to 0.
  headless::Reset();
  std::memset(platform::FrameBuffer(), 77, kBytes);
  // Static, so the font pointer stays valid after the test for anything still holding it.
  static std::uint8_t other_font[2048];
  platform::SetGraphicsFont(other_font);
  OpenGraph();
  EXPECT_EQ(VgaScreen, platform::FrameBuffer());
  EXPECT_EQ(OldMode, platform::kTextMode);
  EXPECT_EQ(Font, other_font) << "the font vector is read as it was before the mode switch";
  EXPECT_EQ(platform::VideoMode(), platform::kGraphicsMode);
  for (auto [x, y] : Pixels{{0, 0}, {319, 0}, {160, 100}, {0, 199}, {319, 199}})
    EXPECT_EQ(Peek(x, y), 0) << x << "," << y;
  CloseGraph();
  // Closing twice is allowed and leaves text mode set.
  CloseGraph();  // a second close sets the same mode again
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
}

TEST_F(Cgraph, ClearScreenFillsEveryPixel) {
  ClearScreen(5);
  EXPECT_EQ(Peek(0, 0), 5);
  EXPECT_EQ(Peek(319, 199), 5);
  EXPECT_EQ(std::count(VgaScreen, VgaScreen + kBytes, 5), kBytes);
}

TEST_F(Cgraph, NewPaletteLoadsOnlyTheEntriesAskedFor) {
  // The palette is 256 entries of three bytes, 768 in all.
  std::vector<std::uint8_t> before(platform::Palette(), platform::Palette() + 768);
  ClearScreen(10);
  Screen screen = Snapshot();
  std::uint8_t pal[6] = {1, 2, 3, 61, 62, 63};
  // A count of 0 changes nothing.
  NewPalette(pal, 0, 0);
  EXPECT_TRUE(std::equal(before.begin(), before.end(), platform::Palette()));
  // Start 10 and count 2 load six bytes into offsets 30 to 35, entries 10 and 11.
  NewPalette(pal, 10, 2);
  std::vector<std::uint8_t> want = before;
  std::copy(pal, pal + 6, want.begin() + 30);
  EXPECT_TRUE(std::equal(want.begin(), want.end(), platform::Palette()));
  EXPECT_EQ(Snapshot(), screen) << "a palette load leaves the frame buffer alone";
}

// ---- Pixels, lines, frames and boxes ---------------------------------------------------------

struct LineCase {
  int x1, y1, x2, y2;
  Pixels pixels;
};

class LinePixels : public Cgraph, public ::testing::WithParamInterface<LineCase> {};

// The line is drawn in colour 9 on a cleared screen, and the set of inked pixels must match
// exactly, with nothing extra.
TEST_P(LinePixels, DrawsExactlyThesePixels) {
  const LineCase& c = GetParam();
  Line(c.x1, c.y1, c.x2, c.y2, 9, kModeReplace);
  EXPECT_EQ(Inked(), Sorted(c.pixels));
}

// The cases show the rule. The line steps along its longer axis from the first point and truncates
// the other coordinate: from (3,1) to (0,0), y runs 1, 0.67, 0.33, giving 1, 0, 0. Sloped lines
// stop one pixel short of the second point, while points, vertical and horizontal lines include
// both ends.
INSTANTIATE_TEST_SUITE_P(
    SinglePrecisionSteps, LinePixels,
    ::testing::Values(
        LineCase{5, 5, 5, 5, {{5, 5}}},
        LineCase{2, 7, 2, 3, {{2, 3}, {2, 4}, {2, 5}, {2, 6}, {2, 7}}},
        LineCase{
            9, 4, 1, 4, {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {5, 4}, {6, 4}, {7, 4}, {8, 4}, {9, 4}}},
        LineCase{0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 0}}},
        LineCase{3, 1, 0, 0, {{3, 1}, {2, 0}, {1, 0}}},
        LineCase{0, 0, 4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        LineCase{10,
                 10,
                 20,
                 13,
                 {{10, 10},
                  {11, 10},
                  {12, 10},
                  {13, 10},
                  {14, 11},
                  {15, 11},
                  {16, 11},
                  {17, 12},
                  {18, 12},
                  {19, 12}}},
        // 66 + 2/3 + 2/3 + 2/3 sums to 67.99999 in single precision: the fourth pixel is on 67.
        LineCase{64, 66, 70, 70, {{64, 66}, {65, 66}, {66, 67}, {67, 67}, {68, 68}, {69, 69}}}),
    [](const ::testing::TestParamInfo<LineCase>& info) {
      // Builds names like From64_66To70_70.
      const LineCase& c = info.param;
      return "From" + Number(c.x1) + "_" + Number(c.y1) + "To" + Number(c.x2) + "_" + Number(c.y2);
    });

struct ModeCase {
  std::int8_t mode;
  std::uint8_t color;
  std::uint8_t before;
  std::uint8_t after;
};

class DrawModes : public Cgraph, public ::testing::WithParamInterface<ModeCase> {};

// Plot changes one pixel and the 3 × 2 box six, so seven pixels differ from the cleared colour
// unless the rule leaves it unchanged.
TEST_P(DrawModes, PlotAndBoxApplyTheRule) {
  const ModeCase& c = GetParam();
  ClearScreen(c.before);
  Plot(100, 50, c.color, c.mode);
  Box(10, 20, 12, 21, c.color, c.mode);
  Screen s = Snapshot();
  EXPECT_EQ(s[50 * kW + 100], c.after) << "Plot";
  for (int y = 20; y <= 21; ++y)
    for (int x = 10; x <= 12; ++x) EXPECT_EQ(s[y * kW + x], c.after) << "Box " << x << "," << y;
  EXPECT_EQ(std::count(s.begin(), s.end(), c.before), c.after == c.before ? kBytes : kBytes - 7);
}

// XOR of 7 on 3 gives 4. Transparent skips colour 0. Under writes only where the screen is 0.
// Modes 4, -1 and 127 change nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, DrawModes,
    ::testing::Values(ModeCase{kModeReplace, 7, 3, 7}, ModeCase{kModeReplace, 0, 3, 0},
                      ModeCase{kModeXor, 7, 3, 4}, ModeCase{kModeTransparent, 7, 3, 7},
                      ModeCase{kModeTransparent, 0, 3, 3}, ModeCase{kModeUnder, 7, 3, 3},
                      ModeCase{kModeUnder, 7, 0, 7}, ModeCase{kModeUnder, 0, 0, 0},
                      ModeCase{4, 7, 3, 3}, ModeCase{-1, 7, 3, 3}, ModeCase{127, 7, 0, 0}),
    [](const ::testing::TestParamInfo<ModeCase>& info) {
      const ModeCase& c = info.param;
      return ModeName(c.mode) + "_" + Number(c.color) + "On" + Number(c.before) + "Gives" +
             Number(c.after);
    });

TEST_F(Cgraph, XorTwiceRestores) {
  ClearScreen(0);
  // A known background, so any pixel left changed after the second XOR would show up.
  Box(30, 30, 80, 60, 0x5A, kModeReplace);
  Screen before = Snapshot();
  Plot(31, 31, 200, kModeXor);
  Plot(31, 31, 200, kModeXor);
  Box(20, 25, 40, 26, 254, kModeXor);  // the number field's cursor, drawn and taken away
  EXPECT_NE(Snapshot(), before);
  Box(20, 25, 40, 26, 254, kModeXor);
  EXPECT_EQ(Snapshot(), before);
}

// A frame is the outline of the rectangle between two corners. In XOR the four corner pixels come
// out unchanged while the rest of the border flips.
TEST_F(Cgraph, FrameInXorFlipsTheBorderButNotTheCorners) {
  ClearScreen(1);
  Frame(50, 40, 10, 20, 6, kModeXor);  // corners in any order
  Pixels flipped;
  for (int i = 0; i < kBytes; ++i)
    if (VgaScreen[i] != 1) flipped.emplace_back(i % kW, i / kW);
  Pixels want;
  for (int y = 20; y <= 40; ++y)
    for (int x = 10; x <= 50; ++x) {
      bool border = x == 10 || x == 50 || y == 20 || y == 40;
      bool corner = (x == 10 || x == 50) && (y == 20 || y == 40);
      if (border && !corner) want.emplace_back(x, y);
    }
  EXPECT_EQ(flipped, want);
  // (20,20) is on the top edge but not a corner, so it holds 1 ^ 6 = 7.
  EXPECT_EQ(Peek(20, 20), 7);
}

// A box whose first corner is right of the second draws nothing, in either argument order. A
// one-pixel box draws its single pixel.
TEST_F(Cgraph, BoxCornersAreNotPutInOrder) {
  Box(3, 3, 3, 3, 8, kModeReplace);
  EXPECT_EQ(Inked(), (Pixels{{3, 3}}));
  Box(10, 5, 4, 9, 8, kModeReplace);
  Box(4, 9, 10, 5, 8, kModeReplace);
  EXPECT_EQ(Inked(), (Pixels{{3, 3}}));
}

// ---- Picture blits ---------------------------------------------------------------------------

// One screen row of eight pixels and one picture row, chosen so every rule gives a different
// screen and a different collision value. The band is 16..31: 16 and 31 are inside, 15 and 32 not.
constexpr std::array<std::uint8_t, 8> kUnder = {64, 0, 128, 0, 16, 31, 15, 32};
// Zeros at columns 0 and 2 let the forms that skip picture zeros differ from the ones that write
// everything.
std::array<std::uint8_t, 8> kShape = {0, 9, 0, 9, 9, 9, 9, 9};

// The five blit families by their function names. Each has a plain form and a form that also
// returns a collision value.
enum class Blit { R, X, O, U, OU };

struct BlitCase {
  Blit blit;
  std::uint8_t low, high;
  std::array<std::uint8_t, 8> after;
  int collision;
};

// Writes the eight bytes of a row straight into VgaScreen at (x, y).
void PutRow(int x, int y, const std::array<std::uint8_t, 8>& row) {
  std::copy(row.begin(), row.end(), VgaScreen + y * kW + x);
}

std::array<std::uint8_t, 8> GetRow(int x, int y) {
  std::array<std::uint8_t, 8> row;
  std::copy(VgaScreen + y * kW + x, VgaScreen + y * kW + x + 8, row.begin());
  return row;
}

// Calls the plain form of a family. lo and hi are passed only to the banded U and OU forms.
void Plain(Blit b, int x, int y, int w, int h, std::uint8_t* shape, std::uint8_t lo,
           std::uint8_t hi) {
  switch (b) {
    case Blit::R: DrawR(x, y, w, h, shape); break;
    case Blit::X: DrawX(x, y, w, h, shape); break;
    case Blit::O: DrawO(x, y, w, h, shape); break;
    case Blit::U: DrawU(x, y, w, h, shape, lo, hi); break;
    case Blit::OU: DrawOU(x, y, w, h, shape, lo, hi); break;
  }
}

// Same dispatch for the collision forms. The -1 is reached only for a value outside the enum.
int Collision(Blit b, int x, int y, int w, int h, std::uint8_t* shape, std::uint8_t lo,
              std::uint8_t hi) {
  switch (b) {
    case Blit::R: return DrawRC(x, y, w, h, shape);
    case Blit::X: return DrawXC(x, y, w, h, shape);
    case Blit::O: return DrawOC(x, y, w, h, shape);
    case Blit::U: return DrawUC(x, y, w, h, shape, lo, hi);
    case Blit::OU: return DrawOUC(x, y, w, h, shape, lo, hi);
  }
  return -1;
}

std::string BlitName(Blit b) {
  switch (b) {
    case Blit::R: return "DrawR";
    case Blit::X: return "DrawX";
    case Blit::O: return "DrawO";
    case Blit::U: return "DrawU";
    case Blit::OU: return "DrawOU";
  }
  return "Blit";
}

class BlitRules : public Cgraph, public ::testing::WithParamInterface<BlitCase> {};

// Row 7 takes the plain form and row 9 the collision form. Both must end alike, and the collision
// form must return the OR of the screen bytes it overwrote.
TEST_P(BlitRules, PlainAndCollisionFormsDrawAlikeAndReportTheOr) {
  const BlitCase& c = GetParam();
  PutRow(40, 7, kUnder);
  PutRow(40, 9, kUnder);
  Plain(c.blit, 40, 7, 8, 1, kShape.data(), c.low, c.high);
  EXPECT_EQ(GetRow(40, 7), c.after) << "plain form";
  EXPECT_EQ(Collision(c.blit, 40, 9, 8, 1, kShape.data(), c.low, c.high), c.collision);
  EXPECT_EQ(GetRow(40, 9), c.after) << "collision form";
  // The rest of the screen is still 0 from OpenGraph, so only the two rows may hold ink.
  EXPECT_EQ(Inked().size(), 2 * std::count_if(c.after.begin(), c.after.end(),
                                              [](std::uint8_t v) { return v != 0; }));
}

// The collision values are ORs of the kUnder bytes that get overwritten. R takes all eight:
// 64|128|16|31|15|32 = 255. O skips columns 0 and 2: 16|31|15|32 = 63. U with band 16..31 keeps
// columns 4 and 5: 64|128|15|32 = 239. OU skips both sets: 15|32 = 47. X writes screen ^ picture,
// for example 16 ^ 9 = 25.
INSTANTIATE_TEST_SUITE_P(
    Rules, BlitRules,
    ::testing::Values(BlitCase{Blit::R, 0, 0, {0, 9, 0, 9, 9, 9, 9, 9}, 255},
                      BlitCase{Blit::X, 0, 0, {64, 9, 128, 9, 25, 22, 6, 41}, 255},
                      BlitCase{Blit::O, 0, 0, {64, 9, 128, 9, 9, 9, 9, 9}, 63},
                      BlitCase{Blit::U, 16, 31, {0, 9, 0, 9, 16, 31, 9, 9}, 239},
                      BlitCase{Blit::OU, 16, 31, {64, 9, 128, 9, 16, 31, 9, 9}, 47},
                      // The whole range protected: nothing is written.
                      BlitCase{Blit::U, 0, 255, {64, 0, 128, 0, 16, 31, 15, 32}, 0},
                      // Everything but 0 protected: the rule of draw mode 3.
                      BlitCase{Blit::U, 1, 255, {64, 9, 128, 9, 16, 31, 15, 32}, 0},
                      // A reversed band protects nothing: every pixel, picture zeros too, as DrawR.
                      BlitCase{Blit::U, 200, 100, {0, 9, 0, 9, 9, 9, 9, 9}, 255},
                      BlitCase{Blit::OU, 200, 100, {64, 9, 128, 9, 9, 9, 9, 9}, 63}),
    [](const ::testing::TestParamInfo<BlitCase>& info) {
      const BlitCase& c = info.param;
      std::string name = BlitName(c.blit);
      if (c.blit == Blit::U || c.blit == Blit::OU)
        name += "_Keeps" + Number(c.low) + "To" + Number(c.high);
      return name;
    });

// The collision value is an OR of pixel values, checked where a count or a maximum would differ.
TEST_F(Cgraph, CollisionIsTheOrOfWhatWasOverwritten) {
  std::uint8_t shape[4 * 3];
  std::memset(shape, 1, sizeof shape);
  VgaScreen[10 * kW + 21] = 5;
  VgaScreen[12 * kW + 23] = 3;
  // The 4 × 3 picture covers x 20 to 23 and y 10 to 12, so it overwrites the 5 at (21,10) and the
  // 3 at (23,12).
  EXPECT_EQ(DrawRC(20, 10, 4, 3, shape), 7) << "5 | 3, not a count or the largest";

  // Non-zero picture bytes over 0 only, zero bytes over colour: no collision.
  ClearScreen(0);
  std::uint8_t sprite[3] = {0, 4, 0};
  VgaScreen[50 * kW + 60] = 200;
  VgaScreen[50 * kW + 62] = 100;
  // Picture zeros leave 200 and 100 in place, and the 4 lands on a 0, so nothing non-zero is
  // overwritten.
  EXPECT_EQ(DrawOC(60, 50, 3, 1, sprite), 0);
  EXPECT_EQ(Peek(61, 50), 4);

  // The under form writes onto 0 and reports nothing.
  ClearScreen(0);
  // Band 1..255 leaves only 0 pixels writable, and overwriting only zeros ORs to 0.
  EXPECT_EQ(DrawUC(0, 0, 4, 3, shape, 1, 255), 0);
  EXPECT_EQ(Peek(3, 2), 1);
}

struct EmptySize {
  int width, height;
};

class EmptyBlits : public Cgraph, public ::testing::WithParamInterface<EmptySize> {};

// A width or height of zero or less must write nothing, report no collision, and leave a save
// buffer untouched, for every family and for Erase, Restore and SaveBkgnd.
TEST_P(EmptyBlits, DrawNothingAndCollideWithNothing) {
  auto [w, h] = GetParam();
  ClearScreen(3);
  Screen before = Snapshot();
  std::uint8_t shape[64];
  std::memset(shape, 9, sizeof shape);
  std::uint8_t buffer[64] = {};
  for (Blit b : {Blit::R, Blit::X, Blit::O, Blit::U, Blit::OU}) {
    Plain(b, 10, 10, w, h, shape, 16, 31);
    EXPECT_EQ(Collision(b, 10, 10, w, h, shape, 16, 31), 0);
  }
  Erase(10, 10, w, h, 0);
  Restore(10, 10, w, h, shape);
  SaveBkgnd(10, 10, w, h, buffer);
  EXPECT_EQ(Snapshot(), before);
  EXPECT_EQ(std::count(buffer, buffer + 64, 0), 64);
}

INSTANTIATE_TEST_SUITE_P(ZeroOrNegative, EmptyBlits,
                         ::testing::Values(EmptySize{0, 3}, EmptySize{3, 0}, EmptySize{-1, 3},
                                           EmptySize{3, -1}, EmptySize{-32768, -32768}),
                         [](const ::testing::TestParamInfo<EmptySize>& info) {
                           return "Width" + Number(info.param.width) + "Height" +
                                  Number(info.param.height);
                         });

TEST_F(Cgraph, XorBlitTwiceAndZeroTransparentBlitLeaveTheScreen) {
  // A fixed seed keeps the random screen the same on every run.
  std::mt19937 rng(7);
  for (int i = 0; i < kBytes; ++i) VgaScreen[i] = static_cast<std::uint8_t>(rng());
  Screen before = Snapshot();
  std::vector<std::uint8_t> pic(30 * 20);
  for (auto& b : pic) b = static_cast<std::uint8_t>(rng());
  // Random picture bytes make sure the first XOR visibly changes the screen before the second
  // undoes it.
  DrawX(100, 100, 30, 20, pic.data());
  EXPECT_NE(Snapshot(), before);
  DrawX(100, 100, 30, 20, pic.data());
  EXPECT_EQ(Snapshot(), before);
  std::vector<std::uint8_t> zeros(30 * 20, 0);
  // An all-zero picture writes nothing with O. With OU and band 0..0 the only protected colour is
  // 0, yet the picture's zeros are skipped anyway.
  DrawO(0, 0, 30, 20, zeros.data());
  DrawOU(290, 180, 30, 20, zeros.data(), 0, 0);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Cgraph, CopyPicCopiesExactlyOneScreen) {
  std::mt19937 rng(3);
  for (int i = 0; i < kBytes; ++i) VgaScreen[i] = static_cast<std::uint8_t>(rng());
  // Sixteen guard bytes of 0xEE on each side of a one-screen area. If their 32 bytes are still
  // 0xEE after the copy, CopyPic wrote exactly kBytes.
  std::vector<std::uint8_t> image(kBytes + 32, 0xEE);
  CopyPic(VgaScreen, image.data() + 16);
  EXPECT_TRUE(std::equal(VgaScreen, VgaScreen + kBytes, image.begin() + 16));
  // The random screen may itself hold 0xEE bytes, so those are subtracted before counting the
  // guards.
  EXPECT_EQ(std::count(image.begin(), image.end(), 0xEE) -
                std::count(VgaScreen, VgaScreen + kBytes, 0xEE),
            32);
  ClearScreen(0);
  CopyPic(image.data() + 16, VgaScreen);
  EXPECT_TRUE(std::equal(VgaScreen, VgaScreen + kBytes, image.begin() + 16));
}

// ---- Background save, erase and restore ------------------------------------------------------

TEST_F(Cgraph, SaveBkgndGivesAPictureThatDrawRPutsBack) {
  std::mt19937 rng(11);
  for (int i = 0; i < kBytes; ++i) VgaScreen[i] = static_cast<std::uint8_t>(rng());
  Screen before = Snapshot();
  std::vector<std::uint8_t> buffer(37 * 13);
  // The buffer is filled row by row, 37 bytes per row. Its first byte is (200,150) and its last is
  // (236,162).
  SaveBkgnd(200, 150, 37, 13, buffer.data());
  EXPECT_EQ(buffer[0], before[150 * kW + 200]);
  EXPECT_EQ(buffer[37 * 13 - 1], before[162 * kW + 236]);
  // Erasing first proves that DrawR of the saved buffer, not the old screen, restores the pixels.
  Erase(200, 150, 37, 13, 0);
  DrawR(200, 150, 37, 13, buffer.data());
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Cgraph, EraseFillsTheSamePixelsAsBox) {
  ClearScreen(2);
  // Erase takes a width and height, while Box takes inclusive corners. Both cover 40 × 19 = 760
  // pixels starting at (134,174).
  Erase(134, 174, 40, 19, 0);
  Screen erased = Snapshot();
  ClearScreen(2);
  Box(134, 174, 134 + 40 - 1, 174 + 19 - 1, 0, kModeReplace);
  EXPECT_EQ(Snapshot(), erased);
  EXPECT_EQ(std::count(erased.begin(), erased.end(), 0), 40 * 19);
}

// Restore copies from a full-screen image at the same offsets, not from a packed w × h picture.
TEST_F(Cgraph, RestoreReturnsOnlyTheRectangle) {
  ClearScreen(4);
  Box(0, 0, 319, 99, 6, kModeReplace);
  std::vector<std::uint8_t> image(kBytes);
  CopyPic(VgaScreen, image.data());
  ClearScreen(9);
  Restore(10, 90, 20, 30, image.data());
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      bool inside = x >= 10 && x < 30 && y >= 90 && y < 120;
      // The saved image has rows 0 to 99 in 6 and the rest in 4, so the rectangle (x 10 to 29, y
      // 90 to 119) gets both colours and everything else stays 9.
      std::uint8_t want = inside ? (y < 100 ? 6 : 4) : 9;
      ASSERT_EQ(Peek(x, y), want) << x << "," << y;
    }
}

// ---- Font text -------------------------------------------------------------------------------

// A test font in which every row of glyph c is the byte c: the bits show which glyph was used
// and that bit 7 is the leftmost pixel.
std::array<std::uint8_t, 2048> CodeFont() {
  // Eight bytes per glyph for 256 glyphs. Glyph c starts at offset 8c.
  std::array<std::uint8_t, 2048> f;
  for (int i = 0; i < 2048; ++i) f[i] = static_cast<std::uint8_t>(i / 8);
  return f;
}

TEST_F(Cgraph, ReplaceModePaintsWholeCellsWithBackgroundZero) {
  ClearScreen(7);
  // In replace mode the cells of "123" cover x 16 to 39 and y 24 to 31, and every pixel in them
  // becomes the colour or 0. Outside, the 7 stays.
  GraphStringImage(16, 24, Bytes("123"), 5, kModeReplace);
  for (int y = 20; y < 36; ++y)
    for (int x = 10; x < 48; ++x) {
      bool cell = x >= 16 && x < 40 && y >= 24 && y < 32;
      std::uint8_t v = Peek(x, y);
      if (!cell)
        EXPECT_EQ(v, 7) << x << "," << y;
      else
        EXPECT_TRUE(v == 0 || v == 5) << x << "," << y;
    }
  // The second cell, from x 24, is checked bit by bit against the default font's glyph for '2'.
  const std::uint8_t* glyph = platform::DefaultFont() + 8 * '2';
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) EXPECT_EQ(Peek(24 + c, 24 + r), (glyph[r] & (0x80 >> c)) ? 5 : 0);
}

TEST_F(Cgraph, GlyphBitsRunFromBitSevenOnTheLeft) {
  auto font = CodeFont();
  NewFont(font.data());
  // 0x80 and 0x01 are control and upper codes: every byte is drawn as its glyph.
  std::uint8_t text[] = {0x80, 0x01, 0xC3, 0};
  // The 0 ends the string, so three cells are drawn.
  GraphStringImage(0, 0, text, 2, kModeTransparent);
  Pixels want;
  for (int y = 0; y < 8; ++y) {
    want.emplace_back(0, y);                                 // 0x80: leftmost column
    want.emplace_back(15, y);                                // 0x01: rightmost column
    // 0xC3 is 11000011, which sets columns 0, 1, 6 and 7 of the third cell.
    for (int x : {16, 17, 22, 23}) want.emplace_back(x, y);  // 0xC3
  }
  EXPECT_EQ(Inked(), Sorted(want));
}

struct FontModeCase {
  std::int8_t mode;
  std::uint8_t color;
  std::uint8_t under_set;  // screen pixel under a set bit, before and after
  std::uint8_t set_after;
  std::uint8_t under_clear;  // screen pixel under a clear bit, before and after
  std::uint8_t clear_after;
};

class FontModes : public Cgraph, public ::testing::WithParamInterface<FontModeCase> {};

// The two halves of the cell start in different colours, so the rule for set bits and the rule for
// clear bits can be seen separately.
TEST_P(FontModes, ApplyTheirRuleToSetAndClearBits) {
  const FontModeCase& c = GetParam();
  auto font = CodeFont();
  NewFont(font.data());
  // Glyph 0xF0: left half set, right half clear, on every row.
  Box(100, 100, 103, 107, c.under_set, kModeReplace);
  Box(104, 100, 107, 107, c.under_clear, kModeReplace);
  Screen before = Snapshot();
  std::uint8_t text[] = {0xF0, 0};
  GraphStringImage(100, 100, text, c.color, c.mode);
  std::vector<int> changed = Changed(before, Snapshot());
  for (int y = 100; y < 108; ++y) {
    for (int x = 100; x < 104; ++x) EXPECT_EQ(Peek(x, y), c.set_after) << x << "," << y;
    for (int x = 104; x < 108; ++x) EXPECT_EQ(Peek(x, y), c.clear_after) << x << "," << y;
  }
  // Nothing outside the 8 × 8 cell at (100,100) may change.
  for (int i : changed) EXPECT_TRUE(i / kW >= 100 && i / kW < 108 && i % kW >= 100 && i % kW < 108);
}

// XOR turns 9 into 5 ^ 9 = 12 under set bits and leaves clear bits alone. Replace clears them to
// 0. Under writes set bits only where the screen is 0. Mode 4 changes nothing.
INSTANTIATE_TEST_SUITE_P(
    Rules, FontModes,
    ::testing::Values(FontModeCase{kModeReplace, 5, 9, 5, 9, 0},
                      FontModeCase{kModeXor, 5, 9, 12, 9, 9},
                      FontModeCase{kModeTransparent, 5, 9, 5, 9, 9},
                      // Unlike Plot, the transparent font mode draws set bits in colour 0.
                      FontModeCase{kModeTransparent, 0, 9, 0, 0, 0},
                      FontModeCase{kModeUnder, 5, 9, 9, 0, 0},
                      FontModeCase{kModeUnder, 5, 0, 5, 0, 0}, FontModeCase{4, 5, 9, 9, 9, 9},
                      FontModeCase{-1, 5, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FontModeCase>& info) {
      const FontModeCase& c = info.param;
      return ModeName(c.mode) + "_" + Number(c.color) + "On" + Number(c.under_set) + "And" +
             Number(c.under_clear);
    });

TEST_F(Cgraph, XorTextTwiceAndEmptyStringsLeaveTheScreen) {
  ClearScreen(0);
  Box(0, 0, 100, 20, 33, kModeReplace);
  Screen before = Snapshot();
  // XOR text drawn twice must leave the screen as it was, and an empty string must draw nothing,
  // even in replace mode.
  GraphStringImage(4, 6, Bytes("by Quimbrel"), 15, kModeXor);
  EXPECT_NE(Snapshot(), before);
  GraphStringImage(4, 6, Bytes("by Quimbrel"), 15, kModeXor);
  GraphStringImage(4, 6, Bytes(""), 15, kModeReplace);
  EXPECT_EQ(Snapshot(), before);
}

TEST_F(Cgraph, GlyphFunctionsDrawTheShapeTheyAreGiven) {
  std::uint8_t shape[8] = {0xFF, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  // The shape is a hollow square. R draws its border in 3 and clears the inside to 0, as (315,195)
  // shows.
  GraphCharR(312, 192, shape, 3);  // the bottom-right cell
  EXPECT_EQ(Peek(312, 192), 3);
  EXPECT_EQ(Peek(319, 199), 3);
  EXPECT_EQ(Peek(315, 195), 0);
  // The border is already non-zero, so U with 8 keeps the 3.
  GraphCharU(312, 192, shape, 8);
  EXPECT_EQ(Peek(312, 192), 3);
  GraphCharO(312, 192, shape, 8);
  EXPECT_EQ(Peek(312, 192), 8);
  GraphCharX(312, 192, shape, 8);
  // O has put 8 on the border, and XOR with 8 turns it back to 0. The inside was already 0, so the
  // screen ends with no ink.
  EXPECT_EQ(Peek(312, 192), 0);
  EXPECT_EQ(Inked().size(), 0u);
}

// NewFont changes both cgraph's Font and the platform's graphics font, and OldFont puts both back.
TEST_F(Cgraph, NewFontAndOldFontSwitchBothFontPointers) {
  const std::uint8_t* system = platform::GraphicsFont();
  ASSERT_EQ(Font, system);
  auto first = CodeFont();
  auto second = CodeFont();
  NewFont(first.data());
  EXPECT_EQ(Font, first.data());
  EXPECT_EQ(platform::GraphicsFont(), first.data());
  OldFont();
  EXPECT_EQ(Font, system);
  EXPECT_EQ(platform::GraphicsFont(), system);

  // One level only: the second NewFont remembers the first caller's font.
  NewFont(first.data());
  NewFont(second.data());
  OldFont();
  EXPECT_EQ(Font, first.data());
  EXPECT_EQ(platform::GraphicsFont(), first.data());
}

TEST_F(Cgraph, OldFontWithoutNewFontKeepsTheCurrentFont) {
  // With no NewFont before it, OldFont leaves the current font, and text still draws with it.
  const std::uint8_t* before = Font;
  OldFont();
  EXPECT_EQ(Font, before);
  EXPECT_EQ(platform::GraphicsFont(), before);
  GraphStringImage(0, 0, Bytes("8"), 1, kModeReplace);
  EXPECT_FALSE(Inked().empty());
}

// ---- Text through the BIOS stand-in ----------------------------------------------------------

TEST_F(Cgraph, CursorReadsBackAndTakesLowBytes) {
  // Getxy returns the row only for a lower-case 'y'. Any other argument, including 'Y' and 0,
  // gives the column.
  Go2xy(10, 5);
  EXPECT_EQ(Getxy('y'), 5);
  EXPECT_EQ(Getxy('x'), 10);
  EXPECT_EQ(Getxy('Y'), 10) << "only a lower-case y asks for the row";
  EXPECT_EQ(Getxy(0), 10);
  // Only the low byte of each coordinate is kept: 261 becomes 5 and 258 becomes 2.
  Go2xy(261, 3);
  EXPECT_EQ(Getxy('x'), 5);
  Go2xy(7, 256 + 2);
  EXPECT_EQ(Getxy('y'), 2);
}

TEST_F(Cgraph, GraphStringAdvancesTheCursorAndUsesTheInstalledFont) {
  // Five characters from column 3 leave the cursor at column 8 on the same row.
  GraphString(3, 4, Bytes("12345"), 14);
  EXPECT_EQ(Getxy('x'), 8);
  EXPECT_EQ(Getxy('y'), 4);

  ClearScreen(0);
  auto font = CodeFont();
  NewFont(font.data());
  // Text cell (2,1) starts at pixel (16,8), eight pixels per cell.
  Go2xy(2, 1);
  GraphChar(0x81, 14);  // glyph 0x81 of the test font: the two outer columns
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) {
      bool ink = c == 0 || c == 7;
      EXPECT_EQ(Peek(16 + c, 8 + r) == 14, ink) << c << "," << r;
    }
  EXPECT_EQ(Getxy('x'), 3);
}

// ---- Calls that reach off the screen ---------------------------------------------------------

#ifdef NUBBO_CHECKED
TEST_F(Cgraph, CheckedBuildStopsAtTheFirstOffScreenCall) {
  std::uint8_t shape[16 * 16] = {};
  // A checked build dies at the first call that reaches off the screen and names the call, its
  // position and its size.
  EXPECT_DEATH(DrawR(310, 0, 16, 16, shape), "DrawR at \\(310, 0\\) size 16 x 16");
  EXPECT_DEATH(DrawOUC(0, -1, 4, 4, shape, 1, 2), "DrawOUC");
  EXPECT_DEATH(Plot(320, 0, 1, kModeReplace), "Plot");
  EXPECT_DEATH(Box(0, 195, 10, 200, 1, kModeXor), "Box");
  EXPECT_DEATH(Erase(-5, 0, 10, 10, 0), "Erase");
  // The second character would start at x 320. The message names GraphCharO, which draws the
  // characters in transparent mode.
  EXPECT_DEATH(GraphStringImage(312, 0, Bytes("ab"), 1, kModeTransparent), "GraphCharO");
  // Entries 250 to 259 run past the 256-entry palette.
  EXPECT_DEATH(NewPalette(shape, 250, 10), "NewPalette");
}
#else
TEST_F(Cgraph, OffScreenPixelsAreLeftOutNotWrapped) {
  std::uint8_t shape[6 * 4];
  // Values 1 to 24, so every visible picture byte inks its pixel.
  for (int i = 0; i < 24; ++i) shape[i] = static_cast<std::uint8_t>(i + 1);
  // A picture hanging over the left and top edges draws only its visible part.
  DrawR(-2, -1, 6, 4, shape);
  Pixels want;
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      want.emplace_back(x, y);
      EXPECT_EQ(Peek(x, y), shape[(y + 1) * 6 + x + 2]);
    }
  EXPECT_EQ(Inked(), want);

  // Past the right edge nothing wraps onto the next row; past the bottom nothing is written.
  ClearScreen(0);
  Plot(320, 0, 1, kModeReplace);
  Plot(-1, 1, 1, kModeReplace);
  Box(318, 198, 330, 230, 1, kModeReplace);
  // The second "8" would start at x 320. Checking that columns 0 to 7 stay 0 on every row shows it
  // does not wrap onto the next row.
  GraphStringImage(312, 100, Bytes("88"), 1, kModeReplace);
  // Only x 300 to 319 on row 150 are drawn.
  HLine(300, 400, 150, 1, kModeReplace);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(Peek(x, y), 0) << x << "," << y;
  EXPECT_EQ(Peek(319, 199), 1);
  EXPECT_EQ(Peek(319, 150), 1);
  EXPECT_EQ(Peek(0, 0) + Peek(0, 1) + Peek(319, 0), 0);

  std::uint8_t pal[30] = {};
  std::memset(pal, 9, sizeof pal);
  // Only the six entries that exist, 250 to 255, are written. The last byte of entry 255 becomes
  // 9.
  NewPalette(pal, 250, 10);  // only entries 250 to 255 exist
  EXPECT_EQ(platform::Palette()[3 * 255 + 2], 9);
  // Reading outside the screen gives 0.
  EXPECT_EQ(Peek(-1, 0) + Peek(0, 200), 0);
}
#endif

// ---- The blits' kernel sets --------------------------------------------------------------------

#if defined(__x86_64__)
// The widest set this processor runs.
std::string WidestKernels() { return __builtin_cpu_supports("avx2") ? "avx2" : "sse2"; }

// ctest runs this suite twice, the second time with NUBBO_BLITS=sse2: each run must check the
// set it names, or the baseline would go unchecked on a processor with AVX2.
TEST_F(Cgraph, BlitsRunTheKernelsTheEnvironmentAsksFor) {
  // Without NUBBO_BLITS=sse2 the widest set must be chosen. With it, the baseline set.
  const char* asked = std::getenv("NUBBO_BLITS");
  bool baseline = asked != nullptr && std::string(asked) == "sse2";
  EXPECT_EQ(BlitKernels(), baseline ? std::string("sse2") : WidestKernels());
  std::printf("blits run the %s kernels\n", BlitKernels());
}

// An unknown NUBBO_BLITS is named on stderr and the widest set is used. The choice is made once a
// run, so this happens in a fresh process of its own.
TEST(CgraphKernelsDeathTest, AnUnknownNubboBlitsIsNamedAndIgnored) {
  // The threadsafe style runs the child in a fresh process, so the kernel choice made once per run
  // happens there, after setenv.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child exits 0 only if a one-pixel DrawR still works and the widest set was kept. Its
  // stderr must name the bad value.
  EXPECT_EXIT(
      {
        setenv("NUBBO_BLITS", "avx9", 1);
        headless::Reset();
        OpenGraph();
        std::uint8_t dot = 7;
        DrawR(3, 3, 1, 1, &dot);
        std::exit(Peek(3, 3) == 7 && BlitKernels() == WidestKernels() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "NUBBO_BLITS=avx9 is neither sse2 nor avx2; ignored");
}
#endif

// ---- Randomized comparison with a plain reference --------------------------------------------

// Reference rules, pixel by pixel at (x, y): no pointer arithmetic to go wrong.
struct Reference {
  // A full copy of the screen, changed pixel by pixel by the reference rules.
  Screen s;
  std::uint8_t& at(int x, int y) { return s[y * kW + x]; }
};

// Protection applies only to U and OU, for screen pixels from lo to hi inclusive; a band with lo
// above hi protects nothing. transparent_only skips picture zeros. The collision value ORs only
// pixels that are actually written, before they change.
int RefBlit(Reference& ref, Blit b, bool transparent_only, int x, int y, int w, int h,
            const std::uint8_t* shape, int lo, int hi) {
  int collision = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      std::uint8_t s = shape[r * w + c];
      std::uint8_t& p = ref.at(x + c, y + r);
      bool protect = (b == Blit::U || b == Blit::OU) && p >= lo && p <= hi;
      bool write = !protect && !(transparent_only && s == 0);
      if (!write) continue;
      collision |= p;
      p = b == Blit::X ? static_cast<std::uint8_t>(p ^ s) : s;
    }
  return collision;
}

// Every blit over every width from 1 to 70 (below, at and past each vector size, with every
// length of a row's last partial vector), the cat's 150 and the whole screen's 320, at an odd
// and an even column, against the reference: the screen and the collision value must match.
TEST_F(Cgraph, EveryBlitMatchesTheReferenceAtEveryWidth) {
  std::mt19937 rng(77);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<int> widths;
  for (int w = 1; w <= 70; ++w) widths.push_back(w);
  widths.push_back(150);
  widths.push_back(320);
  struct Form {
    Blit blit;
    bool collision;
  };
  const Form forms[] = {{Blit::R, false},  {Blit::X, false}, {Blit::O, false}, {Blit::U, false},
                        {Blit::OU, false}, {Blit::R, true},  {Blit::X, true},  {Blit::O, true},
                        {Blit::U, true},   {Blit::OU, true}};
  // Bands: the usual one, a single colour, everything, nothing but 0, and a reversed one.
  const std::pair<int, int> bands[] = {{16, 31}, {7, 7}, {0, 255}, {1, 255}, {200, 100}};
  std::vector<std::uint8_t> shape(kW * 4);
  for (int i = 0; i < kBytes; ++i) VgaScreen[i] = static_cast<std::uint8_t>(pick(0, 255));
  for (int w : widths)
    for (int x : {0, 1, 5})
      for (const Form& form : forms)
        for (auto [lo, hi] : bands) {
          // Widths that would run past the right edge from this x are skipped, for example 320 at
          // x 1 or 5.
          if (x + w > kW) continue;
          bool banded = form.blit == Blit::U || form.blit == Blit::OU;
          // Unbanded forms ignore the band, so they run only once, with the first band.
          if (!banded && lo != 16) continue;
          int h = pick(1, 4), y = pick(0, kH - h);
          // Pictures and screens with runs of zeros as well as scattered ones.
          for (auto& b : shape) b = static_cast<std::uint8_t>(pick(0, 2) ? pick(0, 255) : 0);
          // Screen rows are mostly 0 to 40 plus zeros, so the bands 16..31 and 7..7 find pixels
          // both inside and outside them.
          for (int i = y * kW; i < (y + h) * kW; ++i)
            VgaScreen[i] = static_cast<std::uint8_t>(pick(0, 1) ? pick(0, 40) : 0);
          // The reference copy is taken after the screen is filled and before the blit runs.
          Reference ref{Snapshot()};
          bool transparent = form.blit == Blit::O || form.blit == Blit::OU;
          int want = RefBlit(ref, form.blit, transparent, x, y, w, h, shape.data(), lo, hi);
          SCOPED_TRACE(::testing::Message()
                       << "blit " << static_cast<int>(form.blit) << (form.collision ? "C" : "")
                       << " width " << w << " at " << x << "," << y << " height " << h << " band "
                       << lo << ".." << hi);
          if (form.collision)
            ASSERT_EQ(Collision(form.blit, x, y, w, h, shape.data(), lo, hi), want);
          else
            Plain(form.blit, x, y, w, h, shape.data(), lo, hi);
          Screen after = Snapshot();
          if (after == ref.s) continue;
          std::vector<int> wrong = Changed(ref.s, after);
          // Reporting the first wrong pixel, together with the trace, points to the width and
          // column that failed.
          FAIL() << "first wrong pixel " << wrong[0] % kW << "," << wrong[0] / kW;
        }
}

// A long random run of on-screen calls, each checked pixel for pixel against the reference after
// every step. Any write outside a rectangle, or any leftover from an earlier call, shows up.
TEST_F(Cgraph, RandomOnScreenCallsTouchOnlyTheirRectangle) {
  std::mt19937 rng(20240601);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int i = 0; i < kBytes; ++i)
    VgaScreen[i] = static_cast<std::uint8_t>(pick(0, 3) ? 0 : pick(0, 255));
  Reference ref{Snapshot()};
  std::vector<std::uint8_t> shape(kBytes);
  std::vector<std::uint8_t> image(kBytes);
  for (auto& b : image) b = static_cast<std::uint8_t>(pick(0, 255));

  for (int step = 0; step < 3000; ++step) {
    int w = pick(1, 40), h = pick(1, 40);
    // About one step in ten uses a large size, up to the whole screen.
    if (pick(0, 9) == 0) {
      w = pick(1, kW);
      h = pick(1, kH);
    }
    // x and y are chosen so the rectangle always fits on the screen.
    int x = pick(0, kW - w), y = pick(0, kH - h);
    for (int i = 0; i < w * h; ++i)
      shape[i] = static_cast<std::uint8_t>(pick(0, 1) ? 0 : pick(0, 255));
    // lo and hi are independent, so some bands are reversed.
    int lo = pick(0, 255), hi = pick(0, 255);
    // Ops 0 to 4 are plain blits, 5 to 9 collision blits, 10 Erase, 11 Restore, 12 SaveBkgnd, and
    // 13 Box.
    int op = pick(0, 13);
    SCOPED_TRACE(::testing::Message() << "step " << step << " op " << op << " at " << x << "," << y
                                      << " size " << w << "x" << h);
    switch (op) {
      case 0:
        DrawR(x, y, w, h, shape.data());
        RefBlit(ref, Blit::R, false, x, y, w, h, shape.data(), 0, 0);
        break;
      case 1:
        DrawX(x, y, w, h, shape.data());
        RefBlit(ref, Blit::X, false, x, y, w, h, shape.data(), 0, 0);
        break;
      case 2:
        DrawO(x, y, w, h, shape.data());
        RefBlit(ref, Blit::O, true, x, y, w, h, shape.data(), 0, 0);
        break;
      case 3:
        DrawU(x, y, w, h, shape.data(), lo, hi);
        RefBlit(ref, Blit::U, false, x, y, w, h, shape.data(), lo, hi);
        break;
      case 4:
        DrawOU(x, y, w, h, shape.data(), lo, hi);
        RefBlit(ref, Blit::OU, true, x, y, w, h, shape.data(), lo, hi);
        break;
      case 5:
        ASSERT_EQ(DrawRC(x, y, w, h, shape.data()),
                  RefBlit(ref, Blit::R, false, x, y, w, h, shape.data(), 0, 0));
        break;
      case 6:
        ASSERT_EQ(DrawXC(x, y, w, h, shape.data()),
                  RefBlit(ref, Blit::X, false, x, y, w, h, shape.data(), 0, 0));
        break;
      case 7:
        ASSERT_EQ(DrawOC(x, y, w, h, shape.data()),
                  RefBlit(ref, Blit::O, true, x, y, w, h, shape.data(), 0, 0));
        break;
      case 8:
        ASSERT_EQ(DrawUC(x, y, w, h, shape.data(), lo, hi),
                  RefBlit(ref, Blit::U, false, x, y, w, h, shape.data(), lo, hi));
        break;
      case 9:
        ASSERT_EQ(DrawOUC(x, y, w, h, shape.data(), lo, hi),
                  RefBlit(ref, Blit::OU, true, x, y, w, h, shape.data(), lo, hi));
        break;
      case 10: {
        std::uint8_t color = static_cast<std::uint8_t>(pick(0, 255));
        Erase(x, y, w, h, color);
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c) ref.at(x + c, y + r) = color;
        break;
      }
      case 11: {
        Restore(x, y, w, h, image.data());
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c) ref.at(x + c, y + r) = image[(y + r) * kW + x + c];
        break;
      }
      case 12: {
        // One guard byte of 0xA5 after the w × h bytes catches a save that writes one byte too
        // many.
        std::vector<std::uint8_t> buffer(w * h + 1, 0xA5);
        SaveBkgnd(x, y, w, h, buffer.data());
        for (int r = 0; r < h; ++r)
          for (int c = 0; c < w; ++c) ASSERT_EQ(buffer[r * w + c], ref.at(x + c, y + r));
        ASSERT_EQ(buffer[w * h], 0xA5);
        break;
      }
      default: {
        // Modes -1 and 4 are included. The reference leaves the screen unchanged for them, as the
        // draw-mode cases expect.
        std::int8_t mode = static_cast<std::int8_t>(pick(-1, 4));
        std::uint8_t color = static_cast<std::uint8_t>(pick(0, 255));
        int x2 = x + w - 1, y2 = y + h - 1;
        Box(x, y, x2, y2, color, mode);
        for (int r = y; r <= y2; ++r)
          for (int c = x; c <= x2; ++c) {
            std::uint8_t& p = ref.at(c, r);
            if (mode == 0) p = color;
            if (mode == 1) p ^= color;
            if (mode == 2 && color != 0) p = color;
            if (mode == 3 && p == 0) p = color;
          }
        break;
      }
    }
    // The screen must match the reference after every step, not only at the end.
    std::vector<int> wrong = Changed(ref.s, Snapshot());
    ASSERT_TRUE(wrong.empty()) << "first wrong pixel " << wrong[0] % kW << "," << wrong[0] / kW;
  }
}

}  // namespace
