// Files handed to us by other people, tried as an attacker would: voice files that would play
// for hours, sparse files of gigabytes, FIFOs and devices where a file should be, links at the
// names we write and link loops. voxtool and shptool must refuse each in one line naming the
// file, within their time and memory, and leave every file they were not asked to write as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/safefile.h"
#include "tests/data/loud_clips.h"
#include "tests/data/prank_voice.h"
#include "tests/data/run_limited.h"
#include "voice/vocdecode.h"
#include "voxfile/voxfile.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

fs::path Scratch() {
  const fs::path dir =
      fs::temp_directory_path() /
      ("hostile-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
       "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

void Block(Bytes& clip, int type, const Bytes& body) {
  clip.push_back(static_cast<std::uint8_t>(type));
  for (int i = 0; i < 3; ++i) clip.push_back(static_cast<std::uint8_t>(body.size() >> (8 * i)));
  clip.insert(clip.end(), body.begin(), body.end());
}
void RepeatStart(Bytes& clip, int count) {
  Block(clip, 6, {static_cast<std::uint8_t>(count), static_cast<std::uint8_t>(count >> 8)});
}
void Silence(Bytes& clip, int frames, int tc) {
  Block(clip, 3,
        {static_cast<std::uint8_t>(frames - 1), static_cast<std::uint8_t>((frames - 1) >> 8),
         static_cast<std::uint8_t>(tc)});
}

// The two files that held the game for hours: 65,535 passes over 65,536 frames of silence at
// 3,906 Hz, and one sample at 1,000 Hz repeated without end.
Bytes LongPasses() {
  Bytes clip;
  RepeatStart(clip, 0xFFFE);
  Silence(clip, 65536, 0);
  Block(clip, 7, {});
  clip.push_back(0);
  return clip;
}
Bytes EndlessSample() {
  Bytes clip;
  RepeatStart(clip, 0xFFFF);
  Block(clip, 9, {0xE8, 0x03, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0, 200});
  Block(clip, 7, {});
  clip.push_back(0);
  return clip;
}

Bytes VoiceWith(int clip, const Bytes& bytes) {
  Bytes file(vox::kFileSize, 0);  // every clip only its terminator: a sound file
  std::copy(bytes.begin(), bytes.end(), file.begin() + vox::kClipStart[clip]);
  return file;
}

Bytes WavHeader(std::uint32_t rate, std::uint32_t data_bytes) {
  Bytes h;
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<std::uint8_t>(t[i]));
  };
  tag("RIFF");
  put(36 + data_bytes, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  tag("data");
  put(data_bytes, 4);
  return h;
}

Outcome Tool(const char* tool, std::vector<std::string> args, double timeout = 60) {
  args.insert(args.begin(), tool);
  return RunLimited(args, {}, timeout);
}

// One line a refusal, each naming the file, and no abort.
void ExpectRefused(const Outcome& out, const std::string& file) {
  EXPECT_FALSE(out.timed_out) << out.output;
  EXPECT_EQ(out.status, 1) << out.output;
  EXPECT_NE(out.output.find(file), std::string::npos) << out.output;
  EXPECT_EQ(out.output.find("terminate called"), std::string::npos) << out.output;
}

TEST(LongClips, AreRefusedWithTheirClipAndTime) {
  const Bytes passes = VoiceWith(5, LongPasses());
  Bytes both = passes;
  const Bytes endless = EndlessSample();
  std::copy(endless.begin(), endless.end(), both.begin() + vox::kClipStart[7]);
  const std::string report = vox::CheckFile(both);
  EXPECT_NE(report.find("clip 5 "), std::string::npos) << report;
  EXPECT_NE(report.find("clip 7 "), std::string::npos) << report;
  EXPECT_NE(report.find("repeats without end; a clip may play 10 s at most"), std::string::npos)
      << report;

  const fs::path dir = Scratch();
  WriteAll(dir / "long.vox", both);
  Outcome check = Tool(VOXTOOL_PATH, {"check", (dir / "long.vox").string()});
  EXPECT_EQ(check.status, 1);
  EXPECT_NE(check.output.find("clip 5 "), std::string::npos) << check.output;
  // list shows the time the clip really plays, every pass counted.
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", 65535.0 * 65536 * VocFrameNanos(3906) / 1e9);
  Outcome list = Tool(VOXTOOL_PATH, {"list", (dir / "long.vox").string()});
  EXPECT_NE(list.output.find(seconds), std::string::npos) << list.output;
  EXPECT_NE(list.output.find("endless"), std::string::npos) << list.output;
  // export refuses instead of writing hours of sound.
  Outcome exported =
      Tool(VOXTOOL_PATH, {"export", (dir / "long.vox").string(), (dir / "out").string()});
  ExpectRefused(exported, "long.vox");
  EXPECT_FALSE(fs::exists(dir / "out" / "clip05.wav"));
  fs::remove_all(dir);
}

// A voice made to be loud: a full-scale tone in every clip, for 9.9 s. The checker refuses it,
// naming each clip and its level; the shipped voice passes.
TEST(LoudVoice, IsRefusedNamingTheClipAndItsLevel) {
  const Bytes prank = prank::Voice();
  const std::vector<vox::FileFault> faults = vox::FindFaults(prank);
  ASSERT_EQ(faults.size(), static_cast<std::size_t>(vox::kClipCount));
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    EXPECT_EQ(faults[clip].kind, vox::FileFault::kTooLoud);
    EXPECT_EQ(faults[clip].clip, clip);
    EXPECT_STREQ(faults[clip].measure, "momentary loudness");
    // A full-scale 2 kHz square wave: 0 dBFS RMS, raised by the K-weighting's shelf at 2 kHz.
    EXPECT_NEAR(faults[clip].level_db, 2.8, 0.2);
  }
  // Each clip a little over the line, and a little under it: the level decides, not the tone.
  struct Case {
    double db;
    bool refused;
  };
  for (const Case c : {Case{vox::kMomentaryAllowedLufs - 0.5, false},
                       Case{vox::kMomentaryAllowedLufs + 0.5, true}}) {
    Bytes file = prank;
    const double amplitude = std::pow(10.0, (c.db - 2.8) / 20);
    for (int clip = 0; clip < vox::kClipCount; ++clip)
      for (int i = 0; i < 800; ++i)
        file[vox::kClipStart[clip] + 12 + i] = static_cast<std::uint8_t>(
            i % 4 < 2 ? 128 + std::lround(amplitude * 127) : 128 - std::lround(amplitude * 128));
    EXPECT_EQ(vox::FindFaults(file).size(), c.refused ? 28u : 0u) << c.db;
  }
  const fs::path dir = Scratch();
  WriteAll(dir / "prank.vox", prank);
  Outcome check = Tool(VOXTOOL_PATH, {"check", (dir / "prank.vox").string()});
  ExpectRefused(
      check,
      "prank.vox is too loud:\nclip 0 (at 0, space 6932): its momentary loudness is 2.8 LUFS; a "
      "clip may reach -10.3 LUFS at most, 6 dB above the cat's own loudest");
  Outcome shipped = Tool(VOXTOOL_PATH, {"check", std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX"});
  EXPECT_EQ(shipped.status, 0) << shipped.output;
  fs::remove_all(dir);
}

TEST(LongClips, TenSecondsAreTheLimit) {
  struct Case {
    const char* name;
    int passes;
    int frames;
    bool ok;
  };
  for (const Case& c : {Case{"exactly 10 s", 10, 8000, true}, Case{"a frame more", 10, 8001, false},
                        Case{"9 s", 9, 8000, true}}) {
    Bytes clip;
    RepeatStart(clip, c.passes - 1);
    Silence(clip, c.frames, 256 - 125);  // 8,000 Hz
    Block(clip, 7, {});
    clip.push_back(0);
    const vox::ClipInfo info = vox::CheckClip(clip.data(), clip.size());
    EXPECT_EQ(info.ok, c.ok) << c.name << ": " << info.error;
    EXPECT_EQ(info.play_nanos, static_cast<std::uint64_t>(c.passes) * c.frames * 125000) << c.name;
  }
}

TEST(HostileWav, RefusedFromItsHeaderInLittleMemory) {
  const fs::path dir = Scratch();
  // A 44-byte header and a hole of 2 GiB: nothing on the disk, everything for a reader that trusts
  // it.
  const fs::path wav = dir / "clip00.wav";
  WriteAll(wav, WavHeader(8000, 0x7FFFFF00u));
  fs::resize_file(wav, (2ull << 30) + 44);
  Outcome pack = Tool(VOXTOOL_PATH, {"pack", dir.string(), (dir / "out.vox").string()});
  ExpectRefused(pack, "clip00.wav: 2048 MB of sound; a recording may hold 64 MB at most");
  if (!kSanitized) {
    EXPECT_LT(pack.peak_rss_mb, 300) << "MB at the peak";
  }
  std::printf("pack with a sparse 2 GiB WAV: refused in %.2f s, %ld MB at the peak\n", pack.seconds,
              pack.peak_rss_mb);
  EXPECT_FALSE(fs::exists(dir / "out.vox"));
  // The finished-clips reader (snr, and pack with clips.txt) goes through the same checks.
  Outcome snr = Tool(VOXTOOL_PATH, {"snr", wav.string(), wav.string()});
  ExpectRefused(snr, "64 MB at most");

  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  Bytes hour = WavHeader(8000, 8000 * 2 * 61);
  const Case cases[] = {
      {"61 s", hour, "61.0 s long; a take may last 60 s at most"},
      {"4 GHz", WavHeader(4000000000u, 16), "recorded at 4000000000 Hz"},
  };
  for (const Case& c : cases) {
    WriteAll(wav, c.bytes);
    fs::resize_file(wav, c.bytes.size() + 8000 * 2 * 61);
    Outcome out = Tool(VOXTOOL_PATH, {"pack", dir.string(), (dir / "out.vox").string()});
    ExpectRefused(out, c.message);
  }
  // A rate the packer does not take is refused from the header too, before 50 MB are read.
  WriteAll(wav, WavHeader(1000000, 50u << 20));
  fs::resize_file(wav, (50u << 20) + 44);
  Outcome mhz = Tool(VOXTOOL_PATH, {"pack", dir.string(), (dir / "out.vox").string()});
  ExpectRefused(mhz, "clip00.wav: recorded at 1000000 Hz; a recording needs 8000 to 48000 Hz");
  if (!kSanitized) {
    EXPECT_LT(mhz.peak_rss_mb, 40) << "MB at the peak";
  }
  std::printf("pack with a 50 MB WAV at 1 MHz: refused in %.2f s, %ld MB at the peak\n",
              mhz.seconds, mhz.peak_rss_mb);
  fs::remove_all(dir);
}

// Anything but a regular file is refused by name at once: a FIFO with no writer, a device.
TEST(NotAFile, IsRefusedAtOnce) {
  const fs::path dir = Scratch();
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_directories(dir / "fifo-rec");
  ASSERT_EQ(mkfifo((dir / "fifo-rec" / "clip00.wav").c_str(), 0600), 0);
  fs::create_directories(dir / "zero-rec");
  fs::create_symlink("/dev/zero", dir / "zero-rec" / "clip00.wav");
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {VOXTOOL_PATH,
       {"pack", (dir / "fifo-rec").string(), (dir / "a.vox").string()},
       "clip00.wav: not a file"},
      {VOXTOOL_PATH,
       {"pack", (dir / "zero-rec").string(), (dir / "a.vox").string()},
       "clip00.wav: not a file"},
      {VOXTOOL_PATH, {"check", (dir / "fifo").string()}, "fifo is not a file"},
      {VOXTOOL_PATH, {"check", "/dev/zero"}, "/dev/zero is not a file"},
      {VOXTOOL_PATH, {"check", dir.string()}, "is a folder, not a file"},
      {SHPTOOL_PATH,
       {"unpack", (dir / "fifo").string(), (dir / "art").string()},
       "fifo is not a file"},
      {SHPTOOL_PATH, {"unpack", "/dev/zero", (dir / "art").string()}, "/dev/zero is not a file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    // A hang fails here: an open or a read that waits on a pipe with no writer never ends. The
    // bound only ends such a wait; a checked build on a busy machine needs time just to start.
    Outcome out = Tool(c.tool, c.args, 10.0);
    ExpectRefused(out, c.message);
  }
  // The library readers the game's entry point uses, directly.
  std::vector<std::uint8_t> data;
  std::string error;
  EXPECT_FALSE(vox::ReadFile((dir / "fifo").string(), &data, &error));
  EXPECT_EQ(error, (dir / "fifo").string() + " is not a file");
  fs::remove_all(dir);
}

// A link where we write: the write is refused and the link's target stays as it was.
TEST(Links, AreNeverWrittenThrough) {
  const fs::path dir = Scratch();
  const Bytes precious{'k', 'e', 'e', 'p'};
  WriteAll(dir / "precious", precious);
  const std::string voice = std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX";
  struct Case {
    const char* name;
    fs::path link;
    const char* tool;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"export's clip00.wav",
       dir / "e1" / "clip00.wav",
       VOXTOOL_PATH,
       {"export", voice, (dir / "e1").string()}},
      {"export's clips.txt",
       dir / "e2" / "clips.txt",
       VOXTOOL_PATH,
       {"export", voice, (dir / "e2").string()}},
      {"pack's voice file",
       dir / "out.vox",
       VOXTOOL_PATH,
       {"pack", (dir / "e3").string(), (dir / "out.vox").string()}},
      {"unpack's palette.txt",
       dir / "art" / "palette.txt",
       SHPTOOL_PATH,
       {"unpack", std::string(NUBBO_DATA_DIR) + "/NUBBO123.SHP", (dir / "art").string()}},
      {"unpack's picture",
       dir / "art2" / "BigCatPic.png",
       SHPTOOL_PATH,
       {"unpack", std::string(NUBBO_DATA_DIR) + "/NUBBO123.SHP", (dir / "art2").string()}},
  };
  // pack gets finished clips to pack: exported from the shipped voice.
  ASSERT_EQ(Tool(VOXTOOL_PATH, {"export", voice, (dir / "e3").string()}).status, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(c.link.parent_path());
    fs::create_symlink(dir / "precious", c.link);
    Outcome out = Tool(c.tool, c.args);
    ExpectRefused(out, c.link.filename().string() + " is a link");
    EXPECT_EQ(ReadAll(dir / "precious"), precious);
    EXPECT_TRUE(fs::is_symlink(c.link));
  }
  // A link left at the name the writers once used beside the target is not touched either.
  fs::remove(dir / "out.vox");
  fs::create_symlink(dir / "precious", dir / "out.vox.part");
  EXPECT_EQ(Tool(VOXTOOL_PATH, {"pack", (dir / "e3").string(), (dir / "out.vox").string()}).status,
            0);
  EXPECT_EQ(ReadAll(dir / "precious"), precious);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out.vox")));
  // Nothing half-written is left behind: only the files we made.
  for (const auto& entry : fs::directory_iterator(dir))
    EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
  fs::remove_all(dir);
}

// A link loop as a recording, or a file where a folder should be: one line, no abort.
TEST(Links, LoopsAndFilesInThePathAreToldInOneLine) {
  const fs::path dir = Scratch();
  fs::create_directories(dir / "rec");
  fs::create_symlink(dir / "rec" / "clip00.wav", dir / "rec" / "clip00.wav");
  Outcome loop = Tool(VOXTOOL_PATH, {"pack", (dir / "rec").string(), (dir / "a.vox").string()});
  ExpectRefused(loop, "clip00.wav: a link loop");
  WriteAll(dir / "afile", {1});
  Outcome under = Tool(VOXTOOL_PATH, {"export", std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX",
                                      (dir / "afile" / "sub").string()});
  ExpectRefused(under, "afile/sub: cannot make the folder");
  EXPECT_EQ(std::count(under.output.begin(), under.output.end(), '\n'), 1) << under.output;
  fs::remove_all(dir);
}

TEST(SafeFile, ReadsOnlyWhatItIsAskedFor) {
  const fs::path dir = Scratch();
  // A voice file of 1 GiB, nearly all hole: only the first 220,384 bytes are read.
  const Bytes voice = VoiceWith(3, {1, 2, 0, 0, 128, 0, 0});
  WriteAll(dir / "big.vox", voice);
  fs::resize_file(dir / "big.vox", 1ull << 30);
  Bytes data;
  std::string error;
  std::uint64_t size = 0;
  ASSERT_TRUE(vox::ReadFile((dir / "big.vox").string(), &data, &error, &size)) << error;
  EXPECT_EQ(data, voice);
  EXPECT_EQ(size, 1ull << 30);
  // At most what is asked for, however large the file.
  ASSERT_TRUE(files::ReadRegularFile((dir / "big.vox").string(), 10, &data, &error));
  EXPECT_EQ(data.size(), 10u);
  fs::remove_all(dir);
}

}  // namespace

