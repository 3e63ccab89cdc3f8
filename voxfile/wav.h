// WAV files: one reader for every WAV file the tools and the packer take (a recording in any
// common format, a finished clip), bounded from its header before any sound is read, and the
// writer of the clips voxtool exports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vox {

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

// Why a WAV file's header was refused.
enum class WavProblem {
  kNone,
  kNotWav,        // no RIFF WAVE header
  kDamaged,       // no format chunk before the data, or the chunks cannot be followed
  kSampleFormat,  // `bits` and `format` are not a sample format we read
  kChannels,      // `channels` outside 1 to 8
  kRate,          // `rate` outside 1 to 1,000,000 Hz
  kTooBig,        // `data_bytes` over kWavMaxDataBytes
  kTooLong,       // `seconds` over kWavMaxSeconds
  kNoSound,       // a format chunk but no data chunk
  kCannotRead,    // the reader failed
};

// Where a WAV file's sound is and what form it has, found from its chunk headers alone.
struct WavHeader {
  int format = 0;  // 1 integer PCM, 3 float (a 0xFFFE file: its sub-format's tag)
  int channels = 0;
  int rate = 0;
  int bits = 0;
  std::uint64_t data_offset = 0;  // of the sound data, from the file's start
  std::uint64_t data_bytes = 0;   // within the file (a length too long or 0: to the file's end)
  double seconds = 0;             // how long the data lasts
  std::uint32_t stated_rate = 0;  // the rate the header states, even one refused
  WavProblem problem = WavProblem::kNone;  // what FindWavSound refused, with the figures above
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
// The same, with `accept` judging the header before any sound is read (false: its *error;
// `name` is the path).
bool ReadWavFileIf(const std::string& path,
                   bool (*accept)(const WavHeader&, const std::string& name, std::string*),
                   WavHeader* header, std::vector<std::uint8_t>* sound, std::string* error);
bool WriteWav(const std::string& path, const Wav& wav, std::string* error);

// A recording as mono samples from -1 to 1 (stereo is mixed down) at its own rate.
struct Recording {
  int rate = 0;
  std::vector<float> samples;
};

// A WAV file of 8, 16, 24 or 32-bit integer or 32/64-bit float samples, any channel count.
// `name` is what messages call it. `bits` (may be null) receives the sample size.
bool ParseWav(const std::uint8_t* data, std::size_t size, const std::string& name,
              Recording* recording, int* bits, std::string* error);
bool ReadRecording(const std::string& path, Recording* recording, std::string* error);
// The sound data of a WAV file (`bytes` of it, as FindWavSound found it) as mono samples.
void DecodeSound(const WavHeader& header, const std::uint8_t* sound, std::size_t bytes,
                 Recording* recording);

}  // namespace vox
