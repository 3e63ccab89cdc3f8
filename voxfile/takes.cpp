/*
 * Finds a family's takes in a folder and reads each one into a packer. FindTakes reads the folder
 * once, matches names to clips without regard to case, and keeps one name per clip, plus a second
 * name when two .wav names compete. AddTakes then goes through the clips in order. It refuses a
 * clip that is missing or doubled, and hands every other file to ReadTake. ReadTake judges the
 * entry, sniffs its first bytes, has FindWavSound judge the header, and only then reads and
 * decodes the sound; each failure becomes a TakeRefusal holding whatever figures were learned by
 * then.
 */
#include "voxfile/takes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/safefile.h"
#include "voxfile/recording.h"

namespace vox {

// Magic bytes are tested in a fixed order, and the first match wins. Only a RIFF/WAVE file goes on
// to have its chunks walked.
SoundKind SniffKind(const std::uint8_t* d, std::size_t size) {
  // Matches only when the data is long enough to hold the whole magic at `at`, so short data is
  // never read past `size`.
  auto starts = [&](std::size_t at, const char* magic) {
    std::size_t n = std::strlen(magic);
    return size >= at + n && std::memcmp(d + at, magic, n) == 0;
  };
  // An MP3 without an ID3 tag opens with a frame sync: 0xFF, then a byte whose top three bits are
  // set, such as 0xFB.
  if (starts(0, "ID3") || (size >= 2 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0))
    return SoundKind::kMp3;
  if (starts(0, "OggS")) return SoundKind::kOgg;
  if (starts(0, "fLaC")) return SoundKind::kFlac;
  // In M4A the "ftyp" box type follows a four-byte box size, so it is looked for at offset 4.
  if (starts(4, "ftyp")) return SoundKind::kM4a;
  if (starts(0, "FORM")) return SoundKind::kAiff;
  if (!starts(0, "RIFF") || !starts(8, "WAVE")) return SoundKind::kUnknown;
  // The format tag of the first format chunk: WAV files can hold compressed sound too. A chunk
  // beyond the bytes given is the WAV reader's to judge.
  for (std::size_t pos = 12; pos + 10 <= size;) {
    // The chunk length is little-endian in bytes 4 to 7. The top byte is widened first so that the
    // shift by 24 stays unsigned.
    std::uint32_t length = d[pos + 4] | d[pos + 5] << 8 | d[pos + 6] << 16 |
                           static_cast<std::uint32_t>(d[pos + 7]) << 24;
    if (std::memcmp(d + pos, "fmt ", 4) == 0) {
      // The format tag is the first two bytes of the chunk body; the loop bound pos + 10 <= size
      // guarantees both bytes are there.
      int tag = d[pos + 8] | d[pos + 9] << 8;
      if (tag == 6) return SoundKind::kAlawWav;
      if (tag == 7) return SoundKind::kMulawWav;
      if (tag == 0x55) return SoundKind::kMp3Wav;
      // Tag 1 (PCM), tag 3 (float) and tag 0xFFFE (extensible) stay kWav. For these, the sample
      // format is left for the WAV reader to judge.
      if (tag != 1 && tag != 3 && tag != 0xFFFE) return SoundKind::kCompressedWav;
      return SoundKind::kWav;
    }
    // A chunk claiming more bytes than the whole buffer stops the walk, so an absurd length cannot
    // push pos around.
    if (length > size) break;
    // Chunks are padded to an even length: a 5-byte chunk at 12 moves pos to 12 + 8 + 5 + 1 = 26.
    pos += 8 + length + (length & 1);
  }
  return SoundKind::kWav;
}

const char* SoundKindName(SoundKind kind) {
  switch (kind) {
    case SoundKind::kWav: return "WAV";
    case SoundKind::kMp3: return "MP3";
    case SoundKind::kOgg: return "Ogg";
    case SoundKind::kFlac: return "FLAC";
    case SoundKind::kM4a: return "M4A";
    case SoundKind::kAiff: return "AIFF";
    case SoundKind::kAlawWav: return "A-law WAV";
    case SoundKind::kMulawWav: return "\xC2\xB5-law WAV";
    case SoundKind::kMp3Wav: return "MP3-in-WAV";
    case SoundKind::kCompressedWav: return "compressed WAV";
    case SoundKind::kUnknown: return "";
  }
  // Reached only for a value outside the enumerators handled by the switch.
  return "";
}

std::string SoundKindPhrase(SoundKind kind) {
  // Must come first: strchr also matches the terminating nul, so the empty name of kUnknown would
  // otherwise be taken as a vowel.
  if (kind == SoundKind::kUnknown) return "a sound file of a kind we do not know";
  const std::string name = SoundKindName(kind);
  // Said as letters, MP3 and M4A begin with a vowel sound ("an em-pee-three").
  const bool vowel = std::strchr("AEIOUM", name[0]) != nullptr;
  return (vowel ? "an " : "a ") + name + " file";
}

bool IsCompressedWav(SoundKind kind) {
  return kind == SoundKind::kAlawWav || kind == SoundKind::kMulawWav ||
         kind == SoundKind::kMp3Wav || kind == SoundKind::kCompressedWav;
}

const char* TakeProblemName(TakeProblem problem) {
  static const char* const names[] = {
      "none",         "missing",      "two-takes", "folder",        "not-a-file",  "link-loop",
      "link-nowhere", "cannot-read",  "empty",     "other-kind",    "damaged-wav", "sample-format",
      "channels",     "rate",         "too-big",   "too-long-file", "no-sound",    "silent",
      "too-long",     "does-not-fit", "no-clip",   "internal"};
  // Ties the table's length to the enum. An enumerator added before kInternal without a name here
  // fails to compile.
  static_assert(sizeof names / sizeof names[0] == static_cast<int>(TakeProblem::kInternal) + 1);
  return names[static_cast<int>(problem)];
}

namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// The clip a file name stands for (clipNN with any extension, any case); -1 for any other name.
int ClipOfName(const std::string& name) {
  // Only the last extension is stripped: "clip05.wav.bak" has the stem "clip05.wav" and matches no
  // clip. A name with no dot, such as "CLIP05", is its own stem.
  std::string lower = Lower(name);
  std::size_t dot = lower.rfind('.');
  std::string stem = dot == std::string::npos ? lower : lower.substr(0, dot);
  for (int clip = 0; clip < kClipCount; ++clip) {
    const std::string wav = ClipFileName(clip);
    // The stem is compared with ClipFileName(clip) after the last four characters of that name are
    // dropped.
    if (stem == wav.substr(0, wav.size() - 4)) return clip;
  }
  return -1;
}

bool IsWavName(const std::string& name) {
  const std::string lower = Lower(name);
  // The size must exceed 4, so a name that is only ".wav" does not count.
  return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".wav") == 0;
}

