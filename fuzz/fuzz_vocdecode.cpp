// Any bytes as a clip: the decoder must stay inside them, keep its promises and come to an end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "voice/vocdecode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A block of exactly the clip's size, so any read past it is caught.
  std::vector<std::uint8_t> clip(data, data + size);
  VocDecoder d;
  VocStart(&d, clip.empty() ? nullptr : clip.data(), clip.size());
  std::int16_t out[257];
  // The call size changes from call to call to shake out state carried between calls.
  int max = size > 0 ? 1 + data[0] : 64;
  std::uint64_t nanos = 0;
  for (;;) {
    int rate = 0;
    const int n = VocDecode(&d, out, max, &rate);
    if (n < 0 || n > max) std::abort();
    if (n == 0) break;
    if (rate < kVocMinRate || rate > kVocMaxRate) std::abort();
    nanos += static_cast<std::uint64_t>(n) * VocFrameNanos(rate);
    if (nanos > kVocMaxNanos) std::abort();  // no clip plays over 10 s
    max = max % 256 + 1;
  }
  int rate = 0;
  if (VocDecode(&d, out, 16, &rate) != 0) std::abort();  // an ended clip stays ended
  return 0;
}
