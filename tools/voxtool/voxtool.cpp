// voxtool: looks into, unpacks and builds the voice file NUBBO123.VOX.
//   voxtool phrases                 the 28 phrases, the file each recording takes (clip00.wav to
//                                   clip27.wav) and the longest each may last after trimming
//   voxtool list FILE               each clip: blocks, rate, encoding, duration, bytes of its
//   space,
//                                   what is damaged and what the sound card could not play
//   voxtool check FILE              only the faults and the clips beyond the card; status 0 if none
//   voxtool export FILE DIR         each clip as DIR/clipNN.wav, and DIR/clips.txt (encodings)
//   voxtool pack DIR FILE [--encoding auto|ENCODING] [--rate HZ]
//                                   a family's recordings DIR/clipNN.wav (any WAV, as recorded)
//                                   into a voice file: trimmed, levelled, resampled and fitted at
//                                   the best encoding and rate (or only that encoding, no rate
//                                   above HZ: for measuring); a recording that cannot fit is
//                                   refused and nothing is written.
//                                   With DIR/clips.txt (as `export` writes it): the finished clips
//                                   as they are; the encoding comes from the option, else
//                                   clips.txt, else the first of pcm8, adpcm4, adpcm26, adpcm2
//                                   that fits at the clip's rate
//   voxtool prep IN.wav OUT.wav [--rms DB] [--margin MS] [--lift DB] [--recording]
//                                   trims silence by level, raises soft sounds (up to --lift dB),
//                                   sets the loudness, fades the ends; --recording: IN is a
//                                   recording, shaped as `pack` shapes it
//   voxtool fit CLIP SECONDS ENCODING [MAXRATE]
//                                   the highest rate (up to MAXRATE and the card's limit) at which
//                                   that much sound fits
//   voxtool snr REF.wav TEST.wav    signal-to-noise ratio of TEST against REF (same rate), in dB
//   voxtool coding IN.wav ENCODING  SNR of the clip coded by our search and by a greedy coder
// ENCODING: pcm8, adpcm4, adpcm26 or adpcm2.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "files/safefile.h"
#include "voice/vocdecode.h"
#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

namespace {

int Fail(const std::string& message) {
  std::fprintf(stderr, "voxtool: %s\n", message.c_str());
  return 1;
}

// The voice file's first 220,384 bytes (all the game reads); `file_size` (may be null) gets its
// whole size.
bool LoadVoiceFile(const std::string& path, std::vector<std::uint8_t>* file, std::string* error,
                   std::uint64_t* file_size = nullptr) {
  if (!vox::ReadFile(path, file, error, file_size)) return false;
  if (file->size() < vox::kFileSize) {
    *error = path + ": " + vox::CheckFile(*file);
    if (!error->empty() && error->back() == '\n') error->pop_back();
    return false;
  }
  return true;
}

const char* CodecName(int codec) {
  if (codec >= 0 && codec <= 3) return vox::EncodingName(static_cast<vox::Encoding>(codec));
  return codec == 4 ? "pcm16" : "-";
}

int List(const std::string& path) {
  std::vector<std::uint8_t> file;
  std::string error;
  std::uint64_t file_size = 0;
  if (!LoadVoiceFile(path, &file, &error, &file_size)) return Fail(error);
  bool all_ok = true;
  std::printf(
      "clip  start  space  used  blocks        rate  encoding  seconds  moment  10 ms  peak     "
      "DC\n");
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    vox::ClipInfo info = vox::CheckClip(file.data() + vox::kClipStart[clip], vox::ClipSpace(clip));
    std::string types;
    int rate = 0, codec = -1;
    for (const vox::BlockInfo& b : info.blocks) {
      if (!types.empty()) types += ",";
      types += std::to_string(b.type);
      if (b.rate > 0 && b.codec >= 0) {
        rate = b.rate;
        codec = b.codec;
      }
    }
    // The time it plays, its repeats counted.
    char seconds[32];
    if (info.play_nanos == vox::ClipInfo::kEndless)
      std::snprintf(seconds, sizeof seconds, "endless");
    else
      std::snprintf(seconds, sizeof seconds, "%7.3f", info.play_nanos / 1e9);
    // How loud it plays: its momentary loudness (LUFS), loudest 10 ms, peak and DC offset.
    char level[48] = "";
    if (info.ok) {
      const vox::Loudness loudness =
          vox::MeasureClip(file.data() + vox::kClipStart[clip], vox::ClipSpace(clip));
      std::snprintf(level, sizeof level, "%6.1f %6.1f %5.1f %6.1f", loudness.momentary_lufs,
                    loudness.short_db, loudness.peak_db, loudness.dc_db);
    }
    std::printf("%4d %6zu %6zu %5zu  %-12s %5d  %-8s  %7s  %s\n", clip, vox::kClipStart[clip],
                vox::ClipSpace(clip), info.used, types.c_str(), rate, CodecName(codec), seconds,
                level);
    if (!info.ok) {
      std::printf("      ERROR: %s\n", info.error.c_str());
      all_ok = false;
    } else if (!info.padding_zero) {
      std::printf("      note: bytes after the terminator are not all zero\n");
    }
    // Our decoder plays it all the same; a real sound card would not.
    if (!info.beyond_card.empty())
      std::printf("      beyond the sound card: %s\n", info.beyond_card.c_str());
  }
  if (file_size > vox::kFileSize)
    std::printf("note: %llu bytes beyond the clip table are never read\n",
                static_cast<unsigned long long>(file_size - vox::kFileSize));
  return all_ok ? 0 : 1;
}

