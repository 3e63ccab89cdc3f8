// The desktop program's record under Xvfb: keys sent to its window as a window system would, the
// rows it writes into $XDG_STATE_HOME must be those nubbo-replay writes for the same calendar
// second and keys, they survive SIGKILL, and --progress / --forget-progress work on them.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/desktop/x_windows.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The rows without their time: exercise,asked,answer,right.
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

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env,
            const fs::path& output, int out_fd = -1) {
  std::vector<std::string> strings = args;
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    std::string entry = *e;
    vars[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
  }
  for (const std::string& e : extra_env) vars[e.substr(0, e.find('='))] = e.substr(e.find('=') + 1);
  std::vector<std::string> env;
  for (const auto& [key, value] : vars) env.push_back(key + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  }
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, NUBBO_DATA_DIR);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

class DesktopProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("desktopprogress-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    xvfb_ = Spawn({"Xvfb", "-displayfd", std::to_string(pipe_fds[1]), "-screen", "0", "640x480x24",
                   "-nolisten", "tcp"},
                  {}, dir_ / "xvfb.txt", -1);
    close(pipe_fds[1]);
    if (xvfb_ < 0) {
      close(pipe_fds[0]);
      GTEST_SKIP() << "Xvfb is not installed";
    }
    // The server writes its display number and a newline, not always in one piece.
    std::string number;
    char ch;
    while (read(pipe_fds[0], &ch, 1) == 1 && ch != '\n') number += ch;
    close(pipe_fds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb gave no display";
    display_name_ = ":" + number;
    x_windows::TolerateGoneWindows();
    display_ = XOpenDisplay(display_name_.c_str());
    ASSERT_NE(display_, nullptr) << "cannot open the display " << display_name_;
  }

  void TearDown() override {
    if (game_ > 0) {
      kill(game_, SIGKILL);
      waitpid(game_, nullptr, 0);
    }
    if (display_ != nullptr) XCloseDisplay(display_);
    if (xvfb_ > 0) {
      kill(xvfb_, SIGTERM);
      waitpid(xvfb_, nullptr, 0);
    }
    fs::remove_all(dir_);
  }

  std::vector<std::string> GameEnv() const {
    return {"DISPLAY=" + display_name_, "SDL_VIDEODRIVER=x11", "SDL_AUDIODRIVER=dummy", "NUBBO_WINDOWED=1",
            "XDG_STATE_HOME=" + (dir_ / "state").string(), "TZ=UTC"};
  }
  fs::path Record() const { return dir_ / "state/nubbo123/progress.csv"; }

  // The game's window: the top-level window whose _NET_WM_PID is the game's.
  Window FindWindow(pid_t pid) {
    Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children, &count)) return 0;
    for (unsigned i = 0; i < count && found == 0; i++) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                             &after, &data) == Success && data != nullptr) {
        XWindowAttributes attributes;
        if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(display_, children[i], &attributes) && attributes.map_state == IsViewable) {
          found = children[i];
        }
        XFree(data);
      }
    }
    if (children != nullptr) XFree(children);
    return found;
  }

  // A key pressed and let go in the game's window.
  void Press(KeySym sym) {
    XKeyEvent key{};
    key.display = display_;
    key.window = window_;
    key.root = DefaultRootWindow(display_);
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display_, sym);
    key.time = CurrentTime;
    key.type = KeyPress;
    XSendEvent(display_, window_, True, KeyPressMask, reinterpret_cast<XEvent*>(&key));
    key.type = KeyRelease;
    XSendEvent(display_, window_, True, KeyReleaseMask, reinterpret_cast<XEvent*>(&key));
    XFlush(display_);
  }
  void Type(const std::string& digits) {
    for (char c : digits) Press(XK_0 + (c - '0'));
  }

  // Waits until the record holds `rows` rows (up to 20 s).
  bool WaitForRows(std::size_t rows) {
    for (int i = 0; i < 400; i++) {
      if (Untimed(ReadText(Record())).size() >= rows) return true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return false;
  }

  // The runner's rows for the calendar second `seconds` and a script.
  std::string RunnerRecord(long seconds, const std::string& script, std::string* trace = nullptr) {
    fs::path script_file = dir_ / "script.txt";
    fs::path record = dir_ / "runner.csv";
    fs::remove(record);
    std::ofstream(script_file) << script;
    std::string command = "TZ=UTC SOUND='" NUBBO_DATA_DIR "' BLASTER='A220 I5 D1 H5 T6' '" NUBBO_REPLAY_PATH
                          "' --time " + std::to_string(seconds) + " --progress '" + record.string() + "' '" +
                          script_file.string() + "' 2>'" + (dir_ / "trace.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    if (trace != nullptr) *trace = ReadText(dir_ / "trace.txt");
    return ReadText(record);
  }

  // The number exercise one asks in its turn `turn` (from 0) after `script`.
  int NumberAsked(long seconds, const std::string& script, int turn) {
    std::string trace;
    RunnerRecord(seconds, script, &trace);
    std::istringstream lines(trace);
    std::string line;
    int prompts = -1;
    bool after_prompt = false;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string ms, what;
      int value = -1;
      words >> ms >> what >> value;
      if (what != "play") continue;
      if (value == 20) {
        prompts++;
        after_prompt = true;
      } else if (after_prompt && value < 20 && prompts == turn) {
        return value + 1;
      } else {
        after_prompt = false;
      }
    }
    return 0;
  }

  fs::path dir_;
  pid_t xvfb_ = -1;
  pid_t game_ = -1;
  std::string display_name_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(DesktopProgress, TheGameWritesTheRunnersRowsAndTheyOutliveAKill) {
  // The game seeds its numbers with the calendar second it starts in: start it early in a second,
  // and again should its start have crossed into the next one.
  long seconds = 0;
  for (int attempt = 0; attempt < 5 && window_ == 0; attempt++) {
    auto now = std::chrono::system_clock::now();
    auto into = std::chrono::duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    std::this_thread::sleep_for(milliseconds(1000) - into + milliseconds(20));
    seconds = std::time(nullptr);
    game_ = Spawn({NUBBO123_PATH}, GameEnv(), dir_ / "game.txt");
    ASSERT_GT(game_, 0);
    for (int i = 0; i < 200 && window_ == 0; i++) {
      std::this_thread::sleep_for(milliseconds(10));
      window_ = FindWindow(game_);
    }
    std::this_thread::sleep_for(milliseconds(300));  // voice and pictures loaded, the seed drawn
    if (window_ != 0 && std::time(nullptr) == seconds) break;
    kill(game_, SIGKILL);
    waitpid(game_, nullptr, 0);
    game_ = -1;
    window_ = 0;
  }
  ASSERT_NE(window_, 0u) << ReadText(dir_ / "game.txt");

  // Exercise one: the first number right, the second wrong; exercise two: step 1 right, step 2
  // wrong. The numbers come from the runner with the same second.
  auto keys = [](const std::string& digits) {
    std::string spaced;
    for (char c : digits) spaced += std::string(spaced.empty() ? "" : " ") + c;
    return spaced;
  };
  int first = NumberAsked(seconds, "sync\nkey 1\nsync\n", 0);
  ASSERT_GT(first, 0);
  std::string right = std::to_string(first);
  int second = NumberAsked(seconds, "sync\nkey 1\nsync\nkey " + keys(right) + "\nsync\n", 1);
  ASSERT_GT(second, 0);
  std::string wrong = second >= 10 ? "99" : (second == 1 ? "2" : "1");
  std::string script = "sync\nkey 1\nsync\nkey " + keys(right) + "\nsync\nkey " + keys(wrong) +
                       "\nsync\nkey Esc\nsync\nkey 2\nsync\nkey 1\nsync\nkey 5\nsync\nkey 2\nsync\nkey Esc\nsync\n";
  std::string runner = RunnerRecord(seconds, script);
  ASSERT_EQ(Untimed(runner).size(), 5u) << runner;
  // The last row (step 2 asked again, answered right) comes after the record is forgotten.
  const std::string after_forgetting = Untimed(runner).back();
  runner.erase(runner.rfind('\n', runner.size() - 2) + 1);

  // The same keys to the game, each after the turn before has ended.
  Press(XK_1);
  std::this_thread::sleep_for(milliseconds(700));
  Type(right);
  ASSERT_TRUE(WaitForRows(1)) << ReadText(dir_ / "game.txt");
  std::this_thread::sleep_for(milliseconds(4000));
  Type(wrong);
  ASSERT_TRUE(WaitForRows(2));
  std::this_thread::sleep_for(milliseconds(4500));
  Press(XK_Escape);
  std::this_thread::sleep_for(milliseconds(1000));
  Press(XK_2);
  std::this_thread::sleep_for(milliseconds(700));
  Type("1");
  ASSERT_TRUE(WaitForRows(3));
  std::this_thread::sleep_for(milliseconds(2500));
  Type("5");
  ASSERT_TRUE(WaitForRows(4));
  std::this_thread::sleep_for(milliseconds(500));

  std::string kept = ReadText(Record());
  EXPECT_EQ(Untimed(kept), Untimed(runner)) << kept << "\nrunner:\n" << runner;
  EXPECT_EQ(kept.rfind("time,exercise,asked,answer,right\n", 0), 0u) << kept;
  EXPECT_EQ(kept.back(), '\n');
  std::istringstream lines(kept);
  std::string line;
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    std::tm tm{};
    // Date and time with a space between them, as spreadsheets read them.
    ASSERT_NE(strptime(line.c_str(), "%Y-%m-%d %H:%M:%S,", &tm), nullptr) << line;
    long at = static_cast<long>(timegm(&tm));
    EXPECT_GE(at, seconds);
    EXPECT_LE(at, static_cast<long>(std::time(nullptr)));
  }

  // The summary of that record, then the record forgotten while the game plays on: its next
  // answer starts a new record.
  auto run = [&](const std::string& option, const char* yes = nullptr) {
    std::vector<std::string> args{NUBBO123_PATH, option};
    if (yes != nullptr) args.push_back(yes);
    pid_t pid = Spawn(args, GameEnv(), dir_ / "output.txt");
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("--progress"), 0);
  std::string summary = ReadText(dir_ / "output.txt");
  EXPECT_NE(summary.find("read 2 numbers, 1 right; climbed the stairs to 1 once."), std::string::npos) << summary;
  EXPECT_EQ(run("--forget-progress", "--yes"), 0);
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_FALSE(fs::exists(Record().parent_path())) << "the empty folder is left";
  std::this_thread::sleep_for(milliseconds(2000));
  Type("2");
  ASSERT_TRUE(WaitForRows(1)) << ReadText(dir_ / "game.txt");
  std::this_thread::sleep_for(milliseconds(300));

  // Killed mid-play: the new record is whole.
  kill(game_, SIGKILL);
  waitpid(game_, nullptr, 0);
  game_ = -1;
  kept = ReadText(Record());
  EXPECT_EQ(kept.rfind("time,exercise,asked,answer,right\n", 0), 0u) << kept;
  EXPECT_EQ(Untimed(kept), std::vector<std::string>{after_forgetting}) << kept;

  EXPECT_EQ(run("--forget-progress", "--yes"), 0);
  EXPECT_EQ(run("--progress"), 0);
  EXPECT_EQ(ReadText(dir_ / "output.txt"), "No games played yet.\n");
}

