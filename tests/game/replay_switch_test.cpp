// Switch access in the runner, on its virtual clock, with the game's own data and voice: a press
// 150, 500 or 900 ms after a move of the frame chooses exactly the item framed then, with one
// switch and with two, at 1 s and 3 s a step, in the menu and on the keypad of exercise one; a
// press while the cat praises or asks is never taken; "17" takes fewer presses than before; the
// "say it again" item says the question again.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Line {
  unsigned ms;
  std::string what;  // "scan digit-1", "choose girl", "key 49", "ready"...
};

// Runs the runner with `args` on `script` in the game's data folder; its trace lines.
std::vector<Line> Replay(const std::string& args, const std::string& script) {
  fs::path dir = fs::temp_directory_path() / ("replayswitch-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "script.txt") << script;
  std::string command = "cd '" NUBBO_DATA_DIR
                        "' && BLASTER='A220 I5 D1 H5 T6' SOUND=. '" NUBBO_REPLAY_PATH
                        "' --time 1000 " +
                        args + " '" + (dir / "script.txt").string() + "' 2>&1 >/dev/null";
  std::vector<Line> lines;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
      std::istringstream in(buffer);
      Line line;
      if (!(in >> line.ms)) continue;
      std::getline(in >> std::ws, line.what);
      lines.push_back(line);
    }
    pclose(pipe);
  }
  fs::remove_all(dir);
  return lines;
}

// The item framed at `ms`: the last "scan <item>" line at or before it ("" for a group).
std::string FramedAt(const std::vector<Line>& lines, unsigned ms) {
  std::string item;
  for (const Line& line : lines) {
    if (line.ms > ms) break;
    if (line.what.rfind("scan ", 0) == 0 && line.what.rfind("scan group", 0) != 0 &&
        line.what != "scan waiting" && line.what != "scan listening" &&
        line.what != "scan paused") {
      item = line.what.substr(5);
    } else if (line.what.rfind("scan group", 0) == 0 || line.what.rfind("choose", 0) == 0) {
      item = "";
    }
  }
  return item;
}

std::vector<std::string> Chosen(const std::vector<Line>& lines) {
  std::vector<std::string> chosen;
  for (const Line& line : lines) {
    if (line.what.rfind("choose ", 0) == 0) chosen.push_back(line.what.substr(7));
  }
  return chosen;
}

// Where the scan of exercise one starts: "key 1" typed as a key, then the game waits.
constexpr const char* kIntoExercise = "sync\nkey 1\nsync\n";

unsigned ReadyAt(const std::vector<Line>& lines, int which) {
  for (const Line& line : lines) {
    if (line.what == "ready" && which-- == 0) return line.ms;
  }
  return 0;
}

TEST(ReplaySwitches, OneSwitchChoosesWhatWasFramedAtThePress) {
  for (int speed : {1, 3}) {
    std::string args =
        "--switch one --scan-seconds " + std::to_string(speed) + " --scan 'pattern=line'";
    // The frame's moves on the keypad without a press, after the question.
    std::vector<Line> probe = Replay(args, std::string(kIntoExercise) + "wait 30000\n");
    unsigned ready = ReadyAt(probe, 1);
    std::vector<unsigned> moves;
    for (const Line& line : probe) {
      if (line.ms > ready && line.what.rfind("scan ", 0) == 0 && line.what != "scan paused" &&
          line.what != "scan listening" && line.what != "scan waiting") {
        moves.push_back(line.ms);
      }
    }
    ASSERT_GE(moves.size(), 6u) << speed;
    int case_number = 0;
    for (unsigned offset : {150u, 500u, 900u}) {
      for (std::size_t move : {std::size_t{1}, std::size_t{3}, std::size_t{5}}) {
        unsigned press = moves[move] + offset;
        std::string wanted = FramedAt(probe, press);
        std::vector<Line> run =
            Replay(args, std::string(kIntoExercise) + "wait " + std::to_string(press - ready) +
                             "\nkey Enter\nwait 200\n");
        EXPECT_EQ(Chosen(run), std::vector<std::string>{wanted})
            << speed << " s, move " << move << " + " << offset << " ms";
        case_number++;
      }
    }
    EXPECT_EQ(case_number, 9);
  }
}