int Check(const std::string& path) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (!LoadVoiceFile(path, &file, &error)) return Fail(error);
  std::string damaged, loud, offset;
  for (const vox::FileFault& fault : vox::FindFaults(file))
    (fault.kind == vox::FileFault::kTooLoud  ? loud
     : fault.kind == vox::FileFault::kOffset ? offset
                                             : damaged) += fault.detail + "\n";
  std::string card = vox::CheckCardLimits(file);
  if (damaged.empty() && loud.empty() && offset.empty() && card.empty()) {
    std::printf(
        "%s: all %d clips are sound, no louder than the cat's own voice allows and inside "
        "the sound card's limits\n",
        path.c_str(), vox::kClipCount);
    return 0;
  }
  if (!damaged.empty()) std::printf("%s is damaged:\n%s", path.c_str(), damaged.c_str());
  if (!loud.empty()) std::printf("%s is too loud:\n%s", path.c_str(), loud.c_str());
  if (!offset.empty()) std::printf("%s lies off zero:\n%s", path.c_str(), offset.c_str());
  if (!card.empty())
    std::printf("%s has clips the sound card could not play:\n%s", path.c_str(), card.c_str());
  return 1;
}

int Export(const std::string& path, const std::string& dir) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (!LoadVoiceFile(path, &file, &error)) return Fail(error);
  std::string report = vox::CheckFile(file);
  if (!report.empty()) {
    // One line: the first fault; `voxtool check` lists them all.
    const std::size_t lines = std::count(report.begin(), report.end(), '\n');
    return Fail(path + " is damaged: " + report.substr(0, report.find('\n')) +
                (lines > 1
                     ? " (and " + std::to_string(lines - 1) + " more; voxtool check lists them)"
                     : ""));
  }
  std::error_code code;
  std::filesystem::create_directories(dir, code);
  if (code) return Fail(dir + ": cannot make the folder: " + code.message());
  std::string manifest;
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    const std::uint8_t* data = file.data() + vox::kClipStart[clip];
    vox::ClipInfo info = vox::CheckClip(data, vox::ClipSpace(clip));
    VocDecoder decoder;
    VocStart(&decoder, data, vox::ClipSpace(clip));
    vox::Wav wav;
    std::int16_t chunk[4096];
    int rate = 0, n;
    // The checker has refused any clip over 10 s, and the decoder stops there: bounded.
    while ((n = VocDecode(&decoder, chunk, 4096, &rate)) > 0) {
      if (wav.rate != 0 && rate != wav.rate)
        return Fail("clip " + std::to_string(clip) + " changes its rate; a WAV file has one");
      wav.rate = rate;
      wav.samples.insert(wav.samples.end(), chunk, chunk + n);
    }
    if (wav.rate == 0) wav.rate = 8000;  // a clip of no sound still makes a valid WAV file
    // 8-bit sound comes out as 8-bit WAV, so that packing it again loses nothing.
    wav.bits = std::all_of(wav.samples.begin(), wav.samples.end(),
                           [](std::int16_t s) { return (s & 0xFF) == 0; })
                   ? 8
                   : 16;
    if (!vox::WriteWav(dir + "/" + vox::ClipFileName(clip), wav, &error)) return Fail(error);
    int codec = -1;
    for (const vox::BlockInfo& b : info.blocks)
      if (b.codec >= 0) codec = b.codec;
    manifest +=
        std::to_string(clip) + " " + (codec >= 1 && codec <= 3 ? CodecName(codec) : "pcm8") + "\n";
  }
  std::vector<std::uint8_t> text(manifest.begin(), manifest.end());
  if (!vox::WriteFile(dir + "/clips.txt", text, &error)) return Fail(error);
  return 0;
}

