// The checker: walks a clip's blocks as the game's decoder will, never reading outside the clip,
// and says what is damaged, what the sound card could not play and how long each clip plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/format.h"

namespace vox {

// One data block found while walking a clip.
struct BlockInfo {
  int type;
  std::size_t offset;  // of the block header, from the clip's start
  std::size_t length;  // of the body (0 for the terminator)
  int rate;            // sound blocks: frames a second; else 0
  int codec;           // sound blocks: 0 PCM 8-bit, 1 ADPCM 4-bit, ...; else -1
  std::size_t frames;  // sound blocks: samples the body holds
};

struct ClipInfo {
  std::vector<BlockInfo> blocks;
  std::size_t used = 0;       // bytes up to and including the terminator
  bool ok = false;            // a valid run of blocks ending with the terminator
  bool padding_zero = false;  // every byte after the terminator is 0
  std::string error;          // what is wrong, when !ok
  std::string beyond_card;    // a sound block the card could not play at its rate; empty if none
  // How long the clip plays, repeats counted, in nanoseconds as the game's decoder counts them
  // (kEndless for a repeat without end). Over 10 s the clip is refused: the decoder cuts it there.
  std::uint64_t play_nanos = 0;
  static constexpr std::uint64_t kEndless = ~std::uint64_t{0};
};

// Walks the blocks of one clip of `size` bytes; never reads outside it.
ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size);

// The whole file: the size first, then every clip. Empty string when the file is sound;
// otherwise one line per fault, each naming the clip and what is wrong.
std::string CheckFile(const std::vector<std::uint8_t>& file);
// The sound clips of a file the card could not play as they are: one line per clip, empty when
// every clip is inside the card's limits. Damaged clips are CheckFile's to tell.
std::string CheckCardLimits(const std::vector<std::uint8_t>& file);

}  // namespace vox
