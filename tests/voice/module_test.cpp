// The VOICE module on a kit that does what each test tells it: every failure of the open with
// its exact message and its clean-up, the handle and DMA window choices, playing and closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/voice/testkit.h"
#include "tests/voice/voice_files.h"
#include "voice/kit.h"
#include "voice/voice.h"

using namespace voctest;

namespace {

// Each test starts from a reset kit with default Config, a BLASTER value and a voice file of
// exactly kVoiceFileBytes named NUBBO123.VOX, the name OpenVoice is given.
class VoiceModule : public ::testing::Test {
 protected:
  // Tests that loop over cases call this again at the top of each case, so no Cfg change, removed
  // file or unset BLASTER from one case carries into the next.
  void SetUp() override {
    testkit::Reset();
    // The final 1 overwrites whatever an earlier case set or unset.
    setenv("BLASTER", "A220 I5 D1 H5 T6", 1);
    // kVoiceFileBytes is the size that loads; one byte less fails the read.
    WriteFile("NUBBO123.VOX", PatternFile(kVoiceFileBytes));
  }
  // Resetting here keeps this test's kit configuration and record out of the next test.
  void TearDown() override { testkit::Reset(); }

  // OpenVoice with what it prints.
  int Open(std::string* printed) {
    ::testing::internal::CaptureStdout();
    // OpenVoice returns 1 when the whole open succeeds and 0 on every failure.
    const int result = OpenVoice("NUBBO123.VOX");
    *printed = ::testing::internal::GetCapturedStdout();
    return result;
  }

  ScratchDir scratch_;
};

TEST_F(VoiceModule, EveryFailedOpenPrintsItsMessageAndLeavesNothingBehind) {
  using testkit::Cfg;
  struct Case {
    const char* name;
    void (*setup)();
    const char* message;
  };
  // Each case changes one thing from the defaults SetUp gives; an empty message means the module
  // itself prints nothing for that failure.
  const Case cases[] = {
      {"BLASTER not set",
       [] {
         // The file is removed as well: had the file been opened first, the file's message would
         // appear instead of BLASTER's, so this case also shows that BLASTER is checked first.
         unsetenv("BLASTER");
         std::remove("NUBBO123.VOX");
       },
       "BLASTER environment not set or incomplete or invalid.\n"},
      {"driver not loaded", [] { Cfg().load_ok = false; }, ""},
      {"version not reported", [] { Cfg().version_result = 1; }, "\nUnrecognized CT-VOICE.DRV\n"},
      {"version 3.04", [] { Cfg().version = 0x0304; },
       "\nInvalid CT-VOICE.DRV - I need CT-VOICE.DRV version 3.05 or higher.\n"},
      {"high word 1, low word 3.00", [] { Cfg().version = 0x00010300; },
       "\nInvalid CT-VOICE.DRV - I need CT-VOICE.DRV version 3.05 or higher.\n"},
      {"settings refused", [] { Cfg().env_result = 1; }, "\nBLASTER environment is not valid"},
      {"card does not start", [] { Cfg().init_result = 1; }, ""},
      {"voice file missing", [] { std::remove("NUBBO123.VOX"); }, "\nOpen NUBBO123.VOX failed."},
      {"voice file empty", [] { WriteFile("NUBBO123.VOX", {}); },
       "Error allocating memory for voice file."},
      {"voice file one byte short",
       [] { WriteFile("NUBBO123.VOX", PatternFile(kVoiceFileBytes - 1)); },
       "Dos : Error reading NUBBO123.VOX file."},
      {"handles not reported", [] { Cfg().handles_result = 1; },
       "\nError retrieving I/O voice handles."},
      {"no handle offered", [] { Cfg().handles = 0; }, "\nI/O voice handle not available."},
      {"status word refused", [] { Cfg().set_io_result = 1; }, "\nError setting wVoiceStatus."},
      {"no memory for the DMA buffer", [] { testkit::FailMallocOfSize = 0x801E; },
       "\nDos : Error allocating DMA buffer."},
      {"both DMA windows refused", [] { Cfg().dma_accept_call = 0; },
       "\nDriver : Error setting DMA buffer."},
  };
  // One test body runs all cases, so each case needs its own SetUp and its own trace name.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    c.setup();
    std::string printed;
    EXPECT_EQ(Open(&printed), 0);
    // Cleared straight after the open, so no later allocation of that size, in the checks below or
    // in the next case, is made to fail.
    testkit::FailMallocOfSize = 0;
    EXPECT_EQ(printed, c.message);
    // Nothing is left held or running: the game never calls CloseVoice after a failed open.
    EXPECT_EQ(lpVOrigin, nullptr);
    // The loaded voice file, the DMA buffer and the driver block must all be released and their
    // pointers nulled.
    EXPECT_EQ(lpVoiceBuffer, nullptr);
    EXPECT_EQ(lpDmaBuf, nullptr);
    EXPECT_EQ(voice_drv, nullptr);
    // Called returns a bool, so this holds when both calls happened or neither did: a failure
    // after ctvmInit must still terminate.
    EXPECT_EQ(testkit::Called("ctvmTerminate"), testkit::Called("ctvmInit"));
    // The speaker is switched on only as the last step of a successful open.
    EXPECT_FALSE(testkit::Called("ctvmSetSpeaker"));
    EXPECT_EQ(wVoiceStatus.load(), 0);
  }
}