// DIR/clips.txt: lines "CLIP ENCODING"; '#' starts a comment.
bool ReadManifest(const std::string& path, std::map<int, vox::Encoding>* encodings,
                  std::string* error) {
  // 28 short lines; anything much longer is not a manifest of ours.
  constexpr std::size_t kMaxBytes = 64 * 1024;
  std::vector<std::uint8_t> bytes;
  std::uint64_t size = 0;
  if (!files::ReadRegularFile(path, kMaxBytes, &bytes, error, &size)) return false;
  if (size > kMaxBytes) {
    *error = path + ": " + std::to_string(size) + " bytes, too long for a list of 28 clips";
    return false;
  }
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    int clip;
    std::string name;
    if (!(words >> clip)) continue;
    vox::Encoding e;
    if (!(words >> name) || !vox::ParseEncoding(name, &e) || clip < 0 || clip >= vox::kClipCount) {
      *error = path + ":" + std::to_string(number) +
               ": expected a clip 0-27 and pcm8, adpcm4, adpcm26 or adpcm2";
      return false;
    }
    (*encodings)[clip] = e;
  }
  return true;
}

// Writes the file whole or not at all: a refused or failed pack leaves no file behind and an
// existing one untouched.
int WriteVoiceFile(const std::string& path, const std::vector<std::uint8_t>& file) {
  std::string error;
  if (!vox::WriteFile(path, file, &error)) return Fail(error);
  return 0;
}

