#include "tools/voxtool/voxfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

namespace vox {

const std::array<std::size_t, kClipCount + 1> kClipStart = {
    0,      6932,   13194,  18312,  23164,  29056,  34815,  41311,  47438,  54539,
    61303,  67530,  75067,  83443,  92086,  100026, 108435, 117885, 126630, 134269,
    139590, 151928, 156442, 166127, 174772, 182096, 193962, 206401, 220384};

std::size_t ClipSpace(int clip) { return kClipStart[clip + 1] - kClipStart[clip]; }

const char* EncodingName(Encoding e) { return e == Encoding::kPcm8 ? "pcm8" : "adpcm4"; }

bool ParseEncoding(const std::string& s, Encoding* e) {
  if (s == "pcm8") *e = Encoding::kPcm8;
  else if (s == "adpcm4") *e = Encoding::kAdpcm4;
  else return false;
  return true;
}

int TimeConstantForRate(int rate) {
  if (rate <= 0) return -1;
  long divisor = std::lround(1000000.0 / rate);
  if (divisor < 1 || divisor > 256) return -1;
  return static_cast<int>(256 - divisor);
}

int RateForTimeConstant(int tc) { return 1000000 / (256 - tc); }

namespace {

std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* fmt, ...) {
  char buf[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, args);
  va_end(args);
  return buf;
}

const char* BlockName(int type) {
  static const char* const names[] = {"terminator", "sound data", "sound continue", "silence",
                                      "marker",     "text",       "repeat start",   "repeat end",
                                      "extended",   "new sound data"};
  return type >= 0 && type <= 9 ? names[type] : "unknown";
}

// Samples held by `bytes` of sound data in `codec`; `reference` when the block opens with the
// ADPCM reference byte (a type 1 block does, its continuations do not).
std::size_t FramesOf(std::size_t bytes, int codec, bool reference) {
  if (codec == 0) return bytes;
  if (reference) {
    if (bytes == 0) return 0;
    --bytes;
  }
  std::size_t per_byte = codec == 1 ? 2 : codec == 2 ? 3 : 4;
  return bytes * per_byte + (reference ? 1 : 0);
}

}  // namespace