// With BLASTER unset the module stops before loading the driver, so the kit records no call at
// all.
TEST_F(VoiceModule, UnsetBlasterTouchesNeitherDriverNorVoiceFile) {
  unsetenv("BLASTER");
  std::string printed;
  EXPECT_EQ(Open(&printed), 0);
  EXPECT_TRUE(testkit::Rec().calls.empty());
}

TEST_F(VoiceModule, OpensInOrderAndHandsOnTheSettingsUnparsed) {
  setenv("BLASTER", "  a220  i7 d3 junk", 1);  // judged by the driver, not by the module
  std::string printed;
  ASSERT_EQ(Open(&printed), 1);
  EXPECT_EQ(printed, "");
  // The expected order: the voice memory is registered before the handle count is read, and the
  // DMA buffer only after the status word is set.
  const std::vector<std::string> order{"sbkLoadDriver CT-VOICE.DRV 1",
                                       "ctvmGetParam 1",
                                       "ctvmGetEnvSettings",
                                       "ctvmInit",
                                       "ctvmSetVoiceMemory",
                                       "ctvmGetParam 7",
                                       "ctvmSetIOParam 1",
                                       "ctvmSetDMABuffer",
                                       "ctvmSetSpeaker"};
  EXPECT_EQ(testkit::Rec().calls, order);
  EXPECT_EQ(testkit::Rec().env_text, "  a220  i7 d3 junk");
  // The driver is given the address of wVoiceStatus, so it writes the playing status straight into
  // the module's word.
  EXPECT_EQ(testkit::Rec().status_address, reinterpret_cast<std::uintptr_t>(&wVoiceStatus));
  EXPECT_EQ(testkit::Rec().speaker, 1);
  // Closed here so the buffers are released before TearDown resets the kit.
  CloseVoice();
}

TEST_F(VoiceModule, EmptyBlasterCountsAsSet) {
  // Only whether BLASTER is there is the module's business; an empty text goes to the driver.
  setenv("BLASTER", "", 1);
  std::string printed;
  ASSERT_EQ(Open(&printed), 1);
  EXPECT_EQ(printed, "");
  EXPECT_TRUE(testkit::Called("ctvmGetEnvSettings"));
  EXPECT_EQ(testkit::Rec().env_text, "");
  CloseVoice();
}

// Only the low word is compared: 0x00020305 passes on its low 0x0305, while the failure table's
// 0x00010300 fails on its low 0x0300.
TEST_F(VoiceModule, VersionsAcceptedByTheirLowWord) {
  for (std::uint32_t version : {0x0305u, 0x0400u, 0x00020305u}) {
    SCOPED_TRACE(version);
    SetUp();
    testkit::Cfg().version = version;
    std::string printed;
    EXPECT_EQ(Open(&printed), 1);
    EXPECT_EQ(printed, "");
    CloseVoice();
  }
}

