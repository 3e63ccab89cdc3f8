// The desktop program played by switches under Xvfb: xdotool presses only Space and Enter in
// its window (--switch two), and exercise one is reached and answered right, the answer's row in
// the record the same as nubbo-replay's for the same calendar second and the same presses. Bad
// switch settings end with a message before any window opens.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_program;
using namespace std::chrono_literals;

// The rows of a record without their time: exercise,asked,answer,right.
std::vector<std::string> Untimed(const std::string& csv) {
  std::vector<std::string> rows;
  std::istringstream lines(csv);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("time,", 0) == 0 || line.empty()) continue;
    rows.push_back(line.substr(line.find(',') + 1));
  }
  return rows;
}

bool Installed(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) text += buffer;
    pclose(pipe);
  }
  return text;
}

// The presses that choose digit `d` from the first item (1): Space moves on, Enter chooses.
// Each press waits past the tremor guard's 0.3 s.
std::vector<std::string> DigitPresses(char d) {
  int moves = d == '0' ? 9 : d - '1';
  std::vector<std::string> keys(static_cast<std::size_t>(moves), "space");
  keys.push_back("Return");
  return keys;
}

class DesktopSwitches : public testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    dir_ = TempDir("switches");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = Spawn("Xvfb", {"-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"},
                  Environment({}, {}), dir_, dir_ / "xvfb.txt");
    close(fds[1]);
    std::string number;
    char ch;
    while (read(fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << ReadText(dir_ / "xvfb.txt");
    display_ = ":" + number;
  }

  void TearDown() override {
    Reap(game_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::vector<std::string> GameEnv() const {
    return Environment({{"DISPLAY", display_}, {"SDL_VIDEODRIVER", "x11"}, {"SDL_AUDIODRIVER", "dummy"},
                        {"NUBBO_WINDOWED", "1"}, {"XDG_STATE_HOME", (dir_ / "state").string()}, {"TZ", "UTC"}},
                       {"SOUND", "BLASTER", "WAYLAND_DISPLAY"});
  }

  void Press(const std::string& key) {
    std::string command = "DISPLAY=" + display_ + " xdotool key --window " + window_ + " " + key;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::this_thread::sleep_for(400ms);
  }

  // The runner's record for the calendar second `seconds` and a script.
  std::string RunnerRecord(long seconds, const std::string& script) {
    fs::path script_file = dir_ / "script.txt";
    fs::path record = dir_ / "runner.csv";
    fs::remove(record);
    WriteText(script_file, script);
    std::string command = "TZ=UTC SOUND='" NUBBO_DATA_DIR "' BLASTER='A220 I5 D1 H5 T6' '" NUBBO_REPLAY_PATH
                          "' --switch two --time " + std::to_string(seconds) + " --progress '" + record.string() +
                          "' '" + script_file.string() + "' 2>'" + (dir_ / "trace.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadText(record);
  }

  fs::path dir_;
  std::string display_;
  std::string window_;
  pid_t xvfb_ = -1;
  pid_t game_ = -1;
};

TEST_F(DesktopSwitches, TwoSwitchesReachExerciseOneAndAnswerRight) {
  // The game seeds its numbers with the calendar second it starts in: start it early in a second,
  // and again should its start have crossed into the next one.
  long seconds = 0;
  for (int attempt = 0; attempt < 5 && window_.empty(); attempt++) {
    auto into = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::system_clock::now().time_since_epoch()) % 1000;
    std::this_thread::sleep_for(1000ms - into + 20ms);
    seconds = std::time(nullptr);
    game_ = Spawn(NUBBO123_PATH, {"--switch", "two"}, GameEnv(), NUBBO_DATA_DIR, dir_ / "game.txt");
    ASSERT_GT(game_, 0);
    std::string found = Output("DISPLAY=" + display_ + " timeout 10 xdotool search --sync --onlyvisible --pid " +
                               std::to_string(game_) + " 2>/dev/null | tail -1");
    std::this_thread::sleep_for(300ms);  // pictures loaded, the seed drawn
    if (!found.empty() && std::time(nullptr) == seconds) {
      window_ = found.substr(0, found.find('\n'));
      break;
    }
    Reap(game_);
    game_ = -1;
  }
  ASSERT_FALSE(window_.empty()) << ReadText(dir_ / "game.txt");

  // The first number, from the runner's record of an answer (3, or 31 for two digits) at the
  // same second.
  std::string probe = RunnerRecord(seconds, "sync\nkey Enter\nsync\nkey Space\nwait 400\nkey Space\nwait 400\n"
                                            "key Enter\nwait 400\nkey Enter\nsync\n");
  std::vector<std::string> probe_rows = Untimed(probe);
  ASSERT_FALSE(probe_rows.empty()) << probe << ReadText(dir_ / "trace.txt");
  std::string asked = probe_rows[0].substr(2, probe_rows[0].find(',', 2) - 2);  // "1,<asked>,..."

  // The presses for it, the same for the runner and the window.
  std::vector<std::string> keys = {"Return"};  // exercise one is the first item
  for (char d : asked) {
    std::vector<std::string> digit = DigitPresses(d);
    keys.insert(keys.end(), digit.begin(), digit.end());
  }
  std::string script = "sync\n";
  for (std::size_t i = 0; i < keys.size(); i++) {
    script += std::string(keys[i] == "space" ? "key Space" : "key Enter") + (i == 0 ? "\nsync\n" : "\nwait 400\n");
  }
  script += "sync\n";
  std::vector<std::string> want = Untimed(RunnerRecord(seconds, script));
  ASSERT_EQ(want.size(), 1u) << ReadText(dir_ / "trace.txt");
  EXPECT_EQ(want[0], "1," + asked + "," + asked + ",1");

  Press(keys[0]);
  std::this_thread::sleep_for(2500ms);  // the prompt and the number said, the answer field open
  for (std::size_t i = 1; i < keys.size(); i++) Press(keys[i]);
  fs::path record = dir_ / "state/nubbo123/progress.csv";
  for (int i = 0; i < 100 && Untimed(ReadText(record)).empty(); i++) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Untimed(ReadText(record)), want) << ReadText(dir_ / "game.txt");

  // Home from the exercise: ten moves to the house, Enter; then the game ends cleanly on a signal.
  for (int i = 0; i < 10; i++) Press("space");
  Press("Return");
  EXPECT_EQ(WaitFor(game_, 0ms), -1) << "the game ended: " << ReadText(dir_ / "game.txt");
  kill(game_, SIGTERM);
  int raw = WaitFor(game_, 10s);
  game_ = -1;
  ASSERT_NE(raw, -1);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << raw;
}

TEST(DesktopSwitchSettings, BadSettingsEndWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--switch", "three"}, "--switch takes two"},
      {{"--switch"}, "--switch needs two|one"},
      {{"--switch", "one", "--scan-seconds", "9"}, "from 1 to 5 seconds"},
      {{"--switch", "one", "--scan-seconds", "soon"}, "a number of seconds"},
      {{"--switch", "two", "--scan-seconds", "2"}, "--scan-seconds goes with --switch one"},
      {{"--scan-seconds", "2"}, "--scan-seconds goes with --switch one"},
      {{"--switch", "two", "--frob"}, "unknown option '--frob'"},
  };
  fs::path dir = TempDir("switch-settings");
  for (const Case& c : cases) {
    fs::path out = dir / "out.txt";
    pid_t pid = Spawn(NUBBO123_PATH, c.args, Environment({{"SDL_VIDEODRIVER", "dummy"}}, {"DISPLAY"}), dir, out);
    int raw = WaitFor(pid, 10s);
    if (raw == -1) Reap(pid);
    std::string text = ReadText(out);
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.message << ": " << raw << "\n" << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  fs::remove_all(dir);
}

}  // namespace