// The options with nowhere to keep a record, and with a record folder another program opened to
// everyone: each says what is the matter in its own words.
TEST_F(DesktopProgress, TheOptionsSayWhyThereIsNoRecord) {
  auto run = [&](const std::string& option, const std::vector<std::string>& env) {
    std::vector<std::string> args{NUBBO123_PATH, option};
    if (option == "--forget-progress") args.push_back("--yes");
    pid_t pid = Spawn(args, env, dir_ / "output.txt");
    int status = -1;
    waitpid(pid, &status, 0);
    return std::pair(WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir_ / "output.txt"));
  };
  const std::vector<std::string> nowhere = {"HOME=", "XDG_STATE_HOME="};
  EXPECT_EQ(run("--progress", nowhere),
            std::pair(0, std::string("There is nowhere to keep a record of answers: neither HOME nor "
                                     "XDG_STATE_HOME is set.\n")));
  EXPECT_EQ(run("--forget-progress", nowhere).first, 0);

  fs::create_directories(Record().parent_path());
  fs::permissions(Record().parent_path(), fs::perms::all);
  std::ofstream(Record()) << "time,exercise,asked,answer,right\n2024-01-02 10:00:00,1,4,4,1\n";
  for (const char* option : {"--progress", "--forget-progress"}) {
    SCOPED_TRACE(option);
    auto [status, said] = run(option, GameEnv());
    EXPECT_EQ(status, 1);
    EXPECT_NE(said.find("is open to others (mode 777, it must be 700)"), std::string::npos) << said;
  }
  EXPECT_TRUE(fs::exists(Record()));
}

