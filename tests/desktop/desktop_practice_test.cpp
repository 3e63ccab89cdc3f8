// Practice on the desktop under Xvfb, through the XTest extension as a keyboard and a mouse would:
// with --practice 14 exercise one asks 14; a click on the big cat and the key R between the two
// digits each say the question again (heard in what SDL's disk driver writes as the sound card)
// and leave the first digit in the field, so 1, 4 is a right answer in the record; the setting is
// kept for the player in the children file. Every wait is on what the game shows (its answer
// field's cursor), plays or writes (its record), never a fixed time.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/desktop/desktop_program.h"
#include "tests/desktop/xtest_screen.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_program;
using namespace std::chrono_literals;

constexpr int kScreenWidth = 1024, kScreenHeight = 600;
// The game's picture full screen on it: 800 x 600 from x 112.
constexpr int kViewX = 112, kViewWidth = 800;

class DesktopPractice : public XTestScreen {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    StartScreen(kScreenWidth, kScreenHeight);
  }

  fs::path State() const { return dir_ / "state/nubbo123"; }
  // What the program played, as the sound card's samples (32-bit floats), written as it plays.
  fs::path Audio() const { return dir_ / "audio.raw"; }

  std::vector<float> AudioFrom(std::size_t offset) {
    std::string bytes = ReadText(Audio());
    std::vector<float> samples;
    offset -= offset % sizeof(float);
    if (bytes.size() <= offset) return samples;
    samples.resize((bytes.size() - offset) / sizeof(float));
    std::memcpy(samples.data(), bytes.data() + offset, samples.size() * sizeof(float));
    return samples;
  }
  std::size_t AudioSize() {
    std::error_code error;
    std::uintmax_t size = fs::file_size(Audio(), error);
    return error ? 0 : static_cast<std::size_t>(size);
  }
  static bool Voiced(const std::vector<float>& samples) {
    for (float s : samples) {
      if (s > 0.02f || s < -0.02f) return true;
    }
    return false;
  }
  // The card has played nothing but silence for its last quarter of a second (of 48000 a second,
  // two channels, at most).
  bool Quiet() {
    std::size_t size = AudioSize();
    std::size_t tail = 48000 * 2 * sizeof(float) / 4;
    return size > tail && !Voiced(AudioFrom(size - tail));
  }
  // The cat is heard after the first `offset` bytes the card played.
  bool HeardAfter(std::size_t offset) { return Voiced(AudioFrom(offset)); }

  void Start(const std::vector<std::string>& args) {
    std::map<std::string, std::string> env = {{"DISPLAY", display_name_},
                                              {"SDL_VIDEODRIVER", "x11"},
                                              {"SDL_AUDIODRIVER", "disk"},
                                              {"SDL_DISKAUDIOFILE", Audio().string()},
                                              {"XDG_STATE_HOME", (dir_ / "state").string()},
                                              {"XDG_DATA_HOME", (dir_ / "data").string()}};
    game_ = Spawn(NUBBO123_PATH, args, Environment(env, {"NUBBO_WINDOWED", "WAYLAND_DISPLAY"}),
                  NUBBO_DATA_DIR, dir_ / "output.txt");
    ASSERT_GT(game_, 0);
  }

  // The picture's pixel (x, y) as the window shows it, 0xRRGGBB.
  std::uint32_t PictureAt(int x, int y) {
    int sx = kViewX + (x * kViewWidth + kViewWidth / 2) / 320;
    int sy = (y * kScreenHeight + kScreenHeight / 2) / 200;
    XImage* shot =
        XGetImage(display_, DefaultRootWindow(display_), sx, sy, 1, 1, AllPlanes, ZPixmap);
    if (shot == nullptr) return 0xFFFFFFFF;
    std::uint32_t pixel = XGetPixel(shot, 0, 0) & 0xFFFFFF;
    XDestroyImage(shot);
    return pixel;
  }

  // Waits up to `limit` for `ok`; whether it came.
  template <typename Ok>
  bool Until(Ok ok, std::chrono::milliseconds limit = 15000ms) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!ok()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(50ms);
    }
    return true;
  }

  // The answer field waits with its cursor under cell `cell` (0 or 1): the game reads a key.
  bool FieldWaitsAt(int cell) { return PictureAt(134 + 20 * cell + 10, 193) == GameColour(254); }

  void Click(int x, int y) {
    int sx = kViewX + (x * kViewWidth + kViewWidth / 2) / 320;
    int sy = (y * kScreenHeight + kScreenHeight / 2) / 200;
    ClickAt(sx, sy);
  }

};

