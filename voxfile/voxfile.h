// The voice file NUBBO123.VOX: 28 clips at fixed offsets, each a run of
// Creative Voice File data blocks (no file header) ending with the terminator block, zeros after.
// Checking, encoding (8-bit PCM and Creative's 4, 2.6 and 2-bit ADPCM), the sound card's rate
// limits and WAV files: the library the desktop game, voxtool, the page's packer and the tests share.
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

enum class Encoding { kPcm8, kAdpcm4, kAdpcm26, kAdpcm2 };
const char* EncodingName(Encoding e);  // "pcm8", "adpcm4", "adpcm26", "adpcm2"
bool ParseEncoding(const std::string& s, Encoding* e);
int EncodingCodec(Encoding e);  // the sound block's pack byte: 0 to 3

// The rates the sound card plays each encoding at (normal-speed mono output), in hertz. Our own
// files stay inside them; the game's decoder plays wider rates too, for clips made elsewhere.
int CardMinRate(Encoding e);
int CardMaxRate(Encoding e);
// The highest rate a time constant can give within the card's limits (11,904 Hz for 4-bit ADPCM).
int CardTopRate(Encoding e);
// Why the card could not play `codec` (pack byte 0 to 3) at `rate`; empty when it can. Other
// codecs (16-bit PCM, stereo) have no limit here.
std::string CardLimitProblem(int codec, int rate);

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

// Mono WAV, 8-bit unsigned or 16-bit signed; read as 16-bit (8-bit samples shifted up).
struct Wav {
  int rate = 0;
  int bits = 16;
  std::vector<std::int16_t> samples;
};
// Refused from the header alone: a WAV file that would last longer, or hold more sound data.
constexpr int kWavMaxSeconds = 60;
constexpr std::uint64_t kWavMaxDataBytes = 64ull << 20;
bool ReadWav(const std::string& path, Wav* wav, std::string* error);

// Where a WAV file's sound is and what form it has, found from its chunk headers alone.
struct WavHeader {
  int format = 0;  // 1 integer PCM, 3 float (a 0xFFFE file: its sub-format's tag)
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::uint64_t data_offset = 0;  // of the sound data, from the file's start
  std::uint64_t data_bytes = 0;   // within the file (a length too long or 0: to the file's end)
};
// Reads up to `count` bytes at `offset` of the file (fewer at its end).
using WavReader = bool (*)(void* context, std::uint64_t offset, std::size_t count,
                           std::vector<std::uint8_t>* out, std::string* error);
// Walks the chunks of a WAV file of `size` bytes to its sound data, through `read`. Refuses a
// file that is no WAV file, has a sample format other than 8, 16, 24 or 32-bit PCM or 32/64-bit
// float, 1 to 8 channels and 1 to 1,000,000 Hz, would last over kWavMaxSeconds or holds more
// than kWavMaxDataBytes of sound: before any sound is read. `name` is what messages call it.
bool FindWavSound(WavReader read, void* context, std::uint64_t size, const std::string& name,
                  WavHeader* header, std::string* error);
// The header and the sound data of the WAV file `path`, reading only those (a regular file only).
bool ReadWavFile(const std::string& path, WavHeader* header, std::vector<std::uint8_t>* sound,
                 std::string* error);
bool WriteWav(const std::string& path, const Wav& wav, std::string* error);

// Reads a voice file: the first kFileSize bytes, all the game uses (a longer file's rest is
// never read), and only from a regular file. `file_size` (may be null) gets the whole size.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error,
              std::uint64_t* file_size = nullptr);
// Writes a file whole or not at all, never through a link (WriteFileAtomic, files/safefile.h).
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error);

}  // namespace vox