// One refusal of a take as a line for the person packing: the take's path, then what is wrong.
std::string Describe(const vox::TakeRefusal& r, const std::string& dir) {
  const std::string f = (r.file.empty() ? dir : dir + "/" + r.file) + ": ";
  char text[256];
  switch (r.problem) {
    case vox::TakeProblem::kNone: return f + "taken";
    case vox::TakeProblem::kMissing:
      return f + "missing (record \"" + vox::PhraseText(r.clip) + "\")";
    case vox::TakeProblem::kTwoTakes:
      return dir + "/" + r.file + " and " + r.other_file + " are both takes of \"" +
             vox::PhraseText(r.clip) + "\"; keep one";
    case vox::TakeProblem::kFolder: return f + "a folder, not a recording";
    case vox::TakeProblem::kNotAFile: return f + "not a file (a FIFO, a device or a socket)";
    case vox::TakeProblem::kLinkLoop: return f + "a link loop: the link leads back to itself";
    case vox::TakeProblem::kLinkNowhere: return f + "a link that leads nowhere";
    case vox::TakeProblem::kCannotRead: return f + "cannot be read: " + r.system;
    case vox::TakeProblem::kEmpty: return f + "empty";
    case vox::TakeProblem::kOtherKind:
      if (r.kind == vox::SoundKind::kUnknown) return f + "not a WAV file";
      return f + vox::SoundKindPhrase(r.kind) + "; save it as " +
             (vox::IsCompressedWav(r.kind) ? "PCM WAV" : "WAV");
    case vox::TakeProblem::kDamagedWav:
      return f + "a damaged WAV file (no format before the sound)";
    case vox::TakeProblem::kSampleFormat:
      return f + "a WAV file of " + std::to_string(r.bits) + "-bit samples in format " +
             std::to_string(r.format) + "; it must be 8, 16, 24 or 32-bit PCM or float";
    case vox::TakeProblem::kChannels:
      return f + std::to_string(r.channels) + " channels; a recording has 1 to 8";
    case vox::TakeProblem::kRate:
      return f + "recorded at " + std::to_string(r.rate) + " Hz; a recording needs " +
             std::to_string(vox::kRecordingMinRate) + " to " +
             std::to_string(vox::kRecordingMaxRate) + " Hz";
    case vox::TakeProblem::kTooBig:
      std::snprintf(text, sizeof text, "%.0f MB of sound; a recording may hold %llu MB at most",
                    r.bytes / 1048576.0,
                    static_cast<unsigned long long>(vox::kWavMaxDataBytes >> 20));
      return f + text;
    case vox::TakeProblem::kTooLongFile:
      std::snprintf(text, sizeof text,
                    "%.1f s long; a take may last %d s at most, silence included", r.seconds,
                    vox::kRecordingMaxSeconds);
      return f + text;
    case vox::TakeProblem::kNoSound: return f + "the recording is empty";
    case vox::TakeProblem::kSilent:
      return f + "only silence or steady noise was heard; record \"" + vox::PhraseText(r.clip) +
             "\" again, nearer the microphone";
    case vox::TakeProblem::kTooLong:
      std::snprintf(text, sizeof text, "%.2f s after trimming; \"%s\" may last at most %.2f s",
                    r.length_ms / 1000.0, vox::PhraseText(r.clip), r.max_ms / 1000.0);
      return f + text;
    case vox::TakeProblem::kDoesNotFit:
      std::snprintf(text, sizeof text, "%.2f s do not fit as %s at %d Hz or more",
                    r.length_ms / 1000.0,
                    r.encoding >= 0 ? vox::EncodingName(static_cast<vox::Encoding>(r.encoding))
                                    : "any encoding",
                    static_cast<int>(r.rate));
      return f + text;
    case vox::TakeProblem::kNoClip: return f + "there is no clip " + std::to_string(r.clip);
    case vox::TakeProblem::kInternal: return f + "the packed file does not check: " + r.system;
  }
  return f + "refused";
}

// Recordings as people make them (no clips.txt): each is shaped, checked and fitted.
int PackRecordings(const std::string& dir, const std::string& path, const vox::FitLimits& limits) {
  vox::VoicePacker packer;
  packer.SetLimits(limits);
  vox::TakeFolder takes;
  std::string error;
  if (!vox::FindTakes(dir, &takes, &error)) return Fail(dir + ": cannot read the folder: " + error);
  const std::vector<vox::TakeRefusal> refusals = vox::AddTakes(takes, &packer);
  if (!refusals.empty()) {
    for (const vox::TakeRefusal& refusal : refusals)
      std::fprintf(stderr, "voxtool: %s\n", Describe(refusal, dir).c_str());
    return Fail("nothing written");
  }
  std::vector<std::uint8_t> file;
  std::vector<vox::FittedClip> clips;
  if (!packer.Finish(&file, &clips)) {
    for (const vox::TakeRefusal& refusal : packer.refusals())
      std::fprintf(stderr, "voxtool: %s\n", Describe(refusal, dir).c_str());
    return Fail("nothing written");
  }
  if (int status = WriteVoiceFile(path, file)) return status;
  std::printf("clip  seconds  encoding   rate  words\n");
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    std::printf("%4d  %7.2f  %-8s  %5d  %s\n", clip, packer.TrimmedMs(clip) / 1000.0,
                vox::EncodingName(clips[clip].encoding), clips[clip].rate, vox::PhraseText(clip));
  }
  std::printf("%s: the voice file is ready\n", path.c_str());
  return 0;
}

