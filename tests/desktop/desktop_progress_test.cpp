// The desktop program's record under Xvfb: keys sent to its window as a window system would, the
// rows it writes into $XDG_STATE_HOME must be those nubbo-replay writes for the same calendar
// second and keys, they survive SIGKILL, and --progress / --forget-progress work on them. Each key
// goes to the game once its trace says it waits for it.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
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
#include <tuple>
#include <utility>
#include <vector>

#include "tests/desktop/game_trace.h"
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
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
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
    trace_ = game_trace::Trace(dir_ / "game-trace.txt");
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
    return {"DISPLAY=" + display_name_,
            "SDL_VIDEODRIVER=x11",
            "SDL_AUDIODRIVER=dummy",
            "NUBBO_WINDOWED=1",
            "XDG_STATE_HOME=" + (dir_ / "state").string(),
            "TZ=UTC",
            trace_.Setting()};
  }
  fs::path Record() const { return dir_ / "state/nubbo123/progress.csv"; }

  // The game's window: the top-level window whose _NET_WM_PID is the game's.
  Window FindWindow(pid_t pid) {
    Atom wm_pid = XInternAtom(display_, "_NET_WM_PID", False);
    Window root_return, parent;
    Window* children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (!XQueryTree(display_, DefaultRootWindow(display_), &root_return, &parent, &children,
                    &count))
      return 0;
    for (unsigned i = 0; i < count && found == 0; i++) {
      Atom type;
      int format;
      unsigned long items, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, children[i], wm_pid, 0, 1, False, XA_CARDINAL, &type,
                             &format, &items, &after, &data) == Success &&
          data != nullptr) {
        XWindowAttributes attributes;
        if (items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid &&
            XGetWindowAttributes(display_, children[i], &attributes) &&
            attributes.map_state == IsViewable) {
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
  // A left click at the game's pixel (x, y): the pointer moved there, then the button pressed and
  // let go, as the window sees them.
  void Click(int x, int y) {
    auto [wx, wy] = Place(x, y);
    XMotionEvent motion{};
    motion.type = MotionNotify;
    motion.display = display_;
    motion.window = window_;
    motion.root = DefaultRootWindow(display_);
    motion.same_screen = True;
    motion.x = wx;
    motion.y = wy;
    motion.time = CurrentTime;
    XSendEvent(display_, window_, True, PointerMotionMask, reinterpret_cast<XEvent*>(&motion));
    XButtonEvent button{};
    button.display = display_;
    button.window = window_;
    button.root = DefaultRootWindow(display_);
    button.same_screen = True;
    button.button = Button1;
    button.x = wx;
    button.y = wy;
    button.time = CurrentTime;
    button.type = ButtonPress;
    XSendEvent(display_, window_, True, ButtonPressMask, reinterpret_cast<XEvent*>(&button));
    button.type = ButtonRelease;
    button.state = Button1Mask;
    XSendEvent(display_, window_, True, ButtonReleaseMask, reinterpret_cast<XEvent*>(&button));
    XFlush(display_);
  }
  void Type(const std::string& digits) {
    for (char c : digits) Press(XK_0 + (c - '0'));
  }
  // Types `digits` and waits until the game has taken them and waits for the next key: the turn
  // they answered is over, and its row written.
  bool Answer(const std::string& digits) {
    Type(digits);
    for (char c : digits) {
      if (!trace_.Next("key " + std::to_string(c))) return false;
    }
    return trace_.Next("ready");
  }
  // Presses `sym`, which the game takes as `code`, and waits until it waits for the next key.
  bool PressTaken(KeySym sym, int code) {
    Press(sym);
    return trace_.KeysThenReady({code});
  }

  // The rows the record holds.
  std::size_t Rows() { return Untimed(ReadText(Record())).size(); }

  // The runner's rows for the calendar second `seconds` and a script.
  std::string RunnerRecord(long seconds, const std::string& script, std::string* trace = nullptr) {
    fs::path script_file = dir_ / "script.txt";
    fs::path record = dir_ / "runner.csv";
    fs::remove(record);
    std::ofstream(script_file) << script;
    std::string command = "TZ=UTC SOUND='" NUBBO_DATA_DIR
                          "' BLASTER='A220 I5 D1 H5 T6' '" NUBBO_REPLAY_PATH "' --time " +
                          std::to_string(seconds) + " --progress '" + record.string() + "' '" +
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

  // Starts the game with `args` and waits for its window and its first wait for a key (the
  // picker's, or the menu's with the remembered choices made): keys typed before would be dropped.
  bool StartGame(const std::vector<std::string>& args) {
    std::vector<std::string> command{NUBBO123_PATH};
    command.insert(command.end(), args.begin(), args.end());
    trace_.Skip();  // a game before this one has ended: its lines are past
    game_ = Spawn(command, GameEnv(), dir_ / "game.txt");
    window_ = 0;
    auto end = std::chrono::steady_clock::now() + game_trace::kLimit;
    while (game_ > 0 && window_ == 0 && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(milliseconds(10));
      window_ = FindWindow(game_);
    }
    return window_ != 0 && trace_.Next("ready");
  }

  // Waits for the game to end by itself; its exit status, or -1 when it did not within the bound.
  int WaitForExit() {
    for (int i = 0; i < 100 * game_trace::kLimit.count(); i++) {
      int status = 0;
      if (waitpid(game_, &status, WNOHANG) == game_) {
        game_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(milliseconds(10));
    }
    return -1;
  }

  // Where the game's pixel (x, y) lies in the window ({-1, -1}: no window): the 320 x 200 picture
  // lies at 4:3 in the middle of it.
  std::pair<int, int> Place(int x, int y) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes)) return {-1, -1};
    const int width = attributes.width, height = attributes.height;
    int view_w = width, view_h = width * 3 / 4;
    if (width * 3 > height * 4) {
      view_h = height;
      view_w = height * 4 / 3;
    }
    const int wx = (width - view_w) / 2 + static_cast<int>((x + 0.5) * view_w / 320);
    const int wy = (height - view_h) / 2 + static_cast<int>((y + 0.5) * view_h / 200);
    return std::pair(wx, wy);
  }
  // The colour the window shows at the game's pixel (x, y), as 0xRRGGBB.
  unsigned long ShownAt(int x, int y) {
    auto [wx, wy] = Place(x, y);
    if (wx < 0) return 0;
    XImage* image = XGetImage(display_, window_, wx, wy, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel & 0xFFFFFF;
  }

  // The menu's choices on the screen: the frame round the boy (the menu's bright frame colour),
  // and the top of the twentieth step of the small staircase (not drawn for 1-10).
  std::string MenuShows() {
    auto lit = [](unsigned long rgb) {
      return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) > 150;
    };
    std::string range = lit(ShownAt(176, 124)) ? "20" : "10";
    bool boy = lit(ShownAt(149, 88)), girl = lit(ShownAt(116, 88));
    return range + (boy && !girl ? " boy" : girl && !boy ? " girl" : " neither");
  }

  // Whether the children file holds `line`.
  bool ChildrenLine(const std::string& line) {
    return ReadText(Record().parent_path() / "children.txt").find(line) != std::string::npos;
  }

  // The game's key codes for the arrows, as its trace gives them.
  static constexpr int kUp = 128 + 72, kDown = 128 + 80, kLeft = 128 + 75, kRight = 128 + 77;

  void WriteChildren(const std::string& text) {
    fs::create_directories(Record().parent_path());
    fs::permissions(Record().parent_path(), fs::perms::owner_all);
    std::ofstream(Record().parent_path() / "children.txt") << text;
  }

  std::pair<int, std::string> Run(const std::vector<std::string>& args) {
    std::vector<std::string> command{NUBBO123_PATH};
    command.insert(command.end(), args.begin(), args.end());
    pid_t pid = Spawn(command, GameEnv(), dir_ / "output.txt");
    int status = -1;
    waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadText(dir_ / "output.txt")};
  }

  fs::path dir_;
  game_trace::Trace trace_{""};
  pid_t xvfb_ = -1;
  pid_t game_ = -1;
  std::string display_name_;
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST_F(DesktopProgress, TheGameWritesTheRunnersRowsAndTheyOutliveAKill) {
  // The game seeds its numbers with the calendar second it reads, and says which.
  ASSERT_TRUE(StartGame({})) << ReadText(dir_ / "game.txt");
  std::vector<game_trace::Line> times = trace_.Found("time");
  ASSERT_EQ(times.size(), 1u) << trace_.Text();
  const long seconds = std::atol(times[0].what.c_str() + 5);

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
  std::string script =
      "sync\nkey 1\nsync\nkey " + keys(right) + "\nsync\nkey " + keys(wrong) +
      "\nsync\nkey Esc\nsync\nkey 2\nsync\nkey 1\nsync\nkey 5\nsync\nkey 2\nsync\nkey Esc\nsync\n";
  std::string runner = RunnerRecord(seconds, script);
  ASSERT_EQ(Untimed(runner).size(), 5u) << runner;
  // The last row (step 2 asked again, answered right) comes after the record is forgotten.
  const std::string after_forgetting = Untimed(runner).back();
  runner.erase(runner.rfind('\n', runner.size() - 2) + 1);

  // The same keys to the game, each once it waits for them.
  ASSERT_TRUE(PressTaken(XK_1, '1')) << trace_.Text();
  ASSERT_TRUE(Answer(right)) << trace_.Text();
  ASSERT_EQ(Rows(), 1u) << ReadText(dir_ / "game.txt");
  ASSERT_TRUE(Answer(wrong)) << trace_.Text();
  ASSERT_EQ(Rows(), 2u);
  ASSERT_TRUE(PressTaken(XK_Escape, 27)) << trace_.Text();
  ASSERT_TRUE(PressTaken(XK_2, '2')) << trace_.Text();
  ASSERT_TRUE(Answer("1")) << trace_.Text();
  ASSERT_EQ(Rows(), 3u);
  ASSERT_TRUE(Answer("5")) << trace_.Text();
  ASSERT_EQ(Rows(), 4u);

  std::string kept = ReadText(Record());
  EXPECT_EQ(Untimed(kept), Untimed(runner)) << kept << "\nrunner:\n" << runner;
  EXPECT_EQ(kept.rfind("time,exercise,asked,answer,right,child\n", 0), 0u) << kept;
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
  EXPECT_NE(summary.find("read 2 numbers, 1 right; climbed the stairs to 1 once."),
            std::string::npos)
      << summary;
  EXPECT_EQ(run("--forget-progress", "--yes"), 0);
  EXPECT_FALSE(fs::exists(Record()));
  EXPECT_FALSE(fs::exists(Record().parent_path())) << "the empty folder is left";
  ASSERT_TRUE(Answer("2")) << trace_.Text();
  ASSERT_EQ(Rows(), 1u) << ReadText(dir_ / "game.txt");

  // Killed mid-play: the new record is whole.
  kill(game_, SIGKILL);
  waitpid(game_, nullptr, 0);
  game_ = -1;
  kept = ReadText(Record());
  EXPECT_EQ(kept.rfind("time,exercise,asked,answer,right,child\n", 0), 0u) << kept;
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
  EXPECT_EQ(
      run("--progress", nowhere),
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

// A named child's rows end with their name, and their summary leaves out everyone else's.
TEST_F(DesktopProgress, LeosRowsAreHisAndHisSummaryShowsOnlyThem) {
  fs::create_directories(Record().parent_path());
  fs::permissions(Record().parent_path(), fs::perms::owner_all);
  // Mia read numbers yesterday; the old rows without a name are nobody's but the unnamed child's.
  std::time_t yesterday = std::time(nullptr) - 86400;
  char when[32];
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&yesterday));
  std::ofstream(Record()) << "time,exercise,asked,answer,right\n"
                          << when << ",1,4,4,1\n"
                          << when << ",1,5,5,1,\"Mia, the elder\"\n";
  ASSERT_TRUE(StartGame({"--child", "Leo"})) << ReadText(dir_ / "game.txt");
  // Exercise two, step 1 answered right.
  ASSERT_TRUE(PressTaken(XK_2, '2')) << trace_.Text();
  ASSERT_TRUE(Answer("1")) << trace_.Text();
  ASSERT_EQ(Rows(), 3u) << ReadText(dir_ / "game.txt");
  std::vector<std::string> rows = Untimed(ReadText(Record()));
  EXPECT_EQ(rows.back(), "2,1,1,1,Leo");

  auto [status, summary] = Run({"--progress", "--child", "Leo"});
  EXPECT_EQ(status, 0);
  EXPECT_EQ(summary.rfind("Leo\nLast time: ", 0), 0u) << summary;
  EXPECT_NE(summary.find("climbed the stairs to 1 once."), std::string::npos) << summary;
  EXPECT_EQ(summary.find("read "), std::string::npos)
      << "another child's answers in Leo's summary:\n"
      << summary;
  std::tie(status, summary) = Run({"--progress", "--child", "Mia, the elder"});
  EXPECT_NE(summary.find("read 1 number, 1 right."), std::string::npos) << summary;
  std::tie(status, summary) = Run({"--progress"});
  EXPECT_NE(summary.find("These are the answers of every child together (Mia, the elder, Leo);"),
            std::string::npos)
      << summary;
  std::tie(status, summary) = Run({"--progress", "--child", "Zoe"});
  EXPECT_EQ(summary, "No games played yet by Zoe.\n");
  std::tie(status, summary) = Run({"--children"});
  EXPECT_EQ(summary.rfind("Leo          owl      1-20, girl\n", 0), 0u) << summary;
}

