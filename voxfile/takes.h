// A folder of a family's recordings (the takes): found in any case (CLIP05.WAV, clip05.wav,
// clip05.mp3), each one's kind told from its first bytes, its WAV header judged before any sound
// is read, and every refusal returned as a code with its figures, for each front end (nubbo123,
// voxtool, the page) to word in its own way.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/format.h"
#include "voxfile/wav.h"

namespace vox {

class VoicePacker;

// What a file's first bytes say it is.
enum class SoundKind {
  kWav,  // a WAV file of PCM or float samples: ours to read
  kMp3,
  kOgg,
  kFlac,
  kM4a,
  kAiff,
  kAlawWav,  // WAV files of compressed sound
  kMulawWav,
  kMp3Wav,
  kCompressedWav,  // any other WAV format tag
  kUnknown,        // no sound file we know
};
SoundKind SniffKind(const std::uint8_t* data, std::size_t size);
// "MP3", "Ogg", "FLAC", "M4A", "AIFF", "A-law WAV", "\xC2\xB5-law WAV", "MP3-in-WAV",
// "compressed WAV", "WAV"; "" for kUnknown.
const char* SoundKindName(SoundKind kind);
// The kind as a noun phrase: "an MP3 file", "an A-law WAV file", "a sound file of a kind we do
// not know".
std::string SoundKindPhrase(SoundKind kind);
// A WAV file whose sound is compressed (saved again as PCM WAV, it can be read).
bool IsCompressedWav(SoundKind kind);

enum class TakeProblem {
  kNone,
  kMissing,       // no file for the clip
  kTwoTakes,      // two WAV files for the clip, their names differing only in case: `other_file`
  kFolder,        // a folder where the take should be
  kNotAFile,      // a FIFO, a device, a socket
  kLinkLoop,      // a link that leads back to itself
  kLinkNowhere,   // a link to nothing
  kCannotRead,    // `system`: the system's own words
  kEmpty,         // a file of no bytes
  kOtherKind,     // `kind`: MP3, Ogg, compressed WAV, or kUnknown
  kDamagedWav,    // a WAV header that cannot be followed
  kSampleFormat,  // `bits`, `format`: not a sample format we read
  kChannels,      // `channels`
  kRate,          // `rate`, outside kRecordingMinRate to kRecordingMaxRate
  kTooBig,        // `bytes` of sound, over kWavMaxDataBytes
  kTooLongFile,   // `seconds` long, over kRecordingMaxSeconds (silence included)
  kNoSound,       // no samples
  kSilent,        // only silence or a steady noise
  kTooLong,       // `length_ms` after trimming, over `max_ms`
  kDoesNotFit,    // `length_ms` do not fit as `encoding` (or any, when limited) from kFamilyMinRate
  kNoClip,        // `clip` is no clip of the file
  kInternal,      // never expected: the packed file does not check (`system`: the report)
};
// A stable name for the problem ("missing", "too-long", ...), for the page's script.
const char* TakeProblemName(TakeProblem problem);

struct TakeRefusal {
  TakeProblem problem = TakeProblem::kNone;
  int clip = -1;
  std::string
      file;  // the take's own name in its folder (clip05.wav, CLIP05.WAV); empty in the page
  std::string other_file;  // kTwoTakes: the other one
  SoundKind kind = SoundKind::kWav;
  // The figures the problem names; 0 when it names none.
  std::int64_t rate = 0;
  int bits = 0, format = 0, channels = 0;
  double seconds = 0;
  std::uint64_t bytes = 0;
  int length_ms = 0, max_ms = 0;
  int encoding = -1;  // kDoesNotFit with one encoding asked for: its Encoding
  std::string system;
};

// The takes found in a folder: for each clip the name of its file there, empty when none.
struct TakeFolder {
  std::string path;
  std::array<std::string, kClipCount> names;
  std::array<std::string, kClipCount> doubles;  // a second WAV name for the clip, empty when none
  int found = 0;                                // clips with a file
};
// Finds the takes: a file whose name, in any case, is clipNN with any extension or none; of
// several for one clip, a .wav one first, then the first by name (and two .wav names are a
// refusal: which one the parent meant cannot be known). False (and `*error`, the
// system's words) when the folder cannot be read.
bool FindTakes(const std::string& folder, TakeFolder* takes, std::string* error);

// Reads the take at `path` for `clip` (called `name` in refusals): only a regular file, its kind
// sniffed, its header judged (rate, length, format) before the sound is read.
bool ReadTake(const std::string& path, const std::string& name, int clip, Recording* recording,
              TakeRefusal* refusal);

// Reads every take of the folder into the packer: one refusal for each clip missing or refused,
// in clip order (none when all 28 were taken).
std::vector<TakeRefusal> AddTakes(const TakeFolder& takes, VoicePacker* packer);

}  // namespace vox