TEST_F(DesktopPractice, AClickOnTheCatAndRKeepTheDigitTypedAndTheSetIsKept) {
  Start({"--practice", "14"});
  // The menu: its outermost border in entry 148.
  ASSERT_TRUE(Until([&] { return PictureAt(0, 0) == GameColour(148); }))
      << ReadText(dir_ / "output.txt");
  Press(XK_1);
  ASSERT_TRUE(Until([&] { return FieldWaitsAt(0); })) << "exercise one did not ask";
  Press(XK_1);
  ASSERT_TRUE(Until([&] { return FieldWaitsAt(1); })) << "14 takes two digits";
  // Once the number word has been said, each way says the question again.
  ASSERT_TRUE(Until([&] { return Quiet(); })) << "the cat never stopped talking";
  std::size_t before = AudioSize();
  Click(145, 30);  // the cat's head
  EXPECT_TRUE(Until([&] { return HeardAfter(before); })) << "the click said nothing";
  ASSERT_TRUE(Until([&] { return Quiet(); }));
  before = AudioSize();
  Press(XK_r);
  EXPECT_TRUE(Until([&] { return HeardAfter(before); })) << "R said nothing";
  ASSERT_TRUE(Until([&] { return Quiet(); }));
  ASSERT_TRUE(FieldWaitsAt(1));
  Press(XK_4);
  fs::path record = State() / "progress.csv";
  ASSERT_TRUE(Until([&] { return ReadText(record).find(",1,14,14,1,") != std::string::npos; }))
      << "record: " << ReadText(record) << "\noutput: " << ReadText(dir_ / "output.txt");
  EXPECT_NE(ReadText(State() / "children.txt").find("practice 14 plain\n"), std::string::npos)
      << ReadText(State() / "children.txt");
}

TEST(DesktopPracticeOptions, ABadSetIsRefusedWithAMessage) {
  fs::path dir = TempDir("practice-bad");
  for (const char* bad : {"0", "21", "9-6", "six"}) {
    pid_t pid = Spawn(NUBBO123_PATH, {"--practice", bad},
                      Environment({{"XDG_STATE_HOME", (dir / "state").string()}}, {"DISPLAY"}), dir,
                      dir / "output.txt");
    ASSERT_GT(pid, 0);
    int raw = WaitFor(pid, 30s);
    if (raw < 0) Reap(pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << bad;
    EXPECT_NE(ReadText(dir / "output.txt").find("--practice takes numbers from 1 to 20"),
              std::string::npos)
        << ReadText(dir / "output.txt");
  }
  fs::remove_all(dir);
}

TEST(DesktopPracticeOptions, ProgressListsTheNumbersEachChildMissedMost) {
  fs::path dir = TempDir("practice-progress");
  fs::path folder = dir / "state/nubbo123";
  fs::create_directories(folder);
  fs::permissions(dir / "state", fs::perms::owner_all);
  fs::permissions(folder, fs::perms::owner_all);
  // Rows of this week and the week before, in local time.
  auto stamp = [](int days_ago, int minute) {
    std::time_t when = std::time(nullptr) - days_ago * 24 * 60 * 60;
    std::tm local{};
    localtime_r(&when, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d 10:%02d:00", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, minute);
    return std::string(text);
  };
  std::string record = "time,exercise,asked,answer,right,child\n";
  struct Row {
    int days, minute, asked, answer, right;
    const char* child;
  };
  const Row rows[] = {{9, 1, 9, 6, 0, "Mia"}, {9, 2, 9, 6, 0, "Mia"},   {9, 3, 6, 9, 0, "Mia"},
                      {2, 1, 6, 9, 0, "Mia"}, {1, 2, 6, 9, 0, "Mia"},   {1, 3, 13, 31, 0, "Mia"},
                      {1, 4, 4, 4, 1, "Mia"}, {1, 5, 12, 21, 0, "Leo"}, {1, 6, 5, 5, 1, "Leo"}};
  for (const Row& r : rows) {
    record += stamp(r.days, r.minute) + ",1," + std::to_string(r.asked) + "," +
              std::to_string(r.answer) + "," + std::to_string(r.right) + "," + r.child + "\n";
  }
  WriteText(folder / "progress.csv", record);
  fs::permissions(folder / "progress.csv", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;  // the missed-most lines expected, in order
  };
  const Case cases[] = {
      {{"--progress"},
       {"Mia missed most (this week, the week before): 6 (2, 1) 13 (1, 0) 9 (0, 2)",
        "Leo missed most (this week, the week before): 12 (1, 0)"}},
      {{"--progress", "--child", "Leo"},
       {"Leo missed most (this week, the week before): 12 (1, 0)"}},
  };
  for (const Case& c : cases) {
    pid_t pid = Spawn(NUBBO123_PATH, c.args,
                      Environment({{"XDG_STATE_HOME", (dir / "state").string()}}, {"DISPLAY"}), dir,
                      dir / "output.txt");
    ASSERT_GT(pid, 0);
    int raw = WaitFor(pid, 30s);
    if (raw < 0) Reap(pid);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
    std::string output = ReadText(dir / "output.txt");
    std::vector<std::string> missed;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.find("missed most") != std::string::npos) missed.push_back(line);
    }
    EXPECT_EQ(missed, c.lines) << output;
  }
  fs::remove_all(dir);
}

}  // namespace
