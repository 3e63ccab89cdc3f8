// Any bytes as a voice file: the whole check, then every clip through the game's decoder. A file
// the check accepts must play exactly the time the check counted, never cut short by the 10 s
// bound, and no clip may read outside its space.
//
// The input is one clip of a file whose other clips are empty (a terminator and zeros), its first
// byte choosing which; an input of a whole file's size or more is the file itself.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "voice/vocdecode.h"
#include "voxfile/voxfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> file;
  if (size >= vox::kFileSize) {
    file.assign(data, data + size);
  } else if (size > 0) {
    file.assign(vox::kFileSize, 0);
    const int clip = data[0] % vox::kClipCount;
    const std::size_t n = std::min(size - 1, vox::ClipSpace(clip));
    std::copy(data + 1, data + 1 + n, file.begin() + vox::kClipStart[clip]);
  } else {
    return 0;
  }
  const bool sound = vox::CheckFile(file).empty();
  vox::CheckCardLimits(file);
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    // Each clip in a block of exactly its space, so any read past it is caught.
    const std::vector<std::uint8_t> space(file.begin() + vox::kClipStart[clip],
                                          file.begin() + vox::kClipStart[clip + 1]);
    const vox::ClipInfo info = vox::CheckClip(space.data(), space.size());
    if (info.ok && info.play_nanos > kVocMaxNanos) std::abort();
    VocDecoder d;
    VocStart(&d, space.data(), space.size());
    std::int16_t out[4096];
    std::uint64_t nanos = 0;
    for (;;) {
      int rate = 0;
      const int n = VocDecode(&d, out, 4096, &rate);
      if (n < 0 || n > 4096) std::abort();
      if (n == 0) break;
      nanos += static_cast<std::uint64_t>(n) * VocFrameNanos(rate);
      if (nanos > kVocMaxNanos) std::abort();  // the decoder's own bound
    }
    // What the check counted is what plays.
    if (sound && nanos != info.play_nanos) std::abort();
  }
  return 0;
}
