// The desktop program with a family's voice and its options: `--voice FILE` has the game open FILE
// in place of NUBBO123.VOX (nothing copied, nothing left behind), a file that is not a voice file
// or not a file at all is told in plain words and the cat keeps its own voice, `--install-voice` /
// `--remove-voice` keep the file in the user's data folder and take it away, `--make-voice` packs
// recordings, and --help, --version and --phrases answer at once. The program runs for real on
// SDL's offscreen video and dummy audio drivers, and says in its trace when it waits at its menu.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/data/loud_clips.h"
#include "tests/data/prank_voice.h"
#include "tests/data/recording_fixtures.h"
#include "tests/desktop/desktop_program.h"
#include "tests/desktop/game_trace.h"
#include "voxfile/check.h"
#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

namespace {

namespace fs = std::filesystem;
using namespace desktop_program;
using namespace std::chrono_literals;

// A voice file the game accepts and the shipped one is not: every clip only its terminator.
std::string SilentVoice() { return std::string(220384, '\0'); }

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DesktopVoice : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    env_["XDG_DATA_HOME"] = (dir_ / "data-home").string();
    env_["XDG_RUNTIME_DIR"] = (dir_ / "runtime").string();
    env_["TMPDIR"] = (dir_ / "tmp").string();
    fs::create_directories(dir_ / "runtime");
    fs::create_directories(dir_ / "tmp");
    env_["SDL_VIDEODRIVER"] = "offscreen";
    env_["SDL_AUDIODRIVER"] = "dummy";
    trace_ = game_trace::Trace(dir_ / "game-trace.txt");
    env_["NUBBO_TRACE"] = trace_.file().string();
    unset_ = {"SOUND", "BLASTER"};
    // A data folder of the test's own, so what the game opens in it can be watched: the shipped
    // pictures and driver, and a voice file of its own.
    data_ = dir_ / "data";
    fs::create_directories(data_ / "DRV");
    fs::create_symlink(fs::path(NUBBO_DATA_DIR) / "NUBBO123.SHP", data_ / "NUBBO123.SHP");
    fs::create_symlink(fs::path(NUBBO_DATA_DIR) / "DRV/CT-VOICE.DRV", data_ / "DRV/CT-VOICE.DRV");
    WriteText(data_ / "NUBBO123.VOX", SilentVoice());
  }
  void TearDown() override {
    Reap(pid_);
    fs::remove_all(dir_);
  }

  pid_t Start(const std::vector<std::string>& args) {
    trace_.Skip();  // a run before this one has ended: its lines are past
    pid_ = Spawn(NUBBO123_PATH, args, Environment(env_, unset_), data_, dir_ / "output.txt");
    EXPECT_GT(pid_, 0);
    return pid_;
  }

  // Runs the program to its end; its exit status.
  int Run(const std::vector<std::string>& args) {
    Start(args);
    int raw = WaitFor(pid_, 60s);
    pid_ = -1;
    return raw >= 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  // Waits until the game waits for a key at its menu: its start, files and words are behind it.
  bool AtMenu() { return trace_.Next("ready"); }

  // Closes the running game as a window manager's session end would; its exit status.
  int Close() {
    kill(pid_, SIGTERM);
    int raw =
        WaitFor(pid_, 30s);  // a checked build's exit scans for leaks, slowly on a busy machine
    if (raw < 0) return -1;
    pid_ = -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string Output() { return ReadText(dir_ / "output.txt"); }
  fs::path Installed() { return dir_ / "data-home/nubbo123/NUBBO123.VOX"; }
  void ExpectNothingLeftBehind() {
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));
    EXPECT_TRUE(fs::is_empty(dir_ / "runtime"));
  }

  fs::path dir_;
  game_trace::Trace trace_{""};
  fs::path data_;
  pid_t pid_ = -1;
  std::map<std::string, std::string> env_;
  std::vector<std::string> unset_;
};

// Counts the opens of the files it watches. Closes are watched too, only so that two opens in a
// row are not merged into one event.
class OpenWatch {
 public:
  OpenWatch() : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
  ~OpenWatch() { close(fd_); }
  void Add(const fs::path& file) {
    names_[inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE)] = file;
  }
  // Opens seen so far, per file.
  std::map<fs::path, int> Opens() {
    alignas(inotify_event) char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0) {
      for (char* p = buffer; p < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(p);
        if (event->mask & IN_OPEN) ++opens_[names_[event->wd]];
        p += sizeof(inotify_event) + event->len;
      }
    }
    return opens_;
  }

 private:
  int fd_;
  std::map<int, fs::path> names_;
  std::map<fs::path, int> opens_;
};

