// Decoder of Creative Voice File data blocks (a clip: blocks with no file header, ending with
// the terminator). It reads only inside [clip, clip + size) and always comes to an end: a
// damaged block, an unknown type or a bad rate ends the clip at that point, and a clip stops
// after 10 s of sound.
//
// Blocks (type byte, then a 24-bit little-endian body length; the terminator has no length):
//   0 terminator          1 sound data: time constant, pack, data   2 continuation: data
//   3 silence: frames - 1 (16 bits), time constant                   4 marker   5 text
//   6 repeat start: count (the section plays count + 1 times; 0xFFFF endless)   7 repeat end
//   8 extended: 16-bit time constant, pack, mode (0 mono, 1 stereo) for the next type 1 block
//   9 sound data: rate (32 bits), bits, channels, format (16 bits), 4 reserved bytes, data
// Time constants: type 1 and 3 rate = 1,000,000 / (256 - tc); type 8 rate =
// 256,000,000 / (channels * (65536 - tc)). Rates outside kVocMinRate..kVocMaxRate end the clip.
// Encodings (pack of type 1/8, format of type 9): 0 unsigned 8-bit PCM, 1 4-bit ADPCM,
// 2 2.6-bit ADPCM, 3 2-bit ADPCM, 4 (type 9 only) signed 16-bit little-endian PCM. Stereo frames
// are mixed to mono (the mean of left and right); ADPCM is mono only.
//
// ADPCM, as the card's hardware decodes it, on an unsigned 8-bit value with a step level s:
//   - A type 1 or type 9 ADPCM block begins with one plain unsigned 8-bit reference byte: it is
//     the starting value, s starts at 0, and it is not itself played (the card starts from it,
//     the first frame heard is the first code's). A continuation (type 2) goes on with the state
//     as it was.
//   - Each byte holds its codes from the most significant bits down: 4-bit: 2 codes of 4 bits;
//     2.6-bit: codes of 3, 3 and 2 bits (the 2-bit one is shifted up one place to a 3-bit code);
//     2-bit: 4 codes of 2 bits.
//   - A code is a sign (its top bit: set subtracts) and a magnitude m (the rest); the value moves
//     by the delta of m at level s, is held to 0..255 and is given out. The deltas:
//       4-bit, s 0..3:    ((2m + 1) << s) >> 1      (0..7, 1..15, 2..30, 4..60)
//       2.6-bit, s 0..4:  the same for s 0..3, and 5, 15, 25, 35 at s 4
//       2-bit, s 0..5:    ((2m + 1) << s) >> 1      (0,1  1,3  2,6  4,12  8,24  16,48)
//     Then s goes down by one when m is 0 (and s above 0), and up by one (below the top level)
//     when m is 5, 6 or 7 (4-bit), 3 (2.6-bit) or 1 (2-bit).
// Every 8-bit value v is given out as the 16-bit sample (v - 128) * 256.
#pragma once

#include <cstddef>
#include <cstdint>

// State of one clip being decoded; plain data, set up by VocStart.
struct VocDecoder {
  const std::uint8_t* clip;  // first byte of the clip
  std::size_t size;          // bytes that may be read from `clip` on
  std::size_t pos;           // next block header
  // The sound block being played: where its data is, what remains, how to decode it.
  std::size_t data_pos;
  std::size_t data_left;
  int rate;      // frames a second of the sound data (0: none seen yet)
  int channels;  // 1 or 2
  int codec;     // 0 PCM 8-bit, 1 ADPCM 4-bit, 2 ADPCM 2.6-bit, 3 ADPCM 2-bit, 4 PCM 16-bit
  // A silence block being played.
  std::uint32_t silence_left;  // frames still to give
  int silence_rate;
  // From an extended block (type 8), for the next type 1 block; pending_codec -1 when none.
  int pending_codec;
  int pending_rate;
  int pending_channels;
  // ADPCM state.
  bool reference_pending;  // the next data byte is a block's reference byte
  int adpcm_value;         // 0..255
  int adpcm_step;          // step level
  int nibbles_left;        // codes still held in `nibble_byte`
  std::uint8_t nibble_byte;
  // Repeat section.
  bool in_repeat;
  std::size_t repeat_pos;     // block after the repeat start
  std::uint32_t repeat_left;  // passes still to play after this one; 0xFFFF endless
  std::uint64_t repeat_mark;  // frames_out when the current pass began
  std::uint64_t frames_out;   // frames given so far, to tell a pass that gave nothing
  std::uint64_t nanos_out;    // sound given so far, counted by VocFrameNanos, to bound its time
  bool ended;
};

// Rates a clip may use; anything else is taken for damaged data.
constexpr int kVocMinRate = 1000;
constexpr int kVocMaxRate = 48000;
// Longest a clip plays, in nanoseconds of sound: a real card would loop an endless repeat (or
// a 65,535-pass one over a long section) for hours while the game waits on it; we stop at 10 s.
constexpr std::uint64_t kVocMaxNanos = 10'000'000'000ull;
// What one frame at `rate` counts toward that bound (rounded up, so the sound never runs over;
// the checker counts the same).
constexpr std::uint64_t VocFrameNanos(int rate) {
  return (1'000'000'000ull + static_cast<unsigned>(rate) - 1) / static_cast<unsigned>(rate);
}

// Starts decoding the clip at `clip`, of which at most `size` bytes may be read.
void VocStart(VocDecoder* d, const std::uint8_t* clip, std::size_t size);
// Decodes up to `max` mono frames (stereo is mixed down) into `out`; sets `*rate` to their rate
// (all frames of one call share one rate). Returns the number written; 0 once the clip has ended
// (and every call after that).
int VocDecode(VocDecoder* d, std::int16_t* out, int max, int* rate);

// ADPCM code sizes, as the sound block's pack byte names them.
constexpr int kVocAdpcm4 = 1;   // 4-bit codes, 2 a byte
constexpr int kVocAdpcm26 = 2;  // 3, 3 and 2-bit codes, 3 a byte
constexpr int kVocAdpcm2 = 3;   // 2-bit codes, 4 a byte
// Step levels of each ADPCM code size (4, 5 and 6), 0 for anything else.
int VocAdpcmLevels(int codec);
// Applies one ADPCM code of `codec` (kVocAdpcm4: 0..15; kVocAdpcm26: a 3-bit code 0..7, the
// third code of a byte already shifted up; kVocAdpcm2: 0..3) to the decoder state (*value
// 0..255, *level below VocAdpcmLevels(codec)); returns the new value. The one place the rule
// lives: the decoder and our encoder both step through it.
int VocAdpcmStep(int codec, int code, int* value, int* level);
