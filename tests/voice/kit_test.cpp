// Our kit and driver under the VOICE module, on the headless machine: finding and reading the
// driver file, the BLASTER settings, the DMA windows, and clips played to their end.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "tests/voice/voc_builder.h"
#include "tests/voice/voice_files.h"
#include "voice/kit.h"
#include "voice/vocdecode.h"
#include "voice/voice.h"

using namespace voctest;

namespace {

// Lays out a 20-byte driver descriptor: exactly 8 signature bytes with no terminator, a 4-byte
// little-endian version, a 2-byte little-endian handle count, two zero bytes, then a 4-byte
// little-endian memory size. The "size smaller than itself" case below uses 19, one byte short of
// this layout.
Bytes Descriptor(const char* signature, std::uint32_t version, std::uint16_t handles,
                 std::uint32_t memory) {
  Bytes b(signature, signature + 8);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(version >> (8 * i)));
  b.push_back(handles & 0xFF);
  b.push_back(handles >> 8);
  b.push_back(0);
  b.push_back(0);
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(memory >> (8 * i)));
  return b;
}

// The reference descriptor: version 3.05, two handles, 4,096 bytes of memory. Most failing cases
// below change one of these fields.
Bytes GoodDriver() { return Descriptor("VOICEDRV", 0x0305, 2, 4096); }

// Each test starts from a reset headless platform, a BLASTER string the driver accepts and a voice
// file of the expected size. TearDown closes the voice only if a buffer is still held, so a test
// that already closed it is not closed twice.
class Kit : public ::testing::Test {
 protected:
  // Called again for each case of the driver-file test, so everything here must be safe to repeat.
  // It rewrites the environment and the voice file rather than assuming a fresh state.
  void SetUp() override {
    headless::Reset();
    setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
    WriteFile("NUBBO123.VOX", PatternFile(kVoiceFileBytes));
  }
  void TearDown() override {
    if (lpVoiceBuffer) CloseVoice();
  }
  // OpenVoice reports failures only on stdout, so output is captured around the call and the text
  // can be compared exactly. Per the cases, 1 means opened and 0 means refused.
  int Open(std::string* printed) {
    ::testing::internal::CaptureStdout();
    const int result = OpenVoice("NUBBO123.VOX");
    *printed = ::testing::internal::GetCapturedStdout();
    return result;
  }
  ScratchDir scratch_;
};

