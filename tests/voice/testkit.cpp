// The kit API done differently: every result comes from the test's configuration.
#include "tests/voice/testkit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "platform/platform.h"
#include "voice/kit.h"
#include "voice/voice.h"

// Defined here so the tests can reset it and check after a failed open that it was left null.
char* voice_drv = nullptr;

// The module's messages go to the text screen; here that is simply standard output.
void platform::Print(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // Flushed at once so captured output holds each message before the test reads it.
  std::fflush(stdout);
}

namespace testkit {

namespace {
Config config;
Record record;
// The raw block that sbkLoadDriver allocated, before alignment.
char* driver_block = nullptr;
// Counts ctvmSetDMABuffer calls since the last Reset, so Config::dma_accept_call can name one of
// them.
int dma_calls = 0;
}  // namespace

std::size_t FailMallocOfSize = 0;

Config& Cfg() { return config; }
Record& Rec() { return record; }

// Returns the kit to the defaults a test relies on at its start: default Config, empty Record, no
// failing allocation.
void Reset() {
  config = Config{};
  record = Record{};
  dma_calls = 0;
  driver_block = nullptr;
  voice_drv = nullptr;
  FailMallocOfSize = 0;
}

// The name must match a whole recorded entry, including any parameter suffix: "ctvmGetParam 1"
// matches but "ctvmGetParam" does not.
bool Called(const std::string& name) {
  return std::find(record.calls.begin(), record.calls.end(), name) != record.calls.end();
}

}  // namespace testkit

using testkit::config;
using testkit::record;

// The raw block is handed back through lpRelease, and the first 16-byte-aligned address in it is
// returned. A block at an address ending in 0x8 gives (16-8)%16 = 8 and returns block+8, while an
// aligned block gives (16-0)%16 = 0 and returns the block itself.
char* sbkLoadDriver(const char* szDrvName, std::uint16_t wEmbedBuffer, char** lpRelease) {
  record.calls.push_back(std::string("sbkLoadDriver ") + szDrvName + " " +
                         std::to_string(wEmbedBuffer));
  if (!config.load_ok) return nullptr;
  testkit::driver_block = static_cast<char*>(std::malloc(64));
  *lpRelease = testkit::driver_block;
  return testkit::driver_block +
         (16 - reinterpret_cast<std::uintptr_t>(testkit::driver_block) % 16) % 16;
}

// The value is written only when the configured result is 0, and any other parameter fails with 1.
int ctvmGetParam(std::uint16_t wParam, std::uint32_t* lpdwValue) {
  record.calls.push_back("ctvmGetParam " + std::to_string(wParam));
  if (wParam == kParamVersion) {
    if (config.version_result == 0) *lpdwValue = config.version;
    return config.version_result;
  }
  if (wParam == kParamVoiceHandles) {
    if (config.handles_result == 0) *lpdwValue = config.handles;
    return config.handles_result;
  }
  return 1;
}

int ctvmGetEnvSettings(const char* szBlasterEnv) {
  record.calls.push_back("ctvmGetEnvSettings");
  record.env_text = szBlasterEnv;
  return config.env_result;
}

int ctvmInit() {
  record.calls.push_back("ctvmInit");
  return config.init_result;
}

// Only the last call's handle and value are kept, while the parameter number goes into the call
// name.
int ctvmSetIOParam(std::uint16_t wHandle, std::uint16_t wParam, std::uintptr_t dwValue) {
  record.calls.push_back("ctvmSetIOParam " + std::to_string(wParam));
  record.io_handle = wHandle;
  record.status_address = dwValue;
  return config.set_io_result;
}

int ctvmSetDMABuffer(std::uint16_t wHandle, std::uintptr_t dwAddress, std::uint16_t wSize) {
  record.calls.push_back("ctvmSetDMABuffer");
  record.dma_handles.push_back(wHandle);
  record.dma_addresses.push_back(dwAddress);
  record.dma_sizes.push_back(wSize);
  // Pre-incremented, so the first call counts as 1. With dma_accept_call 2 the first call returns
  // 1 and the second 0, and 0 never matches, so every call is refused.
  return ++testkit::dma_calls == config.dma_accept_call ? 0 : 1;
}

int ctvmSetVoiceMemory(const char* lpBlock, std::size_t dwSize) {
  record.calls.push_back("ctvmSetVoiceMemory");
  record.voice_memory = lpBlock;
  record.voice_memory_size = dwSize;
  return 0;
}

void ctvmSetSpeaker(std::uint16_t wOnOff) {
  record.calls.push_back("ctvmSetSpeaker");
  record.speaker = wOnOff;
}

int ctvmOutputCM(std::uint16_t wHandle, const char* lpBuf) {
  record.calls.push_back("ctvmOutputCM");
  record.output_handles.push_back(wHandle);
  record.output_clips.push_back(lpBuf);
  return 0;
}

// Snapshots which buffers were still held at the moment of termination.
void ctvmTerminate() {
  record.calls.push_back("ctvmTerminate");
  record.terminate_saw_voice_buffer = lpVoiceBuffer != nullptr;
  record.terminate_saw_dma_buffer = lpDmaBuf != nullptr;
  record.terminate_saw_driver_block = lpVOrigin != nullptr;
}

// The pieces inside the real kit are not part of this one.
bool KitReadDescriptor(const std::uint8_t*, std::size_t, DrvDescriptor*) { return false; }
bool KitParseBlaster(const char*, BlasterSettings*) { return false; }

// Fails one chosen allocation size, so the module's out-of-memory paths can be reached.
extern "C" void* __real_malloc(std::size_t size);
// With the GNU linker's --wrap=malloc, the program's malloc calls land here and __real_malloc is
// the real allocator. Only a request of exactly the chosen size fails.
extern "C" void* __wrap_malloc(std::size_t size) {
  if (testkit::FailMallocOfSize != 0 && size == testkit::FailMallocOfSize) return nullptr;
  return __real_malloc(size);
}
