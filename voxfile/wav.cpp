/*
 * Reads WAV files by walking their chunk headers through a reader callback, so a file on disk and
 * a buffer in memory go through the same header checks. FindWavSound fills a WavHeader with where
 * the sound is and what form it has, and refuses the file before any sound is read. ReadWavFileIf
 * then reads only those bytes, after an optional accept test. ReadWav narrows this to mono 8 or
 * 16-bit PCM for packing, while DecodeSound turns any accepted format into mono floats for
 * ParseWav and ReadRecording; WriteWav writes mono 8 or 16-bit PCM.
 */
#include "voxfile/wav.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/safefile.h"
#include "voxfile/encode.h"
#include "voxfile/voxfile.h"

namespace vox {

namespace {

// The top byte is widened to uint32 before its shift, because a byte of 128 or more shifted into
// bit 31 of a plain int would overflow.
std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::vector<std::uint8_t>* v, std::uint32_t x) {
  for (int i = 0; i < 4; ++i) v->push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void PutTag(std::vector<std::uint8_t>* v, const char* tag) {
  for (const char* c = tag; *c; ++c) v->push_back(static_cast<std::uint8_t>(*c));
}
void Put16(std::vector<std::uint8_t>* v, std::uint16_t x) {
  v->push_back(static_cast<std::uint8_t>(x));
  v->push_back(static_cast<std::uint8_t>(x >> 8));
}

}  // namespace

bool FindWavSound(WavReader read, void* context, std::uint64_t size, const std::string& name,
                  WavHeader* header, std::string* error) {
  std::vector<std::uint8_t> head;
  if (!read(context, 0, 12, &head, error)) {
    header->problem = WavProblem::kCannotRead;
    return false;
  }
  // A head shorter than 12 bytes means the file ended inside the RIFF header.
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) ||
      std::memcmp(head.data() + 8, "WAVE", 4)) {
    *error = name + ": not a WAV file";
    header->problem = WavProblem::kNotWav;
    return false;
  }
  bool have_format = false;
  // A file of tiny chunks cannot keep us walking: a WAV file has a handful.
  constexpr int kMaxChunks = 4096;
  std::uint64_t pos = 12;
  // Each pass needs a whole 8-byte chunk header before the end. A walk that ends here, or breaks
  // out, falls through to the no-sound or no-format refusal at the bottom.
  for (int chunks = 0; pos + 8 <= size && chunks < kMaxChunks; ++chunks) {
    if (!read(context, pos, 8, &head, error)) {
      header->problem = WavProblem::kCannotRead;
      return false;
    }
    if (head.size() < 8) break;
    // pos + 8 <= size holds here, so size - pos - 8 cannot wrap. For example, with size 1000, pos
    // 12 and a stated length of 0xFFFFFFFF, the length becomes 980.
    std::uint64_t length = Le32(head.data() + 4);
    // A recorder stopped before it could write the real length leaves 0 or too much: the data
    // then runs to the end of the file.
    if (length > size - pos - 8) length = size - pos - 8;
    const bool is_format = !std::memcmp(head.data(), "fmt ", 4);
    const bool is_data = !std::memcmp(head.data(), "data", 4);
    // A fmt chunk under 16 bytes is not taken as the format and is stepped over like any other
    // chunk. At most 26 bytes are read: enough to reach the extensible format's sub-format tag at
    // offset 24.
    if (is_format && length >= 16) {
      std::vector<std::uint8_t> body;
      if (!read(context, pos + 8, std::min<std::uint64_t>(length, 26), &body, error)) {
        header->problem = WavProblem::kCannotRead;
        return false;
      }
      // A short read of the format body ends the walk, and the file is then refused as damaged.
      if (body.size() < 16) break;
      int format = Le16(body.data());
      header->channels = Le16(body.data() + 2);
      const std::uint32_t rate = Le32(body.data() + 4);
      header->bits = Le16(body.data() + 14);
      // In an extensible file, the first two bytes of the sub-format identifier carry the real
      // tag, so the later checks see 1 or 3 rather than 0xFFFE.
      if (format == 0xFFFE && body.size() >= 26)
        format = Le16(body.data() + 24);  // the sub-format's tag
      header->format = format;
      const int bits = header->bits;
      const bool integer_ok = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool float_ok = format == 3 && (bits == 32 || bits == 64);
      if (!integer_ok && !float_ok) {
        *error = name + ": a WAV file of " + std::to_string(bits) + "-bit samples in format " +
                 std::to_string(format) + "; it must be 8, 16, 24 or 32-bit PCM or float";
        header->problem = WavProblem::kSampleFormat;
        return false;
      }
      if (header->channels < 1 || header->channels > 8) {
        *error = name + ": " + std::to_string(header->channels) + " channels";
        header->problem = WavProblem::kChannels;
        return false;
      }
      // The stated rate is kept before the range check, so a refusal can still report it.
      header->stated_rate = rate;
      if (rate < 1 || rate > 1000000) {
        header->problem = WavProblem::kRate;
        *error =
            name + ": recorded at " + std::to_string(rate) + " Hz, not a rate sound is recorded at";
        return false;
      }
      header->rate = static_cast<int>(rate);
      have_format = true;
    } else if (is_data) {
      // A data chunk before any format chunk ends the walk, and the file is refused as having no
      // format.
      if (!have_format) break;
      if (length == 0) length = size - pos - 8;
      header->data_offset = pos + 8;
      header->data_bytes = length;
      // bits and channels were checked when the format chunk was read, so the divisor is never 0.
      // For example, 176,400 bytes of 16-bit stereo give 44,100 frames, which is 1 s at 44,100 Hz.
      const std::uint64_t frames =
          length / (static_cast<std::uint64_t>(header->bits / 8) * header->channels);
      const double seconds = static_cast<double>(frames) / header->rate;
      header->seconds = seconds;
      char text[200];
      // The byte limit is tested before the duration. Both refusals share the text buffer set just
      // below.
      if (length > kWavMaxDataBytes) {
        std::snprintf(text, sizeof text,
                      "%s: %.0f MB of sound; a recording may hold %llu MB at most", name.c_str(),
                      length / 1048576.0, static_cast<unsigned long long>(kWavMaxDataBytes >> 20));
        header->problem = WavProblem::kTooBig;
      } else if (seconds > kWavMaxSeconds) {
        std::snprintf(text, sizeof text, "%s: %.1f s long; a recording may last %d s at most",
                      name.c_str(), seconds, kWavMaxSeconds);
        header->problem = WavProblem::kTooLong;
      } else {
        return true;
      }
      *error = text;
      return false;
    }
    // Chunk bodies are padded to an even length. A 5-byte chunk at 12 moves pos to 12 + 8 + 5 + 1
    // = 26.
    pos += 8 + length + (length & 1);
  }
  *error = name + (have_format ? ": no sound data in the file" : ": not a WAV file (no format)");
  header->problem = have_format ? WavProblem::kNoSound : WavProblem::kDamaged;
  return false;
}