int Pack(const std::string& dir, const std::string& path, const std::string& forced, int top_rate) {
  std::map<int, vox::Encoding> encodings;
  std::string error;
  // Without clips.txt the folder holds recordings; with it, finished clips as `export` writes
  // them, packed as they are.
  std::error_code code;
  const bool finished_clips = std::filesystem::exists(dir + "/clips.txt", code);
  if (code) return Fail(dir + "/clips.txt: " + code.message());
  if (!finished_clips) {
    vox::FitLimits limits;
    limits.top_rate = top_rate;
    if (!forced.empty() && forced != "auto") {
      if (!vox::ParseEncoding(forced, &limits.encoding)) return Fail("unknown encoding " + forced);
      limits.one_encoding = true;
    }
    return PackRecordings(dir, path, limits);
  }
  if (top_rate > 0)
    return Fail("--rate is for recordings; the clips in " + dir + " keep their rates");
  if (!ReadManifest(dir + "/clips.txt", &encodings, &error)) return Fail(error);
  if (!forced.empty() && forced != "auto") {
    vox::Encoding e;
    if (!vox::ParseEncoding(forced, &e)) return Fail("unknown encoding " + forced);
    for (int clip = 0; clip < vox::kClipCount; ++clip) encodings[clip] = e;
  } else if (forced == "auto") {
    encodings.clear();
  }
  std::vector<std::uint8_t> file(vox::kFileSize, 0);
  bool all_fit = true;
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    vox::Wav wav;
    std::string wav_path = dir + "/" + vox::ClipFileName(clip);
    if (!vox::ReadWav(wav_path, &wav, &error)) return Fail(error);
    if (vox::TimeConstantForRate(wav.rate) < 0)
      return Fail(wav_path + ": the rate " + std::to_string(wav.rate) + " Hz cannot be stored");
    std::size_t space = vox::ClipSpace(clip);
    vox::Encoding encoding;
    if (auto it = encodings.find(clip); it != encodings.end()) {
      encoding = it->second;
    } else {
      // The finest coding the card plays at the clip's rate that fits: 8-bit PCM, then ADPCM in
      // more samples a byte. When none fits, the most compact one is named below.
      encoding = vox::Encoding::kPcm8;
      for (vox::Encoding e : {vox::Encoding::kPcm8, vox::Encoding::kAdpcm4, vox::Encoding::kAdpcm26,
                              vox::Encoding::kAdpcm2}) {
        if (!vox::CardLimitProblem(vox::EncodingCodec(e), wav.rate).empty()) continue;
        encoding = e;
        if (vox::EncodedSize(wav.samples.size(), e) <= space) break;
      }
    }
    std::string beyond = vox::CardLimitProblem(vox::EncodingCodec(encoding), wav.rate);
    if (!beyond.empty()) {
      std::fprintf(stderr, "voxtool: clip %d: %s\n", clip, beyond.c_str());
      all_fit = false;
      continue;
    }
    std::size_t need = vox::EncodedSize(wav.samples.size(), encoding);
    if (need > space) {
      const double per_byte = 1 + static_cast<int>(encoding);  // samples a byte holds
      std::fprintf(stderr,
                   "voxtool: clip %d does not fit: %s at %d Hz needs %zu bytes, its space "
                   "is %zu (%.3f s too long)\n",
                   clip, vox::EncodingName(encoding), wav.rate, need, space,
                   static_cast<double>(need - space) * per_byte / wav.rate);
      all_fit = false;
      continue;
    }
    std::vector<std::uint8_t> bytes = vox::EncodeClip(wav.samples, wav.rate, encoding);
    std::copy(bytes.begin(), bytes.end(), file.begin() + vox::kClipStart[clip]);
  }
  if (!all_fit) return Fail("nothing written");
  return WriteVoiceFile(path, file);
}

int Phrases() {
  std::printf("file        longest  words\n");
  for (int clip = 0; clip < vox::kClipCount; ++clip)
    std::printf("%s  %5.2f s  %s\n", vox::ClipFileName(clip).c_str(),
                vox::MaxTrimmedMs(clip) / 1000.0, vox::PhraseText(clip));
  return 0;
}

// `recording`: IN is a recording as people make them (any WAV), shaped as `pack` shapes it.
// `lift_db` below 0: the settings' own (none for synthesized speech, pack's for a recording).
int Prep(const std::string& in, const std::string& out, double rms_db, double margin_ms,
         double lift_db, bool recording) {
  vox::Recording r;
  std::string error;
  if (!vox::ReadRecording(in, &r, &error)) return Fail(error);
  std::vector<double> x(r.samples.begin(), r.samples.end());
  vox::ShapeSettings settings = recording ? vox::RecordingSettings() : vox::ShapeSettings();
  settings.rms_db = rms_db;
  settings.margin_ms = margin_ms;
  if (lift_db >= 0) settings.lift_db = lift_db;  // else the settings' own
  vox::Shaped shaped;
  if (vox::Shape(x, r.rate, settings, &shaped) != vox::ShapeResult::kOk)
    return Fail(in + ": no sound");
  vox::Wav result;
  result.rate = r.rate;
  result.bits = 16;
  for (double v : shaped.samples)
    result.samples.push_back(
        static_cast<std::int16_t>(std::clamp(std::lround(v * 32767), -32768L, 32767L)));
  if (!vox::WriteWav(out, result, &error)) return Fail(error);
  std::printf("%zu %.4f %.2f\n", result.samples.size(),
              static_cast<double>(result.samples.size()) / result.rate, shaped.gain_db);
  return 0;
}

