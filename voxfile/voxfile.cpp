#include "voxfile/voxfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "voice/vocdecode.h"
#include "files/safefile.h"

namespace vox {

const std::array<std::size_t, kClipCount + 1> kClipStart = {
    0,      6932,   13194,  18312,  23164,  29056,  34815,  41311,  47438,  54539,
    61303,  67530,  75067,  83443,  92086,  100026, 108435, 117885, 126630, 134269,
    139590, 151928, 156442, 166127, 174772, 182096, 193962, 206401, 220384};

std::size_t ClipSpace(int clip) { return kClipStart[clip + 1] - kClipStart[clip]; }

namespace {

struct EncodingFacts {
  Encoding encoding;
  const char* name;
  const char* description;
  int min_rate, max_rate;  // the card's, normal-speed mono output
};
// No lower bound is given for the card's ADPCM; 4,000 Hz, its lowest for 8-bit sound, is taken
// for all: below it no clip of ours would be understood anyway.
constexpr EncodingFacts kEncodings[] = {
    {Encoding::kPcm8, "pcm8", "8-bit PCM", 4000, 23000},
    {Encoding::kAdpcm4, "adpcm4", "4-bit ADPCM", 4000, 12000},
    {Encoding::kAdpcm26, "adpcm26", "2.6-bit ADPCM", 4000, 13000},
    {Encoding::kAdpcm2, "adpcm2", "2-bit ADPCM", 4000, 11000},
};
const EncodingFacts& Facts(Encoding e) { return kEncodings[static_cast<int>(e)]; }

}  // namespace

const char* EncodingName(Encoding e) { return Facts(e).name; }

bool ParseEncoding(const std::string& s, Encoding* e) {
  for (const EncodingFacts& f : kEncodings) {
    if (s == f.name) {
      *e = f.encoding;
      return true;
    }
  }
  return false;
}

int EncodingCodec(Encoding e) { return static_cast<int>(e); }
int CardMinRate(Encoding e) { return Facts(e).min_rate; }
int CardMaxRate(Encoding e) { return Facts(e).max_rate; }

int CardTopRate(Encoding e) {
  for (int tc = 255; tc >= 0; --tc) {
    int rate = RateForTimeConstant(tc);
    if (rate <= CardMaxRate(e)) return rate >= CardMinRate(e) ? rate : 0;
  }
  return 0;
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
// ADPCM reference byte (a type 1 block does, its continuations do not), which is not played.
std::size_t FramesOf(std::size_t bytes, int codec, bool reference) {
  if (codec == 0) return bytes;
  if (reference) {
    if (bytes == 0) return 0;
    --bytes;
  }
  std::size_t per_byte = codec == 1 ? 2 : codec == 2 ? 3 : 4;
  return bytes * per_byte;
}

}  // namespace

std::string CardLimitProblem(int codec, int rate) {
  if (codec < 0 || codec > 3) return "";
  const EncodingFacts& f = kEncodings[codec];
  if (rate > f.max_rate)
    return Format("%s at %d Hz: the sound card plays it at %d Hz at most", f.description, rate,
                  f.max_rate);
  if (rate < f.min_rate)
    return Format("%s at %d Hz: the sound card plays it at %d Hz at least", f.description, rate,
                  f.min_rate);
  return "";
}

// The rates our sound back end plays; a block outside them ends the clip there.
constexpr int kMinRate = 1000;
constexpr int kMaxRate = 48000;

namespace {

std::uint64_t AddCapped(std::uint64_t a, std::uint64_t b) {
  return a > ClipInfo::kEndless - b ? ClipInfo::kEndless : a + b;
}
std::uint64_t MulCapped(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > ClipInfo::kEndless / b ? ClipInfo::kEndless : a * b;
}

// The format a continuation block (type 2) plays in: the last type 1 block's.
struct SoundFormat {
  int codec = -1;  // -1: no type 1 block yet, or a type 9 since (not continued by anything we know)
  int rate = 0;
  int channels = 1;
  bool reference_pending = false;  // an ADPCM block that held no byte leaves its reference to come
};

// Frames a continuation of `bytes` gives in `format`, as the decoder plays it.
std::size_t ContinuationFrames(std::size_t bytes, SoundFormat* format) {
  if (format->codec == 0) return bytes / format->channels;
  if (format->reference_pending && bytes > 0) {
    format->reference_pending = false;
    --bytes;
  }
  return FramesOf(bytes, format->codec, false);
}

}  // namespace

ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size) {
  ClipInfo info;
  std::size_t pos = 0;
  SoundFormat sound;      // for type 2 continuations
  int& sound_codec = sound.codec;
  int& sound_rate = sound.rate;
  // The playing time, walked as the decoder walks a repeat section: a section plays its count + 1
  // passes; later passes differ from the first only in the continuations that open it before any
  // type 1 block (they continue the section's last sound, not the sound before the section).
  bool in_repeat = false;
  std::uint32_t repeat_count = 0;
  std::uint64_t section_nanos = 0, section_frames = 0;
  bool section_has_sound_block = false;
  std::vector<std::size_t> leading_continuations;  // their body lengths
  std::uint64_t leading_nanos = 0;                 // what they give in the first pass
  int extended_rate = 0;  // from an extended block (type 8): the next type 1 block's format
  int extended_codec = -1;
  int extended_stereo = 0;  // the extended block said two channels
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
      sound.channels = extended_stereo ? 2 : 1;
      b.frames = b.codec == 0 ? (b.length - 2) / sound.channels : FramesOf(b.length - 2, b.codec, true);
      sound.reference_pending = b.codec != 0 && b.length == 2;
      sound_codec = b.codec;
      sound_rate = b.rate;
      section_has_sound_block = true;
    } else if (b.type == 2) {
      if (sound_codec < 0) {
        info.error = Format("block %d (sound continue) at byte %zu follows no sound data block",
                            index, pos);
        return info;
      }
      b.codec = sound_codec;
      b.rate = sound_rate;
      b.frames = ContinuationFrames(b.length, &sound);
      if (in_repeat && !section_has_sound_block) {
        leading_continuations.push_back(b.length);
        leading_nanos += b.frames * VocFrameNanos(b.rate);
      }
    } else if (b.type == 3) {
      b.rate = RateForTimeConstant(body[2]);
      b.frames = static_cast<std::size_t>(body[0] | (body[1] << 8)) + 1;
    } else if (b.type == 8) {
      int channels = body[3] + 1;
      extended_codec = body[2];
      extended_stereo = channels == 2;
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
      extended_codec = -1;  // the decoder forgets an extended block's format here too
      extended_stereo = 0;
      section_has_sound_block = true;
    } else if (b.type == 6) {
      // Sections do not nest: a new start begins a new section.
      in_repeat = true;
      repeat_count = body[0] | (body[1] << 8);
      section_nanos = section_frames = 0;
      section_has_sound_block = false;
      leading_continuations.clear();
      leading_nanos = 0;
    } else if (b.type == 7 && in_repeat) {
      in_repeat = false;
      if (extended_codec >= 0) {
        info.error = Format("block %d (repeat end) at byte %zu: an extended block's format would "
                            "carry over into the next pass", index, pos);
        return info;
      }
      if (section_frames > 0 && repeat_count == 0xFFFF) {
        info.play_nanos = ClipInfo::kEndless;
      } else if (section_frames > 0 && repeat_count > 0) {
        // The later passes: the leading continuations now go on from the section's own sound.
        if (!leading_continuations.empty() && sound_codec < 0) {
          info.error = Format("block %d (repeat end) at byte %zu: the section's next pass opens "
                              "with a continuation of a new sound data block", index, pos);
          return info;
        }
        SoundFormat again = sound;
        std::uint64_t leading_again = 0;
        for (std::size_t length : leading_continuations)
          leading_again += ContinuationFrames(length, &again) * VocFrameNanos(sound_rate);
        std::uint64_t pass = section_nanos - leading_nanos + leading_again;
        info.play_nanos = AddCapped(info.play_nanos, MulCapped(pass, repeat_count));
      }
    }
    int rate = b.type == 8 ? extended_rate : b.rate;
    if ((b.type == 1 || b.type == 3 || b.type == 8 || b.type == 9) &&
        (rate < kMinRate || rate > kMaxRate)) {
      info.error = Format("block %d (%s) at byte %zu has the rate %d Hz, outside %d to %d", index,
                          BlockName(b.type), pos, rate, kMinRate, kMaxRate);
      return info;
    }
    // The card's limits are for mono sound: a stereo block (an extended block before a type 1,
    // or a type 9 of two channels) and 16-bit sound are not judged here.
    bool mono = b.type == 1 ? extended_stereo == 0
                            : b.type != 9 || body[5] == 1;
    if ((b.type == 1 || b.type == 9) && mono && info.beyond_card.empty()) {
      std::string problem = CardLimitProblem(b.codec, b.rate);
      if (!problem.empty())
        info.beyond_card = Format("block %d at byte %zu: %s", index, pos, problem.c_str());
    }
    if (b.type == 1) extended_stereo = 0;
    if (b.rate > 0 && (b.type == 1 || b.type == 2 || b.type == 3 || b.type == 9)) {
      const std::uint64_t nanos = b.frames * VocFrameNanos(b.rate);
      info.play_nanos = AddCapped(info.play_nanos, nanos);
      section_nanos += nanos;
      section_frames += b.frames;
    }
    info.blocks.push_back(b);
    pos += 4 + b.length;
  }
  if (info.play_nanos > kVocMaxNanos) {
    info.error = info.play_nanos == ClipInfo::kEndless
                     ? std::string("it repeats without end; a clip may play 10 s at most")
                     : Format("it plays %.1f s, its repeats counted; a clip may play 10 s at most",
                              info.play_nanos / 1e9);
    return info;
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

std::string CheckCardLimits(const std::vector<std::uint8_t>& file) {
  std::string report;
  for (int clip = 0; clip < kClipCount; ++clip) {
    if (kClipStart[clip + 1] > file.size()) break;
    ClipInfo info = CheckClip(file.data() + kClipStart[clip], ClipSpace(clip));
    if (!info.beyond_card.empty())
      report += Format("clip %d: %s\n", clip, info.beyond_card.c_str());
  }
  return report;
}

namespace {

// ADPCM codes in the byte layout of one encoding.
struct AdpcmFormat {
  int codec;     // the decoder's codec number (pack byte)
  int levels;    // step levels
  int per_byte;  // codes a byte
  int bits;      // bits of each code as the decoder takes it (2.6-bit: 3)
};

AdpcmFormat FormatOf(Encoding e) {
  const int codec = EncodingCodec(e);
  return {codec, VocAdpcmLevels(codec), codec == kVocAdpcm4 ? 2 : codec == kVocAdpcm26 ? 3 : 4,
          codec == kVocAdpcm4 ? 4 : codec == kVocAdpcm26 ? 3 : 2};
}

// Whether `code` can stand at code position `i` of the data: the third code of each 2.6-bit byte
// has only two bits, which the decoder shifts up one place, so its lowest bit is always 0.
bool CodeAllowed(const AdpcmFormat& f, std::size_t i, int code) {
  return f.codec != kVocAdpcm26 || i % 3 != 2 || (code & 1) == 0;
}

// Packs codes (a whole number of bytes' worth) after the reference byte.
void PutCodes(const AdpcmFormat& f, int reference, const std::vector<int>& codes,
              std::vector<std::uint8_t>* data) {
  data->push_back(static_cast<std::uint8_t>(reference));
  for (std::size_t i = 0; i < codes.size(); i += f.per_byte) {
    int byte = 0;
    if (f.codec == kVocAdpcm26)
      byte = codes[i] << 5 | codes[i + 1] << 2 | codes[i + 2] >> 1;
    else
      for (int k = 0; k < f.per_byte; ++k) byte = byte << f.bits | codes[i + k];
    data->push_back(static_cast<std::uint8_t>(byte));
  }
}

int ToUnsigned8(std::int16_t s) {
  return std::clamp((static_cast<int>(s) + 128) >> 8, -128, 127) + 128;
}

// Samples as unsigned 8.8 fixed point, the scale the decoder's 8-bit values are compared on.
int Target(std::int16_t s) { return static_cast<int>(s) + 32768; }

// The samples the codes aim at: the clip's own, then its last one again up to a whole byte.
std::vector<int> Targets(const std::vector<std::int16_t>& samples, const AdpcmFormat& f) {
  std::vector<int> targets;
  for (std::int16_t s : samples) targets.push_back(Target(s));
  while (targets.size() % f.per_byte) targets.push_back(targets.back());
  return targets;
}

// Every transition of the decoder: from state v * levels + s, code c leads to next[state][c].
struct Trellis {
  AdpcmFormat f;
  int states, codes;
  std::vector<std::uint16_t> next;  // states x codes
  std::vector<std::uint8_t> value;  // of each state
  explicit Trellis(const AdpcmFormat& format) : f(format) {
    states = 256 * f.levels;
    codes = 1 << f.bits;
    next.resize(static_cast<std::size_t>(states) * codes);
    value.resize(states);
    for (int state = 0; state < states; ++state) {
      value[state] = static_cast<std::uint8_t>(state / f.levels);
      for (int code = 0; code < codes; ++code) {
        int v = state / f.levels, level = state % f.levels;
        VocAdpcmStep(f.codec, code, &v, &level);
        next[static_cast<std::size_t>(state) * codes + code] =
            static_cast<std::uint16_t>(v * f.levels + level);
      }
    }
  }
};

// Of all the code runs that make the decoder give exactly `values`, the one with the lowest
// reference byte, then the lowest codes in order. Many runs sound the same (the reference is
// not played, and the clamp at 0 and 255 meets different codes); always writing this one makes
// a decoded clip packed again come out byte for byte as it was.
// False when no run gives them.
bool Canonical(const Trellis& t, const std::vector<int>& values, int* reference,
               std::vector<int>* codes) {
  const std::size_t n = values.size();
  const int L = t.f.levels;
  // finishes[i * L + s]: from value values[i - 1] at level s, codes i.. can give values i.. .
  std::vector<char> finishes((n + 1) * L, 0);
  for (int s = 0; s < L; ++s) finishes[n * L + s] = 1;
  auto leads = [&](std::size_t i, int from) {  // the lowest code from `from` that keeps on track
    for (int code = 0; code < t.codes; ++code) {
      if (!CodeAllowed(t.f, i, code)) continue;
      int to = t.next[static_cast<std::size_t>(from) * t.codes + code];
      if (t.value[to] == values[i] && finishes[(i + 1) * L + to % L]) return code;
    }
    return -1;
  };
  for (std::size_t i = n; i-- > 1;)
    for (int s = 0; s < L; ++s) finishes[i * L + s] = leads(i, values[i - 1] * L + s) >= 0;
  codes->clear();
  *reference = 0;
  if (n == 0) return true;
  while (*reference < 255 && leads(0, *reference * L) < 0) ++*reference;
  int state = *reference * L;
  for (std::size_t i = 0; i < n; ++i) {
    int code = leads(i, state);
    if (code < 0) return false;
    codes->push_back(code);
    state = t.next[static_cast<std::size_t>(state) * t.codes + code];
  }
  return true;
}

// The least squared error over the whole clip: a Viterbi search through every decoder state
// (value and level) at every sample, the reference byte free too. Ties go to the lowest state
// and the lowest code, so the result never varies.
void Optimal(const Trellis& t, const std::vector<int>& targets, int* reference,
             std::vector<int>* codes) {
  // Samples the decoder can give exactly (a clip we made, decoded and packed again) are their
  // own least error: the search would end on one of their runs, and Canonical picks the same.
  if (std::all_of(targets.begin(), targets.end(), [](int x) { return x % 256 == 0; })) {
    std::vector<int> values;
    for (int x : targets) values.push_back(x / 256);
    if (Canonical(t, values, reference, codes)) return;
  }
  const std::size_t n = targets.size();
  const int S = t.states;
  constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::max();
  std::vector<std::int64_t> cost(S, kNone), next_cost(S), error(256);
  // One sample: the cheapest way into every state, and (when `back` is given) the state it came
  // from.
  auto advance = [&](std::size_t i, std::uint16_t* back) {
    for (int v = 0; v < 256; ++v) {
      std::int64_t e = static_cast<std::int64_t>(v) * 256 - targets[i];
      error[v] = e * e;
    }
    std::fill(next_cost.begin(), next_cost.end(), kNone);
    const int step = t.f.codec == kVocAdpcm26 && i % 3 == 2 ? 2 : 1;  // see CodeAllowed
    for (int state = 0; state < S; ++state) {
      const std::int64_t here = cost[state];
      if (here == kNone) continue;
      const std::uint16_t* to = &t.next[static_cast<std::size_t>(state) * t.codes];
      for (int code = 0; code < t.codes; code += step) {
        const int q = to[code];
        const std::int64_t c = here + error[t.value[q]];
        if (c < next_cost[q]) {
          next_cost[q] = c;
          if (back) back[q] = static_cast<std::uint16_t>(state);
        }
      }
    }
    cost.swap(next_cost);
  };
  // The way back is kept for one stretch of samples at a time (a long recording would need
  // gigabytes): the first pass keeps only the costs where each stretch begins, the way back
  // then runs each stretch again from there, last stretch first.
  // The last stretch keeps its way back at once (a short clip needs only the one pass).
  constexpr std::size_t kStretch = 8192;
  const std::size_t last = (n - 1) / kStretch * kStretch;
  std::vector<std::vector<std::int64_t>> starts;
  std::vector<std::uint16_t> from(std::min(n, kStretch) * S);
  for (int v = 0; v < 256; ++v) cost[v * t.f.levels] = 0;  // any reference, level 0
  for (std::size_t i = 0; i < n; ++i) {
    if (i % kStretch == 0) starts.push_back(cost);
    advance(i, i >= last ? from.data() + (i - last) * S : nullptr);
  }
  int state = static_cast<int>(std::min_element(cost.begin(), cost.end()) - cost.begin());
  std::vector<int> values(n);
  for (std::size_t b = starts.size(); b-- > 0;) {
    const std::size_t first = b * kStretch, end = std::min(n, first + kStretch);
    if (first != last) {
      cost = starts[b];
      for (std::size_t i = first; i < end; ++i) advance(i, from.data() + (i - first) * S);
    }
    for (std::size_t i = end; i-- > first;) {
      values[i] = t.value[state];
      state = from[(i - first) * S + state];
    }
  }
  Canonical(t, values, reference, codes);  // always found: the search's own run is one
}

// Each code the one whose value lands nearest its sample, the lowest code on a tie; the
// reference byte is the first sample.
void Greedy(const Trellis& t, const std::vector<int>& targets, int* reference,
            std::vector<int>* codes) {
  codes->clear();
  *reference = targets.empty() ? 128 : std::clamp((targets[0] + 128) >> 8, 0, 255);
  int state = *reference * t.f.levels;
  for (std::size_t i = 0; i < targets.size(); ++i) {
    int best = -1;
    std::int64_t best_error = 0;
    for (int code = 0; code < t.codes; ++code) {
      if (!CodeAllowed(t.f, i, code)) continue;
      int q = t.next[static_cast<std::size_t>(state) * t.codes + code];
      std::int64_t e = std::llabs(static_cast<std::int64_t>(t.value[q]) * 256 - targets[i]);
      if (best < 0 || e < best_error) {
        best = code;
        best_error = e;
      }
    }
    codes->push_back(best);
    state = t.next[static_cast<std::size_t>(state) * t.codes + best];
  }
}

std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& samples, int rate,
                                 Encoding encoding, bool optimal) {
  // The block header's length is filled in at the end.
  std::vector<std::uint8_t> data(4, 0);
  data[0] = 1;
  data.push_back(static_cast<std::uint8_t>(TimeConstantForRate(rate)));
  data.push_back(static_cast<std::uint8_t>(EncodingCodec(encoding)));
  if (encoding == Encoding::kPcm8) {
    for (std::int16_t s : samples) data.push_back(static_cast<std::uint8_t>(ToUnsigned8(s)));
  } else if (!samples.empty()) {
    const AdpcmFormat f = FormatOf(encoding);
    const Trellis trellis(f);
    int reference;
    std::vector<int> codes;
    if (optimal) Optimal(trellis, Targets(samples, f), &reference, &codes);
    else Greedy(trellis, Targets(samples, f), &reference, &codes);
    PutCodes(f, reference, codes, &data);
  }
  std::size_t length = data.size() - 4;
  data[1] = static_cast<std::uint8_t>(length);
  data[2] = static_cast<std::uint8_t>(length >> 8);
  data[3] = static_cast<std::uint8_t>(length >> 16);
  data.push_back(0);  // the terminator
  return data;
}

}  // namespace