// Adapts InputFile::ReadAt to FindWavSound's plain callback; `context` must point at an InputFile.
bool ReadFromInput(void* context, std::uint64_t offset, std::size_t count,
                   std::vector<std::uint8_t>* out, std::string* error) {
  return static_cast<files::InputFile*>(context)->ReadAt(offset, count, out, error);
}

// What stands at `path`, judged before it is opened: true when it may be a take.
bool JudgeEntry(const std::string& path, TakeRefusal* refusal) {
  struct stat st;
  // lstat reports a link as a link, so a loop or a dangling target can be told apart below.
  if (lstat(path.c_str(), &st) != 0) {
    refusal->problem = errno == ENOENT ? TakeProblem::kMissing : TakeProblem::kCannotRead;
    refusal->system = std::strerror(errno);
    return false;
  }
  // stat follows the link and overwrites st, so the folder and regular-file tests that follow
  // judge the target.
  if (S_ISLNK(st.st_mode) && stat(path.c_str(), &st) != 0) {
    refusal->problem = errno == ELOOP    ? TakeProblem::kLinkLoop
                       : errno == ENOENT ? TakeProblem::kLinkNowhere
                                         : TakeProblem::kCannotRead;
    refusal->system = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    refusal->problem = TakeProblem::kFolder;
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    refusal->problem = TakeProblem::kNotAFile;
    return false;
  }
  return true;
}

TakeProblem FromWavProblem(WavProblem problem) {
  switch (problem) {
    case WavProblem::kNone: return TakeProblem::kNone;
    case WavProblem::kNotWav: return TakeProblem::kOtherKind;
    case WavProblem::kDamaged: return TakeProblem::kDamagedWav;
    case WavProblem::kSampleFormat: return TakeProblem::kSampleFormat;
    case WavProblem::kChannels: return TakeProblem::kChannels;
    case WavProblem::kRate: return TakeProblem::kRate;
    case WavProblem::kTooBig: return TakeProblem::kTooBig;
    case WavProblem::kTooLong: return TakeProblem::kTooLongFile;
    case WavProblem::kNoSound: return TakeProblem::kNoSound;
    case WavProblem::kCannotRead: return TakeProblem::kCannotRead;
  }
  return TakeProblem::kDamagedWav;
}

}  // namespace