// Two children and no --child: "Who is playing?" first; key 2 alone takes the second child, whose
// menu shows the choices he made last time.
TEST_F(DesktopProgress, TwoChildrenArePickedWithKeyTwo) {
  WriteChildren("child owl 20 girl Mia\nchild fox 10 boy Leo\n");
  ASSERT_TRUE(StartGame({})) << ReadText(dir_ / "game.txt");
  // The picker's border is the menu's, but its middle holds the animals: no staircase and no
  // frame round the girl or the boy.
  ASSERT_NE(ShownAt(2, 2), 0u) << "no border drawn";
  EXPECT_EQ(MenuShows(), "10 neither");
  // The picker reads its keys itself (the game's trace has no key line for them): 2 takes Leo at
  // once, and the menu waits.
  Press(XK_2);
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();
  EXPECT_EQ(MenuShows(), "10 boy");
  ASSERT_TRUE(PressTaken(XK_2, '2')) << trace_.Text();
  ASSERT_TRUE(Answer("1")) << trace_.Text();
  ASSERT_EQ(Rows(), 1u) << ReadText(dir_ / "game.txt");
  EXPECT_EQ(Untimed(ReadText(Record())), std::vector<std::string>{"2,1,1,1,Leo"});
}

// A click on the second child's picture takes him as key 2 does; clicks beside the
// pictures (the border, the title, the gap between the two) leave the picker as it was.
TEST_F(DesktopProgress, TwoChildrenArePickedWithAClickOnThePicture) {
  WriteChildren("child owl 20 girl Mia\nchild fox 10 boy Leo\n");
  ASSERT_TRUE(StartGame({})) << ReadText(dir_ / "game.txt");
  ASSERT_NE(ShownAt(2, 2), 0u) << "no border drawn";
  // Two children: cells of 74 from x 86, their pictures 40 wide from y 87.
  for (auto [x, y] :
       {std::pair(3, 100), std::pair(160, 20), std::pair(160, 105), std::pair(88, 80)}) {
    Click(x, y);
  }
  // x does nothing in the picker: once it waits again after x, it has seen the clicks before it.
  Press(XK_x);
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();
  EXPECT_EQ(MenuShows(), "10 neither") << "a click beside the pictures left the picker";
  // Leo's fox, clicked twice as a double click (the second a double click's time after the first,
  // on purpose): the second click lands where the menu then shows its range picture, and must not
  // change his range.
  Click(200, 105);
  std::this_thread::sleep_for(milliseconds(150));
  Click(200, 105);
  ASSERT_TRUE(trace_.Next("ready")) << trace_.Text();  // the menu, Leo's choices made
  // x does nothing in the menu either: once the game has taken it, both clicks are seen.
  ASSERT_TRUE(PressTaken(XK_x, 'x')) << trace_.Text();
  EXPECT_EQ(MenuShows(), "10 boy");
  ASSERT_TRUE(PressTaken(XK_2, '2')) << trace_.Text();
  ASSERT_TRUE(Answer("1")) << trace_.Text();
  ASSERT_EQ(Rows(), 1u) << ReadText(dir_ / "game.txt");
  EXPECT_EQ(Untimed(ReadText(Record())), std::vector<std::string>{"2,1,1,1,Leo"});
}

