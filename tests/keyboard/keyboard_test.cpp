// KEYBOARD on the headless machine: key codes from the console's bytes, draining typed-ahead
// keys, the digit strings, and the number entry field with its bar, Backspace and Esc.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cgraph/cgraph.h"
#include "keyboard/keyboard.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

std::function<int()> body;
int RunBody() { return body(); }
int RunInMachine(std::function<int()> f) {
  body = std::move(f);
  return platform::Run(RunBody);
}

struct Stroke {
  std::uint32_t ms;
  int ascii;
  int scan;
};
void Type(const std::vector<Stroke>& strokes) {
  for (const Stroke& s : strokes) headless::TypeKeyAt(s.ms, s.ascii, s.scan);
}
Stroke Ch(char c, std::uint32_t ms = 0) { return {ms, static_cast<std::uint8_t>(c), 0}; }
Stroke Ext(int scan, std::uint32_t ms = 0) { return {ms, 0, scan}; }

std::vector<int> key_reads;
void RecordKeyReads(platform::TraceEvent event, std::uint32_t, const void*, int code) {
  if (event == platform::TraceEvent::KeyRead) key_reads.push_back(code);
}

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    headless::Reset();
    key_reads.clear();
    platform::SetTraceHook(RecordKeyReads);
    OpenGraph();
  }
};

// ---- GetKey and ClearKey ---------------------------------------------------------------------

TEST_F(Keyboard, GetKeyGivesOneCodePerKey) {
  struct Case {
    const char* name;
    Stroke stroke;
    int code;
  };
  const Case cases[] = {
      {"digit 1", Ch('1'), 49},
      {"Backspace", Ch(8), 8},
      {"Esc", Ch(27), 27},
      {"Ctrl+A", Ch(1), 1},
      {"Up", Ext(72), 200},
      {"Left", Ext(75), 203},
      {"Right", Ext(77), 205},
      {"Down", Ext(80), 208},
      {"F12", Ext(134), 262},
      {"highest scan", Ext(255), 383},
      {"Alt 2 0 0", {0, 200, 0}, 200},
      {"character 255", {0, 255, 0}, 255},
  };
  for (const Case& c : cases) headless::TypeKeyAt(c.stroke.ms, c.stroke.ascii, c.stroke.scan);
  std::vector<int> codes;
  RunInMachine([&] {
    for (std::size_t i = 0; i < std::size(cases); ++i) codes.push_back(GetKey());
    return 0;
  });
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(codes[i], cases[i].code) << cases[i].name;
  EXPECT_EQ(key_reads, codes);  // every code handed out is reported for the trace
}

TEST_F(Keyboard, GetKeyWaitsForTheNextKey) {
  Type({Ext(80, 700)});
  RunInMachine([] {
    EXPECT_EQ(GetKey(), kKeyDown);
    EXPECT_EQ(platform::Milliseconds(), 700u);
    return 0;
  });
}

TEST_F(Keyboard, ClearKeyRemovesEveryPendingByteAndNeverWaits) {
  Type({Ch('5'), Ext(72), Ch('a'), Ext(80), Ch('7', 300)});
  RunInMachine([] {
    ClearKey();
    EXPECT_EQ(platform::Milliseconds(), 0u);
    EXPECT_EQ(platform::kbhit(), 0);
    ClearKey();  // nothing pending: returns at once
    EXPECT_EQ(platform::Milliseconds(), 0u);
    EXPECT_EQ(GetKey(), '7');  // a fresh key, not the scan code of a half-drained one
    EXPECT_EQ(platform::Milliseconds(), 300u);
    return 0;
  });
}

TEST_F(Keyboard, KeyTypedBeforeGetKeyStaysQueued) {
  Type({Ch('3', 10)});
  RunInMachine([] {
    platform::delay(100);
    EXPECT_EQ(GetKey(), '3');
    EXPECT_EQ(platform::Milliseconds(), 100u);
    return 0;
  });
}

TEST_F(Keyboard, SetKeyRateLeavesTheQueueAlone) {
  Type({Ch('9')});
  RunInMachine([] {
    SetKeyRate(31, 3);
    EXPECT_EQ(GetKey(), '9');
    return 0;
  });
}

// ---- Digit strings -----------------------------------------------------------------------