// A number given on the command line, whole and finite; false for anything else ("1e300" is a
// number, but no clip lasts that long: callers bound it).
bool ParseNumber(const std::string& text, double* value) {
  char* end = nullptr;
  errno = 0;
  *value = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && errno == 0 && std::isfinite(*value);
}

int Fit(const std::string& clip_text, const std::string& seconds_text, const std::string& name,
        const std::string& max_rate_text) {
  double clip_number, seconds, max_rate_number;
  if (!ParseNumber(clip_text, &clip_number) || clip_number != std::floor(clip_number) ||
      clip_number < 0 || clip_number >= vox::kClipCount)
    return Fail("no clip " + clip_text + "; the clips are 0 to 27");
  // A clip plays 10 s at most: anything outside 0 to 10 s cannot be fitted.
  if (!ParseNumber(seconds_text, &seconds) || seconds < 0 || seconds > 10)
    return Fail("'" + seconds_text + "' seconds: give a length from 0 to 10 seconds");
  if (!ParseNumber(max_rate_text, &max_rate_number) || max_rate_number < 1 ||
      max_rate_number > 1000000)
    return Fail("'" + max_rate_text + "' Hz: give a rate from 1 to 1000000");
  const int clip = static_cast<int>(clip_number), max_rate = static_cast<int>(max_rate_number);
  vox::Encoding e;
  if (!vox::ParseEncoding(name, &e)) return Fail("unknown encoding " + name);
  // Leave a few samples for the resampler's rounding of the length.
  for (int tc = 255; tc >= 0; --tc) {
    int rate = vox::RateForTimeConstant(tc);
    if (rate > max_rate || rate > vox::CardMaxRate(e)) continue;
    if (rate < vox::CardMinRate(e)) break;
    std::size_t frames = static_cast<std::size_t>(std::ceil(seconds * rate)) + 4;
    if (vox::EncodedSize(frames, e) <= vox::ClipSpace(clip)) {
      std::printf("%d\n", rate);
      return 0;
    }
  }
  return Fail("clip " + std::to_string(clip) + " cannot hold " + std::to_string(seconds) +
              " s as " + name + " at a rate the sound card plays");
}

int Snr(const std::string& ref_path, const std::string& test_path) {
  vox::Wav ref, test;
  std::string error;
  if (!vox::ReadWav(ref_path, &ref, &error) || !vox::ReadWav(test_path, &test, &error))
    return Fail(error);
  if (ref.rate != test.rate) return Fail("the two files have different rates");
  std::size_t n = std::min(ref.samples.size(), test.samples.size());
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < n; ++i) {
    double r = ref.samples[i], d = static_cast<double>(test.samples[i]) - r;
    signal += r * r;
    noise += d * d;
  }
  std::printf("%.2f\n", 10 * std::log10(std::max(signal, 1.0) / std::max(noise, 1.0)));
  return 0;
}

// Everything the decoder gives for one encoded clip.
std::vector<std::int16_t> DecodeClip(const std::vector<std::uint8_t>& clip) {
  VocDecoder decoder;
  VocStart(&decoder, clip.data(), clip.size());
  std::vector<std::int16_t> out;
  std::int16_t chunk[4096];
  int rate, n;
  while ((n = VocDecode(&decoder, chunk, 4096, &rate)) > 0) out.insert(out.end(), chunk, chunk + n);
  return out;
}

