// The desktop program with a family's voice: `--voice FILE` runs the game where NUBBO123.VOX is
// FILE, a file that is not a voice file is told and the cat keeps its own voice, and
// `--install-voice` / `--remove-voice` put the file into the user's data folder and take it away.
// The program runs for real on SDL's offscreen video and dummy audio drivers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

fs::path TempDir(const std::string& name) {
  fs::path dir = fs::temp_directory_path() / ("desktopvoice-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A voice file the game accepts and the shipped one is not: every clip only its terminator.
std::string SilentVoice() { return std::string(220384, '\0'); }

class DesktopVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    env_["XDG_DATA_HOME"] = (dir_ / "data-home").string();
    env_["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
    fs::create_directories(dir_ / "runtime");
    env_["SDL_VIDEODRIVER"] = "offscreen";
    env_["SDL_AUDIODRIVER"] = "dummy";
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts the program in the shipped data folder; its output goes to dir_/output.txt.
  pid_t Start(const std::vector<std::string>& args) {
    std::vector<std::string> strings{NUBBO123_PATH};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string entry = *e;
      env[entry.substr(0, entry.find('='))] = entry.substr(entry.find('=') + 1);
    }
    for (const auto& [key, value] : env_) env[key] = value;
    for (const std::string& key : unset_) env.erase(key);
    std::vector<std::string> entries;
    for (const auto& [key, value] : env) entries.push_back(key + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : entries) envp.push_back(s.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string output = (dir_ / "output.txt").string();
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addchdir_np(&actions, NUBBO_DATA_DIR);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, NUBBO123_PATH, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Runs the program to its end; its exit status.
  int Run(const std::vector<std::string>& args) {
    pid_t pid = Start(args);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The folder the game runs in: a private one holding the voice it was given, or (when it
  // refused the voice, which it says first) the data folder. The game is then left to settle on
  // its menu and closed as a window manager would; the exit status in `*status`.
  fs::path PlayAndClose(const std::vector<std::string>& args, int* status) {
    pid_t pid = Start(args);
    fs::path folder;
    for (int i = 0; i < 200; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::error_code code;
      folder = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", code);
      if (code) continue;
      if (folder.parent_path() == dir_ / "runtime" && fs::exists(folder / "NUBBO123.VOX")) break;
      if (Output().find("own voice") != std::string::npos) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return folder;
  }

  std::string Output() { return ReadText(dir_ / "output.txt"); }
  fs::path Installed() { return dir_ / "data-home/nubbo123/NUBBO123.VOX"; }

  fs::path dir_;
  std::map<std::string, std::string> env_;
  std::vector<std::string> unset_;
};

TEST_F(DesktopVoice, TheGameRunsWithTheGivenVoiceFileAndLeavesNothingBehind) {
  WriteText(dir_ / "family.vox", SilentVoice());
  int status;
  fs::path folder = PlayAndClose({"--voice", (dir_ / "family.vox").string()}, &status);
  EXPECT_EQ(status, 0) << Output();
  EXPECT_EQ(Output(), "");
  // It ran in a folder of its own: the family's voice under the game's name, the rest of the
  // data folder linked.
  EXPECT_EQ(folder.parent_path(), dir_ / "runtime");
  EXPECT_FALSE(fs::exists(folder)) << "the private folder is removed at the end";
  EXPECT_TRUE(fs::is_empty(dir_ / "runtime"));
}

TEST_F(DesktopVoice, WhileItRunsItsFolderHoldsTheVoiceAndLinksTheData) {
  WriteText(dir_ / "family.vox", SilentVoice());
  pid_t pid = Start({"--voice", (dir_ / "family.vox").string()});
  fs::path folder;
  for (int i = 0; i < 100 && folder.parent_path() != dir_ / "runtime"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::error_code code;
    folder = fs::read_symlink("/proc/" + std::to_string(pid) + "/cwd", code);
  }
  ASSERT_EQ(folder.parent_path(), dir_ / "runtime") << Output();
  std::this_thread::sleep_for(std::chrono::milliseconds(400));  // the game is up
  EXPECT_EQ(ReadText(folder / "NUBBO123.VOX"), SilentVoice());
  EXPECT_FALSE(fs::is_symlink(folder / "NUBBO123.VOX")) << "a copy: what was checked is played";
  EXPECT_EQ(fs::read_symlink(folder / "NUBBO123.SHP"), fs::path(NUBBO_DATA_DIR) / "NUBBO123.SHP");
  EXPECT_EQ(fs::read_symlink(folder / "DRV"), fs::path(NUBBO_DATA_DIR) / "DRV");
  kill(pid, SIGTERM);
  int raw;
  waitpid(pid, &raw, 0);
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
}

TEST_F(DesktopVoice, AFileThatIsNotAVoiceIsToldAndTheCatKeepsItsOwnVoice) {
  WriteText(dir_ / "short.vox", std::string(1000, '\0'));
  std::string damaged = SilentVoice();
  damaged[6932] = 0x42;  // clip 1 starts with an unknown block type
  WriteText(dir_ / "damaged.vox", damaged);
  struct Case {
    std::string file;
    std::string message;
  };
  const Case cases[] = {
      {(dir_ / "missing.vox").string(), "cannot open " + (dir_ / "missing.vox").string()},
      {(dir_ / "short.vox").string(), "the file is 1000 bytes; the clip table needs 220384"},
      {(dir_ / "damaged.vox").string(), "clip 1 (at 6932, space 6262): block 1 at byte 0 has unknown type 66"},
      {dir_.string(), dir_.string() + " is a folder, not a voice file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    int status;
    fs::path folder = PlayAndClose({"--voice", c.file}, &status);
    EXPECT_EQ(status, 0);
    std::string output = Output();
    EXPECT_NE(output.find("nubbo123: "), std::string::npos) << output;
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_NE(output.find("the cat speaks with its own voice"), std::string::npos) << output;
    EXPECT_EQ(folder, fs::path(NUBBO_DATA_DIR));
  }
}

TEST_F(DesktopVoice, InstallAndRemoveTheUsersVoice) {
  WriteText(dir_ / "family.vox", SilentVoice());
  WriteText(dir_ / "bad.vox", "not a voice");
  // A bad file is not installed.
  EXPECT_EQ(Run({"--install-voice", (dir_ / "bad.vox").string()}), 1);
  EXPECT_NE(Output().find("nothing installed"), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(Installed()));
  // A good one is, and a bad one later leaves it as it was.
  EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
  EXPECT_EQ(ReadText(Installed()), SilentVoice());
  EXPECT_EQ(Run({"--install-voice", (dir_ / "bad.vox").string()}), 1);
  EXPECT_EQ(ReadText(Installed()), SilentVoice());
  EXPECT_FALSE(fs::exists(Installed().string() + ".part"));
  EXPECT_EQ(Run({"--remove-voice"}), 0);
  EXPECT_NE(Output().find("the cat speaks with its own voice again"), std::string::npos) << Output();
  EXPECT_FALSE(fs::exists(Installed()));
  EXPECT_EQ(Run({"--remove-voice"}), 0);
  EXPECT_NE(Output().find("no family voice is installed"), std::string::npos) << Output();
}

TEST_F(DesktopVoice, TheUsersDataFolderFollowsTheXdgRules) {
  WriteText(dir_ / "family.vox", SilentVoice());
  struct Case {
    const char* name;
    const char* data_home;  // null: unset
    fs::path expected;
  };
  const Case cases[] = {
      {"unset", nullptr, dir_ / "home/.local/share/nubbo123/NUBBO123.VOX"},
      {"empty", "", dir_ / "home/.local/share/nubbo123/NUBBO123.VOX"},
      {"relative, so ignored", "relative/place", dir_ / "home/.local/share/nubbo123/NUBBO123.VOX"},
      {"absolute", "/ABS", dir_ / "xdg/nubbo123/NUBBO123.VOX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_["HOME"] = (dir_ / "home").string();
    unset_.clear();
    if (!c.data_home) unset_.push_back("XDG_DATA_HOME");
    else env_["XDG_DATA_HOME"] = std::string(c.data_home) == "/ABS" ? (dir_ / "xdg").string() : c.data_home;
    EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
    EXPECT_TRUE(fs::exists(c.expected)) << Output();
    EXPECT_EQ(Run({"--remove-voice"}), 0);
    EXPECT_FALSE(fs::exists(c.expected));
  }
  EXPECT_FALSE(fs::exists(fs::path(NUBBO_DATA_DIR) / "relative"));
  fs::remove_all(fs::path(NUBBO_DATA_DIR) / "relative");
}

TEST_F(DesktopVoice, UnknownArgumentsGetTheUsage) {
  for (std::vector<std::string> args : {std::vector<std::string>{"--voice"},
                                        std::vector<std::string>{"--frobnicate"},
                                        std::vector<std::string>{"--remove-voice", "x"}}) {
    EXPECT_EQ(Run(args), 2);
    EXPECT_NE(Output().find("usage: nubbo123 [--voice FILE]"), std::string::npos) << Output();
  }
}

}  // namespace
