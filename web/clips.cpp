// The voice's clips decoded for the page: scan.js says a framed choice with the cat's own clip,
// played through WebAudio, so it reads the clip from the voice file the game opens and hands the
// page its samples through these few C functions.
#include <emscripten.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "voice/vocdecode.h"
#include "voxfile/format.h"

namespace {

// The voice the game opens (the family's own, when one is kept, is put in this place).
constexpr const char* kVoicePath = "/nubbo/NUBBO123.VOX";
// A spoken number is short; the decoder itself stops a clip after 10 s.
constexpr int kMaxSamples = 10 * kVocMaxRate;
std::vector<std::int16_t> clip_samples;
int clip_rate = 0;

}  // namespace

extern "C" {

// Clip `clip` of the voice in use, decoded for the page to say a framed choice: the count of
// 16-bit samples (at nubbo_clip_samples(), nubbo_clip_rate() a second), 0 when the file is
// missing, short or the clip holds no sound.
EMSCRIPTEN_KEEPALIVE int nubbo_clip_decode(int clip) {
  clip_samples.clear();
  clip_rate = 0;
  if (clip < 0 || clip >= vox::kClipCount) return 0;
  std::size_t start = vox::kClipStart[clip];
  std::size_t size = vox::ClipSpace(clip);
  std::vector<std::uint8_t> bytes(size);
  std::FILE* file = std::fopen(kVoicePath, "rb");
  if (!file) return 0;
  bool read = std::fseek(file, static_cast<long>(start), SEEK_SET) == 0 &&
              std::fread(bytes.data(), 1, size, file) == size;
  std::fclose(file);
  if (!read) return 0;
  VocDecoder decoder;
  VocStart(&decoder, bytes.data(), bytes.size());
  clip_samples.resize(kMaxSamples);
  int count = 0;
  while (count < kMaxSamples) {
    int rate = 0;
    int got = VocDecode(&decoder, clip_samples.data() + count, kMaxSamples - count, &rate);
    if (got <= 0) break;
    // One rate a clip: the page plays it as one buffer, and a part at another rate would sound
    // wrong in it.
    if (clip_rate == 0) clip_rate = rate;
    if (rate != clip_rate) break;
    count += got;
  }
  clip_samples.resize(count);
  return clip_rate > 0 ? count : 0;
}

EMSCRIPTEN_KEEPALIVE const std::int16_t* nubbo_clip_samples() { return clip_samples.data(); }
EMSCRIPTEN_KEEPALIVE int nubbo_clip_rate() { return clip_rate; }

}  // extern "C"