TEST_F(DesktopVoice, TheGameOpensTheGivenVoiceFileInPlaceAndLeavesNothingBehind) {
  WriteText(dir_ / "family.vox", SilentVoice());
  OpenWatch watch;
  watch.Add(dir_ / "family.vox");
  watch.Add(data_ / "NUBBO123.VOX");
  Start({"--voice", (dir_ / "family.vox").string()});
  // Opened twice: once to be checked, once by the game's own voice loader.
  ASSERT_TRUE(AtMenu()) << Output();
  EXPECT_EQ(watch.Opens()[dir_ / "family.vox"], 2) << Output();
  EXPECT_EQ(watch.Opens()[data_ / "NUBBO123.VOX"], 0) << "the shipped voice is not read";
  EXPECT_EQ(Close(), 0) << Output();
  EXPECT_EQ(Output(), "");
  ExpectNothingLeftBehind();
}

// The family voice installed for this user is the one the game plays with whatever the options of
// play and the settings, in any order, until --voice names another file.
TEST_F(DesktopVoice, EveryWayOfPlayingHearsTheInstalledVoiceUnlessAnotherIsGiven) {
  env_["XDG_STATE_HOME"] = (dir_ / "state").string();
  WriteText(dir_ / "family.vox", SilentVoice());
  WriteText(dir_ / "other.vox", SilentVoice());
  ASSERT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
  const std::string other = (dir_ / "other.vox").string();
  struct Case {
    std::vector<std::string> args;
    fs::path heard;
  };
  const Case cases[] = {
      {{}, Installed()},
      {{"--switch", "two"}, Installed()},
      {{"--switch", "one", "--say-choices"}, Installed()},
      {{"--child", "Leo"}, Installed()},
      {{"--child", "Leo", "--switch", "two"}, Installed()},
      {{"--switch", "two", "--voice", other}, dir_ / "other.vox"},
      {{"--child", "Leo", "--voice", other}, dir_ / "other.vox"},
  };
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& word : c.args) given += " " + word;
    SCOPED_TRACE("nubbo123" + given);
    OpenWatch watch;
    for (const fs::path& file : {Installed(), dir_ / "other.vox", data_ / "NUBBO123.VOX"})
      watch.Add(file);
    Start(c.args);
    // Opened twice: once to be checked, once by the game's own voice loader.
    auto end = std::chrono::steady_clock::now() + 20s;
    while (watch.Opens()[c.heard] < 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(20ms);
    std::map<fs::path, int> opens = watch.Opens();
    EXPECT_EQ(opens[c.heard], 2) << Output();
    EXPECT_EQ(opens[c.heard == Installed() ? dir_ / "other.vox" : Installed()], 0);
    EXPECT_EQ(opens[data_ / "NUBBO123.VOX"], 0) << "the shipped voice was read";
    EXPECT_EQ(Close(), 0) << Output();
    EXPECT_EQ(Output(), "");
  }
}

