// The encoder: 16-bit samples into one sound block of 8-bit PCM or ADPCM, the ADPCM found by a
// search through the game's own decoder, so the two can never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "voxfile/format.h"

namespace vox {

// Encodes 16-bit samples into one sound block (type 1) plus the terminator: the bytes of a clip
// without its padding. `rate` must have a time constant. ADPCM is the least squared error the
// game's decoder can give (a search over all its states), the same bytes every time; it plays
// the samples whole, then as many as fill the last byte (holding the last sample).
std::vector<std::uint8_t> EncodeClip(const std::vector<std::int16_t>& samples, int rate,
                                     Encoding encoding);
// Bytes EncodeClip needs for `frames` samples.
std::size_t EncodedSize(std::size_t frames, Encoding encoding);
// Frames the decoder gives for a clip of `frames` samples encoded so (ADPCM fills its last byte).
std::size_t DecodedFrames(std::size_t frames, Encoding encoding);
// ADPCM chosen code by code, each the nearest value the next step can reach: only for measuring
// what the search gains; EncodeClip is what builds clips.
std::vector<std::uint8_t> EncodeClipGreedy(const std::vector<std::int16_t>& samples, int rate,
                                           Encoding encoding);
// The unsigned 8-bit sample (0 to 255) a 16-bit sample becomes, rounded to the nearest.
int ToUnsigned8(std::int16_t s);

}  // namespace vox