// For each case this makes a fresh scratch directory, reruns SetUp, applies the case's setup, then
// checks the result and the exact text printed. On failure the three globals must be null, so a
// refused open keeps no driver or buffer. On success it closes again so the next case starts
// closed.
TEST_F(Kit, DriverFileIsFoundAndReadWithCare) {
  struct Case {
    const char* name;
    void (*setup)(const std::string& dir);
    std::string message;  // "$" stands for the scratch directory
    int result;
  };
  const Case cases[] = {
      {"nowhere", [](const std::string&) {}, "\nDriver file CT-VOICE.DRV does not exist.", 0},
      {"not under SOUND nor here",
       [](const std::string& d) { setenv("SOUND", (d + "/snd").c_str(), 1); },
       "\nDriver file CT-VOICE.DRV does not exist.", 0},
      {"SOUND unset, only in a DRV folder here",
       [](const std::string&) { WriteFile("DRV/CT-VOICE.DRV", GoodDriver()); },
       "\nDriver file CT-VOICE.DRV does not exist.", 0},
      {"empty BLASTER is the driver's to refuse",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", GoodDriver());
         setenv("BLASTER", "", 1);
       },
       "\nBLASTER environment is not valid", 0},
      {"here", [](const std::string&) { WriteFile("CT-VOICE.DRV", GoodDriver()); }, "", 1},
      {"under SOUND",
       [](const std::string& d) {
         setenv("SOUND", (d + "/snd").c_str(), 1);
         WriteFile("snd/DRV/CT-VOICE.DRV", GoodDriver());
       },
       "", 1},
      {"SOUND set, only here",
       [](const std::string& d) {
         setenv("SOUND", (d + "/snd").c_str(), 1);
         WriteFile("snd/other", {});
         WriteFile("CT-VOICE.DRV", GoodDriver());
       },
       "", 1},
      {"under SOUND comes first",
       [](const std::string& d) {
         setenv("SOUND", (d + "/snd").c_str(), 1);
         WriteFile("snd/DRV/CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0304, 2, 4096));
         WriteFile("CT-VOICE.DRV", GoodDriver());
       },
       "\nInvalid CT-VOICE.DRV - I need CT-VOICE.DRV version 3.05 or higher.\n", 0},
      {"a directory", [](const std::string&) { std::filesystem::create_directory("CT-VOICE.DRV"); },
       "Open CT-VOICE.DRV error.\n", 0},
      {"a dangling link under SOUND",
       [](const std::string& d) {
         setenv("SOUND", (d + "/snd").c_str(), 1);
         std::filesystem::create_directories("snd/DRV");
         std::filesystem::create_symlink("gone", "snd/DRV/CT-VOICE.DRV");
       },
       "Open $/snd/DRV/CT-VOICE.DRV error.\n", 0},
      {"cut short",
       [](const std::string&) {
         Bytes b = GoodDriver();
         b.pop_back();
         WriteFile("CT-VOICE.DRV", b);
       },
       "", 0},
      {"empty", [](const std::string&) { WriteFile("CT-VOICE.DRV", {}); }, "", 0},
      {"foreign signature",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", Descriptor("MUSICDRV", 0x0305, 2, 4096));
       },
       "\nUnrecognized CT-VOICE.DRV\n", 0},
      {"size 0",
       [](const std::string&) { WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 2, 0)); },
       "\nError retrieving driver size.", 0},
      {"size smaller than itself",
       [](const std::string&) { WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 2, 19)); },
       "\nError retrieving driver size.", 0},
      {"size beyond memory",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 2, 640 * 1024 + 1));
       },
       "Memory allocation error\n", 0},
      {"size at the limit",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 2, 640 * 1024));
       },
       "", 1},
      {"version 3.04",
       [](const std::string&) { WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0304, 2, 64)); },
       "\nInvalid CT-VOICE.DRV - I need CT-VOICE.DRV version 3.05 or higher.\n", 0},
      {"version 1:3.00",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x00010300, 2, 64));
       },
       "\nInvalid CT-VOICE.DRV - I need CT-VOICE.DRV version 3.05 or higher.\n", 0},
      {"no handles",
       [](const std::string&) { WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 0, 64)); },
       "\nI/O voice handle not available.", 0},
      {"settings refused",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", GoodDriver());
         setenv("BLASTER", "A220 I5", 1);
       },
       "\nBLASTER environment is not valid", 0},
      {"no audio device",
       [](const std::string&) {
         WriteFile("CT-VOICE.DRV", GoodDriver());
         headless::SetSoundAvailable(false);
       },
       "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    SetUp();
    c.setup(dir.path());
    std::string want = c.message;
    // Only the first '$' is replaced; no expected message has more than one.
    if (const auto at = want.find('$'); at != std::string::npos) want.replace(at, 1, dir.path());
    std::string printed;
    EXPECT_EQ(Open(&printed), c.result);
    EXPECT_EQ(printed, want);
    // A successful open must be undone here, because the fixture's TearDown runs only once, after
    // the last case.
    if (c.result == 1) {
      CloseVoice();
    } else {
      EXPECT_EQ(lpVOrigin, nullptr);
      EXPECT_EQ(voice_drv, nullptr);
      EXPECT_EQ(lpVoiceBuffer, nullptr);
    }
  }
}

// The returned entry is rounded up to a 16-byte boundary inside the block whose start is written
// to origin. The caller must free origin, not entry.
TEST_F(Kit, LoadedDriverSitsAlignedInABlockOfTheSizeItAskedFor) {
  WriteFile("CT-VOICE.DRV", Descriptor("VOICEDRV", 0x0305, 3, 100));
  char* origin = nullptr;
  char* entry = sbkLoadDriver("CT-VOICE.DRV", 1, &origin);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(entry) % 16, 0u);
  EXPECT_GE(entry, origin);
  EXPECT_LT(entry, origin + 16);
  // Writing the last of the 100 bytes asked for shows the aligned entry still has the full size
  // after it.
  entry[99] = 1;  // the whole size asked for is there (a sanitizer checks)
  // The ctvm calls work on voice_drv, so the loaded driver must be installed there before they are
  // used.
  voice_drv = entry;
  std::uint32_t value = 0;
  // Version and size come straight from the descriptor once it is loaded. The handle count is
  // refused until the card has started, and parameter 2 is refused too.
  EXPECT_EQ(ctvmGetParam(kParamVersion, &value), 0);
  EXPECT_EQ(value, 0x0305u);
  EXPECT_EQ(ctvmGetParam(kParamDriverSize, &value), 0);
  EXPECT_EQ(value, 100u);
  EXPECT_NE(ctvmGetParam(kParamVoiceHandles, &value), 0);  // known once the card has started
  EXPECT_NE(ctvmGetParam(2, &value), 0);
  // Terminate before freeing the block the driver lives in.
  ctvmTerminate();
  std::free(origin);
}