// Loud sounds shaped to slip past an average: short full-scale bursts in quiet filler, a loud
// end, clicks, a high tone the ear hears louder than its level, a clip lying off zero. Each is
// refused, by the library and by `voxtool check`, naming clip 20 and its figure.
TEST(LoudClips, AreRefusedNamingTheClipAndTheFigure) {
  std::ifstream in(std::string(NUBBO_DATA_DIR) + "/NUBBO123.VOX", std::ios::binary);
  const Bytes shipped{std::istreambuf_iterator<char>(in), {}};
  ASSERT_TRUE(vox::FindFaults(shipped).empty());
  const fs::path dir = Scratch();
  for (const loud::Fixture& f : loud::Fixtures()) {
    SCOPED_TRACE(f.name);
    const Bytes file = loud::VoiceWith(shipped, f);
    const std::vector<vox::FileFault> faults = vox::FindFaults(file);
    ASSERT_FALSE(faults.empty());
    EXPECT_EQ(faults[0].clip, loud::kClip);
    EXPECT_EQ(std::string(faults[0].measure), f.refused_for) << faults[0].detail;
    WriteAll(dir / "loud.vox", file);
    Outcome check = Tool(VOXTOOL_PATH, {"check", (dir / "loud.vox").string()});
    EXPECT_NE(check.status, 0);
    EXPECT_NE(
        check.output.find("clip 20 (at 139590, space 12338): its " + std::string(f.refused_for)),
        std::string::npos)
        << check.output;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%.1f", faults[0].level_db);
    EXPECT_NE(check.output.find(figure), std::string::npos) << check.output;
  }
  fs::remove_all(dir);
}

