// Any text as BLASTER: the parser must never read past the text, and what it accepts must be
// in range and complete.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "voice/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first 0
  BlasterSettings s;
  if (!KitParseBlaster(text.c_str(), &s)) return 0;
  if (s.port < 0x210 || s.port > 0x280) std::abort();
  if (s.irq < 2 || s.irq > 15) std::abort();
  if (s.dma < 0 || s.dma > 3) std::abort();
  if (s.high_dma != -1 && (s.high_dma < 5 || s.high_dma > 7)) std::abort();
  if (s.type != -1 && (s.type < 1 || s.type > 6)) std::abort();
  return 0;
}