// SOUND points at the shipped data, so the driver is found under its DRV folder.
TEST_F(Kit, ShippedDriverOpensWithTwoHandles) {
  setenv("SOUND", NUBBO_DATA_DIR, 1);
  std::string printed;
  ASSERT_EQ(Open(&printed), 1);
  EXPECT_EQ(printed, "");
  EXPECT_EQ(wIOHandle, 1);
  std::uint32_t version = 0;
  EXPECT_EQ(ctvmGetParam(kParamVersion, &version), 0);
  // The version check reads only the low 16 bits. For the same reason the "1:3.00" case,
  // 0x00010300, is refused even though it is numerically above 0x0305: its low half, 0x0300, is
  // below 0x0305.
  EXPECT_GE(version & 0xFFFF, 0x0305u);
}

TEST(KitBlaster, Settings) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"A220 I5 D1 H5 T6 P330", true},
      {"A220 I5 D1", true},
      {"D1 I5 A220", true},     // any order
      {"a240 i7 d3 t4", true},  // any case
      {"  A220\tI10  D0   ", true},
      {"A220 I5 D1 H5 T6 P330 M220 E620", true},
      {"A0220 I05 D01", true},
      {"", false},
      {"   ", false},
      {"I5 D1", false},            // no port
      {"A220 D1", false},          // no IRQ
      {"A220 I5", false},          // no DMA
      {"A220 I5 D1 A240", false},  // given twice
      {"A2X0 I5 D1", false},
      {"A220 I5 D1 X3", false},  // unknown field
      {"A220 I5 D1 junk", false},
      {"A220,I5,D1", false},
      {"A A220 I5 D1", false},
      {"A300 I5 D1", false},  // port out of range
      {"A220 I4 D1", false},
      {"A220 I5 D4", false},
      {"A220 I5 D1 H4", false},
      {"A220 I5 D1 T7", false},
      {"A220 I5 D1 T0", false},
      {"A220 I5 D-1", false},
      {"A220 I99999999999 D1", false},
      {"A220 I5 D1 P123", false},
  };
  for (const Case& c : cases) {
    BlasterSettings s;
    EXPECT_EQ(KitParseBlaster(c.text, &s), c.ok) << '"' << c.text << '"';
  }
  BlasterSettings s;
  ASSERT_TRUE(KitParseBlaster("a240 i10 d3 h7 t6 p300", &s));
  // The port and MIDI fields are read as hex (a240 gives 0x240), IRQ and DMA as decimal (i10 gives
  // 10).
  EXPECT_EQ(s.port, 0x240);
  EXPECT_EQ(s.irq, 10);
  EXPECT_EQ(s.dma, 3);
  EXPECT_EQ(s.high_dma, 7);
  EXPECT_EQ(s.type, 6);
  EXPECT_EQ(s.midi, 0x300);
  // An M field that is absent leaves -1.
  EXPECT_EQ(s.mixer, -1);
  EXPECT_FALSE(KitParseBlaster(nullptr, &s));
}

// The cases fit a size counted in 4,096-byte units. 0x2C000 with 4 ends exactly at 0x30000 and
// passes; 0x2C001 runs one byte over. 16 units from 0x20000 fill one 64 K window and pass, while
// 17 cross it. A size of 0 and address 0 are refused.
TEST_F(Kit, DmaWindowMayNotCrossA64KBoundary) {
  WriteFile("CT-VOICE.DRV", GoodDriver());
  char* origin = nullptr;
  voice_drv = sbkLoadDriver("CT-VOICE.DRV", 1, &origin);
  ASSERT_NE(voice_drv, nullptr);
  ASSERT_EQ(ctvmGetEnvSettings("A220 I5 D1"), 0);
  ASSERT_EQ(ctvmInit(), 0);
  // The driver writes playback status through this address, so it must stay valid until
  // ctvmTerminate.
  std::atomic<std::uint16_t> status{0};
  EXPECT_NE(ctvmSetIOParam(2, kIoParamStatusWord, reinterpret_cast<std::uintptr_t>(&status)),
            0);  // 2 handles
  // Handle 1 gets the status word; the DMA calls below are checked against that handle.
  ASSERT_EQ(ctvmSetIOParam(1, kIoParamStatusWord, reinterpret_cast<std::uintptr_t>(&status)), 0);
  struct Case {
    std::uintptr_t address;
    std::uint16_t size;
    int result;
  };
  const Case cases[] = {
      {0x20000, 4, 0},  {0x2C000, 4, 0},  {0x2C001, 4, 1}, {0x1FFF0, 4, 1},
      {0x20000, 16, 0}, {0x20000, 17, 1}, {0x20000, 0, 1}, {0, 4, 1},
  };
  for (const Case c : cases)
    EXPECT_EQ(ctvmSetDMABuffer(1, c.address, c.size), c.result)
        << std::hex << c.address << " " << c.size;
  EXPECT_NE(ctvmSetDMABuffer(0, 0x20000, 4), 0);  // not the handle the status word is on
  ctvmTerminate();
  std::free(origin);
}

