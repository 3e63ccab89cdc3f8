// nubbo-replay --progress: the rows the game's own play implies, played on the headless machine
// with the shipped data. The calendar is a multiple of 65536 plus the seed of a stored replay,
// so the numbers asked are the ones those replays show (the game seeds with the low 16 bits).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

constexpr long kBase = 1699938304;  // 2023-11-14T05:05:04 UTC, 25939 x 65536

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReplayProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replayprogress-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    record_ = dir_ / "progress.csv";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays `script` with the calendar at `seconds` in the time zone `tz`, with `more` options
  // (already quoted for the shell); the runner's status.
  int Play(long seconds, const std::string& script, const char* tz = "UTC",
           const std::string& more = "") {
    fs::path script_file = dir_ / "script.txt";
    std::ofstream(script_file) << script;
    std::string command =
        std::string("TZ=") + tz + " SOUND='" NUBBO_DATA_DIR "' BLASTER='A220 I5 D1 H5 T6' '" +
        NUBBO_REPLAY_PATH + "' --time " + std::to_string(seconds) + " --progress '" +
        record_.string() + "' " + more + " '" + script_file.string() + "' 2>/dev/null";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
  fs::path record_;
};

TEST_F(ReplayProgress, ExerciseOneRightAndWrong) {
  // Seed 42 asks 2, then 14. A wrong 7; then 14 typed after a Backspace; Esc gives no row.
  ASSERT_EQ(Play(kBase + 42,
                 "sync\nkey 1\nsync\nkey 7\nsync\nkey 1 Backspace 1 4\nsync\nkey Esc\nsync\n"),
            0);
  EXPECT_EQ(ReadText(record_),
            "time,exercise,asked,answer,right,child\n"
            "2023-11-14 05:05:48,1,2,7,0,\n"
            "2023-11-14 05:05:53,1,14,14,1,\n");
}

TEST_F(ReplayProgress, ExerciseTwoRightStepAndWrongStep) {
  // Step 1 right, step 2 answered 3 (wrong) and then 2; Esc in the field of step 3.
  ASSERT_EQ(
      Play(kBase + 7, "sync\nkey 2\nsync\nkey 1\nsync\nkey 3\nsync\nkey 2\nsync\nkey Esc\nsync\n"),
      0);
  EXPECT_EQ(ReadText(record_),
            "time,exercise,asked,answer,right,child\n"
            "2023-11-14 05:05:11,2,1,1,1,\n"
            "2023-11-14 05:05:12,2,2,3,0,\n"
            "2023-11-14 05:05:13,2,2,2,1,\n");
}

TEST_F(ReplayProgress, ExerciseThreeRightAndWrongCount) {
  // Seed 123 shows 8 cats, then 5, then 14. The wrong count keeps no number of cats; Esc after
  // one digit of the third gives no row.
  ASSERT_EQ(Play(kBase + 123,
                 "sync\nkey 3\nsync\nkey 5\nsync\nkey 5\nsync\nkey 1\nwait 100\nkey Esc\nsync\n"),
            0);
  EXPECT_EQ(ReadText(record_),
            "time,exercise,asked,answer,right,child\n"
            "2023-11-14 05:07:08,3,,5,0,\n"
            "2023-11-14 05:07:12,3,5,5,1,\n");
}

TEST_F(ReplayProgress, RowsAreAppendedInLocalTime) {
  // A second run appends under the same header; the clock reads in the zone TZ names.
  ASSERT_EQ(Play(kBase + 42, "sync\nkey 1\nsync\nkey 7\nsync\nkey Esc\nsync\n"), 0);
  ASSERT_EQ(Play(kBase + 42, "sync\nkey 1\nsync\nkey 7\nsync\nkey Esc\nsync\n", "XST-2"), 0);
  EXPECT_EQ(ReadText(record_),
            "time,exercise,asked,answer,right,child\n"
            "2023-11-14 05:05:48,1,2,7,0,\n"
            "2023-11-14 07:05:48,1,2,7,0,\n");
}

TEST_F(ReplayProgress, RowsNameTheChildGiven) {
  const std::string script = "sync\nkey 1\nsync\nkey 7\nsync\nkey Esc\nsync\n";
  ASSERT_EQ(Play(kBase + 42, script, "UTC", "--child Leo"), 0);
  ASSERT_EQ(Play(kBase + 42, script, "UTC", "--child 'Mia, the \"elder\"'"), 0);
  ASSERT_EQ(Play(kBase + 42, script), 0);
  EXPECT_EQ(ReadText(record_),
            "time,exercise,asked,answer,right,child\n"
            "2023-11-14 05:05:48,1,2,7,0,Leo\n"
            "2023-11-14 05:05:48,1,2,7,0,\"Mia, the \"\"elder\"\"\"\n"
            "2023-11-14 05:05:48,1,2,7,0,\n");
}

// Every name of the shared table goes into the runner's record as the game writes it: none
// starts a cell a spreadsheet would run.
TEST_F(ReplayProgress, NamesAreWrittenAsTheSharedTableSays) {
  const std::string script = "sync\nkey 1\nsync\nkey 7\nsync\nkey Esc\nsync\n";
  std::istringstream table(ReadText(NUBBO_CSV_NAMES));
  std::string expected = "time,exercise,asked,answer,right,child\n";
  int names = 0;
  for (std::string line; std::getline(table, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    ASSERT_NE(tab, std::string::npos) << line;
    std::string quoted = "'";  // for the shell: ' as '\''
    for (char c : line.substr(0, tab))
      quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
    ASSERT_EQ(Play(kBase + 42, script, "UTC", "--child " + quoted), 0) << line;
    expected += "2023-11-14 05:05:48,1,2,7,0," + line.substr(tab + 1) + "\n";
    names++;
  }
  EXPECT_GT(names, 10);
  EXPECT_EQ(ReadText(record_), expected);
}

TEST_F(ReplayProgress, ANameTheGameWouldNotWriteIsRefused) {
  const std::string script = "sync\nkey 1\nsync\nkey 7\nsync\nkey Esc\nsync\n";
  for (const char* child :
       {"''", "' Leo'", "\"$(printf 'Le\\to')\"", "12345678901234567890123456789012345678901"}) {
    SCOPED_TRACE(child);
    EXPECT_EQ(Play(kBase + 42, script, "UTC", std::string("--child ") + child), 2);
    EXPECT_FALSE(fs::exists(record_));
  }
}

TEST_F(ReplayProgress, AMenuLeftAtOnceWritesNothing) {
  ASSERT_EQ(Play(kBase, "sync\nkey 1\nsync\nkey Esc\nsync\nkey Esc\n"), 0);
  EXPECT_FALSE(fs::exists(record_));
}

}  // namespace
