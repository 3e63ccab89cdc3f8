// The runner's practice: --practice asks only the chosen numbers, --missed-first brings a missed
// number back more often and no longer once it is known, and R says the question again while the
// answer field keeps its digits. Scripted children answer with the runner's `answer` command.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string trace;
  std::vector<int> asked;  // the numbers the `answer` lines saw asked, in order
};

class ReplayPractice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replaypractice-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Play(const std::string& script, const std::string& options) {
    std::ofstream(dir_ / "script.txt") << script;
    std::string command = "cd '" + dir_.string() +
                          "' && SOUND='" NUBBO_DATA_PATH
                          "' BLASTER='A220 I5 D1 H5 T6' timeout 120 '" NUBBO_REPLAY_PATH "' " +
                          options + " script.txt 2>trace.txt >/dev/null";
    int status = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(dir_ / "trace.txt");
    std::string line;
    while (std::getline(in, line)) {
      run.trace += line + "\n";
      std::istringstream words(line);
      std::string ms, what;
      int n = 0;
      if (words >> ms >> what >> n && what == "answer") run.asked.push_back(n);
    }
    return run;
  }

  fs::path dir_;
};

// `count` turns of an exercise (1 or 3) from the menu, each answered by `answer`, then Esc.
std::string Turns(char exercise, int count, const std::string& answer, bool range10 = false) {
  std::string script = "sync\n";
  if (range10) script += "key Down\nsync\n";
  script += std::string("key ") + exercise + "\n";
  for (int i = 0; i < count; i++) script += "sync\n" + answer + "\n";
  return script + "sync\nkey Esc\nsync\n";
}

std::map<int, int> Spread(const std::vector<int>& asked) {
  std::map<int, int> spread;
  for (int n : asked) spread[n]++;
  return spread;
}

TEST_F(ReplayPractice, APracticeSetAsksOnlyItsNumbersInExercisesOneAndThree) {
  Outcome run = Play(Turns('1', 100, "answer") + Turns('3', 100, "answer miss 9").substr(5),
                     "--time 77 --practice 6,9");
  ASSERT_EQ(run.status, 0) << run.trace;
  ASSERT_EQ(run.asked.size(), 200u);
  std::map<int, int> spread = Spread(run.asked);
  EXPECT_EQ(spread.size(), 2u);
  EXPECT_GT(spread[6], 50);
  EXPECT_GT(spread[9], 50);
}

TEST_F(ReplayPractice, ASetOutsideTheMenusRangeAsksTheRange) {
  Outcome run = Play(Turns('1', 40, "answer", true), "--practice 11-20");
  ASSERT_EQ(run.status, 0) << run.trace;
  ASSERT_EQ(run.asked.size(), 40u);
  for (int n : run.asked) EXPECT_TRUE(n >= 1 && n <= 10) << n;
}

TEST_F(ReplayPractice, MissedFirstAsksAMissedNumberMoreOftenAndStaysInTheRange) {
  for (bool range10 : {false, true}) {
    std::string script = Turns('1', 200, "answer miss 7", range10);
    Outcome plain = Play(script, "--time 5");
    Outcome missed = Play(script, "--time 5 --missed-first");
    ASSERT_EQ(plain.status, 0) << plain.trace;
    ASSERT_EQ(missed.status, 0) << missed.trace;
    ASSERT_EQ(missed.asked.size(), 200u);
    int top = range10 ? 10 : 20;
    for (int n : missed.asked) EXPECT_TRUE(n >= 1 && n <= top) << n;
    int plain7 = Spread(plain.asked)[7];
    int missed7 = Spread(missed.asked)[7];
    EXPECT_GE(missed7, 2 * plain7) << "range " << top << ": plain " << plain7;
    EXPECT_GT(plain7, 0);
  }
}

TEST_F(ReplayPractice, AChildWhoGetsEverythingRightSeesThePlainSpreadAgain) {
  // A week-old record in which Mia missed 7 and 12 again and again.
  std::ofstream record(dir_ / "progress.csv");
  record << "time,exercise,asked,answer,right,child\n";
  for (int i = 0; i < 6; i++) {
    record << "1970-01-01 00:0" << i << ":00,1,7,8,0,Mia\n";
    record << "1970-01-01 00:0" << i << ":30,1,12,13,0,Mia\n";
  }
  record.close();
  std::string script = Turns('1', 200, "answer");
  Outcome plain = Play(script, "--time 900");
  Outcome practised = Play(script, "--time 900 --missed-first --progress progress.csv --child Mia");
  ASSERT_EQ(practised.status, 0) << practised.trace;
  ASSERT_EQ(practised.asked.size(), 200u);
  ASSERT_EQ(plain.asked.size(), 200u);
  // First the missed numbers come back often; once every number is known, the draw is the game's.
  std::map<int, int> early = Spread({practised.asked.begin(), practised.asked.begin() + 20});
  EXPECT_GE(early[7] + early[12], 4);
  std::vector<int> late_plain(plain.asked.begin() + 100, plain.asked.end());
  std::vector<int> late(practised.asked.begin() + 100, practised.asked.end());
  EXPECT_EQ(late, late_plain);
}