TEST_F(DesktopVoice, AFileThatIsNotAVoiceIsToldPlainlyAndTheCatKeepsItsOwnVoice) {
  WriteText(dir_ / "short.vox", std::string(1000, '\0'));
  WriteText(dir_ / "empty.vox", "");
  std::string damaged = SilentVoice();
  damaged[6932] = 0x42;  // clip 1 starts with an unknown block type
  WriteText(dir_ / "damaged.vox", damaged);
  ASSERT_EQ(mkfifo((dir_ / "pipe.vox").c_str(), 0600), 0);
  const std::string d = dir_.string() + "/";
  struct Case {
    std::string file;
    std::string message;
  };
  WriteText(dir_ / "song.mp3",
            std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(5000, 'x'));
  const std::vector<std::uint8_t> prank = prank::Voice();
  WriteText(dir_ / "prank.vox", std::string(prank.begin(), prank.end()));
  fs::create_symlink("loop.vox", dir_ / "loop.vox");
  const Case cases[] = {
      {d + "missing.vox",
       "nubbo123: '" + d + "missing.vox' does not exist; the cat speaks with its own voice\n"},
      {d + "short.vox", "nubbo123: " + d +
                            "short.vox is not a Nubbo voice file (it is too short: 1000 bytes "
                            "of 220384); the cat speaks with its own voice\n"},
      {d + "empty.vox", "nubbo123: " + d + "empty.vox is not a Nubbo voice file (it is empty)"},
      {d + "damaged.vox",
       "nubbo123: " + d +
           "damaged.vox is not a Nubbo voice file (it is damaged at clip "
           "1); the cat speaks with its own voice\nnubbo123: the first fault: clip 1 "
           "(at 6932, space 6262): block 1 at byte 0 has unknown type 66; ask for the file "
           "again, or make the voice again with nubbo123 --make-voice\n"},
      {d + "song.mp3",
       "nubbo123: " + d +
           "song.mp3 is an MP3 file, not a Nubbo voice file; the cat speaks "
           "with its own voice\nnubbo123: a family voice is made from 28 recordings with "
           "nubbo123 --make-voice FOLDER FILE\n"},
      {d + "prank.vox",
       "nubbo123: " + d +
           "prank.vox is too loud for the game: clip 0 (\"One\") plays at 2.8 LUFS "
           "(momentary loudness), 19 dB louder than the cat's own voice; the cat speaks with its "
           "own voice\n"},
      {d + "loop.vox",
       "nubbo123: '" + d + "loop.vox' is a link loop: it leads back to itself; the cat speaks"},
      {dir_.string(),
       "nubbo123: '" + dir_.string() + "' is a folder, not a voice file; the cat speaks"},
      {d + "pipe.vox",
       "nubbo123: '" + d + "pipe.vox' is not a file; the cat speaks with its own voice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenWatch watch;
    watch.Add(data_ / "NUBBO123.VOX");
    Start({"--voice", c.file});
    ASSERT_TRUE(AtMenu()) << Output();
    EXPECT_TRUE(Has(Output(), c.message)) << Output();
    EXPECT_FALSE(Has(Output(), "voxtool")) << "a tool the package does not ship\n" << Output();
    // The game goes on with the voice of its data folder.
    EXPECT_EQ(watch.Opens()[data_ / "NUBBO123.VOX"], 1);
    EXPECT_EQ(Close(), 0);
  }
}

// The loud clips made to slip past an averaging check (tests/data/loud_clips.h), each written over
// clip 20 of the shipped voice: --voice plays the cat's own voice instead and --install-voice
// installs nothing, both naming the clip and its figure.
TEST_F(DesktopVoice, LoudClipsAreRefusedNamingTheClipAndTheFigure) {
  const std::string shipped = ReadText(data_ / "NUBBO123.VOX");
  for (const loud::Fixture& f : loud::Fixtures()) {
    SCOPED_TRACE(f.name);
    const std::vector<std::uint8_t> file =
        loud::VoiceWith(std::vector<std::uint8_t>(shipped.begin(), shipped.end()), f);
    const fs::path path = dir_ / "loud.vox";
    WriteText(path, std::string(file.begin(), file.end()));
    const std::vector<vox::FileFault> faults = vox::FindFaults(file);
    ASSERT_FALSE(faults.empty());
    char figure[64];
    std::snprintf(figure, sizeof figure,
                  faults[0].kind == vox::FileFault::kOffset ? "lies off zero by %.1f dBFS"
                                                            : "plays at %.1f %s",
                  faults[0].level_db, faults[0].unit);
    const std::string said = path.string() + (faults[0].kind == vox::FileFault::kOffset
                                                  ? " cannot be used: clip 20 ("
                                                  : " is too loud for the game: clip 20 (");
    EXPECT_EQ(Run({"--install-voice", path.string()}), 1);
    EXPECT_TRUE(Has(Output(), said)) << Output();
    EXPECT_TRUE(Has(Output(), figure)) << Output();
    EXPECT_FALSE(fs::exists(Installed()));
    OpenWatch watch;
    watch.Add(data_ / "NUBBO123.VOX");
    Start({"--voice", path.string()});
    ASSERT_TRUE(AtMenu()) << Output();
    EXPECT_TRUE(Has(Output(), said)) << Output();
    EXPECT_TRUE(
        Has(Output(), std::string(figure) + (faults[0].kind == vox::FileFault::kOffset
                                                 ? ""
                                                 : " (" + std::string(f.refused_for) + ")")))
        << Output();
    EXPECT_TRUE(Has(Output(), "the cat speaks with its own voice")) << Output();
    // The game goes on with the voice of its data folder.
    EXPECT_EQ(watch.Opens()[data_ / "NUBBO123.VOX"], 1);
    EXPECT_EQ(Close(), 0);
  }
}

// A named pipe where the game expects a data file would block a plain open for ever; the game
// refuses it at once with its usual message for that file.
TEST_F(DesktopVoice, APipeInPlaceOfADataFileIsRefusedAtOnce) {
  struct Case {
    const char* file;
    std::string message;
    bool game_ends;  // without pictures the game ends with status 1
  };
  const Case cases[] = {
      {"NUBBO123.VOX", "\nOpen NUBBO123.VOX failed.", false},
      {"DRV/CT-VOICE.DRV", "Open " + data_.string() + "/DRV/CT-VOICE.DRV error.\n", false},
      {"NUBBO123.SHP", "Can't open image file for reading\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    fs::path moved = dir_ / "moved";
    fs::rename(data_ / c.file, moved);
    ASSERT_EQ(mkfifo((data_ / c.file).c_str(), 0600), 0);
    Start({});
    // Nothing writes to the pipe, so a game that waited on it would never reach its menu, nor end:
    // either coming at all shows that it did not wait. The bound ends such a wait.
    if (c.game_ends) {
      int raw = WaitFor(pid_, game_trace::kLimit);
      EXPECT_TRUE(raw >= 0 && WIFEXITED(raw) && WEXITSTATUS(raw) == 1);
      if (raw >= 0) pid_ = -1;
      EXPECT_TRUE(Has(Output(), c.message)) << Output();
    } else {
      EXPECT_TRUE(AtMenu()) << Output();
      EXPECT_TRUE(Has(Output(), c.message)) << Output();
      EXPECT_EQ(Close(), 0);
    }
    fs::remove(data_ / c.file);
    fs::rename(moved, data_ / c.file);
  }
}

// The trace goes only into a regular file, never through a link, and a pipe does not hold the
// start: anything else costs one line and the game plays on.
using DesktopTrace = DesktopVoice;
TEST_F(DesktopTrace, OnlyARegularFileTakesTheTrace) {
  WriteText(dir_ / "kept.txt", "");
  fs::create_symlink(dir_ / "kept.txt", dir_ / "link.txt");
  ASSERT_EQ(mkfifo((dir_ / "pipe.txt").c_str(), 0600), 0);
  fs::create_directories(dir_ / "folder");
  const std::string d = dir_.string() + "/";
  const std::pair<const char*, const char*> cases[] = {
      {"link.txt", "it is a link"},
      {"pipe.txt", "it is not a regular file"},
      {"folder", "it is not a regular file"},
  };
  for (const auto& [name, why] : cases) {
    SCOPED_TRACE(name);
    env_["NUBBO_TRACE"] = d + name;
    Start({});
    const std::string line = "nubbo123: no trace written: " + d + name + ": " + why + "\n";
    auto end = std::chrono::steady_clock::now() + game_trace::kLimit;
    while (!Has(Output(), line) && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(10ms);  // a look at the output, until the line comes
    }
    EXPECT_EQ(Output(), line);
    EXPECT_EQ(Close(), 0) << Output();
  }
  EXPECT_EQ(ReadText(dir_ / "kept.txt"), "") << "written through the link";
}

TEST_F(DesktopVoice, InstallAndRemoveTheUsersVoice) {
  WriteText(dir_ / "family.vox", SilentVoice());
  WriteText(dir_ / "bad.vox", "not a voice");
  // A bad file is not installed.
  EXPECT_EQ(Run({"--install-voice", (dir_ / "bad.vox").string()}), 1);
  EXPECT_TRUE(Has(Output(),
                  "bad.vox is not a Nubbo voice file (it is too short: 11 bytes of 220384); "
                  "nothing installed"))
      << Output();
  EXPECT_FALSE(fs::exists(Installed()));
  // Nor is a recording, called what it is, nor a voice made to be loud.
  WriteText(dir_ / "one.mp3", std::string("\xFF\xFB\x90\x00", 4) + std::string(4000, '\x55'));
  EXPECT_EQ(Run({"--install-voice", (dir_ / "one.mp3").string()}), 1);
  EXPECT_TRUE(Has(Output(), "one.mp3 is an MP3 file, not a Nubbo voice file; nothing installed"))
      << Output();
  const std::vector<std::uint8_t> prank = prank::Voice();
  WriteText(dir_ / "prank.vox", std::string(prank.begin(), prank.end()));
  EXPECT_EQ(Run({"--install-voice", (dir_ / "prank.vox").string()}), 1);
  EXPECT_TRUE(Has(Output(), "prank.vox is too loud for the game: clip 0")) << Output();
  EXPECT_FALSE(fs::exists(Installed()));
  // A good one is, the user's alone (a file 0600 in a folder 0700 made for it), and a bad one
  // later leaves it as it was.
  EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
  EXPECT_EQ(ReadText(Installed()), SilentVoice());
  struct stat st;
  ASSERT_EQ(stat(Installed().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(stat(Installed().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(Run({"--install-voice", (dir_ / "bad.vox").string()}), 1);
  EXPECT_EQ(ReadText(Installed()), SilentVoice());
  EXPECT_FALSE(fs::exists(Installed().string() + ".part"));
  EXPECT_EQ(Run({"--remove-voice"}), 0);
  EXPECT_TRUE(Has(Output(), "the cat speaks with its own voice again")) << Output();
  EXPECT_FALSE(fs::exists(Installed()));
  EXPECT_FALSE(fs::exists(Installed().parent_path())) << "the folder made for it goes too";
  EXPECT_TRUE(fs::exists(dir_ / "data-home"));
  EXPECT_EQ(Run({"--remove-voice"}), 0);
  EXPECT_TRUE(Has(Output(), "no family voice is installed")) << Output();
  // A folder that is there already keeps its mode, and one that holds something else besides stays.
  fs::create_directories(Installed().parent_path());
  chmod(Installed().parent_path().c_str(), 0755);
  EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
  ASSERT_EQ(stat(Installed().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  ASSERT_EQ(stat(Installed().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  WriteText(Installed().parent_path() / "notes.txt", "ours");
  EXPECT_EQ(Run({"--remove-voice"}), 0);
  EXPECT_FALSE(fs::exists(Installed()));
  EXPECT_EQ(ReadText(Installed().parent_path() / "notes.txt"), "ours");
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
    unset_ = {"SOUND", "BLASTER"};
    if (!c.data_home)
      unset_.push_back("XDG_DATA_HOME");
    else
      env_["XDG_DATA_HOME"] =
          std::string(c.data_home) == "/ABS" ? (dir_ / "xdg").string() : c.data_home;
    EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 0) << Output();
    EXPECT_TRUE(fs::exists(c.expected)) << Output();
    EXPECT_EQ(Run({"--remove-voice"}), 0);
    EXPECT_FALSE(fs::exists(c.expected));
  }
  EXPECT_FALSE(fs::exists(data_ / "relative"));

  // A relative HOME is no home: one line, and nothing under the folder the program runs in.
  env_["HOME"] = "home";
  unset_ = {"SOUND", "BLASTER", "XDG_DATA_HOME"};
  EXPECT_EQ(Run({"--install-voice", (dir_ / "family.vox").string()}), 1) << Output();
  EXPECT_EQ(Output(),
            "nubbo123: HOME is not an absolute path ('home'), so there is no home folder; "
            "nothing installed\n");
  EXPECT_FALSE(fs::exists(data_ / "home"));
}

TEST_F(DesktopVoice, HelpVersionAndPhrasesAnswerAtOnce) {
  EXPECT_EQ(Run({"--help"}), 0);
  std::string help = Output();
  for (const char* option : {"--voice FILE", "--install-voice FILE", "--remove-voice", "--phrases",
                             "--make-voice FOLDER FILE", "--help", "--version"}) {
    EXPECT_TRUE(Has(help, "\n  " + std::string(option) + " ")) << option << "\n" << help;
  }
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(Output(), "nubbo123 " NUBBO_VERSION "\n");

  EXPECT_EQ(Run({"--phrases"}), 0);
  std::istringstream lines(Output());
  std::string line;
  int count = 0;
  while (std::getline(lines, line)) {
    EXPECT_EQ(line.rfind(vox::ClipFileName(count), 0), 0u) << line;
    EXPECT_TRUE(Has(line, std::string("\"") + vox::PhraseText(count) + "\"")) << line;
    ++count;
  }
  EXPECT_EQ(count, 28);
  EXPECT_TRUE(Has(Output(), "clip21.wav  up to 1.1 s  \"Great!\"\n")) << Output();
}

TEST_F(DesktopVoice, AWrongCommandLineIsNamedThenTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;
  };
  const Case cases[] = {
      {{"--voice"}, "nubbo123: --voice needs FILE\n"},
      {{"--make-voice", "folder"}, "nubbo123: --make-voice needs FOLDER FILE\n"},
      {{"--frobnicate"}, "nubbo123: unknown option '--frobnicate'\n"},
      {{"family.vox"}, "nubbo123: unknown option 'family.vox'\n"},
      {{"--remove-voice", "x"}, "nubbo123: too many arguments for --remove-voice\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.problem);
    EXPECT_EQ(Run(c.args), 2);
    EXPECT_EQ(Output().rfind(c.problem + "usage: nubbo123 [", 0), 0u) << Output();
    EXPECT_TRUE(Has(Output(), " [--voice FILE]") && Has(Output(), " [--child NAME]")) << Output();
    EXPECT_TRUE(Has(Output(), "       nubbo123 --make-voice FOLDER FILE\n")) << Output();
  }
}

// The manual page the build made: every option --help lists has its entry under OPTIONS and its
// line in the SYNOPSIS, and the build's own option stays out of both.
TEST_F(DesktopVoice, TheManualPageHasEveryOptionOfTheHelp) {
  const std::string manual = ReadText(NUBBO_MANUAL_PATH);
  const std::size_t options = manual.find("\n.SH OPTIONS\n");
  ASSERT_NE(options, std::string::npos) << manual;
  EXPECT_EQ(Run({"--help"}), 0);
  std::istringstream lines(Output());
  std::string line;
  int listed = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  --", 0) != 0) continue;
    std::string name = line.substr(2, line.find(' ', 2) - 2), roff;
    for (char c : name) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    SCOPED_TRACE(name);
    EXPECT_TRUE(Has(manual.substr(options), ".TP\n\\fB" + roff + "\\fR"));
    EXPECT_TRUE(Has(manual.substr(0, options), "\\fB" + roff + "\\fR"));
    ++listed;
  }
  EXPECT_GT(listed, 0) << Output();
  EXPECT_FALSE(Has(manual, "help\\-man"));
  EXPECT_FALSE(Has(manual, "from nubbo123 --help-man"));  // no placeholder left behind

  EXPECT_EQ(Run({"--help-man", "keys"}), 2);
  EXPECT_EQ(Output(),
            "nubbo123: --help-man prints the manual's 'synopsis' or 'options', not 'keys'\n");
}

// ---- --make-voice ------------------------------------------------------------------------------

namespace rf = recording_fixtures;

// Short takes for all 28 phrases, in the formats recorders write; every other one named in
// capitals, as some recorders and systems write them.
void RecordAll(const fs::path& dir) {
  fs::create_directories(dir);
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    const rf::Format& f = rf::kFormats[clip % std::size(rf::kFormats)];
    rf::Take take;
    take.voiced = 0.3;
    take.seed = clip + 1;
    std::string name = vox::ClipFileName(clip);
    if (clip % 2) {
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    }
    rf::WriteBytes(dir / name, rf::EncodeWav(rf::Synthesize(take, f.rate), f));
  }
}

TEST_F(DesktopVoice, MakeVoicePacksTheRecordingsIntoAFileTheGamePlays) {
  RecordAll(dir_ / "takes");
  EXPECT_EQ(Run({"--make-voice", (dir_ / "takes").string(), (dir_ / "family.vox").string()}), 0)
      << Output();
  EXPECT_TRUE(Has(Output(), "family.vox is ready")) << Output();
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(vox::ReadFile((dir_ / "family.vox").string(), &file, &error)) << error;
  EXPECT_EQ(vox::CheckFile(file), "");
  // The game takes it without a word. It is closed once it waits at its menu: its voice loader
  // has opened the file (the second open, after the check) and it minds its signals.
  OpenWatch watch;
  watch.Add(dir_ / "family.vox");
  Start({"--voice", (dir_ / "family.vox").string()});
  ASSERT_TRUE(AtMenu()) << Output();
  EXPECT_EQ(watch.Opens()[dir_ / "family.vox"], 2) << Output();
  EXPECT_EQ(Close(), 0);
  EXPECT_EQ(Output(), "");
  // Made again over the older file it replaces it.
  EXPECT_EQ(Run({"--make-voice", (dir_ / "takes").string(), (dir_ / "family.vox").string()}), 0)
      << Output();
  ExpectNothingLeftBehind();
}

TEST_F(DesktopVoice, MakeVoiceRefusesInPlainWordsAndWritesNothing) {
  fs::path takes = dir_ / "takes";
  RecordAll(takes);
  rf::Take long_take;
  long_take.voiced = 2.9;
  rf::Take silent;
  silent.voiced = 0;
  fs::remove(takes / "CLIP05.WAV");
  rf::WriteBytes(takes / "clip05.wav",
                 rf::EncodeWav(rf::Synthesize(long_take, 44100), rf::kFormats[0]));
  fs::remove(takes / "CLIP03.WAV");
  WriteText(takes / "clip03.wav",
            std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(500, 'x'));
  fs::remove(takes / "CLIP07.WAV");
  WriteText(takes / "Clip07.wav", "");
  std::vector<std::uint8_t> alaw =
      rf::EncodeWav(rf::Synthesize(rf::Take{}, 8000), {"", 8000, 1, 8, false, false});
  alaw[20] = 6;  // the format tag
  rf::WriteBytes(takes / "clip04.wav", alaw);
  rf::WriteBytes(takes / "clip10.wav",
                 rf::EncodeWav(rf::Synthesize(silent, 44100), rf::kFormats[0]));
  fs::remove(takes / "CLIP09.WAV");
  fs::remove(takes / "clip12.wav");
  fs::create_directory(takes / "clip12.wav");
  fs::remove(takes / "CLIP13.WAV");
  ASSERT_EQ(mkfifo((takes / "clip13.wav").c_str(), 0600), 0);  // refused, never waited on
  WriteText(dir_ / "family.vox", "older");
  EXPECT_EQ(Run({"--make-voice", takes.string(), (dir_ / "family.vox").string()}), 1);
  const std::string expected[] = {
      "nubbo123: clip03.wav is an MP3 file; save it as WAV\n",
      "nubbo123: clip04.wav is an A-law WAV file; save it as PCM WAV\n",
      "nubbo123: clip05.wav is 3.0 seconds long; \"Six\" must fit in 1.4 seconds\n",  // margins
                                                                                      // kept
      "nubbo123: Clip07.wav is empty\n",
      "nubbo123: clip09.wav is missing: record \"Ten\"\n",
      "nubbo123: clip10.wav holds only silence or noise; record \"Eleven\" again, nearer the "
      "microphone\n",
      "nubbo123: clip12.wav is a folder, not a recording\n",
      "nubbo123: clip13.wav is not a file\n",
      "nubbo123: no voice file made\n",
  };
  std::string output = Output();
  for (const std::string& line : expected) EXPECT_TRUE(Has(output, line)) << line << "\n" << output;
  EXPECT_FALSE(Has(output, "clip00")) << output;
  EXPECT_EQ(ReadText(dir_ / "family.vox"), "older");
}

// One folder, a fault a clip, through both front ends: nubbo123 --make-voice and voxtool pack
// refuse the same clips for the same reasons, and let the same ones through.
TEST_F(DesktopVoice, MakeVoiceAndVoxtoolAgreeClipByClip) {
  fs::path takes = dir_ / "takes";
  RecordAll(takes);  // even clips clip00.wav, odd ones CLIP01.WAV
  const std::string mp3 =
      std::string("ID3\x03\x00\x00\x00\x00\x00\x00", 10) + std::string(500, 'x');
  auto replace = [&](int clip, const std::string& name) {
    std::string upper = vox::ClipFileName(clip);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    fs::remove(takes / vox::ClipFileName(clip));
    fs::remove(takes / upper);
    return takes / name;
  };
  WriteText(replace(0, "clip00.wav"), mp3);
  replace(2, "");
  WriteText(replace(10, "clip10.mp3"), mp3);
  WriteText(replace(11, "clip11.ogg"), "OggS" + std::string(400, '\0'));
  fs::create_symlink("clip12.wav", replace(12, "clip12.wav"));
  ASSERT_EQ(mkfifo(replace(13, "clip13.wav").c_str(), 0600), 0);
  {
    // A header saying 1 MHz over 50 MB of sound: refused from the header, the sound never read.
    const std::uint32_t rate = 1000000, bytes = 50u << 20;
    std::vector<std::uint8_t> wav;
    auto put = [&](std::uint32_t v, int n) {
      for (int i = 0; i < n; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto tag = [&](const char* t) { wav.insert(wav.end(), t, t + 4); };
    tag("RIFF");
    put(36 + bytes, 4);
    tag("WAVE");
    tag("fmt ");
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(rate, 4);
    put(rate, 4);
    put(1, 2);
    put(8, 2);
    tag("data");
    put(bytes, 4);
    const fs::path big = replace(14, "clip14.wav");
    rf::WriteBytes(big, wav);
    fs::resize_file(big, wav.size() + bytes);
  }
  rf::WriteBytes(replace(15, "clip15.wav"),
                 rf::EncodeWav(rf::Synthesize(rf::Take{}, 16000), rf::kFormats[0]));
  rf::WriteBytes(takes / "CLIP15.WAV",
                 rf::EncodeWav(rf::Synthesize(rf::Take{}, 16000), rf::kFormats[0]));
  fs::create_symlink("nothing-here.wav", replace(17, "clip17.wav"));
  std::vector<std::uint8_t> alaw =
      rf::EncodeWav(rf::Synthesize(rf::Take{}, 8000), {"", 8000, 1, 8, false, false});
  alaw[20] = 6;  // the format tag
  rf::WriteBytes(replace(18, "Clip18.wav"), alaw);
  WriteText(replace(19, "clip19.wav"), "");

  struct Row {
    int clip;
    std::string desktop, voxtool;  // empty: the take is accepted
  };
  const std::string d = takes.string() + "/";
  const Row rows[] = {
      {0, "clip00.wav is an MP3 file; save it as WAV",
       d + "clip00.wav: an MP3 file; save it as WAV"},
      {1, "", ""},  // CLIP01.WAV
      {2, "clip02.wav is missing: record \"Three\"", d + "clip02.wav: missing (record \"Three.\")"},
      {10, "clip10.mp3 is an MP3 file; save it as WAV",
       d + "clip10.mp3: an MP3 file; save it as WAV"},
      {11, "clip11.ogg is an Ogg file; save it as WAV",
       d + "clip11.ogg: an Ogg file; save it as WAV"},
      {12, "clip12.wav is a link loop", d + "clip12.wav: a link loop"},
      {13, "clip13.wav is not a file", d + "clip13.wav: not a file"},
      {14, "clip14.wav was recorded at 1000000 samples a second; record at 8000 to 48000",
       d + "clip14.wav: recorded at 1000000 Hz; a recording needs 8000 to 48000 Hz"},
      {15, "CLIP15.WAV and clip15.wav are both recordings of \"Sixteen\"; keep one",
       d + "CLIP15.WAV and clip15.wav are both takes of \"Sixteen.\"; keep one"},
      {17, "clip17.wav is a link that leads nowhere", d + "clip17.wav: a link that leads nowhere"},
      {18, "Clip18.wav is an A-law WAV file; save it as PCM WAV",
       d + "Clip18.wav: an A-law WAV file; save it as PCM WAV"},
      {19, "clip19.wav is empty", d + "clip19.wav: empty"},
  };
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"--make-voice", takes.string(), (dir_ / "family.vox").string()}), 1);
  const std::string desktop = Output();
  pid_ = Spawn(VOXTOOL_PATH, {"pack", takes.string(), (dir_ / "family.vox").string()},
               Environment(env_, unset_), dir_, dir_ / "output.txt");
  const int raw = WaitFor(pid_, 60s);
  pid_ = -1;
  EXPECT_TRUE(raw >= 0 && WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw;
  const std::string voxtool = Output();
  // Both read only the headers of the 60 MB take: seconds, not the minutes of reading it whole.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 30s);
  for (const Row& row : rows) {
    SCOPED_TRACE("clip " + std::to_string(row.clip));
    if (row.desktop.empty()) continue;
    EXPECT_TRUE(Has(desktop, "nubbo123: " + row.desktop)) << desktop;
    EXPECT_TRUE(Has(voxtool, "voxtool: " + row.voxtool)) << voxtool;
  }
  // Every clip: named by both front ends, or by neither.
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    char stem[16];
    std::snprintf(stem, sizeof stem, "clip%02d", clip);
    auto named = [&](std::string text) {
      for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      return Has(text, stem);
    };
    EXPECT_EQ(named(desktop), named(voxtool)) << stem << "\n" << desktop << "\n" << voxtool;
  }
  EXPECT_FALSE(Has(desktop, "clip01")) << desktop;
  EXPECT_FALSE(fs::exists(dir_ / "family.vox"));
}

TEST_F(DesktopVoice, MakeVoiceNeverReplacesWhatItShouldNot) {
  fs::path takes = dir_ / "takes";
  RecordAll(takes);
  WriteText(dir_ / "kept.vox", "kept");
  chmod((dir_ / "kept.vox").c_str(), 0444);
  fs::create_symlink(dir_ / "kept.vox", dir_ / "link.vox");
  fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  chmod(locked.c_str(), 0555);
  if (geteuid() == 0) locked = "/sys";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--make-voice", (dir_ / "stimme").string(), (dir_ / "family.vox").string()},
       "nubbo123: the folder '" + (dir_ / "stimme").string() + "' does not exist\n"},
      {{"--make-voice", dir_.string(), (dir_ / "family.vox").string()},
       "nubbo123: the folder '" + dir_.string() +
           "' holds none of the recordings clip00.wav to clip27.wav"},
      {{"--make-voice", takes.string(), (dir_ / "kept.vox").string()},
       "nubbo123: '" + (dir_ / "kept.vox").string() +
           "' is read-only; it was not replaced; no voice file made\n"},
      {{"--make-voice", takes.string(), (dir_ / "link.vox").string()},
       "nubbo123: '" + (dir_ / "link.vox").string() + "' is not a plain file; it was not replaced"},
      {{"--make-voice", takes.string(), (dir_ / "nowhere/family.vox").string()},
       "nubbo123: the folder '" + (dir_ / "nowhere").string() +
           "' does not exist; no voice file made\n"},
      // Said first, before any take is read (root may write in any folder of mode 0555).
      {{"--make-voice", takes.string(), (locked / "family.vox").string()},
       "nubbo123: cannot write in the folder '" + locked.string() +
           "': Permission denied; no voice file made\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(Run(c.args), 1);
    EXPECT_EQ(Output().rfind(c.message, 0), 0u) << Output();
    EXPECT_FALSE(Has(Output(), ".part")) << Output();
  }
  EXPECT_EQ(ReadText(dir_ / "kept.vox"), "kept");
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.vox"));
  EXPECT_FALSE(fs::exists(dir_ / "family.vox"));
}

}  // namespace