// ---- Playing ------------------------------------------------------------------------------

// A voice file with our own clips at the starts of clips 0, 1 and 27.
struct VoiceFile {
  // Starts as all zeros of the voice file's size. Put overwrites in place without growing the
  // vector, so at plus the clip's size must stay within it.
  Bytes bytes = Bytes(kVoiceFileBytes, 0);
  void Put(std::size_t at, const Bytes& clip) {
    std::copy(clip.begin(), clip.end(), bytes.begin() + at);
  }
};

// The reference decoding the recorded samples are compared against. It runs straight to the
// decoder's first 0, in calls of 512 frames.
std::vector<std::int16_t> Decode(const Bytes& clip) {
  VocDecoder d;
  VocStart(&d, clip.data(), clip.size());
  std::vector<std::int16_t> all;
  std::int16_t buf[512];
  int rate;
  for (int n; (n = VocDecode(&d, buf, 512, &rate)) > 0;) all.insert(all.end(), buf, buf + n);
  return all;
}

// Busy-waits on the status word like the game does, with a guard against a hang.
bool WaitForSilence() {
  // The bound turns a clip that never ends into a test failure instead of a hang. Idle lets the
  // headless platform move time and playback forward.
  for (long i = 0; i < 50'000'000; ++i) {
    if (wVoiceStatus.load() == 0) return true;
    platform::Idle();
  }
  return false;
}

class Playing : public Kit {
 protected:
  // word_ is 800 8-bit frames at 8,000 Hz, or 100 ms, at the file's start. adpcm_ is 4-bit ADPCM
  // followed by 2,000 frames of silence at 10,000 Hz, or 200 ms, at offset 6932.
  void SetUp() override {
    Kit::SetUp();
    WriteFile("CT-VOICE.DRV", GoodDriver());
    Sound(word_, Tc(8000), 0, Bytes(800, 0));  // 100 ms
    for (std::size_t i = 0; i < 800; ++i)
      word_[6 + i] = static_cast<std::uint8_t>(128 + (i % 50) - 25);
    Terminator(word_);
    Sound(adpcm_, Tc(10000), 1, {128, 0x7F, 0x08, 0x33, 0x9A});
    Silence(adpcm_, 2000, Tc(10000));  // 200 ms
    Terminator(adpcm_);
    file_.Put(0, word_);
    file_.Put(6932, adpcm_);
  }
  void OpenWith(const VoiceFile& file) {
    WriteFile("NUBBO123.VOX", file.bytes);
    std::string printed;
    ASSERT_EQ(Open(&printed), 1) << printed;
  }
  Bytes word_, adpcm_;
  VoiceFile file_;
};

TEST_F(Playing, ClipPlaysToItsEndAndTheStatusWordFalls) {
  OpenWith(file_);
  EXPECT_EQ(wVoiceStatus.load(), 0);
  PlayVoice(lpVoiceBuffer + 6932);
  // The status word must be set before PlayVoice returns, or a caller polling it at once would see
  // silence.
  EXPECT_NE(wVoiceStatus.load(), 0);  // already when the call returns
  const std::uint32_t started = platform::Milliseconds();
  ASSERT_TRUE(WaitForSilence());
  const auto& sounds = headless::Sounds();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].tag, lpVoiceBuffer + 6932);
  EXPECT_EQ(sounds[0].samples, Decode(adpcm_));
  EXPECT_EQ(sounds[0].rates, std::vector<int>(sounds[0].samples.size(), 10000));
  // The 2,000 silent frames at 10 kHz alone take 200 ms, so an earlier end would mean playback ran
  // faster than real time.
  EXPECT_GE(platform::Milliseconds() - started, 200u);  // 7 frames of ADPCM, 2,000 of silence
}