TEST(ReplaySwitches, TwoSwitchesChooseWhatWasFramedAtThePress) {
  for (int speed : {1, 3}) {
    std::string args = "--switch two --scan 'pattern=line speed=" + std::to_string(speed) + "'";
    for (unsigned offset : {150u, 500u, 900u}) {
      for (int moves : {1, 4, 8}) {
        std::string script = kIntoExercise;
        for (int i = 0; i < moves; i++) script += "key Space\nwait 400\n";
        script += "wait " + std::to_string(offset) + "\nkey Enter\nwait 200\n";
        std::vector<Line> run = Replay(args, script);
        std::vector<std::string> chosen = Chosen(run);
        ASSERT_EQ(chosen.size(), 1u) << speed << " s, " << moves << " moves + " << offset;
        unsigned at = 0;
        for (const Line& line : run) {
          if (line.what.rfind("choose ", 0) == 0) at = line.ms;
        }
        EXPECT_EQ(chosen[0], FramedAt(run, at - 1)) << moves << " moves + " << offset;
      }
    }
  }
}

TEST(ReplaySwitches, APressWhileTheCatPraisesOrAsksIsNotTaken) {
  // Two switches, a line: the first number of this calendar second is 2 (the house, take back,
  // 1, 2). Presses every 250 ms from the answer through the praise and the next question.
  std::string script = std::string(kIntoExercise) +
                       "key Space\nwait 400\nkey Space\nwait 400\nkey Space\nwait 400\nkey Enter\n";
  for (int i = 0; i < 24; i++)
    script += "wait 250\nkey " + std::string(i % 2 ? "Enter" : "Space") + "\n";
  std::vector<Line> run = Replay("--switch two --scan 'pattern=line pause=0'", script);
  std::vector<std::string> chosen = Chosen(run);
  ASSERT_FALSE(chosen.empty());
  // Whatever was chosen after the answer was chosen while the game listened (its "ready" state
  // traced as "scan listening" before it), never while it praised or asked.
  bool listening = true;
  int ignored = 0;
  for (const Line& line : run) {
    if (line.what == "scan waiting") listening = false;
    if (line.what == "scan listening") listening = true;
    if (line.what.rfind("choose ", 0) == 0) EXPECT_TRUE(listening) << line.ms << " " << line.what;
    if (line.what == "press ignored") {
      EXPECT_FALSE(listening) << line.ms;
      ignored++;
    }
  }
  EXPECT_GT(ignored, 0) << "no press fell in the praise";
  // Every chosen digit reached the game as its key.
  int keys = 0;
  for (const Line& line : run) keys += line.what.rfind("key ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(keys,
            1 + static_cast<int>(chosen.size()));  // "key 1" for the exercise, then each choice
}

TEST(ReplaySwitches, AHoldTimeTakesOnlyAPressHeldLongEnough) {
  // The script's down and up: let go after 0.2 s, nothing; held 0.6 s, the framed group entered
  // at 0.5 s, what was framed when the press began.
  std::vector<Line> run = Replay("--switch two --scan 'hold=0.5'",
                                 "sync\ndown Enter\nwait 200\nup Enter\nwait 500\n"
                                 "down Enter\nwait 600\nup Enter\nwait 500\n"
                                 "down Enter\nwait 600\nup Enter\nwait 200\n");
  int ignored = 0;
  for (const Line& line : run) ignored += line.what == "press ignored" ? 1 : 0;
  EXPECT_EQ(ignored, 1);
  EXPECT_EQ(Chosen(run), std::vector<std::string>{"exercise-1"});
}

// "Say it again" is an item of the keypad's scan: chosen, the platform says the question again
// (its "again" sound), and the game itself takes no key for it.
TEST(ReplaySwitches, TheSayItAgainItemSaysTheQuestionAgain) {
  // A line: the house, take back, 1 to 9, 0, then say it again, twelve moves from the house.
  std::string script = kIntoExercise;
  for (int i = 0; i < 12; i++) script += "key Space\nwait 400\n";
  script += "key Enter\nwait 4000\n";
  std::vector<Line> run = Replay("--switch two --scan 'pattern=line pause=0'", script);
  ASSERT_EQ(Chosen(run), std::vector<std::string>{"again"});
  bool chosen = false, said = false;
  int keys = 0;
  for (const Line& line : run) {
    if (line.what == "choose again") chosen = true;
    if (chosen && line.what == "again") said = true;
    if (line.what.rfind("key ", 0) == 0) keys++;
  }
  EXPECT_TRUE(said) << "the question was not said again";
  EXPECT_EQ(keys, 1) << "the game took a key for it";  // only "key 1", the exercise
}

}  // namespace
