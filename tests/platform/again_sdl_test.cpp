// Say it again on the desktop back end: R typed while the game waits for a key plays the clips of
// the current question again (the sound's own copy, not the game's source) and hands the game no
// key; R typed elsewhere, or after Esc has left the question, says nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/sdl/sdl_testing.h"

namespace {

namespace st = platform::sdl_testing;

const bool drivers_chosen = [] {
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("NUBBO_WINDOWED", "1", 1);
  return true;
}();

std::function<int()> body;
int RunBody() { return body(); }
int RunInMachine(std::function<int()> f) {
  body = std::move(f);
  return platform::Run(RunBody);
}

const char question_tag = 0;
int pulled = 0;
int ended = 0;

// 50 ms of a square wave at 11025 Hz.
int PullQuestion(std::int16_t* out, int max, int* rate) {
  *rate = 11025;
  int n = std::min(max, 551 - pulled);
  for (int i = 0; i < n; i++) out[i] = ((pulled + i) / 10 % 2) ? 8000 : -8000;
  pulled += n;
  return n;
}

std::vector<std::string> events;
// The key the test types once the question is said again (0: none).
const char* after_again = nullptr;

void OnTrace(platform::TraceEvent event, std::uint32_t, const void* tag, int code) {
  if (event == platform::TraceEvent::SoundStart) {
    events.push_back(tag == platform::AgainTag() ? "again" : "play");
    if (tag == platform::AgainTag() && after_again != nullptr) st::PushText(after_again);
  } else if (event == platform::TraceEvent::KeyRead) {
    events.push_back("key " + std::to_string(code));
  }
}

// One turn: the game empties its keys, says its question and waits until it has been said.
void AskQuestion() {
  while (platform::kbhit()) platform::getch();
  pulled = ended = 0;
  platform::SoundStart(
      PullQuestion, [] { ++ended; }, &question_tag);
  std::uint32_t start = platform::Milliseconds();
  while (ended == 0 && platform::Milliseconds() - start < 3000) platform::Idle();
}

int ReadKey() {
  int code = platform::getch();
  platform::NoteKeyRead(code);
  return code;
}

TEST(SayItAgain, RInAKeyWaitSaysTheQuestionAgainAndIsNoKey) {
  RunInMachine([] {
    if (!platform::SoundOpen()) {
      ADD_FAILURE() << "the dummy audio driver did not open";
      return 0;
    }
    events.clear();
    platform::SetTraceHook(OnTrace);
    AskQuestion();
    EXPECT_EQ(ended, 1);
    after_again = "5";
    st::PushText("r");
    EXPECT_EQ(ReadKey(), '5');
    // A second R in the next key wait of the same question (a second digit) says it once more.
    after_again = "6";
    st::PushText("R");
    EXPECT_EQ(ReadKey(), '6');
    EXPECT_EQ(pulled, 551) << "the question's own source was pulled again";
    // R while the game does not wait for a key (the praise) is dropped.
    st::PushText("r");
    platform::delay(50);
    st::PushText("7");
    EXPECT_EQ(ReadKey(), '7');
    // Esc leaves the question: at the menu R says nothing.
    st::PushKeyDown(st::Key::Escape, 0);
    ReadKey();
    st::PushText("r");
    platform::delay(50);
    st::PushText("1");
    EXPECT_EQ(ReadKey(), '1');
    platform::SetTraceHook(nullptr);
    after_again = nullptr;
    platform::SoundClose();
    std::vector<std::string> expected = {"play",   "again",  "key 53", "again",
                                         "key 54", "key 55", "key 27", "key 49"};
    EXPECT_EQ(events, expected);
    return 0;
  });
}

}  // namespace
