#include "voxfile/encode.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "voice/vocdecode.h"

namespace vox {

int ToUnsigned8(std::int16_t s) {
  return std::clamp((static_cast<int>(s) + 128) >> 8, -128, 127) + 128;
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
  return {codec, VocAdpcmLevels(codec),
          codec == kVocAdpcm4    ? 2
          : codec == kVocAdpcm26 ? 3
                                 : 4,
          codec == kVocAdpcm4    ? 4
          : codec == kVocAdpcm26 ? 3
                                 : 2};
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
    if (optimal)
      Optimal(trellis, Targets(samples, f), &reference, &codes);
    else
      Greedy(trellis, Targets(samples, f), &reference, &codes);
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
                     : frames == 0
                         ? 0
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

}  // namespace vox