// Digit d's picture: colour 10 + d everywhere except a 0 (transparent) pixel at its top left.
std::vector<std::uint8_t> MakeCharset() {
  std::vector<std::uint8_t> charset(3800);
  for (int d = 0; d < 10; ++d) {
    std::memset(charset.data() + d * 380, 10 + d, 380);
    charset[d * 380] = 0;
  }
  return charset;
}

// The colour of a digit cell's middle pixel, and of its top-left pixel.
int Middle(int x, int y) {
  return Peek(static_cast<std::int16_t>(x + 10), static_cast<std::int16_t>(y + 9));
}
int Corner(int x, int y) {
  return Peek(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y));
}

TEST_F(Keyboard, DrawStringPutsEachDigitInItsCellByMode) {
  std::vector<std::uint8_t> charset = MakeCharset();
  struct Case {
    const char* text;
    std::int8_t mode;
    std::vector<int> middles;  // colour in the middle of cells 0 to 3 over a background of 3
    std::vector<int> corners;
  };
  const Case cases[] = {
      {"12", 0, {11, 12, 3, 3}, {0, 0, 3, 3}},     {"12", 1, {11 ^ 3, 12 ^ 3, 3, 3}, {3, 3, 3, 3}},
      {"12", 2, {11, 12, 3, 3}, {3, 3, 3, 3}},     {"12", 3, {3, 3, 3, 3}, {3, 3, 3, 3}},
      {"12", -1, {3, 3, 3, 3}, {3, 3, 3, 3}},      {"", 0, {3, 3, 3, 3}, {3, 3, 3, 3}},
      {"1x2", 0, {11, 3, 12, 3}, {0, 3, 0, 3}},  // a non-digit is skipped, its cell kept
      {"0009", 0, {10, 10, 10, 19}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    ClearScreen(3);
    std::string text = c.text;
    DrawString(40, 50, reinterpret_cast<std::uint8_t*>(text.data()), charset.data(), c.mode);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(Middle(40 + 20 * k, 50), c.middles[k])
          << c.text << " mode " << int{c.mode} << " cell " << k;
      EXPECT_EQ(Corner(40 + 20 * k, 50), c.corners[k])
          << c.text << " mode " << int{c.mode} << " cell " << k;
    }
    EXPECT_EQ(Peek(39, 50), 3);
    EXPECT_EQ(Peek(40, 69), 3);  // pictures are 19 rows high
  }
}

// ---- Number entry field ------------------------------------------------------------------

constexpr std::int16_t kX = 134;
constexpr std::int16_t kY = 174;

// What the bar looked like each time the field waited for a key: the colour under the bar at
// the left end of every cell on its two rows (-1 where rows differ).
std::vector<std::vector<int>> bars;
void RecordBar(headless::Block where) {
  // Once per wait: the driver is called again when the awaited key has just arrived.
  if (where != headless::Block::KeyWait || platform::kbhit()) return;
  std::vector<int> row;
  for (int k = 0; k < 3; ++k) {
    int a = Peek(static_cast<std::int16_t>(kX + 20 * k), kY + 19);
    int b = Peek(static_cast<std::int16_t>(kX + 20 * k + 19), kY + 20);
    row.push_back(a == b ? a : -1);
  }
  bars.push_back(row);
}

struct FieldRun {
  int result = -1;
  std::vector<std::uint8_t> buffer;
};

FieldRun RunField(const std::vector<Stroke>& strokes, std::int16_t width, std::uint8_t background) {
  static std::vector<std::uint8_t> charset;
  charset = MakeCharset();
  bars.clear();
  ClearScreen(background);
  Type(strokes);
  headless::SetDriver(RecordBar);
  FieldRun run;
  run.buffer.assign(8, 0xAA);
  RunInMachine([&] {
    run.result = GetField(kX, kY, run.buffer.data(), charset.data(), width);
    return 0;
  });
  headless::SetDriver(nullptr);
  return run;
}

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