std::size_t DecodedFrames(std::size_t frames, Encoding encoding) {
  if (encoding == Encoding::kPcm8) return frames;
  const std::size_t per_byte = FormatOf(encoding).per_byte;
  return (frames + per_byte - 1) / per_byte * per_byte;
}

std::size_t EncodedSize(std::size_t frames, Encoding encoding) {
  std::size_t data = encoding == Encoding::kPcm8 ? frames
                     : frames == 0 ? 0
                     : 1 + DecodedFrames(frames, encoding) / FormatOf(encoding).per_byte;
  return 4 + 2 + data + 1;
}

std::vector<std::uint8_t> EncodeClip(const std::vector<std::int16_t>& samples, int rate,
                                     Encoding encoding) {
  return Encode(samples, rate, encoding, true);
}

std::vector<std::uint8_t> EncodeClipGreedy(const std::vector<std::int16_t>& samples, int rate,
                                           Encoding encoding) {
  return Encode(samples, rate, encoding, false);
}

bool ReadFile(const std::string& path, std::vector<std::uint8_t>* data, std::string* error,
              std::uint64_t* file_size) {
  return files::ReadRegularFile(path, kFileSize, data, error, file_size);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& data, std::string* error) {
  return files::WriteFileAtomic(path, data.data(), data.size(), error);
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

bool FindWavSound(WavReader read, void* context, std::uint64_t size, const std::string& name,
                  WavHeader* header, std::string* error) {
  std::vector<std::uint8_t> head;
  if (!read(context, 0, 12, &head, error)) return false;
  if (head.size() < 12 || std::memcmp(head.data(), "RIFF", 4) || std::memcmp(head.data() + 8, "WAVE", 4)) {
    *error = name + ": not a WAV file";
    return false;
  }
  bool have_format = false;
  // A file of tiny chunks cannot keep us walking: a WAV file has a handful.
  constexpr int kMaxChunks = 4096;
  std::uint64_t pos = 12;
  for (int chunks = 0; pos + 8 <= size && chunks < kMaxChunks; ++chunks) {
    if (!read(context, pos, 8, &head, error)) return false;
    if (head.size() < 8) break;
    std::uint64_t length = Le32(head.data() + 4);
    // A recorder stopped before it could write the real length leaves 0 or too much: the data
    // then runs to the end of the file.
    if (length > size - pos - 8) length = size - pos - 8;
    const bool is_format = !std::memcmp(head.data(), "fmt ", 4);
    const bool is_data = !std::memcmp(head.data(), "data", 4);
    if (is_format && length >= 16) {
      std::vector<std::uint8_t> body;
      if (!read(context, pos + 8, std::min<std::uint64_t>(length, 26), &body, error)) return false;
      if (body.size() < 16) break;
      int format = Le16(body.data());
      header->channels = Le16(body.data() + 2);
      const std::uint32_t rate = Le32(body.data() + 4);
      header->bits = Le16(body.data() + 14);
      if (format == 0xFFFE && body.size() >= 26) format = Le16(body.data() + 24);  // the sub-format's tag
      header->format = format;
      const int bits = header->bits;
      const bool integer_ok = format == 1 && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
      const bool float_ok = format == 3 && (bits == 32 || bits == 64);
      if (!integer_ok && !float_ok) {
        *error = name + ": a WAV file of " + std::to_string(bits) + "-bit samples in format " +
                 std::to_string(format) + "; it must be 8, 16, 24 or 32-bit PCM or float";
        return false;
      }
      if (header->channels < 1 || header->channels > 8) {
        *error = name + ": " + std::to_string(header->channels) + " channels";
        return false;
      }
      if (rate < 1 || rate > 1000000) {
        *error = name + ": recorded at " + std::to_string(rate) + " Hz, not a rate sound is recorded at";
        return false;
      }
      header->rate = static_cast<int>(rate);
      have_format = true;
    } else if (is_data) {
      if (!have_format) break;
      if (length == 0) length = size - pos - 8;
      header->data_offset = pos + 8;
      header->data_bytes = length;
      const std::uint64_t frames = length / (static_cast<std::uint64_t>(header->bits / 8) * header->channels);
      const double seconds = static_cast<double>(frames) / header->rate;
      char text[200];
      if (length > kWavMaxDataBytes) {
        std::snprintf(text, sizeof text, "%s: %.0f MB of sound; a recording may hold %llu MB at most",
                      name.c_str(), length / 1048576.0,
                      static_cast<unsigned long long>(kWavMaxDataBytes >> 20));
      } else if (seconds > kWavMaxSeconds) {
        std::snprintf(text, sizeof text, "%s: %.1f s long; a recording may last %d s at most",
                      name.c_str(), seconds, kWavMaxSeconds);
      } else {
        return true;
      }
      *error = text;
      return false;
    }
    pos += 8 + length + (length & 1);
  }
  *error = name + (have_format ? ": no sound data in the file" : ": not a WAV file (no format)");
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
  files::InputFile file;
  if (!file.Open(path, error)) return false;
  if (!FindWavSound(ReadFromFile, &file, file.size(), path, header, error)) return false;
  return file.ReadAt(header->data_offset, static_cast<std::size_t>(header->data_bytes), sound, error);
}

bool ReadWav(const std::string& path, Wav* wav, std::string* error) {
  WavHeader header;
  std::vector<std::uint8_t> d;
  if (!ReadWavFile(path, &header, &d, error)) return false;
  if (header.format != 1 || header.channels != 1 || (header.bits != 8 && header.bits != 16)) {
    *error = path + ": only mono 8-bit or 16-bit PCM WAV files can be packed";
    return false;
  }
  wav->rate = header.rate;
  wav->bits = header.bits;
  wav->samples.clear();
  if (wav->bits == 8) {
    for (std::uint8_t b : d) wav->samples.push_back(static_cast<std::int16_t>((b - 128) * 256));
  } else {
    for (std::size_t i = 0; i + 1 < d.size(); i += 2)
      wav->samples.push_back(static_cast<std::int16_t>(Le16(d.data() + i)));
  }
  return true;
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