// Boy and 1-10 chosen in the menu and left with Esc come back at the next start; the runner and a
// new child keep the start-up menu.
TEST_F(DesktopProgress, ChoicesSurviveARestart) {
  for (const char* child : {"", "Leo"}) {
    SCOPED_TRACE(child);
    std::vector<std::string> args;
    if (*child) args = {"--child", child};
    ASSERT_TRUE(StartGame(args)) << ReadText(dir_ / "game.txt");
    EXPECT_EQ(MenuShows(), "20 girl");
    Press(XK_Down);
    Press(XK_Right);
    ASSERT_TRUE(trace_.KeysThenReady({kDown, kRight})) << trace_.Text();
    EXPECT_EQ(MenuShows(), "10 boy");
    Press(XK_Escape);
    ASSERT_EQ(WaitForExit(), 0) << ReadText(dir_ / "game.txt");
    ASSERT_TRUE(StartGame(args)) << ReadText(dir_ / "game.txt");
    EXPECT_EQ(MenuShows(), "10 boy");
    // Back to the girl: kept as soon as the menu shows it (before it waits for the next key), even
    // if the game is then killed.
    ASSERT_TRUE(PressTaken(XK_Left, kLeft)) << trace_.Text();
    EXPECT_EQ(MenuShows(), "10 girl");
    EXPECT_TRUE(ChildrenLine(*child ? "child owl 10 girl Leo\n" : "player 10 girl\n"));
    kill(game_, SIGKILL);
    waitpid(game_, nullptr, 0);
    game_ = -1;
    ASSERT_TRUE(StartGame(args)) << ReadText(dir_ / "game.txt");
    EXPECT_EQ(MenuShows(), "10 girl");
    Press(XK_Escape);
    ASSERT_EQ(WaitForExit(), 0);
  }
  const std::string children = ReadText(Record().parent_path() / "children.txt");
  EXPECT_NE(children.find("\nplayer 10 girl\n"), std::string::npos) << children;
  EXPECT_NE(children.find("\nchild owl 10 girl Leo\n"), std::string::npos) << children;
  const std::size_t keys_before = trace_.Found("key").size();
  ASSERT_TRUE(StartGame({"--child", "Mia"}));
  // A new child starts at the start-up menu (its frame round the girl), and no key turned it
  // before the game waited for the first.
  EXPECT_EQ(MenuShows(), "20 girl");
  EXPECT_EQ(trace_.Found("key").size(), keys_before) << "the menu was turned: " << trace_.Text();
}

