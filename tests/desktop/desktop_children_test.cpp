// The desktop program's children options when nothing can be done: a child named where no game can
// start is not added, and a setting that cannot be kept says what happened. Each run ends by
// itself (no window is shown), so nothing is waited for but the program's end.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status;
  std::string said;  // standard output and standard error together
};

// Runs nubbo123 with `args` (quoted for the shell), the state folder `state`, and no display (a
// video driver SDL does not have).
Outcome Nubbo(const std::string& args, const fs::path& state) {
  std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=no-such-driver XDG_STATE_HOME='" +
      state.string() + "' XDG_RUNTIME_DIR=/nonexistent '" NUBBO123_PATH "' " + args + " 2>&1";
  Outcome run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) run.said += buffer;
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class DesktopChildren : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("desktopchildren-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(DesktopChildren, AChildIsNotAddedWhereTheGameCannotStart) {
  Outcome run = Nubbo("--child Kai", dir_);
  EXPECT_EQ(run.status, 1) << run.said;
  EXPECT_NE(run.said.find("no display available"), std::string::npos) << run.said;
  EXPECT_NE(run.said.find("Kai is not added to the children: the game could not start"),
            std::string::npos)
      << run.said;
  EXPECT_FALSE(fs::exists(dir_ / "nubbo123/children.txt"));

  // A child already there plays as before, and is not said to be left out.
  fs::create_directories(dir_ / "nubbo123");
  fs::permissions(dir_ / "nubbo123", fs::perms::owner_all, fs::perm_options::replace);
  const std::string kept = "keep 1y\nplayer 20 girl\nchild owl 20 girl Kai\n";
  std::ofstream(dir_ / "nubbo123/children.txt") << kept;
  run = Nubbo("--child KAI", dir_);
  EXPECT_EQ(run.said.find("not added"), std::string::npos) << run.said;
  std::ifstream in(dir_ / "nubbo123/children.txt");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, kept);
}

TEST_F(DesktopChildren, ASettingThatCannotBeKeptSaysWhatHappened) {
  std::ofstream(dir_ / "nubbo123") << "not a folder";
  Outcome run = Nubbo("--keep-record 3m", dir_);
  EXPECT_EQ(run.status, 1) << run.said;
  EXPECT_NE(run.said.find("cannot be read"), std::string::npos) << run.said;
  EXPECT_NE(run.said.find("the setting is not changed"), std::string::npos) << run.said;
  EXPECT_EQ(run.said.find("playing"), std::string::npos) << run.said;
}

}  // namespace
