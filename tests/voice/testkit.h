// A kit that does what each test tells it, for driving the VOICE module down every path, and a
// record of how the module called it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testkit {

struct Config {
  bool load_ok = true;
  int version_result = 0;
  std::uint32_t version = 0x0305;
  int env_result = 0;
  int init_result = 0;
  int handles_result = 0;
  std::uint32_t handles = 1;
  int set_io_result = 0;
  int dma_accept_call = 1;  // the ctvmSetDMABuffer call that succeeds (1 or 2), 0 for none
};

struct Record {
  std::vector<std::string> calls;  // operation names in call order
  std::string env_text;            // what ctvmGetEnvSettings was given
  int io_handle = -1;
  std::uintptr_t status_address = 0;
  std::vector<int> dma_handles;
  std::vector<std::uintptr_t> dma_addresses;
  std::vector<int> dma_sizes;
  int speaker = -1;
  std::vector<int> output_handles;
  std::vector<const char*> output_clips;
  const char* voice_memory = nullptr;
  std::size_t voice_memory_size = 0;
  // What was still held when ctvmTerminate was called.
  bool terminate_saw_voice_buffer = false;
  bool terminate_saw_dma_buffer = false;
  bool terminate_saw_driver_block = false;
};

Config& Cfg();
Record& Rec();
void Reset();
bool Called(const std::string& name);

// The test program's allocator fails a request of exactly this many bytes (0: none fails).
extern std::size_t FailMallocOfSize;

}  // namespace testkit
