// nubbo-replay's snap writes a whole PNG into a regular file or a new name, and refuses anything
// else at the name (a link, a dangling link, a folder, a FIFO) with a line naming it, leaving it
// as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class ReplaySnap : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("replaysnap-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs "sync, snap NAME" from the test's folder; the runner's status, its messages in `errors`.
  int Snap(const std::string& name, std::string* errors) {
    std::ofstream(dir_ / "script.txt") << "sync\nsnap " << name << "\n";
    fs::path err = dir_ / "stderr.txt";
    // The runner takes a relative name from the folder it was started in; timeout: a FIFO that
    // the runner opened for writing would hang it.
    std::string command = "cd '" + dir_.string() +
                          "' && BLASTER= timeout 60 '" NUBBO_REPLAY_PATH
                          "' script.txt 2>stderr.txt >/dev/null";
    int status = std::system(command.c_str());
    *errors = ReadText(err);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  fs::path dir_;
};

bool IsPng(const fs::path& path) {
  std::string bytes = ReadText(path);
  return bytes.size() > 8 && bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0;
}

TEST_F(ReplaySnap, WritesANewFileAndReplacesARegularOne) {
  std::string errors;
  ASSERT_EQ(Snap("new.png", &errors), 0) << errors;
  EXPECT_TRUE(IsPng(dir_ / "new.png"));

  std::ofstream(dir_ / "old.png") << "an older picture";
  ASSERT_EQ(Snap("old.png", &errors), 0) << errors;
  EXPECT_TRUE(IsPng(dir_ / "old.png"));
  EXPECT_EQ(ReadText(dir_ / "old.png"), ReadText(dir_ / "new.png"));
}

TEST_F(ReplaySnap, RefusesWhatIsNotARegularFileAndLeavesItAsItWas) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
  };
  const Case cases[] = {
      {"link.png",
       [](const fs::path& at) {
         std::ofstream(at.parent_path() / "kept.txt") << "kept";
         fs::create_symlink("kept.txt", at);
       },
       "link.png is a link; nothing is written through it"},
      {"dangling.png", [](const fs::path& at) { fs::create_symlink("nowhere.png", at); },
       "dangling.png is a link; nothing is written through it"},
      {"folder.png", [](const fs::path& at) { fs::create_directory(at); },
       "folder.png is a folder"},
      {"fifo.png", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
       "fifo.png is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path at = dir_ / c.name;
    c.make(at);
    fs::file_type before = fs::symlink_status(at).type();
    std::string errors;
    EXPECT_EQ(Snap(c.name, &errors), 2);
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(fs::symlink_status(at).type(), before);
  }
  EXPECT_EQ(ReadText(dir_ / "kept.txt"), "kept");
  EXPECT_FALSE(fs::exists(dir_ / "nowhere.png"));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder.png"));
  for (const fs::directory_entry& entry : fs::directory_iterator(dir_)) {
    EXPECT_NE(entry.path().filename().string()[0], '.') << "left behind: " << entry.path();
  }
}

}  // namespace