double SnrOf(const std::vector<std::int16_t>& ref, const std::vector<std::int16_t>& test) {
  double signal = 0, noise = 0;
  for (std::size_t i = 0; i < std::min(ref.size(), test.size()); ++i) {
    double r = ref[i], d = static_cast<double>(test[i]) - r;
    signal += r * r;
    noise += d * d;
  }
  return 10 * std::log10(std::max(signal, 1.0) / std::max(noise, 1.0));
}

// What our search gains over choosing each code by itself, measured on one clip.
int Coding(const std::string& in, const std::string& name) {
  vox::Wav wav;
  vox::Encoding e;
  std::string error;
  if (!vox::ParseEncoding(name, &e)) return Fail("unknown encoding " + name);
  if (!vox::ReadWav(in, &wav, &error)) return Fail(error);
  if (vox::TimeConstantForRate(wav.rate) < 0)
    return Fail(in + ": the rate " + std::to_string(wav.rate) + " Hz cannot be stored");
  double optimal = SnrOf(wav.samples, DecodeClip(vox::EncodeClip(wav.samples, wav.rate, e)));
  double greedy = SnrOf(wav.samples, DecodeClip(vox::EncodeClipGreedy(wav.samples, wav.rate, e)));
  std::printf("%.2f %.2f\n", optimal, greedy);
  return 0;
}

int Usage() {
  std::fprintf(
      stderr,
      "usage: voxtool phrases\n"
      "       voxtool list FILE\n"
      "       voxtool check FILE\n"
      "       voxtool export FILE DIR\n"
      "       voxtool pack DIR FILE [--encoding auto|ENCODING] [--rate HZ]\n"
      "       voxtool prep IN.wav OUT.wav [--rms DB] [--margin MS] [--lift DB] [--recording]\n"
      "       voxtool fit CLIP SECONDS ENCODING [MAXRATE]\n"
      "       voxtool snr REF.wav TEST.wav\n"
      "       voxtool coding IN.wav ENCODING   (SNR dB: our search, then greedy)\n"
      "ENCODING: pcm8, adpcm4, adpcm26 or adpcm2\n");
  return 2;
}

int Run(const std::vector<std::string>& args);

}  // namespace

int main(int argc, char** argv) {
  // Whatever a file holds, the tool ends with one line, never an abort.
  try {
    return Run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::bad_alloc&) {
    return Fail("out of memory");
  } catch (const std::exception& e) {
    return Fail(e.what());
  }
}

namespace {

int Run(const std::vector<std::string>& args) {
  if (args.empty()) return Usage();
  const std::string& command = args[0];
  if (command == "phrases" && args.size() == 1) return Phrases();
  if (command == "list" && args.size() == 2) return List(args[1]);
  if (command == "check" && args.size() == 2) return Check(args[1]);
  if (command == "coding" && args.size() == 3) return Coding(args[1], args[2]);
  if (command == "export" && args.size() == 3) return Export(args[1], args[2]);
  if (command == "pack" && args.size() >= 3 && args.size() % 2 == 1) {
    std::string encoding;
    int top_rate = 0;
    for (std::size_t i = 3; i + 1 < args.size(); i += 2) {
      if (args[i] == "--encoding")
        encoding = args[i + 1];
      else if (args[i] == "--rate")
        top_rate = std::atoi(args[i + 1].c_str());
      else
        return Usage();
    }
    return Pack(args[1], args[2], encoding, top_rate);
  }
  if (command == "prep" && args.size() >= 3) {
    double rms = -18, margin = 40, lift = -1;
    bool recording = false;
    for (std::size_t i = 3; i < args.size(); ++i) {
      if (args[i] == "--recording")
        recording = true;
      else if (args[i] == "--rms" && i + 1 < args.size())
        rms = std::atof(args[++i].c_str());
      else if (args[i] == "--margin" && i + 1 < args.size())
        margin = std::atof(args[++i].c_str());
      else if (args[i] == "--lift" && i + 1 < args.size())
        lift = std::atof(args[++i].c_str());
      else
        return Usage();
    }
    return Prep(args[1], args[2], rms, margin, lift, recording);
  }
  if (command == "fit" && (args.size() == 4 || args.size() == 5))
    return Fit(args[1], args[2], args[3], args.size() == 5 ? args[4] : "44100");
  if (command == "snr" && args.size() == 3) return Snr(args[1], args[2]);
  return Usage();
}

}  // namespace
