// The headless machine: its key queue as the BIOS kept it, the virtual clock of the blocking
// calls, sound timing and the once-only end of every sound, the program run and its exit, and
// the BIOS stand-in's video, cursor and random pieces.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {

using headless::Block;
using platform::TraceEvent;

// Runs a test body as the program inside the machine, so Exit and the end of input work.
std::function<int()> body;
// Forwards to the parked `body`, so that a lambda with captures can be handed to platform::Run as
// a plain function.
int RunBody() { return body(); }
int RunInMachine(std::function<int()> f) {
  body = std::move(f);
  // Whatever Run returns is passed back unchanged. The tests below show three sources for it: the
  // body's own return value, the status given to Exit, or 0 when input runs dry.
  return platform::Run(RunBody);
}

// One call of the driver: the place where the machine blocked and the virtual clock at that
// moment. The defaulted == lets whole vectors of stops be compared in one EXPECT_EQ.
struct Stop {
  Block where;
  std::uint32_t ms;
  bool operator==(const Stop&) const = default;
};
std::vector<Stop> stops;
// Used as the headless driver. It reads the clock inside the call, so each stop carries the due
// moment that the machine had moved to.
void RecordStops(Block where) { stops.push_back({where, platform::Milliseconds()}); }

// One trace-hook callback with all four of its arguments kept, so tests can check the order, time,
// tag and code of SoundStart, SoundIdle and KeyRead events.
struct Traced {
  TraceEvent event;
  std::uint32_t ms;
  const void* tag;
  int code;
};
std::vector<Traced> traced;
void RecordTrace(TraceEvent event, std::uint32_t ms, const void* tag, int code) {
  traced.push_back({event, ms, tag, code});
}

class Headless : public ::testing::Test {
 protected:
  // The machine, the driver and the recordings are globals shared by all tests, so every test
  // starts from a reset machine and empty recordings.
  void SetUp() override {
    headless::Reset();
    stops.clear();
    traced.clear();
  }
};

// ---- Key queue --------------------------------------------------------------------------

TEST_F(Headless, KeyQueueHoldsFifteenStrokesAndDropsTheRest) {
  // All 40 strokes arrive at time 0, while no one reads. Only the first 15 ('a' to 'o') find room
  // in the queue, and the letters cycle every 26 strokes.
  for (int i = 0; i < 40; ++i) headless::TypeKeyAt(0, 'a' + i % 26, 30);
  std::string read;
  int status = RunInMachine([&] {
    for (;;) read.push_back(static_cast<char>(platform::getch()));
    // This body never gets here. The status 0 checked below, not 9, shows the run ended inside
    // getch.
    return 9;
  });
  EXPECT_EQ(status, 0);  // input ran dry: the run ends as if the window were closed
  EXPECT_EQ(read, "abcdefghijklmno");
}

TEST_F(Headless, ExtendedKeyComesAsZeroThenScanCode) {
  // An extended key is typed with ascii 0 and its scan code, and reaches getch as two bytes; 'x'
  // is an ordinary key with its scan code.
  headless::TypeKeyAt(0, 0, 72);
  headless::TypeKeyAt(0, 'x', 45);
  RunInMachine([] {
    EXPECT_NE(platform::kbhit(), 0);
    EXPECT_EQ(platform::getch(), 0);
    EXPECT_NE(platform::kbhit(), 0);  // the scan code is still owed
    EXPECT_EQ(platform::getch(), 72);
    EXPECT_EQ(platform::getch(), 'x');
    EXPECT_EQ(platform::kbhit(), 0);
    return 0;
  });
}

TEST_F(Headless, KeysTypedWhileTheQueueIsFullAreLostButLaterOnesArrive) {
  // Sixteen strokes at 10 ms, the digits cycling as 0 to 9 and then 0 to 5. The 16th ('5') is
  // lost. 'z' at 100 ms is read because the queue was drained at 50 ms, before 'z' arrived.
  for (int i = 0; i < 16; ++i) headless::TypeKeyAt(10, '0' + i % 10, 0);
  headless::TypeKeyAt(100, 'z', 0);
  std::string read;
  RunInMachine([&] {
    platform::delay(50);  // the 16th stroke meets a full queue at 10 ms
    for (;;) read.push_back(static_cast<char>(platform::getch()));
    return 0;
  });
  EXPECT_EQ(read, "012345678901234z");
}