// --forget-progress asks on a terminal (a `script` session stands in for one), refuses without
// one, and --yes forgets at once; the record survives every answer but yes.
TEST_F(DesktopProgress, ForgettingAsksFirst) {
  const std::string row = "time,exercise,asked,answer,right\n2024-01-02 10:00:00,1,4,4,1\n";
  auto keep_a_record = [&] {
    fs::create_directories(Record().parent_path());
    fs::permissions(Record().parent_path(), fs::perms::owner_all);
    std::ofstream(Record()) << row;
  };
  std::string env;
  for (const std::string& entry : GameEnv()) env += entry + " ";
  struct Case {
    const char* typed;  // null: no terminal
    const char* yes;
    int status;
    bool forgotten;
    const char* said;
  };
  const Case cases[] = {
      {nullptr, nullptr, 1, false, "there is no terminal to ask on; nothing removed"},
      {nullptr, "--yes", 0, true, "the record of answers is forgotten"},
      {"n\n", nullptr, 1, false, "the record of answers is kept"},
      {"\n", nullptr, 1, false, "the record of answers is kept"},
      {"", nullptr, 1, false, "the record of answers is kept"},
      {"Yes\n", nullptr, 0, true, "the record of answers is forgotten"},
      {"y\n", nullptr, 0, true, "Forget the record of answers? [y/N]"},
      {nullptr, "--no", 2, false, "--forget-progress takes only --yes, not '--no'"},
  };
  bool have_script = std::system("script --version >/dev/null 2>&1") == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed ? c.typed : c.yes ? c.yes : "(no terminal)");
    if (c.typed != nullptr && !have_script) continue;
    keep_a_record();
    int status = -1;
    if (c.typed == nullptr) {
      std::vector<std::string> args{NUBBO123_PATH, "--forget-progress"};
      if (c.yes) args.push_back(c.yes);
      pid_t pid = Spawn(args, GameEnv(), dir_ / "output.txt");
      waitpid(pid, &status, 0);
    } else {
      std::ofstream(dir_ / "typed.txt") << c.typed;
      std::string command = "env " + env + "script -qec '" NUBBO123_PATH " --forget-progress' /dev/null <'" +
                            (dir_ / "typed.txt").string() + "' >'" + (dir_ / "output.txt").string() + "' 2>&1";
      status = std::system(command.c_str());
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.status);
    std::string said = ReadText(dir_ / "output.txt");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(fs::exists(Record()), !c.forgotten);
  }
}

}  // namespace
