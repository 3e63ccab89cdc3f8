// The desktop program with voice files from other people: a file that would hold the game for
// hours is refused, a sparse file of a gigabyte is installed as the 220,384 bytes the game reads
// in little memory, FIFOs are refused at once, links are never written through, and two installs
// at once each put a whole file in place.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "tests/data/run_limited.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kVoiceSize = 220384;

// A voice file the game accepts: every clip only its terminator, and clip 0 a short sound of
// `value`, so two voices can be told apart.
Bytes Voice(std::uint8_t value) {
  Bytes file(kVoiceSize, 0);
  const Bytes clip{1, 3, 0, 0, 131, 0, value, 0};  // 8,000 Hz, one sample
  std::copy(clip.begin(), clip.end(), file.begin());
  return file;
}

class DesktopHostile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("desktophostile-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
            std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "runtime");
    env_ = {{"XDG_DATA_HOME", (dir_ / "data-home").string()},
            {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()},
            {"SDL_VIDEODRIVER", "offscreen"},
            {"SDL_AUDIODRIVER", "dummy"}};
  }
  void TearDown() override { fs::remove_all(dir_); }

  Outcome Run(const std::vector<std::string>& args, double timeout = 60) {
    std::vector<std::string> argv{NUBBO123_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunLimited(argv, env_, timeout);
  }
  fs::path Installed() const { return dir_ / "data-home" / "nubbo123" / "NUBBO123.VOX"; }

  fs::path dir_;
  std::map<std::string, std::string> env_;
};

TEST_F(DesktopHostile, ALongClipIsRefusedWithItsNumber) {
  Bytes file = Voice(200);
  // Clip 9: one sample at 1,000 Hz repeated without end.
  const Bytes endless{6, 2, 0, 0, 0xFF, 0xFF, 9, 13, 0,   0, 0xE8, 0x03, 0, 0,
                      8, 1, 0, 0, 0,    0,    0, 0,  200, 7, 0,    0,    0, 0};
  std::copy(endless.begin(), endless.end(), file.begin() + 54539);
  WriteAll(dir_ / "endless.vox", file);
  Outcome out = Run({"--install-voice", (dir_ / "endless.vox").string()});
  EXPECT_EQ(out.status, 1) << out.output;
  EXPECT_NE(out.output.find("clip 9 "), std::string::npos) << out.output;
  EXPECT_NE(out.output.find("repeats without end"), std::string::npos) << out.output;
  EXPECT_FALSE(fs::exists(Installed()));
}

TEST_F(DesktopHostile, AGigabyteIsInstalledAsTheBytesTheGameReads) {
  const Bytes voice = Voice(200);
  WriteAll(dir_ / "big.vox", voice);
  fs::resize_file(dir_ / "big.vox", 1ull << 30);  // a hole: nothing on the disk
  Outcome out = Run({"--install-voice", (dir_ / "big.vox").string()});
  ASSERT_EQ(out.status, 0) << out.output;
  EXPECT_EQ(fs::file_size(Installed()), kVoiceSize);
  EXPECT_EQ(ReadAll(Installed()), voice);
  if (!kSanitized) {
    EXPECT_LT(out.peak_rss_mb, 100) << "MB at the peak";
  }
  std::printf("--install-voice with a 1 GiB file: %.2f s, %ld MB at the peak\n", out.seconds,
              out.peak_rss_mb);
}

TEST_F(DesktopHostile, AFifoIsRefusedAtOnce) {
  ASSERT_EQ(mkfifo((dir_ / "voice.fifo").c_str(), 0600), 0);
  // A hang fails here: a wait on a pipe with no writer never ends. The bound only ends such a
  // wait; a checked build on a busy machine needs time just to start.
  Outcome install = Run({"--install-voice", (dir_ / "voice.fifo").string()}, 10.0);
  EXPECT_FALSE(install.timed_out);
  EXPECT_EQ(install.status, 1);
  EXPECT_NE(install.output.find("voice.fifo' is not a file; nothing installed"), std::string::npos)
      << install.output;
  // --voice says so and plays on with its own voice (the game then runs until it is stopped).
  Outcome play = Run({"--voice", (dir_ / "voice.fifo").string()}, 5.0);
  EXPECT_NE(play.output.find("voice.fifo' is not a file; the cat speaks with its own voice"),
            std::string::npos)
      << play.output;
}

TEST_F(DesktopHostile, TheInstalledVoiceIsNeverWrittenThroughALink) {
  WriteAll(dir_ / "family.vox", Voice(200));
  WriteAll(dir_ / "precious", {'k', 'e', 'e', 'p'});
  fs::create_directories(Installed().parent_path());
  fs::create_symlink(dir_ / "precious", Installed());
  Outcome out = Run({"--install-voice", (dir_ / "family.vox").string()});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("NUBBO123.VOX' is not a plain file; it was not replaced"),
            std::string::npos)
      << out.output;
  EXPECT_EQ(ReadAll(dir_ / "precious"), (Bytes{'k', 'e', 'e', 'p'}));
  // A link at the name installs once wrote beside it is left alone.
  fs::remove(Installed());
  fs::create_symlink(dir_ / "precious", Installed().string() + ".part");
  EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}).status, 0);
  EXPECT_EQ(ReadAll(dir_ / "precious"), (Bytes{'k', 'e', 'e', 'p'}));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Installed())));
}

TEST_F(DesktopHostile, ALinkThatLeadsNowhereIsToldPlainly) {
  fs::create_directories(dir_ / "home" / ".local");
  fs::create_symlink(dir_ / "gone", dir_ / "home" / ".local" / "share");
  env_["HOME"] = (dir_ / "home").string();
  env_.erase("XDG_DATA_HOME");
  unsetenv("XDG_DATA_HOME");
  WriteAll(dir_ / "family.vox", Voice(200));
  Outcome out = Run({"--install-voice", (dir_ / "family.vox").string()});
  EXPECT_EQ(out.status, 1);
  EXPECT_NE(out.output.find("a link that leads nowhere"), std::string::npos) << out.output;
}

// Two installs at once, 15 times: each installs a whole file or fails saying so, and a reader
// watching the file meanwhile never sees it anything but whole.
TEST_F(DesktopHostile, RacingInstallsEachPutAWholeFileInPlace) {
  const Bytes a = Voice(10), b = Voice(250);
  WriteAll(dir_ / "a.vox", a);
  WriteAll(dir_ / "b.vox", b);
  std::atomic<bool> racing{true};
  std::atomic<int> torn{0}, seen{0};
  std::thread reader([&] {
    while (racing) {
      std::ifstream in(Installed(), std::ios::binary);
      if (!in) continue;  // before the first install
      const Bytes now{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      ++seen;
      if (now != a && now != b) ++torn;
    }
  });
  for (int round = 0; round < 15; ++round) {
    Outcome first, second;
    std::thread one([&] { first = Run({"--install-voice", (dir_ / "a.vox").string()}); });
    std::thread two([&] { second = Run({"--install-voice", (dir_ / "b.vox").string()}); });
    one.join();
    two.join();
    EXPECT_EQ(first.status, 0) << "round " << round << ": " << first.output;
    EXPECT_EQ(second.status, 0) << "round " << round << ": " << second.output;
    const Bytes installed = ReadAll(Installed());
    EXPECT_TRUE(installed == a || installed == b) << "round " << round;
  }
  racing = false;
  reader.join();
  EXPECT_EQ(torn, 0) << "of " << seen << " reads";
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(Installed().parent_path()))
    EXPECT_EQ(entry.path(), Installed());
}

}  // namespace