TEST_F(Headless, GetchWaitsForAKeyTypedLater) {
  // getch moves the virtual clock straight to the stroke's time, 500 ms, instead of stepping
  // through it.
  headless::TypeKeyAt(500, 'q', 16);
  RunInMachine([] {
    EXPECT_EQ(platform::kbhit(), 0);
    EXPECT_EQ(platform::getch(), 'q');
    EXPECT_EQ(platform::Milliseconds(), 500u);
    return 0;
  });
}

TEST_F(Headless, GetchWithNothingToComeEndsTheRunWithStatusZero) {
  // `after` stays false because getch never returns: the run ends inside it with status 0, not the
  // body's 7.
  bool after = false;
  int status = RunInMachine([&] {
    platform::getch();
    after = true;
    return 7;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(after);
}

TEST_F(Headless, GetchWaitsForAWakeTimeAndLetsTheDriverType) {
  // WakeAt gives the machine a due moment with no key, so the key wait stops at 300 and calls the
  // driver there. The driver types 'k' only on that call. The expected stops show the driver
  // called once on entering the wait (0) and again at the wake (300).
  headless::WakeAt(300);
  headless::SetDriver([](Block where) {
    RecordStops(where);
    if (platform::Milliseconds() == 300) headless::TypeKeyAt(300, 'k', 37);
  });
  RunInMachine([] {
    EXPECT_EQ(platform::getch(), 'k');
    return 0;
  });
  EXPECT_EQ(stops, (std::vector<Stop>{{Block::KeyWait, 0}, {Block::KeyWait, 300}}));
}

// ---- Clock -------------------------------------------------------------------------------

TEST_F(Headless, BlockingCallsMoveTheClockAtOnce) {
  // `start` is reached by a delay before the call; `expected` is the clock after the call.
  struct Case {
    std::uint32_t start;
    std::function<void()> call;
    std::uint32_t expected;
  };
  const Case cases[] = {
      {0, [] { platform::delay(0); }, 0},
      {0, [] { platform::delay(250); }, 250},
      {7, [] { platform::Idle(); }, 8},
      {0, [] { platform::WaitRetrace(); }, 15},  // first frame starts at 14.29 ms
      {14, [] { platform::WaitRetrace(); }, 15},
      {15, [] { platform::WaitRetrace(); }, 29},      // strictly after now: the next frame
      {1000, [] { platform::WaitRetrace(); }, 1015},  // exactly on a frame start: the next one
      {1001, [] { platform::WaitRetrace(); }, 1015},
  };
  // Each case resets the machine so that its start is measured from clock 0. A frame lasts 1000/70
  // ms: 70 frames end exactly at 1000, so from 1000 the next start is 1014.29, which reads as
  // 1015. From 7, Idle moves the clock by one millisecond.
  for (const Case& c : cases) {
    headless::Reset();
    RunInMachine([&] {
      platform::delay(c.start);
      c.call();
      EXPECT_EQ(platform::Milliseconds(), c.expected) << "from " << c.start;
      return 0;
    });
  }
}

TEST_F(Headless, DelayStopsAtEveryDueMomentForTheDriver) {
  // The driver is called when the delay begins (0), at the wake (30), at the keystroke (50) and at
  // the delay's end (100). It is never called at the 1 ms steps in between.
  headless::SetDriver(RecordStops);
  headless::WakeAt(30);
  headless::TypeKeyAt(50, 'a', 30);
  RunInMachine([] {
    platform::delay(100);
    EXPECT_EQ(platform::getch(), 'a');  // typed during the delay, kept in the queue
    return 0;
  });
  EXPECT_EQ(stops,
            (std::vector<Stop>{
                {Block::Delay, 0}, {Block::Delay, 30}, {Block::Delay, 50}, {Block::Delay, 100}}));
}

TEST_F(Headless, CalendarTimeIsWhatWasSet) {
  // Read outside any run: the calendar time is just the value set, with no tie to the virtual
  // clock.
  headless::SetCalendarTime(1234567890);
  EXPECT_EQ(platform::time(), 1234567890);
}

// ---- Sound -------------------------------------------------------------------------------

// A source of `total` samples at `rate`, then `extra` samples at `extra_rate`.
struct Source {
  // `given` counts the samples handed out so far and `pulls` counts calls. A source with zero
  // samples ends at its first pull.
  int total = 0;
  int rate = 8000;
  int extra = 0;
  int extra_rate = 8000;
  int given = 0;
  int pulls = 0;
};
Source source;
int ended_calls = 0;
void CountEnded() { ++ended_calls; }
// A single pull never crosses from the first part into the extra part, so each pull has one rate.
// Example: with total 11025 and extra 1, the first pulls stop at 11025 samples and a later pull
// gives the one extra sample at extra_rate. Each sample's value is its index.
int PullSource(std::int16_t* out, int max, int* rate) {
  ++source.pulls;
  int left = source.total + source.extra - source.given;
  int n = std::min(max, left);
  if (source.given < source.total) n = std::min(n, source.total - source.given);
  *rate = source.given < source.total ? source.rate : source.extra_rate;
  for (int i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(source.given + i);
  source.given += n;
  return n;
}
// Fills every request and never runs out, so only the machine can end this sound.
int PullForever(std::int16_t* out, int max, int* rate) {
  *rate = 22050;
  std::fill(out, out + max, std::int16_t{1});
  return max;
}

class HeadlessSound : public Headless {
 protected:
  // SoundOpen is asserted here, so every sound test starts with a sound card present and the trace
  // hook recording.
  void SetUp() override {
    Headless::SetUp();
    source = Source{};
    ended_calls = 0;
    platform::SetTraceHook(RecordTrace);
    ASSERT_TRUE(platform::SoundOpen());
  }
};

TEST_F(HeadlessSound, SoundEndsAfterItsExactLengthRoundedUp) {
  // Length is the sum of each part's samples over its rate. Example: 11025 samples at 22050 Hz
  // take 500 ms, and 11025 more at 11025 Hz take 1000 ms, so the sound ends 1500 ms after it
  // starts. With zero samples it ends at its start, 20.
  struct Case {
    int total, rate, extra, extra_rate;
    std::uint32_t length_ms;
  };
  const Case cases[] = {
      {8000, 8000, 0, 8000, 1000},
      {11025, 11025, 1, 8000, 1001},  // 1000.125 ms
      {1, 22050, 0, 8000, 1},
      {11025, 22050, 11025, 11025, 1500},  // the rate changes inside the clip
      {0, 8000, 0, 8000, 0},
  };
  for (const Case& c : cases) {
    // Called again for each case to reset the machine, the source, the ended count and the trace
    // between cases.
    SetUp();
    source = Source{c.total, c.rate, c.extra, c.extra_rate};
    RunInMachine([&] {
      platform::delay(20);
      platform::SoundStart(PullSource, CountEnded, &source);
      platform::delay(5000);
      return 0;
    });
    ASSERT_EQ(headless::Sounds().size(), 1u);
    const headless::SoundRecord& record = headless::Sounds()[0];
    EXPECT_EQ(record.start_ms, 20u);
    EXPECT_EQ(record.end_ms, 20 + c.length_ms) << c.total << " at " << c.rate;
    EXPECT_EQ(record.samples.size(), static_cast<std::size_t>(c.total + c.extra));
    EXPECT_EQ(record.rates.size(), record.samples.size());
    EXPECT_EQ(ended_calls, 1);
    // Exactly one SoundStart and one SoundIdle, with the idle stamped at the rounded-up end.
    ASSERT_EQ(traced.size(), 2u);
    EXPECT_EQ(traced[1].event, TraceEvent::SoundIdle);
    EXPECT_EQ(traced[1].ms, 20 + c.length_ms);
  }
}

// What the machine plays passes the limiter: a full-scale square wave is held near -6 dBFS.
int PullFullScale(std::int16_t* out, int max, int* rate) {
  // The count is static, so this source serves a single sound per process. It alternates two
  // samples at the top with two at the bottom.
  static int left = 8000;  // 1 s at 8 kHz
  *rate = 8000;
  const int n = std::min(max, left);
  for (int i = 0; i < n; ++i) out[i] = (8000 - left + i) % 4 < 2 ? 32767 : -32768;
  left -= n;
  return n;
}

TEST_F(HeadlessSound, AFullScaleSoundIsLimited) {
  RunInMachine([] {
    platform::SoundStart(PullFullScale, CountEnded, nullptr);
    platform::delay(1100);
    return 0;
  });
  ASSERT_EQ(headless::Sounds().size(), 1u);
  const std::vector<std::int16_t>& samples = headless::Sounds()[0].samples;
  ASSERT_EQ(samples.size(), 8000u);
  // From the very first sample, nothing beyond the output stage's ceiling (-3 dBFS), and the
  // sound limited, not silenced.
  int loudest = 0;
  for (std::int16_t v : samples) loudest = std::max(loudest, std::abs(static_cast<int>(v)));
  EXPECT_EQ(loudest, 23197);
}

// 800 samples at 8 kHz last 100 ms. At 99 ms nothing has ended; Idle's one-millisecond step
// reaches 100 and fires the end.
TEST_F(HeadlessSound, EndedFiresWhenTheClockReachesTheEndNotBefore) {
  source = Source{800, 8000};  // 100 ms
  RunInMachine([] {
    platform::SoundStart(PullSource, CountEnded, &source);
    platform::delay(99);
    EXPECT_EQ(ended_calls, 0);
    platform::Idle();
    EXPECT_EQ(ended_calls, 1);
    return 0;
  });
}

TEST_F(HeadlessSound, BusyWaitOnTheEndTakesTheSoundsLength) {
  // 4410 samples at 22050 Hz last 200 ms. Each Idle moves the clock by 1 ms until the ended
  // callback clears `playing`.
  source = Source{4410, 22050};  // 200 ms
  static bool playing;
  playing = true;
  RunInMachine([] {
    platform::SoundStart(
        PullSource, [] { playing = false; }, &source);
    while (playing) platform::Idle();
    EXPECT_EQ(platform::Milliseconds(), 200u);
    return 0;
  });
}

// The first sound is 1 s long and is cut at 200 ms by the second start. The second is 800 samples,
// ending at 200 + 100 = 300. Between the two starts there is no SoundIdle, because a sound is
// playing the whole time.
TEST_F(HeadlessSound, ReplacingASoundEndsItOnceWithoutAnIdleEvent) {
  source = Source{8000, 8000};
  static int second_ended = 0;
  second_ended = 0;
  RunInMachine([] {
    platform::SoundStart(PullSource, CountEnded, &ended_calls);
    platform::delay(200);
    source = Source{800, 8000};
    platform::SoundStart(
        PullSource, [] { ++second_ended; }, &second_ended);
    EXPECT_EQ(ended_calls, 1);  // the first ended inside the start of the second
    platform::delay(2000);
    return 0;
  });
  EXPECT_EQ(ended_calls, 1);
  EXPECT_EQ(second_ended, 1);
  ASSERT_EQ(headless::Sounds().size(), 2u);
  EXPECT_EQ(headless::Sounds()[0].end_ms, 200u);
  EXPECT_EQ(headless::Sounds()[1].end_ms, 300u);
  ASSERT_EQ(traced.size(), 3u);
  EXPECT_EQ(traced[0].event, TraceEvent::SoundStart);
  EXPECT_EQ(traced[1].event, TraceEvent::SoundStart);
  EXPECT_EQ(traced[1].ms, 200u);
  EXPECT_EQ(traced[2].event, TraceEvent::SoundIdle);
  EXPECT_EQ(traced[2].ms, 300u);
}

// The second SoundStop finds nothing playing and changes nothing: ended stays at one call and the
// sound's end stays at 10 ms.
TEST_F(HeadlessSound, StopEndsOnceAndTheSourceIsNeverPulledAgain) {
  source = Source{8000, 8000};
  RunInMachine([] {
    platform::SoundStart(PullSource, CountEnded, &source);
    platform::delay(10);
    platform::SoundStop();
    int pulls = source.pulls;
    platform::SoundStop();
    platform::delay(2000);
    EXPECT_EQ(source.pulls, pulls);
    return 0;
  });
  EXPECT_EQ(ended_calls, 1);
  EXPECT_EQ(headless::Sounds()[0].end_ms, 10u);
  ASSERT_EQ(traced.size(), 2u);
  EXPECT_EQ(traced[1].event, TraceEvent::SoundIdle);
}

// The loop waits in 1000 ms steps, so the test ends only if the machine cuts the endless source
// and calls its ended callback.
TEST_F(HeadlessSound, ASourceThatNeverEndsIsCutSoItsWaitEnds) {
  RunInMachine([] {
    platform::SoundStart(PullForever, CountEnded, nullptr);
    while (ended_calls == 0) platform::delay(1000);
    return 0;
  });
  EXPECT_EQ(ended_calls, 1);
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_NE(headless::Sounds()[0].end_ms, headless::kNever);
}

// Without a card, SoundStart neither records the sound nor ends it inside the call. The end comes
// at the next blocking call, here Idle.
TEST_F(Headless, WithoutASoundCardStartedSoundsStillEndOnce) {
  headless::SetSoundAvailable(false);
  EXPECT_FALSE(platform::SoundOpen());
  source = Source{8000, 8000};
  ended_calls = 0;
  RunInMachine([] {
    platform::SoundStart(PullSource, CountEnded, nullptr);
    EXPECT_EQ(ended_calls, 0);  // never inside the start call
    platform::Idle();
    return 0;
  });
  EXPECT_EQ(ended_calls, 1);
  EXPECT_TRUE(headless::Sounds().empty());
}

// NoteKeyRead reports the code to the hook at once, outside any run.
TEST_F(Headless, KeyReadIsTraced) {
  platform::SetTraceHook(RecordTrace);
  platform::NoteKeyRead(208);
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0].event, TraceEvent::KeyRead);
  EXPECT_EQ(traced[0].code, 208);
}

// ---- Run and Exit --------------------------------------------------------------------------

int ExitDeepDown(int depth, int status) {
  // Exit is called ten frames deep. The + 1 would only run if Exit came back; the status 3 shows
  // that it unwinds straight to Run instead.
  if (depth < 0) return 0;
  if (depth == 0) platform::Exit(status);
  return ExitDeepDown(depth - 1, status) + 1;
}

TEST_F(Headless, RunReturnsTheProgramsStatusHoweverItEnds) {
  EXPECT_EQ(RunInMachine([] { return 5; }), 5);
  EXPECT_EQ(RunInMachine([] {
              ExitDeepDown(10, 3);
              return 0;
            }),
            3);
  // A driver may also end the run: delay(10) blocks, the driver is called and exits with 4.
  headless::SetDriver([](Block) { platform::Exit(4); });
  EXPECT_EQ(RunInMachine([] {
              platform::delay(10);
              return 0;
            }),
            4);
}

TEST_F(HeadlessSound, EndOfRunEndsAPlayingSound) {
  // 80000 samples at 8 kHz last 10 s, but Exit comes at time 0. The end of the run still calls the
  // sound's ended callback once.
  source = Source{80000, 8000};
  RunInMachine([] {
    platform::SoundStart(PullSource, CountEnded, nullptr);
    platform::Exit(0);
    return 1;
  });
  EXPECT_EQ(ended_calls, 1);
}

// ---- Video, cursor and teletype --------------------------------------------------------------

TEST_F(Headless, GraphicsModeClearsTheScreenAndLoadsAPalette) {
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
  // The frame buffer is filled with 9 first, so that the clearing done by the mode switch shows.
  std::memset(platform::FrameBuffer(), 9, platform::kScreenBytes);
  platform::SetVideoMode(platform::kGraphicsMode);
  EXPECT_EQ(platform::VideoMode(), platform::kGraphicsMode);
  const std::uint8_t* fb = platform::FrameBuffer();
  EXPECT_EQ(std::count(fb, fb + platform::kScreenBytes, 0), platform::kScreenBytes);
  const std::uint8_t* pal = platform::Palette();
  EXPECT_EQ(std::vector<int>(pal, pal + 3), (std::vector<int>{0, 0, 0}));
  // Entry 15 is white; no entry exceeds 63, the six-bit range.
  EXPECT_EQ(std::vector<int>(pal + 15 * 3, pal + 16 * 3), (std::vector<int>{63, 63, 63}));
  EXPECT_EQ(*std::max_element(pal, pal + 768), 63);
  platform::SetVideoMode(platform::kTextMode);
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
}

TEST_F(Headless, PaletteLoadsOnlyExistingEntriesAndSixBits) {
  // Each entry takes three bytes. Loading 2 entries at 10 fills pal[30..35]; entries 9 and 12
  // around them stay unchanged.
  std::uint8_t rgb[9] = {1, 2, 3, 4, 5, 6, 0xFF, 0x40, 0x3F};
  platform::SetPalette(rgb, 10, 2);
  const std::uint8_t* pal = platform::Palette();
  EXPECT_EQ(std::vector<int>(pal + 27, pal + 39),
            (std::vector<int>{0, 0, 0, 1, 2, 3, 4, 5, 6, 0, 0, 0}));
  platform::SetPalette(rgb, 255, 3);  // runs past the last entry: only 255 changes
  EXPECT_EQ(std::vector<int>(pal + 765, pal + 768), (std::vector<int>{1, 2, 3}));
  // Only the low six bits are kept: 0xFF gives 63, 0x40 gives 0 and 0x3F gives 63.
  platform::SetPalette(rgb + 6, 0, 1);
  EXPECT_EQ(std::vector<int>(pal, pal + 3), (std::vector<int>{63, 0, 63}));
  // A negative first entry and a count of zero change nothing, so entry 0 keeps its 63.
  platform::SetPalette(rgb, -1, 2);
  platform::SetPalette(rgb, 0, 0);
  EXPECT_EQ(pal[0], 63);
}

// A font whose glyph n is the byte n on every row, so the drawn bits name the character.
std::uint8_t test_font[256 * 8];

class Teletype : public Headless {
 protected:
  void SetUp() override {
    Headless::SetUp();
    // Glyph n has the byte n on each of its 8 rows (i / 8), so a cell's top row spells out the
    // character drawn in it.
    for (int i = 0; i < 256 * 8; ++i) test_font[i] = static_cast<std::uint8_t>(i / 8);
    platform::SetVideoMode(platform::kGraphicsMode);
    platform::SetGraphicsFont(test_font);
  }
  // The glyph byte found in the cell, read from its top row (set bits are non-zero pixels).
  static int CellByte(int column, int row, std::uint8_t color) {
    // Cells are 8 by 8 pixels on a 320-pixel-wide screen, which gives the 40 columns and 25 rows
    // the cases use.
    const std::uint8_t* cell = platform::FrameBuffer() + row * 8 * 320 + column * 8;
    int bits = 0;
    for (int x = 0; x < 8; ++x) {
      // The leftmost pixel is the top bit. A non-zero pixel in any colour but `color` makes the
      // result -1.
      if (cell[x] == color)
        bits |= 0x80 >> x;
      else if (cell[x] != 0)
        return -1;
    }
    return bits;
  }
  static std::pair<int, int> Cursor() {
    int column = -1, row = -1;
    platform::GetCursor(&column, &row);
    return {column, row};
  }
};

TEST_F(Teletype, StartsWithOurOwnFontAndDrawsWithTheVectorsFont) {
  // Reset brings back the default font that SetUp had replaced, and Teletype then draws with
  // whichever font was set last.
  headless::Reset();
  EXPECT_EQ(platform::GraphicsFont(), platform::DefaultFont());
  platform::SetVideoMode(platform::kGraphicsMode);
  platform::SetGraphicsFont(test_font);
  platform::SetCursor(3, 2);
  platform::Teletype('A', 14);
  EXPECT_EQ(CellByte(3, 2, 14), 'A');
  EXPECT_EQ(Cursor(), std::make_pair(4, 2));
}

TEST_F(Teletype, ControlCharactersMoveTheCursor) {
  struct Case {
    int column, row;
    std::uint8_t ch;
    int to_column, to_row;
  };
  const Case cases[] = {
      {10, 5, '\r', 0, 5},  {10, 5, '\n', 10, 6}, {10, 5, '\b', 9, 5}, {0, 5, '\b', 0, 5},
      {10, 5, '\a', 10, 5}, {39, 5, 'x', 0, 6},  // the end of a row goes on at the next
      {39, 24, 'x', 0, 24},                      // and at the bottom the screen scrolls
      {45, 3, 'x', 1, 4},                        // a column past the row's end starts the next row
  };
  for (const Case& c : cases) {
    platform::SetCursor(c.column, c.row);
    platform::Teletype(c.ch, 1);
    EXPECT_EQ(Cursor(), std::make_pair(c.to_column, c.to_row)) << int{c.ch} << " at " << c.column;
  }
}

TEST_F(Teletype, WritingPastTheBottomScrollsTheScreenUpOneRow) {
  // 'T' is drawn on the top row in colour 2, so the scroll can be seen to remove it.
  platform::SetCursor(0, 0);
  platform::Teletype('T', 2);
  platform::SetCursor(39, 24);
  platform::Teletype('B', 3);  // drawn in the last cell, then the row end scrolls
  EXPECT_EQ(CellByte(39, 23, 3), 'B');
  EXPECT_EQ(CellByte(0, 24, 3), 0);
  EXPECT_EQ(CellByte(0, 0, 2), 0);  // the top row went off the screen
}

TEST_F(Teletype, CursorKeepsTheLowByteOfEachCoordinate) {
  // Only the low byte of each coordinate is kept: 261 is 256 + 5, so it keeps 5; -1 becomes 255
  // and 256 becomes 0.
  platform::SetCursor(261, 3);
  EXPECT_EQ(Cursor(), std::make_pair(5, 3));
  platform::SetCursor(-1, 256);
  EXPECT_EQ(Cursor(), std::make_pair(255, 0));
  platform::SetCursor(0, 200);  // far below the screen: drawn on the last row, nowhere else
  platform::Teletype('z', 5);
  EXPECT_EQ(CellByte(0, 24, 5), 'z');
}

// ---- Random generator --------------------------------------------------------------------

TEST_F(Headless, RandomGeneratorIsSeededWithTheLow16Bits) {
  // Reseeds and draws 50 values, so any two seeds can be compared by their sequences.
  auto draw = [](unsigned seed) {
    platform::srand(seed);
    std::vector<int> v;
    for (int i = 0; i < 50; ++i) v.push_back(platform::rand());
    return v;
  };
  std::vector<int> five = draw(5);
  // 0x10005 has 5 as its low 16 bits, so it gives the same sequence as 5.
  EXPECT_EQ(draw(0x10005), five);
  EXPECT_NE(draw(6), five);
  for (int value : draw(0xFFFF)) {
    EXPECT_GE(value, 0);
    EXPECT_LE(value, 32767);
  }
  headless::Reset();  // power-on seed is 1, as in the C runtime
  std::vector<int> fresh;
  for (int i = 0; i < 50; ++i) fresh.push_back(platform::rand());
  EXPECT_EQ(fresh, draw(1));
}

}  // namespace