TEST_F(Keyboard, FieldResultsAndBuffers) {
  struct Case {
    const char* name;
    std::vector<Stroke> strokes;
    std::int16_t width;
    int result;
    std::vector<std::uint8_t> buffer;  // the first 4 bytes
    std::vector<int> cells;            // middle colours of cells 0 to 2 afterwards
  };
  const Case cases[] = {
      {"width 1 completes at the first digit",
       {Ch('7'), Ch('8')},
       1,
       0,
       Bytes({'7', 0, 0xAA, 0xAA}),
       {17, 0, 0}},
      {"Backspace takes the last digit back",
       {Ch('1'), Ch(8), Ch('2'), Ch('3')},
       2,
       0,
       Bytes({'2', '3', 0, 0xAA}),
       {12, 13, 0}},
      {"Esc first", {Ch(27)}, 2, 27, Bytes({0, 0, 0, 0xAA}), {0, 0, 0}},
      {"Esc after one digit of two",
       {Ch('5'), Ch(27)},
       2,
       27,
       Bytes({'5', 0, 0, 0xAA}),
       {15, 0, 0}},
      {"Backspace wipes the digit's cell",
       {Ch('6'), Ch(8), Ch(27)},
       2,
       27,
       Bytes({0, 0, 0, 0xAA}),
       {0, 0, 0}},
      {"Backspace on an empty field is ignored",
       {Ch(8), Ch(8), Ch('4'), Ch('0')},
       2,
       0,
       Bytes({'4', '0', 0, 0xAA}),
       {14, 10, 0}},
      {"other keys change nothing",
       {Ch('a'), Ch(' '), Ch(13), Ext(72), Ext(80), Ext(75), Ext(77), Ch('9')},
       1,
       0,
       Bytes({'9', 0, 0xAA, 0xAA}),
       {19, 0, 0}},
      {"Backspace after the field filled is not read",
       {Ch('1'), Ch('2'), Ch(8)},
       2,
       0,
       Bytes({'1', '2', 0, 0xAA}),
       {11, 12, 0}},
  };
  for (const Case& c : cases) {
    SetUp();
    FieldRun run = RunField(c.strokes, c.width, 0);
    EXPECT_EQ(run.result, c.result) << c.name;
    EXPECT_EQ(std::vector<std::uint8_t>(run.buffer.begin(), run.buffer.begin() + 4), c.buffer)
        << c.name;
    for (int k = 0; k < 3; ++k)
      EXPECT_EQ(Middle(kX + 20 * k, kY), c.cells[k]) << c.name << " cell " << k;
    // No part of the bar is left behind.
    for (int x = kX; x < kX + 60; ++x) {
      EXPECT_EQ(Peek(static_cast<std::int16_t>(x), kY + 19), 0) << c.name;
      EXPECT_EQ(Peek(static_cast<std::int16_t>(x), kY + 20), 0) << c.name;
    }
  }
}

TEST_F(Keyboard, BarFollowsThePenAndStaysPutForIgnoredKeys) {
  RunField({Ch('3', 10), Ch('x', 20), Ch(8, 30), Ch('4', 40), Ch('5', 50)}, 2, 0);
  const std::vector<std::vector<int>> expected = {
      {254, 0, 0},  // waiting for the first digit
      {0, 254, 0},  // after 3
      {0, 254, 0},  // after x: still under the second cell
      {254, 0, 0},  // after Backspace
      {0, 254, 0},  // after 4
  };
  EXPECT_EQ(bars, expected);
}

TEST_F(Keyboard, BarOverColourShowsItsExclusiveOrAndLeavesTheScreenAsItWas) {
  static std::vector<std::uint8_t> before;
  ClearScreen(3);
  before.assign(VgaScreen, VgaScreen + 64000);
  RunField({Ch(27, 10)}, 2, 3);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars[0], (std::vector<int>{3 ^ 254, 3, 3}));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), VgaScreen));  // Esc first: untouched
}

TEST_F(Keyboard, FieldTakesKeysTypedAheadOfIt) {
  FieldRun run = RunField({Ch('4'), Ch('2')}, 2, 0);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.buffer[0], '4');
  EXPECT_EQ(run.buffer[1], '2');
}

TEST_F(Keyboard, WidthBelowOneGivesUpAtOnceWithoutTouchingTheBuffer) {
  for (std::int16_t width : {0, -1, -32768}) {
    SetUp();
    std::vector<std::uint8_t> charset = MakeCharset();
    std::vector<std::uint8_t> buffer(4, 0xAA);
    headless::TypeKeyAt(0, '1', 0);
    RunInMachine([&] {
      EXPECT_EQ(GetField(kX, kY, buffer.data(), charset.data(), width), kKeyEsc);
      EXPECT_EQ(GetKey(), '1');  // no key was read
      return 0;
    });
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(4, 0xAA)) << width;
    EXPECT_EQ(Peek(kX, kY + 19), 0);
  }
}

}  // namespace