// The rates our sound back end plays; a block outside them ends the clip there.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 48000;

ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size) {
  ClipInfo info;
  std::size_t pos = 0;
  int sound_codec = -1;  // codec of the last type 1 block, for type 2 continuations
  int sound_rate = 0;
  int extended_rate = 0;  // from an extended block (type 8): the next type 1 block's format
  int extended_codec = -1;
  for (int index = 1;; ++index) {
    if (pos >= size) {
      info.error = Format("no terminator block within the clip's %zu bytes", size);
      return info;
    }
    BlockInfo b{clip[pos], pos, 0, 0, -1, 0};
    if (b.type == 0) {
      info.blocks.push_back(b);
      info.used = pos + 1;
      break;
    }
    if (b.type > 9) {
      info.error = Format("block %d at byte %zu has unknown type %d", index, pos, b.type);
      return info;
    }
    if (size - pos < 4) {
      info.error = Format("block %d (%s) at byte %zu: its header overruns the clip's end", index,
                          BlockName(b.type), pos);
      return info;
    }
    b.length = clip[pos + 1] | (clip[pos + 2] << 8) | (static_cast<std::size_t>(clip[pos + 3]) << 16);
    if (b.length > size - pos - 4) {
      info.error = Format("block %d (%s) at byte %zu is %zu bytes long and overruns the clip's "
                          "space by %zu bytes", index, BlockName(b.type), pos, b.length,
                          b.length - (size - pos - 4));
      return info;
    }
    const std::uint8_t* body = clip + pos + 4;
    // The shortest body each block needs; longer ones play (the rest is skipped), as marker (4),
    // text (5) and repeat end (7) bodies of any length do.
    std::size_t need = 0;
    switch (b.type) {
      case 1: need = 2; break;
      case 3: need = 3; break;
      case 6: need = 2; break;
      case 8: need = 4; break;
      case 9: need = 12; break;
      default: break;
    }
    if (b.length < need) {
      info.error = Format("block %d (%s) at byte %zu has a bad length %zu (at least %zu)", index,
                          BlockName(b.type), pos, b.length, need);
      return info;
    }
    if (b.type == 1) {
      b.rate = RateForTimeConstant(body[0]);
      b.codec = body[1];
      if (extended_codec >= 0) {  // the extended block before it overrides its own format bytes
        b.rate = extended_rate;
        b.codec = extended_codec;
        extended_codec = -1;
      }
      if (b.codec > 3) {
        info.error = Format("block %d (sound data) at byte %zu has unknown codec %d", index, pos,
                            b.codec);
        return info;
      }
      b.frames = FramesOf(b.length - 2, b.codec, true);
      sound_codec = b.codec;
      sound_rate = b.rate;
    } else if (b.type == 2) {
      if (sound_codec < 0) {
        info.error = Format("block %d (sound continue) at byte %zu follows no sound data block",
                            index, pos);
        return info;
      }
      b.codec = sound_codec;
      b.rate = sound_rate;
      b.frames = FramesOf(b.length, sound_codec, false);
    } else if (b.type == 3) {
      b.rate = RateForTimeConstant(body[2]);
      b.frames = static_cast<std::size_t>(body[0] | (body[1] << 8)) + 1;
    } else if (b.type == 8) {
      int channels = body[3] + 1;
      extended_codec = body[2];
      extended_rate = static_cast<int>(256000000LL / (channels * (65536LL - (body[0] | (body[1] << 8)))));
      if (extended_codec > 3 || body[3] > 1 || (extended_codec != 0 && channels != 1)) {
        info.error = Format("block %d (extended) at byte %zu has a format that cannot be played "
                            "(codec %d, %d channels)", index, pos, extended_codec, channels);
        return info;
      }
    } else if (b.type == 9) {
      b.rate = static_cast<int>(body[0] | (body[1] << 8) | (body[2] << 16) |
                                (static_cast<std::uint32_t>(body[3]) << 24));
      b.codec = body[6] | (body[7] << 8);
      int bits = body[4], channels = body[5];
      bool adpcm = b.codec >= 1 && b.codec <= 3;
      if (channels < 1 || channels > 2 || b.codec > 4 || (adpcm && channels != 1) ||
          (b.codec == 0 && bits != 8) || (b.codec == 4 && bits != 16)) {
        info.error = Format("block %d (new sound data) at byte %zu has a format that cannot be "
                            "played (%d bits, %d channels, codec %d)", index, pos, bits, channels,
                            b.codec);
        return info;
      }
      b.frames = adpcm ? FramesOf(b.length - 12, b.codec, true)
                       : (b.length - 12) / (b.codec == 4 ? 2 : 1) / channels;
      sound_codec = -1;  // a continuation of this one is not written by anything we know
    }
    int rate = b.type == 8 ? extended_rate : b.rate;
    if ((b.type == 1 || b.type == 3 || b.type == 8 || b.type == 9) &&
        (rate < kMinRate || rate > kMaxRate)) {
      info.error = Format("block %d (%s) at byte %zu has the rate %d Hz, outside %d to %d", index,
                          BlockName(b.type), pos, rate, kMinRate, kMaxRate);
      return info;
    }
    info.blocks.push_back(b);
    pos += 4 + b.length;
  }
  info.ok = true;
  info.padding_zero = std::all_of(clip + info.used, clip + size, [](std::uint8_t c) { return c == 0; });
  return info;
}

std::string CheckFile(const std::vector<std::uint8_t>& file) {
  if (file.size() < kFileSize) {
    return Format("the file is %zu bytes; the clip table needs %zu\n", file.size(), kFileSize);
  }
  std::string report;
  for (int clip = 0; clip < kClipCount; ++clip) {
    ClipInfo info = CheckClip(file.data() + kClipStart[clip], ClipSpace(clip));
    if (!info.ok) {
      report += Format("clip %d (at %zu, space %zu): %s\n", clip, kClipStart[clip],
                       ClipSpace(clip), info.error.c_str());
    }
  }
  return report;
}

// Creative's 4-bit ADPCM as our decoder plays it: the nibble (sign bit 3, magnitude bits 0-2)
// moves the 8-bit value by ((2m + 1) << step) / 2; the largest magnitude widens the step (up to
// 3), a zero narrows it. The reference byte starts the block at step 0.
int AdpcmDecodeNibble(AdpcmState* s, int nibble) {
  int magnitude = nibble & 7;
  int delta = ((2 * magnitude + 1) << s->step) >> 1;
  s->value = std::clamp(s->value + ((nibble & 8) ? -delta : delta), 0, 255);
  if (magnitude == 7 && s->step < 3) ++s->step;
  else if (magnitude == 0 && s->step > 0) --s->step;
  return s->value;
}

std::size_t EncodedSize(std::size_t frames, Encoding encoding) {
  std::size_t data = encoding == Encoding::kPcm8 ? frames
                     : frames == 0               ? 0
                                                 : 1 + (frames - 1 + 1) / 2;
  return 4 + 2 + data + 1;
}