namespace {

bool ReadFromFile(void* context, std::uint64_t offset, std::size_t count,
                  std::vector<std::uint8_t>* out, std::string* error) {
  return static_cast<files::InputFile*>(context)->ReadAt(offset, count, out, error);
}

}  // namespace

bool ReadWavFile(const std::string& path, WavHeader* header, std::vector<std::uint8_t>* sound,
                 std::string* error) {
  return ReadWavFileIf(path, nullptr, header, sound, error);
}

// accept runs after the header is known and before the data read, so a refused file costs no sound
// read.
bool ReadWavFileIf(const std::string& path,
                   bool (*accept)(const WavHeader&, const std::string& name, std::string*),
                   WavHeader* header, std::vector<std::uint8_t>* sound, std::string* error) {
  files::InputFile file;
  if (!file.Open(path, error)) return false;
  if (!FindWavSound(ReadFromFile, &file, file.size(), path, header, error)) return false;
  if (accept && !accept(*header, path, error)) return false;  // refused before any sound is read
  return file.ReadAt(header->data_offset, static_cast<std::size_t>(header->data_bytes), sound,
                     error);
}

namespace {

// format holds the sub-format tag for extensible files, so an extensible mono 16-bit PCM file
// passes here too.
bool MonoPcm8or16(const WavHeader& header, const std::string& name, std::string* error) {
  if (header.format == 1 && header.channels == 1 && (header.bits == 8 || header.bits == 16))
    return true;
  *error = name + ": only mono 8-bit or 16-bit PCM WAV files can be packed";
  return false;
}

}  // namespace

bool ReadWav(const std::string& path, Wav* wav, std::string* error) {
  WavHeader header;
  std::vector<std::uint8_t> d;
  if (!ReadWavFileIf(path, MonoPcm8or16, &header, &d, error)) return false;
  wav->rate = header.rate;
  wav->bits = header.bits;
  wav->samples.clear();
  // 8-bit WAV samples are unsigned, centred on 128: 0 becomes -32768, 128 becomes 0 and 255
  // becomes 32512.
  if (wav->bits == 8) {
    for (std::uint8_t b : d) wav->samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
  } else {
    // A trailing odd byte is dropped rather than read past the end.
    for (std::size_t i = 0; i + 1 < d.size(); i += 2)
      wav->samples.push_back(static_cast<std::int16_t>(Le16(d.data() + i)));
  }
  return true;
}