bool FindTakes(const std::string& folder, TakeFolder* takes, std::string* error) {
  *takes = TakeFolder();
  takes->path = folder;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    *error = std::strerror(errno);
    return false;
  }
  // A folder of millions of names is not read to its end: 28 takes are looked for.
  constexpr int kMaxEntries = 100000;
  int entries = 0;
  // readdir returns null both at the end and on an error; only errno, cleared here, tells them
  // apart.
  errno = 0;
  // Every name counts towards the cap, whether or not it matches a clip.
  for (dirent* entry; (entry = readdir(dir)) != nullptr && entries < kMaxEntries; ++entries) {
    const std::string name = entry->d_name;
    const int clip = ClipOfName(name);
    if (clip < 0) continue;
    std::string& kept = takes->names[clip];
    // A .wav name first, then the first by name, so the choice never depends on the folder's order.
    const bool better = kept.empty() || (IsWavName(name) && !IsWavName(kept)) ||
                        (IsWavName(name) == IsWavName(kept) && name < kept);
    // With two .wav names for a clip, the one not kept is recorded, keeping the lowest such name.
    // For example, with CLIP05.WAV, Clip05.wav and clip05.wav in any order, CLIP05.WAV is kept and
    // Clip05.wav is recorded, because uppercase sorts first.
    if (!kept.empty() && IsWavName(name) && IsWavName(kept)) {
      std::string& other = takes->doubles[clip];
      // When the new name wins, the old kept name becomes the second one.
      const std::string& second = better ? kept : name;
      if (other.empty() || second < other) other = second;
    }
    if (better) kept = name;
  }
  // Saved before closedir, which may change errno.
  const int failure = errno;
  closedir(dir);
  if (failure != 0) {
    *error = std::strerror(failure);
    return false;
  }
  for (const std::string& name : takes->names) takes->found += !name.empty();
  return true;
}

bool ReadTake(const std::string& path, const std::string& name, int clip, Recording* recording,
              TakeRefusal* refusal) {
  *refusal = TakeRefusal();
  refusal->clip = clip;
  refusal->file = name;
  if (!JudgeEntry(path, refusal)) return false;
  // An unreadable file is refused here with the system's message before any open is tried.
  if (access(path.c_str(), R_OK) != 0) {
    refusal->problem = TakeProblem::kCannotRead;
    refusal->system = std::strerror(errno);
    return false;
  }
  files::InputFile file;
  std::string error;
  std::vector<std::uint8_t> head;
  // Only the first 4096 bytes are read for sniffing; a shorter file gives a shorter head.
  if (!file.Open(path, &error) || !file.ReadAt(0, 4096, &head, &error)) {
    refusal->problem = TakeProblem::kCannotRead;
    refusal->system = error;
    return false;
  }
  if (head.empty()) {
    refusal->problem = TakeProblem::kEmpty;
    return false;
  }
  refusal->kind = SniffKind(head.data(), head.size());
  // Compressed WAVs and non-WAV files are refused here, and `kind` tells which kind was found.
  if (refusal->kind != SoundKind::kWav) {
    refusal->problem = TakeProblem::kOtherKind;
    return false;
  }
  WavHeader header;
  if (!FindWavSound(ReadFromInput, &file, file.size(), name, &header, &error)) {
    refusal->problem = FromWavProblem(header.problem);
    refusal->system = error;
  } else if (header.rate < kRecordingMinRate || header.rate > kRecordingMaxRate) {
    refusal->problem = TakeProblem::kRate;  // told from the header: no sound is read
  }
  // The header's figures are copied whether or not the header passed, so a refusal carries what
  // was learned.
  refusal->rate = header.stated_rate;
  refusal->bits = header.bits;
  refusal->format = header.format;
  refusal->channels = header.channels;
  refusal->seconds = header.seconds;
  refusal->bytes = header.data_bytes;
  if (refusal->problem != TakeProblem::kNone) return false;
  std::vector<std::uint8_t> sound;
  if (!file.ReadAt(header.data_offset, static_cast<std::size_t>(header.data_bytes), &sound,
                   &error)) {
    refusal->problem = TakeProblem::kCannotRead;
    refusal->system = error;
    return false;
  }
  // Decoding can still give no samples, for instance from a data chunk too short for one frame.
  DecodeSound(header, sound.data(), sound.size(), recording);
  if (recording->samples.empty()) {
    refusal->problem = TakeProblem::kNoSound;
    return false;
  }
  return true;
}

std::vector<TakeRefusal> AddTakes(const TakeFolder& takes, VoicePacker* packer) {
  std::vector<TakeRefusal> refusals;
  // At most one refusal per clip, pushed in clip order.
  for (int clip = 0; clip < kClipCount; ++clip) {
    TakeRefusal refusal;
    refusal.clip = clip;
    const std::string& name = takes.names[clip];
    if (name.empty()) {
      refusal.problem = TakeProblem::kMissing;
      // A missing take is named by the file name the clip expects.
      refusal.file = ClipFileName(clip);
      refusals.push_back(refusal);
      continue;
    }
    // Doubled takes are refused without either file being opened.
    if (!takes.doubles[clip].empty()) {
      refusal.problem = TakeProblem::kTwoTakes;
      refusal.file = name;
      refusal.other_file = takes.doubles[clip];
      refusals.push_back(refusal);
      continue;
    }
    Recording recording;
    if (!ReadTake(takes.path + "/" + name, name, clip, &recording, &refusal)) {
      refusals.push_back(refusal);
    } else if (!packer->Add(clip, recording)) {
      // The packer's first refusal is taken, with its file set to the take's own name.
      refusal = packer->refusals().front();
      refusal.file = name;
      refusals.push_back(refusal);
    }
  }
  return refusals;
}

}  // namespace vox