namespace {

int ToUnsigned8(std::int16_t s) {
  return std::clamp((static_cast<int>(s) + 128) >> 8, -128, 127) + 128;
}


// The nibble's move from `s`, or false when it would run past 0 or 255. The encoder never leans
// on the decoder's clamping: then no two nibbles give the same output from the same state (but
// +0 and -0 at step 0, which the encoder always spells as 0), and a decoded clip tells exactly
// which nibbles made it.
bool Move(AdpcmState* s, int nibble) {
  int magnitude = nibble & 7;
  int delta = ((2 * magnitude + 1) << s->step) >> 1;
  int value = s->value + ((nibble & 8) ? -delta : delta);
  if (value < 0 || value > 255) return false;
  AdpcmDecodeNibble(s, nibble);
  return true;
}

// Samples as unsigned 8.8 fixed point, the scale the decoder's 8-bit values are compared on.
int Target(std::int16_t s) { return static_cast<int>(s) + 32768; }

// Each sample as the nibble whose output lands nearest it, the lowest nibble on a tie.
// `*exact` tells whether the nibbles give back every sample exactly: then the samples are a
// clip we encoded and decoded, and these are the nibbles it was made of (see Move), so packing
// an exported clip gives back its bytes.
std::vector<int> GreedyNibbles(const std::vector<std::int16_t>& samples, int reference,
                               bool* exact) {
  std::vector<int> nibbles;
  AdpcmState state{reference, 0};
  *exact = true;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    int target = Target(samples[i]);
    int best = 0;
    long best_error = std::numeric_limits<long>::max();
    AdpcmState best_state = state;
    for (int nibble = 0; nibble < 16; ++nibble) {
      AdpcmState trial = state;
      if (!Move(&trial, nibble)) continue;
      long error = std::labs(static_cast<long>(trial.value) * 256 - target);
      if (error < best_error) {
        best_error = error;
        best = nibble;
        best_state = trial;
      }
    }
    if (best_error != 0) *exact = false;
    state = best_state;
    nibbles.push_back(best);
  }
  return nibbles;
}

// A search over nibble paths (the best few paths kept at each sample, one per decoder state)
// for the least squared error over the whole clip: a nibble chosen with an eye on the samples
// after it rides out the step changes that a sample-by-sample choice stumbles over.
std::vector<int> SearchNibbles(const std::vector<std::int16_t>& samples, int reference) {
  constexpr int kPaths = 32;
  struct Path {
    std::int64_t cost;
    int value, step, parent, nibble;
  };
  std::vector<std::vector<Path>> layers;
  layers.push_back({Path{0, reference, 0, -1, -1}});
  std::vector<int> best_of_state(256 * 4, -1);
  std::vector<Path> next;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    const std::vector<Path>& paths = layers.back();
    int target = Target(samples[i]);
    next.clear();
    for (int p = 0; p < static_cast<int>(paths.size()); ++p) {
      for (int nibble = 0; nibble < 16; ++nibble) {
        // At step 0 nibble 8 is nibble 0 again (a zero move either way): keep one spelling.
        if (nibble == 8 && paths[p].step == 0) continue;
        AdpcmState state{paths[p].value, paths[p].step};
        if (!Move(&state, nibble)) continue;
        std::int64_t error = static_cast<std::int64_t>(state.value) * 256 - target;
        Path candidate{paths[p].cost + error * error, state.value, state.step, p, nibble};
        int& slot = best_of_state[state.value * 4 + state.step];
        if (slot < 0) {
          slot = static_cast<int>(next.size());
          next.push_back(candidate);
        } else if (candidate.cost < next[slot].cost) {
          next[slot] = candidate;  // earlier paths and lower nibbles win ties: deterministic
        }
      }
    }
    for (const Path& path : next) best_of_state[path.value * 4 + path.step] = -1;
    auto better = [](const Path& a, const Path& b) {
      if (a.cost != b.cost) return a.cost < b.cost;
      return a.value * 4 + a.step < b.value * 4 + b.step;
    };
    if (next.size() > kPaths) {
      std::partial_sort(next.begin(), next.begin() + kPaths, next.end(), better);
      next.resize(kPaths);
    } else {
      std::sort(next.begin(), next.end(), better);
    }
    layers.push_back(next);
  }
  std::vector<int> nibbles(samples.size() - 1);
  int p = 0;  // the cheapest path comes first
  for (std::size_t i = samples.size() - 1; i >= 1; --i) {
    nibbles[i - 1] = layers[i][p].nibble;
    p = layers[i][p].parent;
  }
  return nibbles;
}
}  // namespace

