// The desktop program played by switches under Xvfb: xdotool presses only Space and Enter in
// its window (--switch two), and exercise one is reached and a number answered right, as the
// record of answers shows; nubbo-replay with the same presses tells the number. With
// --say-choices the highlight's moves are heard. "Who is playing?" is answered by two switches
// and by one, and a child's kept switch access is on when they play without --switch. Bad switch
// settings end with a message before any window opens. Each press waits for the game's trace to say it took the one before.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/game_trace.h"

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

// The scan these tests play with, on the desktop and in the runner: a line (the house, take back,
// 1 to 9, 0, say again), no pause after a choice.
const char kScan[] = "pattern=line pause=0";

// The presses that choose digit `d` from the first item (the house): Space moves on, Enter
// chooses. Each press waits past the guard's 0.3 s.
std::vector<std::string> DigitPresses(char d) {
  int moves = d == '0' ? 11 : d - '1' + 2;
  std::vector<std::string> keys(static_cast<std::size_t>(moves), "space");
  keys.push_back("Return");
  return keys;
}

class DesktopSwitches : public testing::Test {
 protected:
  void SetUp() override {
    if (!Installed("Xvfb") || !Installed("xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    dir_ = TempDir("switches");
    trace_ = game_trace::Trace(dir_ / "game-trace.txt");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    xvfb_ = Spawn(
        "Xvfb",
        {"-displayfd", std::to_string(fds[1]), "-screen", "0", "800x600x24", "-nolisten", "tcp"},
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

  // The sound goes nowhere, or with `audio_file` into that file (SDL's disk driver).
  std::vector<std::string> GameEnv(const fs::path& audio_file = {}) const {
    std::map<std::string, std::string> set = {{"DISPLAY", display_},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"NUBBO_WINDOWED", "1"},
                                              {"XDG_STATE_HOME", (dir_ / "state").string()},
                                              {"TZ", "UTC"},
                                              {"NUBBO_TRACE", trace_.file().string()}};
    if (!audio_file.empty()) {
      set["SDL_AUDIODRIVER"] = "disk";
      set["SDL_DISKAUDIOFILE"] = audio_file.string();
    }
    return Environment(set, {"SOUND", "BLASTER", "WAYLAND_DISPLAY"});
  }

  // Starts the game and waits for its window and the menu's wait for a key; false when they did
  // not come.
  bool StartGame(const std::vector<std::string>& args, const fs::path& audio_file = {}) {
    trace_.Skip();  // a game before this one has ended: its lines are past
    presses_ = trace_.Found("switch").size();
    game_ = Spawn(NUBBO123_PATH, args, GameEnv(audio_file), NUBBO_DATA_DIR, dir_ / "game.txt");
    if (game_ <= 0) return false;
    std::string found;
    auto end = std::chrono::steady_clock::now() + game_trace::kLimit;
    while (found.empty() && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(20ms);
      found = Output("DISPLAY=" + display_ + " xdotool search --onlyvisible --pid " +
                     std::to_string(game_) + " 2>/dev/null | tail -1");
    }
    window_ = found.substr(0, found.find('\n'));
    return !window_.empty() && trace_.Next("ready");
  }

  // Ends the game as a window system's signal would; true when it ended with status 0.
  bool StopGame() {
    kill(game_, SIGTERM);
    int raw = WaitFor(game_, 10s);
    if (raw == -1) Reap(game_);
    game_ = -1;
    return raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 0;
  }

  // Presses Space or Return in the window; whether the game took it as a switch press.
  bool Press(const std::string& key) {
    std::string command = "DISPLAY=" + display_ + " xdotool key --window " + window_ + " " + key;
    if (std::system(command.c_str()) != 0) return false;
    bool taken = trace_.WaitForCount("switch", ++presses_);
    // A press sooner than 0.3 s after the last one taken is a bounce: the next comes later, on
    // purpose, timed from when the game took this one.
    std::this_thread::sleep_for(400ms);
    return taken;
  }

  // The runner's record for the calendar second `seconds` and a script.
  std::string RunnerRecord(long seconds, const std::string& script) {
    fs::path script_file = dir_ / "script.txt";
    fs::path record = dir_ / "runner.csv";
    fs::remove(record);
    WriteText(script_file, script);
    std::string command =
        std::string("TZ=UTC SOUND='" NUBBO_DATA_DIR
                    "' BLASTER='A220 I5 D1 H5 T6' '" NUBBO_REPLAY_PATH "' --switch two --scan '") +
        kScan + "' --time " + std::to_string(seconds) + " --progress '" + record.string() + "' '" +
        script_file.string() + "' 2>'" + (dir_ / "trace.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return ReadText(record);
  }

  fs::path dir_;
  game_trace::Trace trace_{""};
  std::size_t presses_ = 0;  // switch presses the game has taken
  std::string display_;
  std::string window_;
  pid_t xvfb_ = -1;
  pid_t game_ = -1;
};

// The runner's script for the same presses: Space is "key Space", Return "key Enter", each 0.4 s
// after the one before.
std::string ScriptOf(const std::vector<std::string>& keys) {
  std::string script;
  for (const std::string& key : keys)
    script += (key == "space" ? "key Space\n" : "key Enter\n") + std::string("wait 400\n");
  return script;
}

TEST_F(DesktopSwitches, TwoSwitchesReachExerciseOneAndAnswerRight) {
  ASSERT_TRUE(StartGame({"--switch", "two", "--scan", kScan})) << ReadText(dir_ / "game.txt");
  // The calendar second the game seeded its numbers with.
  std::vector<game_trace::Line> times = trace_.Found("time");
  ASSERT_EQ(times.size(), 1u) << trace_.Text();
  const long seconds = std::atol(times[0].what.c_str() + 5);

  // Exercise one (the first item), then an answer to learn the numbers by: 3, or 31 for two
  // digits (the 1 only when the field still waits after the 3).
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(trace_.KeysThenReady({'1'})) << trace_.Text();  // the answer field open
  std::vector<std::string> probe = DigitPresses('3');
  for (const std::string& key : probe) ASSERT_TRUE(Press(key)) << trace_.Text();
  ASSERT_TRUE(trace_.Next("key 51")) << trace_.Text();
  if (trace_.NextOf({"ready", "play"}).what == "ready") {
    for (const std::string& key : DigitPresses('1')) {
      probe.push_back(key);
      ASSERT_TRUE(Press(key)) << trace_.Text();
    }
    ASSERT_TRUE(trace_.Next("key 49")) << trace_.Text();
  }
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();  // the next number asked
  fs::path record = dir_ / "state/nubbo123/progress.csv";
  std::vector<std::string> rows = Untimed(ReadText(record));
  ASSERT_EQ(rows.size(), 1u) << ReadText(record) << ReadText(dir_ / "game.txt");

  // The runner, given that second and the same presses, gives the same first row and tells what
  // the second turn asks (answered there by the longest probe).
  std::string start = "sync\nkey Enter\nsync\n" + ScriptOf(probe) + "sync\n";
  std::vector<std::string> longest = DigitPresses('3');
  for (const std::string& key : DigitPresses('1')) longest.push_back(key);
  std::vector<std::string> runner = Untimed(
      RunnerRecord(seconds, start + ScriptOf(longest) + "sync\n"));
  ASSERT_GE(runner.size(), 2u) << ReadText(dir_ / "trace.txt");
  ASSERT_EQ(runner[0], rows[0]) << "the runner with the game's second " << seconds;
  const std::string second = runner[1].substr(2, runner[1].find(',', 2) - 2);  // "1,<asked>,..."

  // The second number answered right by switches, from the first item again after the choice.
  std::vector<std::string> keys;
  for (char d : second) {
    std::vector<std::string> digit = DigitPresses(d);
    keys.insert(keys.end(), digit.begin(), digit.end());
  }
  for (const std::string& key : keys) ASSERT_TRUE(Press(key)) << trace_.Text();
  for (char d : second) ASSERT_TRUE(trace_.Next("key " + std::to_string(d))) << trace_.Text();
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();
  rows = Untimed(ReadText(record));
  ASSERT_EQ(rows.size(), 2u) << ReadText(record) << ReadText(dir_ / "game.txt");
  EXPECT_EQ(rows[1], "1," + second + "," + second +
                         ",1,");  // the last column, the child, is empty: no --child

  // Home from the exercise: the house is the first item, Enter (Esc for the game), and the menu
  // waits; then the game ends cleanly on a signal.
  ASSERT_TRUE(Press("Return"));
  ASSERT_TRUE(trace_.KeysThenReady({27})) << trace_.Text();
  EXPECT_EQ(WaitFor(game_, 0ms), -1) << "the game ended: " << ReadText(dir_ / "game.txt");
  EXPECT_TRUE(StopGame());
}

// The menu is silent; with --say-choices each move of the highlight there gives a short sound.
TEST_F(DesktopSwitches, SayChoicesSoundsAsTheHighlightMoves) {
  auto heard = [&](const std::vector<std::string>& args, bool said) {
    fs::path audio = dir_ / "audio.raw";
    fs::remove(audio);
    EXPECT_TRUE(StartGame(args, audio)) << ReadText(dir_ / "game.txt");
    for (int i = 0; i < 3; i++) EXPECT_TRUE(Press("space"));
    // A sound for each move, the last played out (each cuts the one before: their samples are in
    // the file), or none at all.
    if (said) {
      for (int i = 0; i < 3; i++) EXPECT_TRUE(trace_.Next("play")) << trace_.Text();
      EXPECT_TRUE(trace_.Next("idle")) << trace_.Text();
    } else {
      EXPECT_TRUE(trace_.Found("play", true).empty()) << trace_.Text();
    }
    EXPECT_TRUE(StopGame()) << ReadText(dir_ / "game.txt");
    std::string samples = ReadText(audio);
    EXPECT_GT(samples.size(), 0u) << "nothing went to the sound device";
    return std::count_if(samples.begin(), samples.end(), [](char byte) { return byte != 0; });
  };
  EXPECT_EQ(heard({"--switch", "two"}, false), 0);
  EXPECT_GT(heard({"--switch", "two", "--say-choices"}, true), 1000);
}

// With --say-choices, each move says the choice framed, while the game waits for its answer: the
// question is still the one "Say it again" says. Chosen after a few moves, it says the question
// again, whole.
TEST_F(DesktopSwitches, SayItAgainByTheSwitchesAfterChoicesWereSaid) {
  ASSERT_TRUE(StartGame({"--switch", "two", "--say-choices", "--scan", "pattern=groups pause=0"}))
      << ReadText(dir_ / "game.txt");
  ASSERT_TRUE(Press("Return"));  // into the exercises
  ASSERT_TRUE(Press("Return"));  // exercise one
  ASSERT_TRUE(trace_.Next("key 49")) << trace_.Text();
  // The question's first clip and how long it played.
  game_trace::Line asked = trace_.NextOf({"play"});
  game_trace::Line asked_end = trace_.NextOf({"idle"});
  ASSERT_GE(asked_end.ms, 0) << trace_.Text();
  const long first_clip_ms = asked_end.ms - asked.ms;
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();
  // The third group (the house, take back, say again), into it, on to "say again", each said.
  for (const char* key : {"space", "space", "Return", "space", "space"}) {
    ASSERT_TRUE(Press(key)) << trace_.Text();
  }
  trace_.Skip();
  ASSERT_TRUE(Press("Return")) << trace_.Text();
  // A sound as long as the question's first clip at least: the question said again (a choice
  // said is a short tone or one number word).
  long longest = 0;
  for (int sound = 0; sound < 3 && longest < first_clip_ms * 9 / 10; sound++) {
    game_trace::Line played = trace_.NextOf({"play"});
    game_trace::Line ended = trace_.NextOf({"idle"});
    if (ended.ms < 0) break;
    longest = std::max(longest, ended.ms - played.ms);
  }
  EXPECT_GE(longest, first_clip_ms * 9 / 10) << "the question was not said again\n" << trace_.Text();
  EXPECT_TRUE(StopGame());
}

// The children who play here: Mia, Leo and Kai, each with the choices they made in the menu
// last time (Leo's 1-10 and the boy), in the private folder the game keeps them in.
void WriteChildren(const fs::path& state) {
  fs::path folder = state / "nubbo123";
  fs::create_directories(folder);
  fs::permissions(state, fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  WriteText(folder / "children.txt",
            "keep 1y\nplayer 20 girl\nchild owl 20 girl Mia\nchild fox 10 boy Leo\n"
            "child bear 20 boy Kai\n");
  fs::permissions(folder / "children.txt", fs::perms::owner_read | fs::perms::owner_write);
}

// "Who is playing?" by switches: the frame moved to the second child in a line of three, and
// chosen. The menu is then turned to Leo's choices (the keys Down and Right given to the game
// before its first wait), which Mia or Kai would not have, and his switch access is kept as his.
TEST_F(DesktopSwitches, WhoIsPlayingIsChosenBySwitches) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool one;  // one switch: the frame moves by itself, and a press chooses
  } cases[] = {
      {"two switches", {"--switch", "two", "--scan", "pattern=line"}, false},
      {"one switch", {"--switch", "one", "--scan-seconds", "2", "--scan", "pattern=line"}, true},
  };
  const fs::path children = dir_ / "state/nubbo123/children.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_ / "state");
    WriteChildren(dir_ / "state");
    ASSERT_TRUE(StartGame(c.args)) << ReadText(dir_ / "game.txt");
    // The picker's first picture, the frame on Mia.
    const long shown = trace_.Lines()[trace_.Mark() - 1].ms;
    if (c.one) {
      // The frame moves on by itself after the first choice's 2 s and 1 s more: the picture
      // that shows it on Leo, who then stays framed for 2 s. (A picture drawn again sooner is
      // not the move.)
      game_trace::Line moved;
      do moved = trace_.NextOf({"ready"});
      while (moved.ms >= 0 && moved.ms < shown + 2500);
      ASSERT_GE(moved.ms, 0) << trace_.Text();
      ASSERT_TRUE(Press("space")) << trace_.Text();
    } else {
      ASSERT_TRUE(Press("space")) << trace_.Text();   // the frame on Leo
      ASSERT_TRUE(Press("Return")) << trace_.Text();  // chosen
    }
    ASSERT_TRUE(trace_.KeysThenReady({208, 205})) << trace_.Text();  // the menu at 1-10, the boy
    std::string kept = ReadText(children);
    EXPECT_NE(kept.find("child fox 10 boy Leo\nscan mode=" + std::string(c.one ? "one" : "two")),
              std::string::npos)
        << kept;
    EXPECT_EQ(kept.find("Mia\nscan"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("Kai\nscan"), std::string::npos) << kept;
    EXPECT_TRUE(StopGame()) << ReadText(dir_ / "game.txt");
  }
}

// A child's kept switch access is on whenever they play, without --switch: Space is a switch's
// press for Leo, who played by one switch before, and a key for Mia, who never did.
TEST_F(DesktopSwitches, AChildsKeptSwitchAccessIsOnWithoutTheOption) {
  WriteChildren(dir_ / "state");
  const fs::path children = dir_ / "state/nubbo123/children.txt";
  ASSERT_TRUE(StartGame({"--switch", "one", "--scan", "pattern=line", "--child", "Leo"}))
      << ReadText(dir_ / "game.txt");
  ASSERT_NE(ReadText(children).find("Leo\nscan mode=one "), std::string::npos)
      << ReadText(children);
  ASSERT_TRUE(StopGame()) << ReadText(dir_ / "game.txt");

  ASSERT_TRUE(StartGame({"--child", "Leo"})) << ReadText(dir_ / "game.txt");
  EXPECT_TRUE(Press("space")) << "Leo's Space was no switch\n" << trace_.Text();
  EXPECT_TRUE(trace_.Found("key 32", true).empty()) << trace_.Text();
  EXPECT_TRUE(StopGame()) << ReadText(dir_ / "game.txt");
  EXPECT_NE(ReadText(children).find("Leo\nscan mode=one "), std::string::npos)
      << "kept, not forgotten\n" << ReadText(children);

  ASSERT_TRUE(StartGame({"--child", "Mia"})) << ReadText(dir_ / "game.txt");
  std::string command = "DISPLAY=" + display_ + " xdotool key --window " + window_ + " space";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_TRUE(trace_.KeysThenReady({32})) << trace_.Text();
  EXPECT_TRUE(trace_.Found("switch", true).empty()) << trace_.Text();
  EXPECT_TRUE(StopGame()) << ReadText(dir_ / "game.txt");
}

// Switch access given with a child is kept as theirs in the children file, and listed, until
// --switch off.
TEST(DesktopSwitchSettings, AChildsSwitchAccessIsKept) {
  fs::path dir = TempDir("switch-child");
  std::vector<std::string> env = Environment({{"SDL_VIDEODRIVER", "dummy"},
                                              {"SDL_AUDIODRIVER", "dummy"},
                                              {"XDG_STATE_HOME", (dir / "state").string()}},
                                             {"DISPLAY", "WAYLAND_DISPLAY"});
  fs::path children = dir / "state/nubbo123/children.txt";
  pid_t game = Spawn(NUBBO123_PATH, {"--switch", "one", "--scan", "pattern=line", "--child", "Leo"},
                     env, NUBBO_DATA_DIR, dir / "game.txt");
  // The file the game writes when Leo is known is what is waited for.
  for (int i = 0; i < 500 && ReadText(children).find("\nscan ") == std::string::npos; i++)
    std::this_thread::sleep_for(20ms);
  kill(game, SIGTERM);
  if (WaitFor(game, 10s) == -1) Reap(game);
  std::string kept = ReadText(children);
  EXPECT_NE(kept.find("child owl 20 girl Leo\nscan mode=one "), std::string::npos) << kept;
  EXPECT_NE(kept.find(" pattern=line "), std::string::npos) << kept;
  fs::path list = dir / "list.txt";
  pid_t lister = Spawn(NUBBO123_PATH, {"--children"}, env, dir, list);
  int raw = WaitFor(lister, 10s);
  if (raw == -1) Reap(lister);
  EXPECT_NE(ReadText(list).find("1-20, girl, one switch"), std::string::npos) << ReadText(list);
  // --switch off: Leo plays by the keys again, and his kept switch access is forgotten.
  game = Spawn(NUBBO123_PATH, {"--child", "Leo", "--switch", "off"}, env, NUBBO_DATA_DIR,
               dir / "game.txt");
  for (int i = 0; i < 500 && ReadText(children).find("\nscan ") != std::string::npos; i++)
    std::this_thread::sleep_for(20ms);
  kill(game, SIGTERM);
  if (WaitFor(game, 10s) == -1) Reap(game);
  kept = ReadText(children);
  EXPECT_EQ(kept.find("\nscan "), std::string::npos) << kept;
  EXPECT_NE(kept.find("child owl 20 girl Leo\n"), std::string::npos) << kept;
  fs::remove_all(dir);
}

TEST(DesktopSwitchSettings, BadSettingsEndWithAMessage) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"--switch", "three"}, "--switch takes two"},
      {{"--switch"}, "--switch needs two|one"},
      {{"--switch", "one", "--scan-seconds", "11"}, "from 0.5 to 10"},
      {{"--switch", "one", "--scan", "hold=5"}, "is no switch setting"},
      {{"--scan", "pattern=line"}, "--scan goes with --switch"},
      {{"--switch", "one", "--scan-seconds", "soon"}, "a number of seconds"},
      {{"--switch", "two", "--scan-seconds", "2"}, "--scan-seconds goes with --switch one"},
      {{"--scan-seconds", "2"}, "--scan-seconds goes with --switch one"},
      {{"--switch", "two", "--frob"}, "unknown option '--frob'"},
      {{"--say-choices"}, "--say-choices goes with --switch"},
  };
  fs::path dir = TempDir("switch-settings");
  for (const Case& c : cases) {
    fs::path out = dir / "out.txt";
    pid_t pid = Spawn(NUBBO123_PATH, c.args,
                      Environment({{"SDL_VIDEODRIVER", "dummy"}}, {"DISPLAY"}), dir, out);
    int raw = WaitFor(pid, 10s);
    if (raw == -1) Reap(pid);
    std::string text = ReadText(out);
    EXPECT_TRUE(raw != -1 && WIFEXITED(raw) && WEXITSTATUS(raw) == 2)
        << c.message << ": " << raw << "\n"
        << text;
    EXPECT_NE(text.find(c.message), std::string::npos) << text;
  }
  fs::remove_all(dir);
}

}  // namespace