// With n handles offered the module uses handle n-1: 1 gives 0, 3 gives 2. The same handle goes to
// ctvmSetIOParam, ctvmSetDMABuffer and ctvmOutputCM.
TEST_F(VoiceModule, UsesTheLastHandleOffered) {
  struct Case {
    std::uint32_t handles;
    int handle;
  };
  for (const Case c : {Case{1, 0}, Case{3, 2}}) {
    SCOPED_TRACE(c.handles);
    SetUp();
    testkit::Cfg().handles = c.handles;
    std::string printed;
    ASSERT_EQ(Open(&printed), 1);
    EXPECT_EQ(wIOHandle, c.handle);
    EXPECT_EQ(testkit::Rec().io_handle, c.handle);
    EXPECT_EQ(testkit::Rec().dma_handles, std::vector<int>{c.handle});
    // Any pointer into the loaded file works as a clip; PlayVoice must pass it to the driver
    // unchanged.
    char* clip = lpVoiceBuffer + 6932;
    PlayVoice(clip);
    EXPECT_EQ(testkit::Rec().output_handles, std::vector<int>{c.handle});
    EXPECT_EQ(testkit::Rec().output_clips, std::vector<const char*>{clip});
    CloseVoice();
  }
}

// The first ctvmSetDMABuffer call uses the start of lpDmaBuf. If it is refused, a second call uses
// a fixed offset into the same buffer, and refusing both fails the open.
TEST_F(VoiceModule, DmaWindows) {
  struct Case {
    int accept;
    int calls;
  };
  for (const Case c : {Case{1, 1}, Case{2, 2}}) {
    SCOPED_TRACE(c.accept);
    SetUp();
    testkit::Cfg().dma_accept_call = c.accept;
    std::string printed;
    ASSERT_EQ(Open(&printed), 1);
    EXPECT_EQ(printed, "");
    const auto& addresses = testkit::Rec().dma_addresses;
    ASSERT_EQ(static_cast<int>(addresses.size()), c.calls);
    EXPECT_EQ(addresses[0], reinterpret_cast<std::uintptr_t>(lpDmaBuf));
    if (c.calls == 2) {
      EXPECT_EQ(addresses[1], addresses[0] + 16399);
    }
    // Every call passes the same size argument, 4.
    EXPECT_EQ(testkit::Rec().dma_sizes, std::vector<int>(c.calls, 4));
    CloseVoice();
  }
}

// A longer file still loads, but only its first kVoiceFileBytes are read and handed to the driver.
TEST_F(VoiceModule, VoiceFilesThatLoad) {
  for (std::size_t size : {kVoiceFileBytes, kVoiceFileBytes + 5000}) {
    SCOPED_TRACE(size);
    SetUp();
    const std::vector<std::uint8_t> bytes = PatternFile(size);
    WriteFile("NUBBO123.VOX", bytes);
    std::string printed;
    ASSERT_EQ(Open(&printed), 1);
    ASSERT_NE(lpVoiceBuffer, nullptr);
    EXPECT_EQ(std::memcmp(lpVoiceBuffer, bytes.data(), kVoiceFileBytes), 0);
    // The driver may play only the part that was read, whatever the file's length.
    EXPECT_EQ(testkit::Rec().voice_memory, lpVoiceBuffer);
    EXPECT_EQ(testkit::Rec().voice_memory_size, kVoiceFileBytes);
    CloseVoice();
  }
}

// LoadVFile returns a block the caller frees with free; for a missing file it prints the message,
// with no trailing newline, and returns null.
TEST_F(VoiceModule, LoadVFileOnItsOwn) {
  ::testing::internal::CaptureStdout();
  char* block = LoadVFile("NUBBO123.VOX");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  ASSERT_NE(block, nullptr);
  // One byte deep in the block is spot-checked against the pattern.
  EXPECT_EQ(static_cast<unsigned char>(block[206401]), PatternFile(kVoiceFileBytes)[206401]);
  std::free(block);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(LoadVFile("NO-SUCH.VOX"), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nOpen NO-SUCH.VOX failed.");
}

// ctvmTerminate must see all three buffers still held, since the driver may still be using them,
// and only then are they released.
TEST_F(VoiceModule, CloseEndsOutputBeforeReleasingAnything) {
  std::string printed;
  ASSERT_EQ(Open(&printed), 1);
  PlayVoice(lpVoiceBuffer);
  CloseVoice();
  EXPECT_TRUE(testkit::Rec().terminate_saw_voice_buffer);
  EXPECT_TRUE(testkit::Rec().terminate_saw_dma_buffer);
  EXPECT_TRUE(testkit::Rec().terminate_saw_driver_block);
  EXPECT_EQ(testkit::Rec().calls.back(), "ctvmTerminate");
  EXPECT_EQ(lpVoiceBuffer, nullptr);
  EXPECT_EQ(lpDmaBuf, nullptr);
  EXPECT_EQ(lpVOrigin, nullptr);
}

}  // namespace