std::vector<std::uint8_t> EncodeClip(const std::vector<std::int16_t>& samples, int rate,
                                     Encoding encoding) {
  // The block header's length is filled in at the end.
  std::vector<std::uint8_t> data(4, 0);
  data[0] = 1;
  data.push_back(static_cast<std::uint8_t>(TimeConstantForRate(rate)));
  data.push_back(encoding == Encoding::kPcm8 ? 0 : 1);
  if (encoding == Encoding::kPcm8) {
    for (std::int16_t s : samples) data.push_back(static_cast<std::uint8_t>(ToUnsigned8(s)));
  } else if (!samples.empty()) {
    // The first sample goes out whole as the reference byte, the others as nibbles.
    int reference = ToUnsigned8(samples[0]);
    data.push_back(static_cast<std::uint8_t>(reference));
    bool exact = false;
    std::vector<int> nibbles = GreedyNibbles(samples, reference, &exact);
    if (!exact) nibbles = SearchNibbles(samples, reference);
    // An odd count leaves half a byte: nibble 0, the smallest step, fills it, and the decoder
    // plays it as one more sample near the last.
    if (nibbles.size() % 2) nibbles.push_back(0);
    for (std::size_t i = 0; i < nibbles.size(); i += 2)
      data.push_back(static_cast<std::uint8_t>((nibbles[i] << 4) | nibbles[i + 1]));
  }
  std::size_t length = data.size() - 4;
  data[1] = static_cast<std::uint8_t>(length);
  data[2] = static_cast<std::uint8_t>(length >> 8);
  data[3] = static_cast<std::uint8_t>(length >> 16);
  data.push_back(0);  // the terminator
  return data;
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  data->clear();
  std::uint8_t buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data->insert(data->end(), buf, buf + n);
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) *error = "cannot read " + path;
  return !bad;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

namespace {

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

bool ReadWav(const std::string& path, Wav* wav, std::string* error) {
  std::vector<std::uint8_t> d;
  if (!ReadFile(path, &d, error)) return false;
  if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) || std::memcmp(d.data() + 8, "WAVE", 4)) {
    *error = path + ": not a WAV file";
    return false;
  }
  bool have_format = false;
  int channels = 0;
  for (std::size_t pos = 12; pos + 8 <= d.size();) {
    std::uint32_t size = Le32(d.data() + pos + 4);
    if (size > d.size() - pos - 8) size = static_cast<std::uint32_t>(d.size() - pos - 8);
    const std::uint8_t* body = d.data() + pos + 8;
    if (!std::memcmp(d.data() + pos, "fmt ", 4) && size >= 16) {
      int format = Le16(body);
      channels = Le16(body + 2);
      wav->rate = static_cast<int>(Le32(body + 4));
      wav->bits = Le16(body + 14);
      if ((format != 1 && format != 0xFFFE) || channels != 1 ||
          (wav->bits != 8 && wav->bits != 16)) {
        *error = path + ": only mono 8-bit or 16-bit PCM WAV files can be packed";
        return false;
      }
      have_format = true;
    } else if (!std::memcmp(d.data() + pos, "data", 4)) {
      if (!have_format) break;
      wav->samples.clear();
      if (wav->bits == 8) {
        for (std::uint32_t i = 0; i < size; ++i)
          wav->samples.push_back(static_cast<std::int16_t>((body[i] - 128) * 256));
      } else {
        for (std::uint32_t i = 0; i + 1 < size; i += 2)
          wav->samples.push_back(static_cast<std::int16_t>(Le16(body + i)));
      }
      return true;
    }
    pos += 8 + size + (size & 1);
  }
  *error = path + (have_format ? ": no data chunk" : ": no format chunk before the data");
  return false;
}

bool WriteWav(const std::string& path, const Wav& wav, std::string* error) {
  std::uint32_t bytes = static_cast<std::uint32_t>(wav.samples.size() * (wav.bits / 8));
  std::vector<std::uint8_t> d;
  PutTag(&d, "RIFF");
  Put32(&d, 36 + bytes + (bytes & 1));
  PutTag(&d, "WAVEfmt ");
  Put32(&d, 16);
  Put16(&d, 1);
  Put16(&d, 1);
  Put32(&d, static_cast<std::uint32_t>(wav.rate));
  Put32(&d, static_cast<std::uint32_t>(wav.rate * (wav.bits / 8)));
  Put16(&d, static_cast<std::uint16_t>(wav.bits / 8));
  Put16(&d, static_cast<std::uint16_t>(wav.bits));
  PutTag(&d, "data");
  Put32(&d, bytes);
  for (std::int16_t s : wav.samples) {
    if (wav.bits == 8) d.push_back(static_cast<std::uint8_t>(ToUnsigned8(s)));
    else Put16(&d, static_cast<std::uint16_t>(s));
  }
  if (bytes & 1) d.push_back(0);
  return WriteFile(path, d, error);
}

}  // namespace vox