TEST_F(Playing, APlayRequestWhileOnePlaysReplacesIt) {
  OpenWith(file_);
  PlayVoice(lpVoiceBuffer + 6932);
  platform::delay(50);
  EXPECT_NE(wVoiceStatus.load(), 0);
  PlayVoice(lpVoiceBuffer);
  EXPECT_NE(wVoiceStatus.load(), 0);  // the old clip's end must not clear the new one's word
  platform::delay(50);
  EXPECT_NE(wVoiceStatus.load(), 0);
  ASSERT_TRUE(WaitForSilence());
  const auto& sounds = headless::Sounds();
  ASSERT_EQ(sounds.size(), 2u);
  // The replaced clip ends at the very moment the new one starts, and the new clip is the one that
  // plays to its end.
  EXPECT_EQ(sounds[0].end_ms, sounds[1].start_ms);
  EXPECT_EQ(sounds[1].samples, Decode(word_));
  EXPECT_EQ(platform::Milliseconds(), sounds[1].end_ms);
}

TEST_F(Playing, CloseWhilePlayingEndsTheClip) {
  OpenWith(file_);
  PlayVoice(lpVoiceBuffer + 6932);
  platform::delay(10);
  CloseVoice();
  // Closing stops the sound at once: the status is clear and the recorded end is the current time.
  EXPECT_EQ(wVoiceStatus.load(), 0);
  ASSERT_EQ(headless::Sounds().size(), 1u);
  EXPECT_EQ(headless::Sounds()[0].end_ms, platform::Milliseconds());
}

TEST_F(Playing, ClipsOutsideTheVoiceDataAreRefused) {
  OpenWith(file_);
  char elsewhere[64] = {};
  std::memcpy(elsewhere, word_.data(), 10);
  // One pointer lies outside the loaded buffer and one sits just past its end. Neither starts a
  // sound or changes the status.
  PlayVoice(elsewhere);
  PlayVoice(lpVoiceBuffer + kVoiceFileBytes);
  EXPECT_EQ(wVoiceStatus.load(), 0);
  EXPECT_TRUE(headless::Sounds().empty());
}

TEST_F(Playing, NothingPastTheGamesPartOfALongerFileIsPlayed) {
  // The last clip's block claims bytes that only the longer file has (never read into memory).
  VoiceFile file = file_;
  Bytes tail;
  Sound(tail, Tc(8000), 0, Bytes(4, 200));
  Terminator(tail);
  // The voice file is cut 4 bytes short and the clip appended, so only the clip's first 4 bytes
  // lie in the part read into memory. Padding with 200s then makes the file itself really hold the
  // bytes the block claims.
  file.bytes.resize(kVoiceFileBytes - 4);
  file.bytes.insert(file.bytes.end(), tail.begin(), tail.end());
  file.bytes.resize(kVoiceFileBytes + 100, 200);
  OpenWith(file);
  PlayVoice(lpVoiceBuffer + kVoiceFileBytes - 4);
  ASSERT_TRUE(WaitForSilence());
  ASSERT_EQ(headless::Sounds().size(), 1u);
  // The block reaches past memory, so the sound is recorded but holds no frames.
  EXPECT_TRUE(headless::Sounds()[0].samples.empty());
}

TEST_F(Playing, DamagedAndEndlessClipsStillEnd) {
  VoiceFile file = file_;
  Bytes endless;
  Sound(endless, Tc(8000), 0, {128});
  RepeatStart(endless, 0xFFFF);
  Silence(endless, 65536, Tc(10000));
  RepeatEnd(endless);
  Terminator(endless);
  file.Put(206401, endless);
  // A type 9 block whose 3-byte length says 0xFFFFFF bytes.
  file.Put(13194, {9, 0xFF, 0xFF, 0xFF});  // a block far longer than the file
  OpenWith(file);
  PlayVoice(lpVoiceBuffer + 13194);
  ASSERT_TRUE(WaitForSilence());
  PlayVoice(lpVoiceBuffer + 206401);
  ASSERT_TRUE(WaitForSilence());
  ASSERT_EQ(headless::Sounds().size(), 2u);
  EXPECT_TRUE(headless::Sounds()[0].samples.empty());
  // It did repeat, then stopped at 10 s: one frame at 8 kHz, the rest of the 10 s at 10 kHz.
  EXPECT_EQ(headless::Sounds()[1].samples.size(), 1u + 99998u);
}

}  // namespace
