// VOICE: opens the voice driver through the kit, loads the voice file, plays clips in the
// background and closes again.
#include "voice/voice.h"

#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "voice/kit.h"

int wIOHandle = -1;
char* lpDmaBuf = nullptr;
char* lpVoiceBuffer = nullptr;
char* lpVOrigin = nullptr;
std::atomic<std::uint16_t> wVoiceStatus{0};

namespace {

constexpr std::size_t kDmaBufBytes = 0x801E;       // two windows of 16,399 bytes
constexpr std::uintptr_t kDmaWindowStep = 0x400F;  // from the lower window to the upper one
constexpr std::uint16_t kDmaBufSize = 4;           // the driver's unit
constexpr long kRecordBytes = 0x6B9C;
constexpr int kRecords = 8;  // 8 x 27,548 = 220,384 bytes: the part of the file the game uses

void Say(const char* text) { platform::Print("%s", text); }

// Drops the driver (and the card, if it was started) after a failed open: the game never
// calls CloseVoice then, so nothing may be left running or held.
void DropDriver(bool started) {
  if (started) ctvmTerminate();
  voice_drv = nullptr;
  std::free(lpVOrigin);
  lpVOrigin = nullptr;
}

}  // namespace

int OpenVoice(const char* filename) {
  const char* BlasterEnv = std::getenv("BLASTER");
  if (!BlasterEnv) {
    Say("BLASTER environment not set or incomplete or invalid.\n");
    return 0;
  }
  if (PrepareCTVOICEDrv(BlasterEnv) != 0) return 0;
  if (ctvmInit() != 0) {
    DropDriver(true);
    return 0;
  }
  lpVoiceBuffer = LoadVFile(filename);
  if (!lpVoiceBuffer) {
    DropDriver(true);
    return 0;
  }
  // The driver may read clips only from what LoadVFile filled: the bytes of a longer file
  // beyond the game's part were never read into the block.
  ctvmSetVoiceMemory(lpVoiceBuffer, static_cast<std::size_t>(kRecordBytes) * kRecords);
  wIOHandle = SetOutputParam();
  if (wIOHandle == -1) {
    DropDriver(true);
    std::free(lpVoiceBuffer);
    lpVoiceBuffer = nullptr;
    return 0;
  }
  ctvmSetSpeaker(1);
  return 1;
}

void PlayVoice(char* lpBuf) {
  // A clip that cannot be started is simply not heard; the status word stays as it was.
  ctvmOutputCM(static_cast<std::uint16_t>(wIOHandle), lpBuf);
}

void CloseVoice() {
  // Output ends before anything the driver reads is released.
  ctvmTerminate();
  std::free(lpVoiceBuffer);
  lpVoiceBuffer = nullptr;
  std::free(lpDmaBuf);
  lpDmaBuf = nullptr;
  std::free(lpVOrigin);
  lpVOrigin = nullptr;
  voice_drv = nullptr;
  wIOHandle = -1;
}

int PrepareCTVOICEDrv(const char* BlasterEnv) {
  voice_drv = sbkLoadDriver("CT-VOICE.DRV", 1, &lpVOrigin);
  if (!voice_drv) return 1;
  std::uint32_t dwVersion = 0;
  if (ctvmGetParam(kParamVersion, &dwVersion) != 0) {
    Say("\nUnrecognized CT-VOICE.DRV\n");
    DropDriver(false);
    return 1;
  }
  // Only the low word is the version; the high word is ignored.
  if ((dwVersion & 0xFFFF) < 0x0305) {
    Say("\nInvalid CT-VOICE.DRV - ");
    Say("I need CT-VOICE.DRV version 3.05 or higher.\n");
    DropDriver(false);
    return 1;
  }
  if (ctvmGetEnvSettings(BlasterEnv) != 0) {
    Say("\nBLASTER environment is not valid");
    DropDriver(false);
    return 1;
  }
  return 0;
}

int SetOutputParam() {
  std::uint32_t dwValue = 0;
  if (ctvmGetParam(kParamVoiceHandles, &dwValue) != 0) {
    Say("\nError retrieving I/O voice handles.");
    return -1;
  }
  if (dwValue == 0) {
    Say("\nI/O voice handle not available.");
    return -1;
  }
  const std::uint16_t handle = static_cast<std::uint16_t>(dwValue - 1);  // the last one offered
  if (ctvmSetIOParam(handle, kIoParamStatusWord, reinterpret_cast<std::uintptr_t>(&wVoiceStatus)) !=
      0) {
    Say("\nError setting wVoiceStatus.");
    return -1;
  }
  lpDmaBuf = static_cast<char*>(std::malloc(kDmaBufBytes));
  if (!lpDmaBuf) {
    Say("\nDos : Error allocating DMA buffer.");
    return -1;
  }
  // Addresses are wider than 32 bits here, so the buffer's address is passed whole.
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(lpDmaBuf);
  if (ctvmSetDMABuffer(handle, address, kDmaBufSize) == 0) return handle;
  // The lower half crosses a 64 KB boundary; the upper half then cannot.
  address += kDmaWindowStep;
  if (ctvmSetDMABuffer(handle, address, kDmaBufSize) == 0) return handle;
  Say("\nDriver : Error setting DMA buffer.");
  std::free(lpDmaBuf);
  lpDmaBuf = nullptr;
  return -1;
}

char* LoadVFile(const char* szFilename) {
  // Through the platform: only a regular file, and the desktop may open a family voice under this
  // name.
  std::FILE* soundfile = platform::fopen(szFilename, "rb");
  if (!soundfile) {
    platform::Print("\nOpen %s failed.", szFilename);
    return nullptr;
  }
  long lFileSize = -1;
  if (std::fseek(soundfile, 0, SEEK_END) == 0) lFileSize = std::ftell(soundfile);
  std::rewind(soundfile);
  // An empty file (or one whose length cannot be told) gets no block.
  char* lpFileBuf = lFileSize > 0
                        ? static_cast<char*>(std::malloc(static_cast<std::size_t>(lFileSize)))
                        : nullptr;
  if (!lpFileBuf) {
    Say("Error allocating memory for voice file.");
    std::fclose(soundfile);
    return nullptr;
  }
  // Whole records only; the block is as long as the file, so a short file stops the read
  // before it could write past the block.
  int records = 0;
  if (lFileSize >= kRecordBytes * kRecords)
    records = static_cast<int>(std::fread(lpFileBuf, kRecordBytes, kRecords, soundfile));
  if (records < kRecords) {
    std::free(lpFileBuf);
    platform::Print("Dos : Error reading %s file.", szFilename);
    std::fclose(soundfile);
    return nullptr;
  }
  std::fclose(soundfile);
  return lpFileBuf;
}