// The measures at the standard's own reference point, and the offset apart from the sound: a
// 1 kHz sine at half scale reads -9.0 LUFS (a full-scale one reads -3.01 in BS.1770), its loudest
// 10 ms -9.0 dBFS; the same sine lying 0.25 below zero reads the same, with its offset beside it.
TEST(Loudness, ReadsAsTheStandardDoesWithTheOffsetApart) {
  struct Case {
    const char* name;
    double offset;
    double dc_db;
  };
  for (const Case& c : {Case{"centred", 0, -120}, Case{"off zero", -0.25, -12.0}}) {
    SCOPED_TRACE(c.name);
    loud::Fixture f{c.name, 22222, {}, ""};
    for (int i = 0; i < 11000; ++i)
      f.pcm.push_back(loud::Byte(c.offset + 0.5 * std::sin(2 * M_PI * 1000.0 * i / 22222)));
    const Bytes clip = loud::Clip(f);
    const vox::Loudness l = vox::MeasureClip(clip.data(), clip.size());
    EXPECT_NEAR(l.momentary_lufs, -9.0, 0.2);
    EXPECT_NEAR(l.short_db, -9.0, 0.2);
    EXPECT_NEAR(l.dc_db, c.dc_db, c.offset == 0 ? 90 : 0.2);
  }
}
