// The game on the headless machine, silent (BLASTER is not set here), with a fixture picture
// file: start-up and its fatal paths, the menu screen, the talking cat, the three exercises.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "cgraph/cgraph.h"
#include "game/nubbo1.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/game/harness.h"

using namespace gametest;

namespace {

constexpr int kUp = 72, kLeft = 75, kRight = 77, kDown = 80;

class Silent : public testing::Test {
 protected:
  void SetUp() override { unsetenv("BLASTER"); }
};

std::string Digits(int n) { return std::to_string(n); }

// What the voice start-up prints without BLASTER, before anything of the game.
const std::string kNoBlaster = "BLASTER environment not set or incomplete or invalid.\n";

// The calendar second at which exercise one or three shows `first` as its first number.
long SeedForFirst(int range, int first) {
  return SeedWhere([&] { return platform::rand() % range + 1 == first; });
}

bool MenuShown() { return Pixel(0, 0) == 148 && Pixel(5, 100) == 158; }

bool HasKeyRead(const Result& r, int code, std::uint32_t from, std::uint32_t to) {
  for (const Event& e : r.events) {
    if (e.kind == platform::TraceEvent::KeyRead && e.code == code && e.ms >= from && e.ms <= to)
      return true;
  }
  return false;
}

int KeyReadsBetween(const Result& r, std::uint32_t from, std::uint32_t to) {
  int count = 0;
  for (const Event& e : r.events) {
    if (e.kind == platform::TraceEvent::KeyRead && e.ms >= from && e.ms <= to) count++;
  }
  return count;
}

// ---- Start-up and shut-down ------------------------------------------------------------------

TEST_F(Silent, FatalPictureFileEndsWithMessageAndStatusOne) {
  struct Case {
    const char* name;
    bool present;
    std::size_t bytes;
    const char* message;
  } cases[] = {
      {"missing", false, 0, "Can't open image file for reading\n"},
      {"empty", true, 0,
       "Image file NUBBO123.SHP is too short: it must hold at least 44984 bytes\n"},
      {"one byte short", true, 44983,
       "Image file NUBBO123.SHP is too short: it must hold at least 44984 bytes\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> pictures;
    if (c.present) pictures = FixturePictures(44984);
    pictures.resize(c.bytes);
    GameDir dir(pictures);
    if (c.present && c.bytes == 0) {
      std::FILE* f = std::fopen((dir.path() / "NUBBO123.SHP").c_str(), "wb");
      std::fclose(f);
    }
    Result r = RunGame(dir.path(), {SyncKey()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, kNoBlaster + c.message);
    EXPECT_NE(platform::VideoMode(), platform::kGraphicsMode)
        << "text mode restored before the message";
    EXPECT_TRUE(r.ready.empty()) << "no menu after a fatal start";
  }
}

TEST_F(Silent, LongPictureFileLoadsAndEscEndsNormally) {
  GameDir dir(FixturePictures(50000));
  Result r = RunGame(dir.path(), {SyncKey(), Call([] {
                                    EXPECT_TRUE(MenuShown());
                                    // The palette comes from the picture data.
                                    EXPECT_EQ(platform::Palette()[3], 21);
                                    EXPECT_EQ(platform::Palette()[767], (767 * 7) % 64);
                                  }),
                                  Type("\x1b")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, kNoBlaster);
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
  EXPECT_EQ(Nubbo, nullptr);
}

TEST_F(Silent, KeysTypedWhileLoadingAreDropped) {
  GameDir dir(FixturePictures());
  // "1" would start exercise one, Esc would end the game: neither reaches the menu.
  Result r = RunGame(dir.path(), {SyncKey(), Call([] { EXPECT_TRUE(MenuShown()); })}, 0, "1\x1b");
  EXPECT_EQ(r.ready.size(), 1u);
  EXPECT_EQ(KeyReadsBetween(r, 0, 0xFFFFFFFFu), 0);
  EXPECT_EQ(r.status, 0);
}

// ---- Menu screen ----------------------------------------------------------------------------

void CheckMenu(int range, int gender) {
  for (int i = 0; i < 6; i++) {
    EXPECT_EQ(Pixel(i, 100), 148 + 2 * i) << "border frame " << i;
    EXPECT_EQ(Pixel(319 - i, 199 - i), 148 + 2 * i) << "border frame " << i;
  }
  EXPECT_EQ(Pixel(6, 100), 0);
  EXPECT_EQ(Pixel(59, 120), 232);
  EXPECT_EQ(Pixel(117, 166), 232);
  EXPECT_EQ(Pixel(130, 120), 233);
  EXPECT_EQ(Pixel(188, 166), 233);
  EXPECT_EQ(Pixel(201, 120), 234);
  EXPECT_EQ(Pixel(259, 166), 234);
  EXPECT_EQ(Pixel(61, 122), kMenuOne);
  EXPECT_EQ(Pixel(115, 163), kMenuOne);
  EXPECT_EQ(Pixel(151, 134), kMenuTwo);
  EXPECT_EQ(Pixel(203, 124), kMenuThree);
  EXPECT_EQ(Pixel(257, 155), kMenuThree);
  // The small staircase: step n's riser at x = 136 + 2n, its colour 231 + n.
  EXPECT_EQ(Pixel(138, 164), 232);
  EXPECT_EQ(Pixel(138, 162), 232);
  EXPECT_EQ(Pixel(140, 164), 232) << "the label dot of step 1";
  EXPECT_EQ(Pixel(156, 146), 241);
  EXPECT_EQ(Pixel(156, 144), 241);
  if (range == 20) {
    EXPECT_EQ(Pixel(158, 144), 242) << "step 11 starts where step 10's top ends";
    EXPECT_EQ(Pixel(176, 126), 251);
    EXPECT_EQ(Pixel(176, 124), 251);
    EXPECT_EQ(Pixel(178, 124), 251);
    // The eleventh step paints over the right-most column of the box's picture.
    EXPECT_EQ(Pixel(158, 142), 242);
    EXPECT_EQ(Pixel(158, 143), 242);
  } else {
    EXPECT_EQ(Pixel(158, 142), kMenuTwo);
    EXPECT_EQ(Pixel(158, 143), kMenuTwo);
    EXPECT_EQ(Pixel(158, 144), 241);
    EXPECT_EQ(Pixel(160, 142), 0) << "no eleventh step";
  }
  // The exercise digits.
  EXPECT_EQ(Pixel(78, 170), kDigitZero + 1);
  EXPECT_EQ(Pixel(149, 170), kDigitZero + 2);
  EXPECT_EQ(Pixel(239, 188), kDigitZero + 3);
  // The tall pictures, the range text over the third one.
  EXPECT_EQ(Pixel(118, 70), kGenderZero);
  EXPECT_EQ(Pixel(151, 70), kGenderOne);
  EXPECT_EQ(Pixel(200, 107), kRangePic);
  EXPECT_TRUE(GlyphShown(178, 84, '1', 144));
  EXPECT_TRUE(GlyphShown(186, 84, '-', 144));
  EXPECT_TRUE(GlyphShown(194, 84, range == 20 ? '2' : '1', 144));
  EXPECT_TRUE(GlyphShown(202, 84, '0', 144));
  // Only the chosen gender picture is framed; the range picture never.
  EXPECT_EQ(Pixel(116, 66), gender == 0 ? 235 : 0);
  EXPECT_EQ(Pixel(136, 109), gender == 0 ? 235 : 0);
  EXPECT_EQ(Pixel(149, 66), gender == 1 ? 235 : 0);
  EXPECT_EQ(Pixel(169, 109), gender == 1 ? 235 : 0);
  EXPECT_EQ(Pixel(182, 66), 0);
  // The title and its credit line.
  EXPECT_EQ(Pixel(74, 8), kTitle);
  EXPECT_EQ(Pixel(245, 36), kTitle);
  EXPECT_TRUE(GlyphShown(116, 41, 'b', 32));
  EXPECT_TRUE(GlyphShown(196, 41, 'l', 32));
}

TEST_F(Silent, MenuForEachRangeAndGender) {
  struct Case {
    std::vector<int> scans;
    int range;
    int gender;
  } cases[] = {
      {{}, 20, 0},
      {{kDown}, 10, 0},
      {{kRight}, 20, 1},
      {{kDown, kRight}, 10, 1},
      {{kDown, kRight, kUp, kLeft}, 20, 0},
      // Keys that change nothing still redraw the same menu.
      {{kUp, kLeft, kLeft}, 20, 0},
      {{kDown, kDown, kRight, kRight}, 10, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "range " << c.range << " gender " << c.gender << " after "
                                    << c.scans.size() << " keys");
    GameDir dir(FixturePictures());
    std::vector<Step> steps;
    for (int scan : c.scans) {
      steps.push_back(TypeExtended(scan));
      steps.push_back(SyncKey());
    }
    steps.push_back(SyncKey());
    steps.push_back(Call([&] { CheckMenu(c.range, c.gender); }));
    Result r = RunGame(dir.path(), steps);
    EXPECT_TRUE(r.steps_done);
    EXPECT_EQ(r.ready.size(), c.scans.size() + 1);
  }
}

TEST_F(Silent, OtherKeysInTheMenuDoNothing) {
  GameDir dir(FixturePictures());
  // Enter, a letter, 4, 0, Backspace, Home (scan 71): still the menu, still waiting for a key.
  Result r = RunGame(
      dir.path(), {Type("\ra40\b"), TypeExtended(71), SyncKey(), Call([] { CheckMenu(20, 0); })});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(KeyReadsBetween(r, 0, 0xFFFFFFFFu), 6);
  EXPECT_EQ(r.ready.size(), 1u);
}

// ---- Exercise one -----------------------------------------------------------------------------

enum Outcome { Right, Wrong, BackToMenu };

TEST_F(Silent, ExerciseOneAnswers) {
  struct Case {
    const char* name;
    int range;
    int number;  // the first number shown
    std::string (*keys)(int number);
    Outcome outcome;
  } cases[] = {
      {"one digit right", 10, 4, [](int n) { return Digits(n); }, Right},
      {"one digit wrong ends the field at once", 20, 5, [](int) { return std::string("3"); },
       Wrong},
      {"ten is two digits with range 10", 10, 10, [](int) { return std::string("10"); }, Right},
      {"two digits right", 20, 17, [](int n) { return Digits(n); }, Right},
      {"0 then 9 is 9, never a two-digit number", 20, 19, [](int) { return std::string("09"); },
       Wrong},
      {"Backspace takes back a digit", 20, 13, [](int) { return std::string("2\b13"); }, Right},
      {"Backspace on an empty field does nothing", 20, 12,
       [](int) { return std::string("\b\b12"); }, Right},
      {"Esc first", 20, 15, [](int) { return std::string("\x1b"); }, BackToMenu},
      {"Esc after one digit of two", 20, 15, [](int) { return std::string("1\x1b"); }, BackToMenu},
      {"letters are ignored", 10, 6, [](int) { return std::string("a z6"); }, Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long seed = SeedForFirst(c.range, c.number);
    ASSERT_GE(seed, 0);
    GameDir dir(FixturePictures());
    std::uint32_t asked = 0;
    std::vector<Step> steps;
    if (c.range == 10) steps.push_back(TypeExtended(kDown));
    steps.push_back(Type("1"));
    steps.push_back(SyncKey());
    steps.push_back(Call([&] {
      asked = Now();
      EXPECT_TRUE(GlyphShown(24, 28, Digits(c.number)[0], 14)) << "the number in the bubble";
      EXPECT_EQ(Pixel(71, 0), kCatUpper);
      EXPECT_EQ(Pixel(220, 165), kCatLower) << "the whole cat in exercise one";
    }));
    steps.push_back(Type(c.keys(c.number)));
    // Esc: the pause of 300 ms and the menu; an answer: its feedback has begun by 450 ms.
    steps.push_back(WaitMs(c.outcome == BackToMenu ? 330 : 450));
    steps.push_back(Call([&] {
      if (c.outcome == BackToMenu) {
        EXPECT_TRUE(MenuShown());
      } else {
        EXPECT_EQ(Pixel(140, 64), c.outcome == Right ? kMouthOpen : kMouthWrong);
      }
    }));
    steps.push_back(SyncKey());
    Result r = RunGame(dir.path(), steps, seed);
    EXPECT_TRUE(r.steps_done);
    ASSERT_EQ(r.ready.size(), 2u);
    std::uint32_t next = r.ready[1] - asked;
    if (c.outcome == BackToMenu) {
      EXPECT_LT(next, 400u) << "no feedback after Esc";
    } else {
      // Pause, feedback, then the next turn's prompt and number (up to 3 movements).
      std::uint32_t feedback = c.outcome == Right ? 1580 : 1810;
      EXPECT_GE(next, 300 + feedback + 50 + 1540 + 500);
      EXPECT_LE(next, 300 + feedback + 15 + 50 + 1540 + 1300);
      EXPECT_EQ(Pixel(0, 0), 0) << "still in the exercise";
      EXPECT_EQ(Pixel(134, 174), 0) << "the field was wiped";
    }
  }
}

TEST_F(Silent, ExerciseOneMouthMovesBySyllables) {
  struct Case {
    int number;
    int syllables;
  } cases[] = {{1, 1},  {6, 1},  {7, 2},  {10, 1}, {11, 3},
               {12, 1}, {13, 2}, {16, 2}, {17, 3}, {20, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    long seed = SeedForFirst(20, c.number);
    GameDir dir(FixturePictures());
    Result r = RunGame(dir.path(), {Type("1"), SyncKey()}, seed);
    ASSERT_EQ(r.ready.size(), 1u);
    ASSERT_FALSE(r.events.empty());
    std::uint32_t started = r.events.front().ms;  // the menu key
    // Retrace, 25 + 25, the prompt's 4 movements of 180, then 100 + 400 a movement.
    std::uint32_t talk = r.ready[0] - started - 50 - 1540 - 100;
    EXPECT_GE(talk, 400u * c.syllables);
    EXPECT_LE(talk, 400u * c.syllables + 15);
  }
}

TEST_F(Silent, ExerciseOneKeysTypedDuringFeedbackAreDropped) {
  long seed =
      SeedWhere([] { return platform::rand() % 10 + 1 == 3 && platform::rand() % 10 + 1 == 8; });
  ASSERT_GE(seed, 0);
  GameDir dir(FixturePictures());
  std::uint32_t asked = 0;
  Result r =
      RunGame(dir.path(),
              {TypeExtended(kDown), Type("1"), SyncKey(), Call([&] { asked = Now(); }), Type("5"),
               WaitMs(1000), Type("8"),  // during Oops: thrown away by the next turn
               SyncKey(), Call([] { EXPECT_EQ(Pixel(134, 174), 0) << "the field is empty"; })},
              seed);
  ASSERT_EQ(r.ready.size(), 2u);
  EXPECT_EQ(KeyReadsBetween(r, asked + 1, r.ready[1]), 0);
}

TEST_F(Silent, ExerciseOneKeysTypedFromThePromptOnAreKept) {
  long seed =
      SeedWhere([] { return platform::rand() % 10 + 1 == 3 && platform::rand() % 10 + 1 == 8; });
  ASSERT_GE(seed, 0);
  GameDir dir(FixturePictures());
  std::uint32_t typed = 0;
  Result r = RunGame(dir.path(),
                     {TypeExtended(kDown), Type("1"), SyncKey(), Type("5"),
                      // Oops ends 2,110 ms after the answer; then the retrace, ClearKey and 25 ms.
                      WaitMs(300 + 1810 + 15 + 40), Call([&] { typed = Now(); }), Type("8"),
                      // The field opens about 2,040 ms later and reads the 8: a right answer.
                      WaitMs(2500), Call([] { EXPECT_EQ(Pixel(140, 64), kMouthOpen); }), SyncKey()},
                     seed);
  // The second field never waits: the 8 is there when it opens after the prompt. The next wait
  // is the third turn's field.
  ASSERT_EQ(r.ready.size(), 2u);
  EXPECT_TRUE(HasKeyRead(r, '8', typed + 1000, typed + 2500));
  EXPECT_EQ(KeyReadsBetween(r, typed, r.ready[1]), 1);
}

// ---- Exercise two -----------------------------------------------------------------------------

TEST_F(Silent, ExerciseTwoClimbsToTheTop) {
  struct Case {
    int range;
    int top_x, top_y;  // the cat after the last step
  } cases[] = {{10, 150, 90}, {20, 300, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    GameDir dir(FixturePictures());
    std::vector<Step> steps;
    if (c.range == 10) steps.push_back(TypeExtended(kDown));
    steps.push_back(Type("2"));
    steps.push_back(SyncKey());
    steps.push_back(Call([&] {
      // The staircase: step 1 and the top step, risers, treads and labels.
      EXPECT_EQ(Pixel(16, 198), 232);
      EXPECT_EQ(Pixel(16, 189), 232);
      EXPECT_EQ(Pixel(30, 189), 232);
      EXPECT_EQ(Pixel(31, 189), 233) << "step 2 rises from where step 1 ends";
      EXPECT_TRUE(GlyphShown(18, 191, '1', 232));
      int n = c.range;
      EXPECT_EQ(Pixel(1 + 15 * n, 207 - 9 * n), 231 + n);
      EXPECT_EQ(Pixel(16 + 15 * n, 198 - 9 * n), 231 + n);
      EXPECT_TRUE(
          GlyphShown(3 + 15 * n, 200 - 9 * n, Digits(n)[0], static_cast<std::uint8_t>(231 + n)));
      EXPECT_EQ(Pixel(17 + 15 * n, 197 - 9 * n), 0) << "no step above the top";
      EXPECT_EQ(Pixel(0, 180), kSmallCat);
      EXPECT_EQ(Pixel(15, 197), kSmallCat);
    }));
    std::uint32_t last = 0;
    for (int n = 1; n <= c.range; n++) {
      steps.push_back(Type(Digits(n)));
      if (n < c.range) {
        steps.push_back(SyncKey());
        steps.push_back(Call([n] {
          // After n right answers the cat stands on step n, and step n + 1 is asked.
          EXPECT_EQ(Pixel(15 * n, 180 - 9 * n), kSmallCat);
          EXPECT_EQ(Pixel(15 * n - 15, 206 - 9 * n), 0) << "the old place is wiped";
        }));
      }
    }
    steps.push_back(Call([&] { last = Now(); }));
    steps.push_back(WaitMs(500));
    steps.push_back(Call([&] {
      EXPECT_EQ(Pixel(c.top_x, c.top_y), kSmallCat);
      EXPECT_EQ(Pixel(c.top_x + 15, c.top_y + 17), kSmallCat);
      EXPECT_FALSE(MenuShown()) << "the pause of a second at the top";
    }));
    steps.push_back(SyncKey());
    steps.push_back(Call([] { EXPECT_TRUE(MenuShown()); }));
    Result r = RunGame(dir.path(), steps);
    EXPECT_TRUE(r.steps_done);
    ASSERT_EQ(r.ready.size(), static_cast<std::size_t>(c.range) + 1);
    EXPECT_GE(r.ready.back() - last, 1000u);
    EXPECT_LE(r.ready.back() - last, 1000u + 15);
  }
}

TEST_F(Silent, ExerciseTwoWrongStepIsAskedAgain) {
  GameDir dir(FixturePictures());
  Result r = RunGame(dir.path(),
                     {Type("2"), SyncKey(), Type("7"), SyncKey(), Call([] {
                        EXPECT_EQ(Pixel(0, 180), kSmallCat) << "the cat stays";
                        EXPECT_EQ(Pixel(134, 174), 0) << "the field is wiped";
                      }),
                      Type("1"), SyncKey(), Call([] {
                        EXPECT_EQ(Pixel(15, 171), kSmallCat);
                        EXPECT_EQ(Pixel(0, 197), 0);
                      }),
                      // Step 2 answered with 1: wrong, asked again; then right.
                      Type("1"), SyncKey(), Call([] { EXPECT_EQ(Pixel(15, 171), kSmallCat); }),
                      Type("2"), SyncKey(), Call([] { EXPECT_EQ(Pixel(30, 162), kSmallCat); })});
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.ready.size(), 5u);
}

TEST_F(Silent, ExerciseTwoTwoDigitStepsAndEsc) {
  GameDir dir(FixturePictures());
  std::vector<Step> steps{Type("2")};
  for (int n = 1; n <= 9; n++) {
    steps.push_back(SyncKey());
    steps.push_back(Type(Digits(n)));
  }
  // Step 10 takes two digits: one digit leaves the field open, and Esc leaves the exercise.
  steps.push_back(SyncKey());
  steps.push_back(Type("1"));
  steps.push_back(SyncKey());
  steps.push_back(Call([] { EXPECT_EQ(Pixel(134, 174), kDigitZero + 1); }));
  steps.push_back(Type("\x1b"));
  steps.push_back(SyncKey());
  steps.push_back(Call([] { EXPECT_TRUE(MenuShown()); }));
  Result r = RunGame(dir.path(), steps);
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.ready.size(), 12u);
}

// ---- Exercise three ---------------------------------------------------------------------------

TEST_F(Silent, ExerciseThreeDrawsTheCats) {
  struct Case {
    int range;
    int count;
    int last_x, last_y;  // the last cat
    int label_x;         // its label, one row below it
  } cases[] = {{10, 1, 10, 36, 15},
               {20, 1, 10, 36, 15},
               {20, 6, 10, 68, 15},
               {10, 10, 138, 68, 140},
               {20, 20, 138, 132, 140}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " cats with range " << c.range);
    long seed = SeedForFirst(c.range, c.count);
    GameDir dir(FixturePictures());
    std::vector<Step> steps;
    if (c.range == 10) steps.push_back(TypeExtended(kDown));
    steps.push_back(Type("3"));
    steps.push_back(SyncKey());
    steps.push_back(Call([&] {
      EXPECT_EQ(Pixel(c.last_x, c.last_y), kSmallCat);
      EXPECT_EQ(Pixel(c.last_x + 15, c.last_y + 17), kSmallCat);
      std::string label = Digits(c.count);
      for (std::size_t i = 0; i < label.size(); i++) {
        EXPECT_TRUE(GlyphShown(c.label_x + 8 * static_cast<int>(i), c.last_y + 19, label[i],
                               static_cast<std::uint8_t>(231 + c.count)));
      }
      int next_x = c.last_x + 32 >= 170 ? 10 : c.last_x + 32;
      int next_y = c.last_x + 32 >= 170 ? c.last_y + 32 : c.last_y;
      if (next_y < 164) {
        EXPECT_EQ(Pixel(next_x, next_y), 0) << "no cat after the last";
      }
      EXPECT_EQ(Pixel(170, 80), kCatUpper);
      EXPECT_EQ(Pixel(319, 199), kCatUpper) << "only the top 120 rows of the cat";
      EXPECT_EQ(Pixel(170, 180), kCatUpper);
    }));
    Result r = RunGame(dir.path(), steps, seed);
    EXPECT_TRUE(r.steps_done);
    EXPECT_EQ(r.ready.size(), 1u);
  }
}

TEST_F(Silent, ExerciseThreeAnswers) {
  struct Case {
    const char* name;
    int first, second;
    std::string keys;
    Outcome outcome;
  } cases[] = {
      {"right", 20, 3, "20", Right},
      {"wrong", 20, 3, "19", Wrong},
      {"Esc", 20, 3, "2\x1b", BackToMenu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long seed = SeedWhere([&] {
      return platform::rand() % 20 + 1 == c.first && platform::rand() % 20 + 1 == c.second;
    });
    ASSERT_GE(seed, 0);
    GameDir dir(FixturePictures());
    std::vector<Step> steps{Type("3"), SyncKey(), Type(c.keys),
                            WaitMs(c.outcome == BackToMenu ? 330 : 450)};
    steps.push_back(Call([&] {
      if (c.outcome == BackToMenu) {
        EXPECT_TRUE(MenuShown());
      } else {
        EXPECT_EQ(Pixel(239, 144), c.outcome == Right ? kMouthOpen : kMouthWrong);
      }
    }));
    if (c.outcome != BackToMenu) {
      steps.push_back(SyncKey());
      steps.push_back(Call([] {
        // The twenty cats are wiped and three drawn; the field's erase took the big cat's
        // left four columns in the rows of the field.
        EXPECT_EQ(Pixel(74, 36), kSmallCat);
        EXPECT_EQ(Pixel(106, 36), 0);
        EXPECT_EQ(Pixel(138, 132), 0);
        EXPECT_TRUE(GlyphShown(79, 55, '3', 234));
        EXPECT_EQ(Pixel(170, 174), 0);
        EXPECT_EQ(Pixel(173, 192), 0);
        EXPECT_EQ(Pixel(174, 174), kCatUpper);
        EXPECT_EQ(Pixel(170, 173), kCatUpper);
        EXPECT_EQ(Pixel(170, 193), kCatUpper);
      }));
    }
    Result r = RunGame(dir.path(), steps, seed);
    EXPECT_TRUE(r.steps_done);
  }
}

// ---- Whole games ------------------------------------------------------------------------------

TEST_F(Silent, FullGameOfAllThreeExercises) {
  long seed = SeedWhere([] {
    // Exercise one draws 4 and one more number, exercise two draws once a step (ten steps),
    // then exercise three draws 7 (Range 10 by then).
    if (platform::rand() % 20 + 1 != 4) return false;
    for (int i = 0; i < 11; i++) platform::rand();
    return platform::rand() % 10 + 1 == 7;
  });
  ASSERT_GE(seed, 0);
  GameDir dir(FixturePictures());
  std::vector<Step> steps{Type("1"),
                          SyncKey(),
                          Type("4"),
                          SyncKey(),
                          Type("\x1b"),
                          SyncKey(),
                          Call([] { CheckMenu(20, 0); }),
                          TypeExtended(kDown),
                          TypeExtended(kRight),
                          Type("2")};
  for (int n = 1; n <= 10; n++) {
    steps.push_back(SyncKey());
    steps.push_back(Type(Digits(n)));
  }
  steps.push_back(SyncKey());
  steps.push_back(Call([] { CheckMenu(10, 1); }));
  steps.push_back(Type("3"));
  steps.push_back(SyncKey());
  steps.push_back(Type("7"));
  steps.push_back(SyncKey());
  steps.push_back(Type("\x1b"));
  steps.push_back(SyncKey());
  steps.push_back(Call([] {
    CheckMenu(10, 1);
    EXPECT_EQ(Option, 3);
  }));
  steps.push_back(Type("\x1b"));
  Result r = RunGame(dir.path(), steps, seed);
  EXPECT_TRUE(r.steps_done);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.ready.size(), 3u + 10 + 1 + 3);
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
}

// 10,000 random keys through the menu and the exercises: the game keeps going and ends.
namespace soak {
std::mt19937 Random(12345);
int Typed = 0;
int Read = 0;
int Exercises = 0;  // exercise starts seen: keys 1 to 3 read at the menu
bool AtMenu = false;
constexpr int kKeys = 10000;

void Hook(platform::TraceEvent event, std::uint32_t, const void*, int code) {
  if (event != platform::TraceEvent::KeyRead) return;
  Read++;
  if (AtMenu && code >= '1' && code <= '3') Exercises++;
}

void Drive(headless::Block where) {
  AtMenu = Pixel(0, 0) == 148;
  if (Typed >= kKeys) {
    // Esc until the game has left every exercise and the menu.
    if (where == headless::Block::KeyWait) headless::TypeKeyAt(Now(), 27, 1);
    return;
  }
  // Keys come while the game waits for one, and now and then during its pauses.
  bool waiting = where == headless::Block::KeyWait;
  if (!waiting && Random() % 8 != 0) return;
  static const int kChoices[][2] = {{'0', 11}, {'1', 2}, {'2', 3},  {'3', 4}, {'5', 6}, {'9', 10},
                                    {8, 14},   {27, 1},  {0, 72},   {0, 80},  {0, 75},  {0, 77},
                                    {'a', 30}, {13, 28}, {' ', 57}, {0, 71},  {'7', 8}, {'4', 5}};
  const int* key = kChoices[Random() % (sizeof kChoices / sizeof kChoices[0])];
  // Esc at the menu, or typed ahead to reach it, would end the game early.
  if (key[0] == 27 && (!waiting || Pixel(0, 0) == 148)) key = kChoices[1 + Random() % 5];
  headless::TypeKeyAt(Now(), key[0], key[1]);
  Typed++;
}
}  // namespace soak

TEST_F(Silent, SoakOfRandomKeys) {
  GameDir dir(FixturePictures());
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  headless::Reset();
  headless::SetCalendarTime(777);
  headless::SetDriver(soak::Drive);
  platform::SetTraceHook(soak::Hook);
  int status = platform::Run(NubboMain);
  headless::SetDriver(nullptr);
  platform::SetTraceHook(nullptr);
  std::filesystem::current_path(home);
  std::printf("soak: %d keys typed, %d read, %d exercises started, %u virtual ms\n", soak::Typed,
              soak::Read, soak::Exercises, static_cast<unsigned>(Now()));
  EXPECT_EQ(status, 0);
  EXPECT_GE(soak::Typed, soak::kKeys);
  // Each key costs at most a few seconds of feedback and pauses.
  EXPECT_LT(Now(), static_cast<std::uint32_t>(soak::kKeys) * 8000u);
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode) << "ended through the shut-down";
}

}  // namespace