// A children file that is damaged costs one line and its bad lines; play goes on, and the lines
// are kept aside when the file is written again.
TEST_F(DesktopProgress, ADamagedChildrenFileIsOneLine) {
  WriteChildren("child owl 10 boy Leo\n\x01\x02\x03 not ours\n");
  ASSERT_TRUE(StartGame({"--child", "Leo"})) << ReadText(dir_ / "game.txt");
  EXPECT_EQ(MenuShows(), "10 boy");
  ASSERT_TRUE(PressTaken(XK_Up, kUp)) << trace_.Text();
  Press(XK_Escape);
  ASSERT_EQ(WaitForExit(), 0);
  const std::string said = ReadText(dir_ / "game.txt");
  EXPECT_NE(said.find("children.txt is damaged (line 2: not a line of the children file): that "
                      "line is left out"),
            std::string::npos)
      << said;
  EXPECT_EQ(ReadText(Record().parent_path() / "children.txt.damaged"),
            "child owl 10 boy Leo\n\x01\x02\x03 not ours\n");
  EXPECT_NE(ReadText(Record().parent_path() / "children.txt").find("child owl 20 boy Leo"),
            std::string::npos);
}

// "Keep the record for": older rows leave the record when it is set and when the game starts.
TEST_F(DesktopProgress, OldRowsLeaveTheRecord) {
  fs::create_directories(Record().parent_path());
  fs::permissions(Record().parent_path(), fs::perms::owner_all);
  auto date = [](long days_ago) {
    std::time_t then = std::time(nullptr) - days_ago * 86400;
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", std::gmtime(&then));
    return std::string(when);
  };
  const std::string header = "time,exercise,asked,answer,right,child\n";
  const std::string two_years = date(730) + ",1,4,4,1,Leo\n", half_year = date(180) + ",1,5,5,1,\n",
                    week = date(7) + ",1,6,6,1,Mia\n", damaged = "not a row\n";
  std::ofstream(Record()) << header << two_years << half_year << damaged << week;
  // The default, a year, at the start of the game.
  ASSERT_TRUE(StartGame({})) << ReadText(dir_ / "game.txt");
  EXPECT_EQ(ReadText(Record()), header + half_year + damaged + week);
  struct stat info {};
  ASSERT_EQ(stat(Record().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  Press(XK_Escape);
  ASSERT_EQ(WaitForExit(), 0);
  struct Case {
    const char* when;
    int status;
    std::string record;
  };
  const Case cases[] = {
      {"always", 0, header + half_year + damaged + week},
      {"2y", 2, header + half_year + damaged + week},
      {"3m", 0, header + damaged + week},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    EXPECT_EQ(Run({"--keep-record", c.when}).first, c.status);
    EXPECT_EQ(ReadText(Record()), c.record);
  }
  EXPECT_NE(Run({"--children"}).second.find("The record is kept for 3 months."), std::string::npos);
}

// Names the game would not write, and a ninth child, are refused before any window opens.
TEST_F(DesktopProgress, ChildrenTheGameRefuses) {
  std::string eight;
  for (const char* name : {"A", "B", "C", "D", "E", "F", "G", "H"})
    eight += std::string("child owl 20 girl ") + name + "\n";
  WriteChildren(eight);
  struct Case {
    std::string name;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"", 2, "nubbo123: --child cannot name '': it is empty\n"},
      {" Leo", 2, "nubbo123: --child cannot name ' Leo': it starts or ends with a space\n"},
      {"Le\to", 2, "nubbo123: --child cannot name 'Le\to': it holds a control character\n"},
      {std::string(41, 'x'), 2, "it is longer than 40 characters\n"},
      {"Leo", 1,
       "nubbo123: there are already 8 children (nubbo123 --children lists them): Leo cannot be "
       "added\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto [status, said] = Run({"--child", c.name});
    EXPECT_EQ(status, c.status);
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  EXPECT_EQ(ReadText(Record().parent_path() / "children.txt"), eight);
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
      std::string command =
          "env " + env + "script -qec '" NUBBO123_PATH " --forget-progress' /dev/null <'" +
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
