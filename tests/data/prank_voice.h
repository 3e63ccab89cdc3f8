// A voice file made to be loud: every clip a 2 kHz square wave at full scale, 0.1 s of 8-bit
// sound at 8,000 Hz played 99 times (9.9 s, just inside the playing-time limit). The checker
// must refuse it wherever a voice file comes in, and the playback limiter must tame it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace prank {

constexpr std::size_t kVoiceFileSize = 220384;
constexpr std::size_t kClipStarts[29] = {
    0,      6932,   13194,  18312,  23164,  29056,  34815,  41311,  47438,  54539,
    61303,  67530,  75067,  83443,  92086,  100026, 108435, 117885, 126630, 134269,
    139590, 151928, 156442, 166127, 174772, 182096, 193962, 206401, 220384};

// One clip: repeat start (98 more passes), one sound block of 800 samples, repeat end, terminator.
inline std::vector<std::uint8_t> Clip() {
  std::vector<std::uint8_t> clip{6, 2, 0, 0, 98, 0};  // repeat start: 98 more passes
  const std::size_t body = 2 + 800;
  clip.insert(clip.end(), {1, static_cast<std::uint8_t>(body), static_cast<std::uint8_t>(body >> 8),
                           0, 256 - 125, 0});                         // 8,000 Hz, 8-bit PCM
  for (int i = 0; i < 800; ++i) clip.push_back(i % 4 < 2 ? 255 : 0);  // 2 kHz: 4 samples a period
  clip.insert(clip.end(), {7, 0, 0, 0, 0});                           // repeat end, terminator
  return clip;
}

inline std::vector<std::uint8_t> Voice() {
  std::vector<std::uint8_t> file(kVoiceFileSize, 0);
  const std::vector<std::uint8_t> clip = Clip();
  for (int c = 0; c < 28; ++c) std::copy(clip.begin(), clip.end(), file.begin() + kClipStarts[c]);
  return file;
}

}  // namespace prank
