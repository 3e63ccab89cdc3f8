// The voice file NUBBO123.VOX as the tools see it: 28 clips at fixed offsets, each a run of
// Creative Voice File data blocks (no file header) ending with the terminator block, zeros after.
// Checking, encoding (8-bit PCM and Creative 4-bit ADPCM) and WAV files for voxtool and its tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

constexpr int kClipCount = 28;
constexpr std::size_t kFileSize = 220384;
// Where each clip starts; the game has these offsets built in, so they can never move.
extern const std::array<std::size_t, kClipCount + 1> kClipStart;  // [28] is the file size
std::size_t ClipSpace(int clip);

enum class Encoding { kPcm8, kAdpcm4 };
const char* EncodingName(Encoding e);            // "pcm8", "adpcm4"
bool ParseEncoding(const std::string& s, Encoding* e);

// Sample rate <-> the format's time constant byte (rate = 1,000,000 / (256 - tc)).
int TimeConstantForRate(int rate);  // -1 if the rate cannot be written
int RateForTimeConstant(int tc);    // whole hertz, rounded down as the decoder does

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
};

// Walks the blocks of one clip of `size` bytes; never reads outside it.
ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size);

// The whole file: the size first, then every clip. Empty string when the file is sound;
// otherwise one line per fault, each naming the clip and what is wrong.
std::string CheckFile(const std::vector<std::uint8_t>& file);

// Creative 4-bit ADPCM: the decoder's state after the reference byte, and one nibble step.
struct AdpcmState {
  int value;  // last output, 0..255 (unsigned 8-bit sample)
  int step;   // scale index
};
int AdpcmDecodeNibble(AdpcmState* s, int nibble);  // returns the new 8-bit sample

// Encodes 16-bit samples into one sound block (type 1) plus the terminator: the bytes of a clip
// without its padding. `rate` must have a time constant.
std::vector<std::uint8_t> EncodeClip(const std::vector<std::int16_t>& samples, int rate,
                                     Encoding encoding);
// Bytes EncodeClip needs for `frames` samples.
std::size_t EncodedSize(std::size_t frames, Encoding encoding);

// Mono WAV, 8-bit unsigned or 16-bit signed; read as 16-bit (8-bit samples shifted up).
struct Wav {
  int rate = 0;
  int bits = 16;
  std::vector<std::int16_t> samples;
};
bool ReadWav(const std::string& path, Wav* wav, std::string* error);
bool WriteWav(const std::string& path, const Wav& wav, std::string* error);

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error);
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error);

}  // namespace vox
