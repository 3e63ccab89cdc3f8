// Decoder of Creative Voice File data blocks (a clip: blocks with no file header, ending with
// the terminator). It reads only inside [clip, clip + size) and always comes to an end: a
// damaged block, an unknown type, a bad rate or an endless repeat ends the clip at that point.
#pragma once

#include <cstddef>
#include <cstdint>

// State of one clip being decoded; plain data, set up by VocStart.
struct VocDecoder {
  const std::uint8_t* clip;  // first byte of the clip
  std::size_t size;          // bytes that may be read from `clip` on
  std::size_t pos;           // next block header
  // The block being played: what remains of it and how to decode it.
  std::size_t data_pos;
  std::size_t data_left;
  std::uint32_t silence_left;  // frames of a silence block still to give
  int rate;                    // frames a second
  int channels;                // 1 or 2
  int codec;                   // 0 PCM 8-bit, 1 ADPCM 4-bit, 2 ADPCM 2.6-bit, 3 ADPCM 2-bit, 4 PCM 16-bit
  int pending_codec;           // from an extended block (type 8), for the next sound block
  int pending_rate;
  int pending_channels;
  bool reference_pending;      // the next ADPCM byte of a new block is a reference sample
  int adpcm_value;
  int adpcm_step;
  int nibbles_left;            // samples still held in `nibble_byte`
  std::uint8_t nibble_byte;
  std::size_t repeat_pos;      // block after the repeat start
  std::uint32_t repeat_left;   // 0xFFFF: endless (bounded by kMaxRepeatFrames)
  std::uint64_t frames_out;    // frames given so far, to bound endless repeats
  bool ended;
};

// Longest a clip may play (ten minutes at the highest rate): an endless repeat stops there.
constexpr std::uint64_t kVocMaxFrames = 10ull * 60 * 48000;

// Starts decoding the clip at `clip`, of which at most `size` bytes may be read.
void VocStart(VocDecoder* d, const std::uint8_t* clip, std::size_t size);
// Decodes up to `max` mono frames (stereo is mixed down) into `out`; sets `*rate` to their rate.
// Returns the number written; 0 once the clip has ended (and every call after that).
int VocDecode(VocDecoder* d, std::int16_t* out, int max, int* rate);