TEST_F(ReplayPractice, RSaysTheQuestionAgainAndTheFieldKeepsItsDigit) {
  // 14 asks a two-digit answer: 1, then the question again, then 4 is taken as right.
  Outcome run = Play("sync\nkey 1\nsync\nkey 1\nsync\nagain\nsync\nkey 4\nsync\nkey Esc\nsync\n",
                     "--practice 14");
  ASSERT_EQ(run.status, 0) << run.trace;
  std::istringstream lines(run.trace);
  std::vector<std::string> events;
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string ms, what, value;
    words >> ms >> what;
    if (words >> value) what += " " + value;
    if (what != "ready" && what != "idle") events.push_back(what);
  }
  std::vector<std::string> expected = {"key 49",  "play 20", "play 13", "key 49",
                                       "again",   "key 52",  "play 21", "play 22",
                                       "play 20", "play 13", "key 27",  "exit 0"};
  EXPECT_EQ(events, expected) << run.trace;
}

// The length of each sound the trace shows, by what started it ("play 20", "again"), in order.
std::vector<std::pair<std::string, long>> Sounds(const std::string& trace) {
  std::vector<std::pair<std::string, long>> sounds;
  std::istringstream lines(trace);
  std::string line;
  long started = -1;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    long ms = 0;
    std::string what, value;
    words >> ms >> what;
    if (what == "play" || what == "again") {
      words >> value;
      sounds.emplace_back(value.empty() ? what : what + " " + value, -1);
      started = ms;
    } else if (what == "idle" && started >= 0 && !sounds.empty()) {
      sounds.back().second = ms - started;
      started = -1;
    }
  }
  return sounds;
}

TEST_F(ReplayPractice, TheQuestionSaidAgainIsThePromptAndTheNumberOrThePromptAlone) {
  struct Case {
    const char* exercise;
    std::vector<std::string> question;  // the clips the turn said before its answer field
  };
  const Case cases[] = {{"1", {"play 20", "play 13"}}, {"3", {"play 27"}}};
  for (const Case& c : cases) {
    Outcome run = Play(std::string("sync\nkey ") + c.exercise +
                           "\nsync\nwait 3000\nagain\nsync\nwait 3000\nkey Esc\nsync\n",
                       "--practice 14");
    ASSERT_EQ(run.status, 0) << run.trace;
    std::vector<std::pair<std::string, long>> sounds = Sounds(run.trace);
    ASSERT_EQ(sounds.size(), c.question.size() + 1) << run.trace;
    long question = 0;
    for (std::size_t i = 0; i < c.question.size(); i++) {
      EXPECT_EQ(sounds[i].first, c.question[i]);
      question += sounds[i].second;
    }
    EXPECT_EQ(sounds.back().first, "again");
    EXPECT_NEAR(sounds.back().second, question, 2) << run.trace;
  }
}

TEST_F(ReplayPractice, RDuringThePraiseOrAtTheMenuSaysNothing) {
  // The staircase climbed to its top (range 1-10) goes back to the menu by itself; from the
  // calendar time 4 its last step's turn says its prompt, which is no question at the menu.
  std::string staircase = "sync\nkey Down\nsync\nkey 2\n";
  for (int step = 1; step <= 9; step++) staircase += "sync\nkey " + std::to_string(step) + "\n";
  staircase += "sync\nkey 1 0\nsync\nkey r\nsync\n";
  const std::string scripts[] = {
      "sync\nkey 1\nsync\nkey 4\nwait 500\nkey r\nsync\nkey Esc\nsync\nkey r\nsync\n",
      staircase,
  };
  for (const std::string& script : scripts) {
    Outcome run = Play(script, "--time 4 --practice 4");
    ASSERT_EQ(run.status, 0) << run.trace;
    EXPECT_EQ(run.trace.find("again"), std::string::npos) << run.trace;
    EXPECT_NE(run.trace.find("play 21"), std::string::npos) << run.trace;  // the praise came
  }
}

TEST_F(ReplayPractice, RefusesANumberSetItCannotRead) {
  for (const char* bad : {"0", "21", "9-6", "6,,9", "six", ""}) {
    Outcome run = Play("sync\n", std::string("--practice '") + bad + "'");
    EXPECT_EQ(run.status, 2) << bad;
    EXPECT_NE(run.trace.find("--practice"), std::string::npos) << bad;
  }
}

}  // namespace
