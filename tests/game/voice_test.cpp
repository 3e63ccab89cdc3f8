// The game with its shipped data and voice on the headless machine: which clips play in which
// order, and where the game waits for them on the virtual clock.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/nubbo1.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/game/harness.h"
#include "voice/voice.h"

using namespace gametest;

namespace {

constexpr int kRight = 77, kDown = 80;

class Voiced : public testing::Test {
 protected:
  void SetUp() override {
    setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
    setenv("SOUND", NUBBO_DATA_DIR, 1);
  }
  void TearDown() override {
    unsetenv("BLASTER");
    unsetenv("SOUND");
  }
};

struct Play {
  std::uint32_t ms;
  int clip;
};

std::vector<Play> Plays(const Result& r) {
  std::vector<Play> plays;
  for (const Event& e : r.events) {
    if (e.kind == platform::TraceEvent::SoundStart) plays.push_back({e.ms, e.clip});
  }
  return plays;
}

std::vector<int> Clips(const Result& r) {
  std::vector<int> clips;
  for (const Play& p : Plays(r)) clips.push_back(p.clip);
  return clips;
}

// The first time the status word fell to 0 after `from` (a clip started then has not ended).
std::uint32_t IdleAfter(const Result& r, std::uint32_t from) {
  for (const Event& e : r.events) {
    if (e.kind == platform::TraceEvent::SoundIdle && e.ms > from) return e.ms;
  }
  return headless::kNever;
}

TEST_F(Voiced, ExerciseOneFeedbackClips) {
  struct Case {
    const char* name;
    bool right;
    int gender;
    std::vector<int> clips;  // with the number 4 shown (clip 3)
  } cases[] = {
      {"right, girl", true, 0, {20, 3, 21, 22, 20}},
      {"right, boy", true, 1, {20, 3, 21, 23, 20}},
      {"wrong", false, 0, {20, 3, 24, 25, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    long seed = SeedWhere([] { return platform::rand() % 20 + 1 == 4; });
    std::vector<Step> steps;
    if (c.gender == 1) steps.push_back(TypeExtended(kRight));
    std::uint32_t answered = 0;
    steps.push_back(Type("1"));
    steps.push_back(SyncKey());
    steps.push_back(Call([&] { answered = Now(); }));
    steps.push_back(Type(c.right ? "4" : "7"));
    steps.push_back(SyncKey());
    Result r = RunGame(NUBBO_DATA_DIR, steps, seed);
    ASSERT_EQ(r.output, "") << "voice output opened";
    // The last is the next turn's prompt (its number word follows).
    std::vector<int> clips = Clips(r);
    ASSERT_GE(clips.size(), c.clips.size());
    EXPECT_EQ(std::vector<int>(clips.begin(), clips.begin() + c.clips.size()), c.clips);
    std::vector<Play> plays = Plays(r);
    // The prompt is waited for before the number is shown; the number word is not.
    EXPECT_GE(plays[1].ms, IdleAfter(r, plays[0].ms));
    EXPECT_LE(answered, IdleAfter(r, plays[1].ms) + 1)
        << "the field opened while the number was said";
    // Feedback starts 300 ms after the answer; its second clip waits for the first.
    EXPECT_EQ(plays[2].ms, answered + 300);
    EXPECT_GE(plays[3].ms, IdleAfter(r, plays[2].ms));
    if (!c.right) {
      EXPECT_GE(plays[3].ms, plays[2].ms + 400) << "the wrong mouth stays 300 ms";
    }
    // The next turn starts only after the feedback's last clip has ended.
    EXPECT_GE(plays[4].ms, IdleAfter(r, plays[3].ms));
  }
}

TEST_F(Voiced, ExerciseTwoClipsAndTheTop) {
  std::vector<Step> steps{TypeExtended(kDown), Type("2")};
  std::uint32_t first_answer = 0;
  steps.push_back(SyncKey());
  steps.push_back(Call([&] { first_answer = Now(); }));
  steps.push_back(Type("5"));  // wrong for step 1
  for (int n = 1; n <= 10; n++) {
    steps.push_back(SyncKey());
    steps.push_back(Type(std::to_string(n)));
  }
  steps.push_back(SyncKey());
  Result r = RunGame(NUBBO_DATA_DIR, steps, 99);
  std::vector<int> clips = Clips(r);
  // Step 1 always brings the prompt (also again after the wrong answer); the wrong answer gets
  // the step's word and the correction; each right one the word and the short praise.
  ASSERT_GE(clips.size(), 6u);
  EXPECT_EQ(std::vector<int>(clips.begin(), clips.begin() + 6),
            (std::vector<int>{26, 0, 25, 26, 0, 21}));
  std::vector<int> rest;
  for (std::size_t i = 6; i < clips.size(); i++) {
    if (clips[i] != 26) rest.push_back(clips[i]);  // the prompt comes by chance on later steps
  }
  std::vector<int> expected;
  for (int n = 2; n <= 10; n++) {
    expected.push_back(n - 1);
    expected.push_back(21);
  }
  expected.push_back(22);  // the praise to the child at the top
  EXPECT_EQ(rest, expected);
  std::vector<Play> plays = Plays(r);
  // The menu comes a second after the last praise has ended.
  std::uint32_t top = IdleAfter(r, plays.back().ms);
  ASSERT_EQ(r.ready.size(), 12u);
  EXPECT_GE(r.ready.back(), top + 1000);
  EXPECT_LE(r.ready.back(), top + 1000 + 15);
  EXPECT_EQ(plays[0].ms, r.ready[0]) << "the field opens with the prompt, not after it";
}

TEST_F(Voiced, ExerciseTwoEscWaitsForThePrompt) {
  Result r = RunGame(NUBBO_DATA_DIR, {Type("2"), SyncKey(), Type("\x1b"), SyncKey()}, 1);
  EXPECT_EQ(Clips(r), std::vector<int>{26});
  ASSERT_EQ(r.ready.size(), 2u);
  std::uint32_t idle = IdleAfter(r, r.ready[0]);
  ASSERT_NE(idle, headless::kNever);
  EXPECT_GT(idle, r.ready[0]);
  EXPECT_GE(r.ready[1], idle) << "the menu only after the prompt has ended";
}

TEST_F(Voiced, ExerciseThreePromptIsWaitedFor) {
  long seed = SeedWhere([] { return platform::rand() % 20 + 1 == 2; });
  Result r = RunGame(NUBBO_DATA_DIR, {Type("3"), SyncKey(), Type("2"), SyncKey()}, seed);
  EXPECT_EQ(Clips(r), (std::vector<int>{27, 21, 22, 27}));
  std::vector<Play> plays = Plays(r);
  ASSERT_FALSE(r.ready.empty());
  EXPECT_GE(r.ready[0], IdleAfter(r, plays[0].ms));
}

TEST_F(Voiced, EscAtOnceClosesVoiceAndEnds) {
  Result r = RunGame(NUBBO_DATA_DIR, {SyncKey(), Type("\x1b")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output, "");
  EXPECT_TRUE(Plays(r).empty());
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
  EXPECT_EQ(lpVoiceBuffer, nullptr) << "voice output closed at shut-down";
}

TEST_F(Voiced, MissingPictureFileClosesVoiceBeforeTheFatalEnd) {
  GameDir dir(std::vector<std::uint8_t>{});
  std::filesystem::copy_file(std::filesystem::path(NUBBO_DATA_DIR) / "NUBBO123.VOX",
                             dir.path() / "NUBBO123.VOX");
  Result r = RunGame(dir.path(), {SyncKey()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.output, "Can't open image file for reading\n") << "voice output had opened";
  EXPECT_EQ(lpVoiceBuffer, nullptr) << "no voice left open after the fatal end";
  EXPECT_EQ(Blaster, 0);
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
}

TEST_F(Voiced, BothDataFilesMissingPrintTwoMessagesOnLinesOfTheirOwn) {
  GameDir dir(std::vector<std::uint8_t>{});
  Result r = RunGame(dir.path(), {SyncKey()});
  EXPECT_EQ(r.status, 1);
  // The voice message ends without a line feed; the picture message starts a line of its own.
  EXPECT_EQ(r.output, "\nOpen NUBBO123.VOX failed.\nCan't open image file for reading\n");
  EXPECT_EQ(platform::VideoMode(), platform::kTextMode);
}

// The clip table: each clip's space added to the one before must land on the clip's start.
TEST(ClipTable, EachClipStartsAtItsOffsetInTheVoiceData) {
  std::vector<char> data(kVoiceBytes);
  char* saved = lpVoiceBuffer;
  lpVoiceBuffer = data.data();
  InitVoices();
  const std::uint8_t* base = reinterpret_cast<std::uint8_t*>(data.data());
  for (int i = 0; i < kVoiceCount; i++) {
    EXPECT_EQ(Voices[i] - base, kVoiceStart[i]) << "clip " << i;
  }
  EXPECT_EQ(Voices[0], base);
  EXPECT_EQ(Voices[27] - base, 206401);
  EXPECT_EQ(kVoiceBytes - (Voices[27] - base), 13983) << "the last clip's space";

  // Without a loaded voice file no entry points anywhere.
  lpVoiceBuffer = nullptr;
  InitVoices();
  for (int i = 0; i < kVoiceCount; i++) EXPECT_EQ(Voices[i], nullptr) << "clip " << i;
  lpVoiceBuffer = saved;
}

}  // namespace