bool WriteWav(const std::string& path, const Wav& wav, std::string* error) {
  // 36 in the RIFF size is 4 for "WAVE", 24 for the fmt chunk and 8 for the data chunk header. The
  // RIFF size also counts the pad byte that an odd data length needs.
  std::uint32_t bytes = static_cast<std::uint32_t>(wav.samples.size() * (wav.bits / 8));
  std::vector<std::uint8_t> d;
  PutTag(&d, "RIFF");
  Put32(&d, 36 + bytes + (bytes & 1));
  PutTag(&d, "WAVEfmt ");
  Put32(&d, 16);
  Put16(&d, 1);
  Put16(&d, 1);
  Put32(&d, static_cast<std::uint32_t>(wav.rate));
  // These mono fields are the byte rate and block align: rate times bytes per sample, then bytes
  // per sample.
  Put32(&d, static_cast<std::uint32_t>(wav.rate * (wav.bits / 8)));
  Put16(&d, static_cast<std::uint16_t>(wav.bits / 8));
  Put16(&d, static_cast<std::uint16_t>(wav.bits));
  PutTag(&d, "data");
  Put32(&d, bytes);
  for (std::int16_t s : wav.samples) {
    if (wav.bits == 8)
      d.push_back(static_cast<std::uint8_t>(ToUnsigned8(s)));
    else
      Put16(&d, static_cast<std::uint16_t>(s));
  }
  // The pad byte keeps the chunk even, but it is not counted in the data length written above.
  if (bytes & 1) d.push_back(0);
  return WriteFile(path, d, error);
}

namespace {

// One sample of `bytes` bytes at `p` as -1..1.
double SampleAt(const std::uint8_t* p, int bytes, bool is_float) {
  if (is_float) {
    double v;
    if (bytes == 4) {
      std::uint32_t u = Le32(p);
      float f;
      std::memcpy(&f, &u, 4);
      v = f;
    } else {
      // The 64-bit pattern is built low word first, matching the file's little-endian order.
      std::uint64_t u = Le32(p) | (static_cast<std::uint64_t>(Le32(p + 4)) << 32);
      std::memcpy(&v, &u, 8);
    }
    // A damaged float file must not poison the whole clip.
    return std::isfinite(v) ? std::clamp(v, -8.0, 8.0) : 0.0;
  }
  switch (bytes) {
    case 1: return (p[0] - 128) / 128.0;
    case 2: return static_cast<std::int16_t>(Le16(p)) / 32768.0;
    case 3: {
      // The three bytes sit in the top 24 bits, so the right shift by 8 carries the sign. For
      // example, FF FF 7F becomes 8,388,607, just under 1.0.
      std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) |
                                                 (static_cast<std::uint32_t>(p[2]) << 24));
      return (v >> 8) / 8388608.0;
    }
    // Only 4-byte integers reach this case, since FindWavSound allows only 8, 16, 24 and 32-bit
    // PCM.
    default: return static_cast<std::int32_t>(Le32(p)) / 2147483648.0;
  }
}

}  // namespace

namespace {

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
};

// An offset at or past the end gives an empty, successful read. FindWavSound treats that as a file
// that ran out.
bool ReadFromMemory(void* context, std::uint64_t offset, std::size_t count,
                    std::vector<std::uint8_t>* out, std::string*) {
  const Memory* m = static_cast<const Memory*>(context);
  out->clear();
  if (offset >= m->size) return true;
  const std::size_t n = std::min<std::uint64_t>(count, m->size - offset);
  out->assign(m->data + offset, m->data + offset + n);
  return true;
}

}  // namespace

// A partial frame at the end is ignored, and the channels are averaged: a stereo frame of 0.5 and
// -0.5 gives 0.
void DecodeSound(const WavHeader& header, const std::uint8_t* sound, std::size_t bytes_given,
                 Recording* recording) {
  const int bytes = header.bits / 8;
  const int channels = header.channels;
  const bool is_float = header.format == 3;
  const std::size_t frame_bytes = static_cast<std::size_t>(bytes) * channels;
  const std::size_t frames = bytes_given / frame_bytes;
  recording->rate = header.rate;
  recording->samples.assign(frames, 0.0f);
  for (std::size_t i = 0; i < frames; ++i) {
    double sum = 0;
    for (int c = 0; c < channels; ++c)
      sum += SampleAt(sound + i * frame_bytes + c * bytes, bytes, is_float);
    recording->samples[i] = static_cast<float>(sum / channels);
  }
}

bool ParseWav(const std::uint8_t* d, std::size_t size, const std::string& name,
              Recording* recording, int* bits_out, std::string* error) {
  Memory memory{d, size};
  WavHeader header;
  // FindWavSound clips data_bytes to what follows data_offset within size, so the range handed to
  // DecodeSound lies inside d.
  if (!FindWavSound(ReadFromMemory, &memory, size, name, &header, error)) return false;
  DecodeSound(header, d + header.data_offset, static_cast<std::size_t>(header.data_bytes),
              recording);
  if (bits_out) *bits_out = header.bits;
  return true;
}

bool ReadRecording(const std::string& path, Recording* recording, std::string* error) {
  WavHeader header;
  std::vector<std::uint8_t> sound;
  // No accept test is applied here, so any format FindWavSound allows is decoded, unlike ReadWav.
  if (!ReadWavFile(path, &header, &sound, error)) return false;
  DecodeSound(header, sound.data(), sound.size(), recording);
  return true;
}

}  // namespace vox
