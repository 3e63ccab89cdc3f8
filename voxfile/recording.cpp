#include "voxfile/recording.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vox {

// ---- The phrases -----------------------------------------------------------------------------

namespace {

struct Phrase {
  int clip;
  int mouth_moves;  // the list's second column, for the voice's makers; the game has its own
  const char* words;
};

constexpr Phrase kPhrases[kClipCount] = {
#include "phrases.inc"
};

}  // namespace

const char* PhraseText(int clip) {
  return clip >= 0 && clip < kClipCount ? kPhrases[clip].words : "";
}

std::string ClipFileName(int clip) {
  char name[32];
  std::snprintf(name, sizeof name, "clip%02d.wav", clip);
  return name;
}

// ---- WAV files ---------------------------------------------------------------------------------

namespace {

std::uint32_t Le32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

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
      std::int32_t v = static_cast<std::int32_t>((p[0] << 8) | (p[1] << 16) |
                                                  (static_cast<std::uint32_t>(p[2]) << 24));
      return (v >> 8) / 8388608.0;
    }
    default: return static_cast<std::int32_t>(Le32(p)) / 2147483648.0;
  }
}

}  // namespace

namespace {

struct Memory {
  const std::uint8_t* data;
  std::size_t size;
};

bool ReadFromMemory(void* context, std::uint64_t offset, std::size_t count,
                    std::vector<std::uint8_t>* out, std::string*) {
  const Memory* m = static_cast<const Memory*>(context);
  out->clear();
  if (offset >= m->size) return true;
  const std::size_t n = std::min<std::uint64_t>(count, m->size - offset);
  out->assign(m->data + offset, m->data + offset + n);
  return true;
}

// The sound data of a WAV file as mono samples.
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

}  // namespace

bool ParseWav(const std::uint8_t* d, std::size_t size, const std::string& name,
              Recording* recording, int* bits_out, std::string* error) {
  Memory memory{d, size};
  WavHeader header;
  if (!FindWavSound(ReadFromMemory, &memory, size, name, &header, error)) return false;
  DecodeSound(header, d + header.data_offset, static_cast<std::size_t>(header.data_bytes), recording);
  if (bits_out) *bits_out = header.bits;
  return true;
}

bool ReadRecording(const std::string& path, Recording* recording, std::string* error) {
  WavHeader header;
  std::vector<std::uint8_t> sound;
  if (!ReadWavFile(path, &header, &sound, error)) return false;
  DecodeSound(header, sound.data(), sound.size(), recording);
  return true;
}

// ---- Shaping -----------------------------------------------------------------------------------

namespace {

// A biquad filter (b0 b1 b2 / 1 a1 a2), run in place.
void Biquad(std::vector<double>* x, double b0, double b1, double b2, double a1, double a2) {
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  for (double& v : *x) {
    double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = v;
    y2 = y1;
    y1 = y;
    v = y;
  }
}

// A second-order Butterworth high-pass.
void HighPass2(std::vector<double>* x, double hz, int rate) {
  double w = std::tan(M_PI * hz / rate), q = std::sqrt(0.5);
  double norm = 1 / (1 + w / q + w * w);
  Biquad(x, norm, -2 * norm, norm, 2 * (w * w - 1) * norm, (1 - w / q + w * w) * norm);
}

// A notch at `hz`, `hz` / `q` wide.
void Notch(std::vector<double>* x, double hz, double q, int rate) {
  double w0 = 2 * M_PI * hz / rate, alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
  Biquad(x, 1 / a0, -2 * std::cos(w0) / a0, 1 / a0, -2 * std::cos(w0) / a0, (1 - alpha) / a0);
}

double FromDb(double db) { return std::pow(10.0, db / 20); }
double Db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

}  // namespace

ShapeSettings RecordingSettings() {
  ShapeSettings settings;
  settings.room = true;
  settings.highpass_hz = 80;  // under a man's voice (85 Hz and up), over the rumble
  settings.lift_db = 12;      // as the shipped voice: soft consonants over the 8-bit steps
  return settings;
}

ShapeResult Shape(const std::vector<double>& samples, int rate, const ShapeSettings& settings,
                  Shaped* shaped) {
  if (rate < 1000 || rate > 192000) return ShapeResult::kBadRate;
  if (samples.empty()) return ShapeResult::kEmpty;
  std::vector<double> x = samples;
  if (settings.room) {
    // The offset first, so the filters start without a jump; then mains hum (50 or 60 Hz),
    // which a high-pass low enough to spare a man's voice would only halve, and the rumble
    // under the voice (4th-order Butterworth).
    double mean = 0;
    for (double v : x) mean += v;
    mean /= x.size();
    // The filters settle on a lead-in that goes on the recording's start smoothly (point-
    // mirrored), so they do not ring at the start as if a sound began there.
    std::size_t lead = std::min(x.size() - 1, static_cast<std::size_t>(rate / 5));
    std::vector<double> padded(lead + x.size());
    for (std::size_t i = 0; i < lead; ++i) padded[i] = 2 * x[0] - x[lead - i];
    std::copy(x.begin(), x.end(), padded.begin() + lead);
    for (double& v : padded) v -= mean;
    Notch(&padded, 50, 2, rate);
    Notch(&padded, 60, 2, rate);
    HighPass2(&padded, settings.highpass_hz, rate);
    HighPass2(&padded, settings.highpass_hz, rate);
    x.assign(padded.begin() + lead, padded.end());
  } else {
    // A one-pole high-pass: enough for synthesized speech, which has no hum.
    double a = std::exp(-2 * M_PI * settings.highpass_hz / rate), prev_in = 0, prev_out = 0;
    for (double& v : x) {
      double y = a * (prev_out + v - prev_in);
      prev_in = v;
      prev_out = y;
      v = y;
    }
  }
  // Trim by level: 10 ms windows louder than the threshold are speech; keep a margin around
  // them, so soft consonants at the edges ("f", "s", "th") stay whole.
  std::size_t window = std::max<std::size_t>(1, rate / 100);
  std::vector<double> level;
  for (std::size_t i = 0; i < x.size(); i += window) {
    double sum = 0;
    std::size_t end = std::min(x.size(), i + window);
    for (std::size_t j = i; j < end; ++j) sum += x[j] * x[j];
    level.push_back(std::sqrt(sum / (end - i)));
  }
  double loudest = *std::max_element(level.begin(), level.end());
  double floor = loudest * FromDb(-40);
  double noise = 0;  // the room's noise (room mode): the 10th percentile of the windows
  std::size_t run = 1;  // windows in a row above the threshold that count as speech
  if (settings.room) {
    // Nothing above -60 dBFS is heard, or only a quiet steady noise (a room with nobody
    // speaking): no speech to keep. A loud steady sound may be a held vowel and is kept.
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    noise = sorted[sorted.size() / 10];
    if (loudest < FromDb(-60) || (loudest < FromDb(-35) && loudest < noise * FromDb(6)))
      return ShapeResult::kSilent;
    // The threshold stays clear of the room's noise, but never above 12 dB below the loudest.
    floor = std::max(floor, std::min(noise * FromDb(10), loudest * FromDb(-12)));
    run = 3;  // a click of a key or a mouse (under 30 ms) is not speech
  } else if (loudest <= 0) {
    return ShapeResult::kSilent;
  }
  auto speech_at = [&](std::size_t w) {
    if (w + run > level.size()) return false;
    for (std::size_t k = w; k < w + run; ++k)
      if (level[k] < floor) return false;
    return true;
  };
  std::size_t first = 0, last = level.size() - 1;
  if (run == 1) {
    while (first < last && level[first] < floor) ++first;
    while (last > first && level[last] < floor) --last;
  } else {
    while (first < level.size() && !speech_at(first)) ++first;
    if (first == level.size()) return ShapeResult::kSilent;  // only clicks
    last = level.size() - run;
    while (last > first && !speech_at(last)) --last;
    last += run - 1;
  }
  std::size_t margin = static_cast<std::size_t>(settings.margin_ms * rate / 1000);
  std::size_t begin = first * window > margin ? first * window - margin : 0;
  std::size_t end = std::min(x.size(), (last + 1) * window + margin);
  std::vector<double> y(x.begin() + begin, x.begin() + end);
  // The RMS of the speech windows (within 30 dB of the loudest).
  auto speech_rms = [&] {
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      std::size_t w = (begin + i) / window;
      if (w < level.size() && level[w] >= loudest * FromDb(-30) && level[w] >= floor) {
        sum += y[i] * y[i];
        ++count;
      }
    }
    return std::sqrt(sum / std::max<std::size_t>(count, 1));
  };
  if (settings.lift_db > 0) {
    // Soft consonants ("f", "s", "th") lie 30 dB and more below the vowels, down at the size of
    // an 8-bit step, and drown in its noise. Sound more than 8 dB below the speech's RMS is
    // raised by half its distance below that, at most `lift_db`; the level is taken over 5 ms
    // with 15 ms either side, so a rising vowel is never pushed over its own peak.
    const double threshold = speech_rms() * FromDb(-8);
    const std::size_t slice = std::max<std::size_t>(1, rate / 200);
    std::vector<double> slice_level;
    for (std::size_t i = 0; i < y.size(); i += slice) {
      double sum = 0;
      std::size_t end = std::min(y.size(), i + slice);
      for (std::size_t j = i; j < end; ++j) sum += y[j] * y[j];
      slice_level.push_back(std::sqrt(sum / (end - i)));
    }
    std::vector<double> lift(slice_level.size());
    for (std::size_t k = 0; k < lift.size(); ++k) {
      double around = 0;
      for (std::size_t j = k >= 3 ? k - 3 : 0; j <= k + 3 && j < slice_level.size(); ++j)
        around = std::max(around, slice_level[j]);
      double below = Db(threshold) - Db(around);
      lift[k] = below > 0 ? std::min(settings.lift_db, below / 2) : 0;
      // The room's own noise between words is not raised: only what stands 6 dB above it.
      if (around < noise * FromDb(6)) lift[k] = 0;
    }
    for (std::size_t i = 0; i < y.size(); ++i) {
      // Linear between the middles of the slices, so the gain never steps.
      double at = (static_cast<double>(i) + 0.5) / slice - 0.5;
      std::size_t k0 = at <= 0 ? 0 : std::min(lift.size() - 1, static_cast<std::size_t>(at));
      std::size_t k1 = std::min(lift.size() - 1, k0 + 1);
      double f = std::clamp(at - static_cast<double>(k0), 0.0, 1.0);
      y[i] *= std::pow(10.0, (lift[k0] * (1 - f) + lift[k1] * f) / 20);
    }
  }
  // Loudness: the speech's RMS set to `rms_db`.
  double gain = FromDb(settings.rms_db) / speech_rms();
  if (settings.room) {
    // Peaks held: a recording with a sharp peak (a laugh, a bump) is raised only until its
    // highest peak reaches full scale, which the soft knee below then rounds off.
    double peak = 0;
    for (double v : y) peak = std::max(peak, std::fabs(v));
    if (peak > 0) gain = std::min(gain, 1.0 / peak);
  }
  for (double& v : y) v *= gain;
  // Peaks above -3 dBFS are rounded off softly instead of lowering the whole clip; none passes
  // -1 dBFS.
  const double knee = FromDb(-3), top = FromDb(-1);
  for (double& v : y) {
    double m = std::fabs(v);
    if (m > knee) m = knee + (top - knee) * std::tanh((m - knee) / (top - knee));
    v = std::copysign(m, v);
  }
  // Fades at each end, down to exactly zero.
  std::size_t fade = std::min(y.size() / 2, static_cast<std::size_t>(rate * settings.fade_ms / 1000));
  for (std::size_t i = 0; i < fade; ++i) {
    double g = 0.5 - 0.5 * std::cos(M_PI * i / fade);
    y[i] *= g;
    y[y.size() - 1 - i] *= g;
  }
  shaped->samples = std::move(y);
  shaped->rate = rate;
  shaped->gain_db = Db(gain);
  return ShapeResult::kOk;
}

// ---- Resampling --------------------------------------------------------------------------------

namespace {

constexpr int kSincZeros = 16;          // zero crossings of the kernel on each side
constexpr int kKernelSteps = 512;       // table entries per zero crossing
constexpr double kKaiserBeta = 9.0;     // stop band about 90 dB down
constexpr double kPassFraction = 0.92;  // of the lower Nyquist frequency, where the band ends

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-17) break;
  }
  return sum;
}

// sinc(u) times the Kaiser window, for u from 0 to kSincZeros in kKernelSteps steps a unit.
const std::vector<double>& KernelTable() {
  static const std::vector<double> table = [] {
    std::vector<double> t(kSincZeros * kKernelSteps + 2, 0.0);
    double norm = BesselI0(kKaiserBeta);
    for (int i = 0; i <= kSincZeros * kKernelSteps; ++i) {
      double u = static_cast<double>(i) / kKernelSteps;
      double r = u / kSincZeros;
      double sinc = i == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
      t[i] = sinc * BesselI0(kKaiserBeta * std::sqrt(std::max(0.0, 1 - r * r))) / norm;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::size_t ResampledLength(std::size_t frames, int from_rate, int to_rate) {
  if (frames == 0) return 0;
  if (from_rate == to_rate) return frames;
  return static_cast<std::size_t>((static_cast<std::uint64_t>(frames - 1) * to_rate) / from_rate) + 1;
}

std::vector<double> Resample(const std::vector<double>& x, int from_rate, int to_rate) {
  if (from_rate == to_rate || x.empty()) return x;
  const std::vector<double>& table = KernelTable();
  std::size_t frames = ResampledLength(x.size(), from_rate, to_rate);
  double step = static_cast<double>(from_rate) / to_rate;      // input samples per output one
  double fc = 0.5 * std::min(1.0, 1 / step) * kPassFraction;   // cut-off, cycles per input sample
  double scale = 2 * fc;                                        // input samples -> kernel units
  double radius = kSincZeros / scale;
  std::vector<double> y(frames);
  const long n = static_cast<long>(x.size());
  for (std::size_t m = 0; m < frames; ++m) {
    double t = m * step;
    long k0 = std::max(0L, static_cast<long>(std::ceil(t - radius)));
    long k1 = std::min(n - 1, static_cast<long>(std::floor(t + radius)));
    double sum = 0;
    for (long k = k0; k <= k1; ++k) {
      double u = std::fabs(t - k) * scale * kKernelSteps;
      std::size_t i = static_cast<std::size_t>(u);
      if (i >= static_cast<std::size_t>(kSincZeros * kKernelSteps)) continue;
      double frac = u - i;
      sum += x[k] * (table[i] + (table[i + 1] - table[i]) * frac);
    }
    y[m] = sum * scale;
  }
  return y;
}

// ---- Fitting -----------------------------------------------------------------------------------

namespace {

// An encoding a family voice may use, and the lowest rate at which it is still preferred to the
// encodings after it (see FitClip).
struct Choice {
  Encoding encoding;
  int preferred_from;
};

const std::vector<Choice>& Choices() {
  static const std::vector<Choice> choices = {
      {Encoding::kPcm8, 11000},
      {Encoding::kAdpcm4, kFamilyMinRate},
  };
  return choices;
}

// The highest rate the format can say, from `top` down to kFamilyMinRate, at which `frames`
// at `source_rate` fit `space` bytes in `e`; 0 when none does.
int HighestFittingRate(std::size_t frames, int source_rate, int top, Encoding e,
                       std::size_t space) {
  for (int tc = 255; tc >= 0; --tc) {
    int rate = RateForTimeConstant(tc);
    if (rate > top) continue;
    if (rate < kFamilyMinRate) break;
    if (EncodedSize(ResampledLength(frames, source_rate, rate), e) <= space) return rate;
  }
  return 0;
}

std::vector<std::int16_t> ToInt16(const std::vector<double>& x) {
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i)
    out[i] = static_cast<std::int16_t>(std::clamp(std::lround(x[i] * 32767), -32768L, 32767L));
  return out;
}

}  // namespace

const std::vector<Encoding>& FamilyEncodings() {
  static const std::vector<Encoding> list = [] {
    std::vector<Encoding> l;
    for (const Choice& c : Choices()) l.push_back(c.encoding);
    return l;
  }();
  return list;
}

int MaxTrimmedMs(int clip) {
  // The most compact encoding is the last choice; its frames at the lowest rate, less one for
  // the resampler's rounding.
  Encoding e = Choices().back().encoding;
  std::size_t space = ClipSpace(clip), frames = 0;
  while (EncodedSize(frames + 1, e) <= space) ++frames;
  return static_cast<int>((frames - 1) * 1000 / kFamilyMinRate);
}

bool FitClip(int clip, const Shaped& shaped, FittedClip* fitted, const FitLimits& limits) {
  std::vector<Choice> choices = Choices();
  if (limits.one_encoding) choices = {{limits.encoding, kFamilyMinRate}};
  std::vector<int> rates(choices.size());
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Above the recording's own rate there is nothing more to keep.
    int top = std::min(CardMaxRate(choices[i].encoding), std::max(shaped.rate, kFamilyMinRate));
    if (limits.top_rate > 0) top = std::min(top, limits.top_rate);
    rates[i] = HighestFittingRate(shaped.samples.size(), shaped.rate, top, choices[i].encoding,
                                  ClipSpace(clip));
  }
  // The first encoding that fits at its preferred rate, or at least as high a rate as any of
  // the encodings after it: they hold more samples but coarser ones.
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (rates[i] == 0) continue;
    int later_best = 0;
    for (std::size_t j = i + 1; j < choices.size(); ++j) later_best = std::max(later_best, rates[j]);
    if (rates[i] >= choices[i].preferred_from || rates[i] >= later_best) {
      fitted->encoding = choices[i].encoding;
      fitted->rate = rates[i];
      std::vector<double> resampled = Resample(shaped.samples, shaped.rate, rates[i]);
      fitted->bytes = EncodeClip(ToInt16(resampled), rates[i], choices[i].encoding);
      return fitted->bytes.size() <= ClipSpace(clip);
    }
  }
  return false;
}

std::string TooLongMessage(int clip, int trimmed_ms) {
  char text[256];
  std::snprintf(text, sizeof text, "%s: %.2f s after trimming; \"%s\" may last at most %.2f s",
                ClipFileName(clip).c_str(), trimmed_ms / 1000.0, PhraseText(clip),
                MaxTrimmedMs(clip) / 1000.0);
  return text;
}

// ---- Packing -----------------------------------------------------------------------------------

VoicePacker::VoicePacker() : shaped_(kClipCount), have_(kClipCount, false) {}

bool VoicePacker::Add(int clip, const Recording& recording) {
  error_.clear();
  if (clip < 0 || clip >= kClipCount) {
    error_ = "there is no clip " + std::to_string(clip);
    return false;
  }
  Forget(clip);
  std::string name = ClipFileName(clip);
  if (recording.rate < kRecordingMinRate || recording.rate > kRecordingMaxRate) {
    error_ = name + ": recorded at " + std::to_string(recording.rate) + " Hz; a recording needs " +
             std::to_string(kRecordingMinRate) + " to " + std::to_string(kRecordingMaxRate) + " Hz";
    return false;
  }
  // A phrase takes seconds; a take left running for minutes is refused before it is worked on
  // (in the page it would otherwise take hundreds of megabytes).
  if (recording.samples.size() > static_cast<std::size_t>(recording.rate) * kRecordingMaxSeconds) {
    char text[160];
    std::snprintf(text, sizeof text, "%s: %.0f s long; a take may last %d s at most, silence included",
                  name.c_str(), static_cast<double>(recording.samples.size()) / recording.rate,
                  kRecordingMaxSeconds);
    error_ = text;
    return false;
  }
  std::vector<double> samples(recording.samples.begin(), recording.samples.end());
  Shaped shaped;
  switch (Shape(samples, recording.rate, RecordingSettings(), &shaped)) {
    case ShapeResult::kOk: break;
    case ShapeResult::kEmpty:
      error_ = name + ": the recording is empty";
      return false;
    case ShapeResult::kSilent:
      error_ = name + ": only silence or steady noise was heard; record \"" +
               std::string(PhraseText(clip)) + "\" again, nearer the microphone";
      return false;
    case ShapeResult::kBadRate:
      error_ = name + ": recorded at an unusable rate";
      return false;
  }
  int ms = static_cast<int>(shaped.samples.size() * 1000 / shaped.rate);
  if (ms > MaxTrimmedMs(clip)) {
    error_ = TooLongMessage(clip, ms);
    return false;
  }
  shaped_[clip] = std::move(shaped);
  have_[clip] = true;
  return true;
}

void VoicePacker::Forget(int clip) {
  if (clip < 0 || clip >= kClipCount) return;
  shaped_[clip] = Shaped();
  have_[clip] = false;
}

void VoicePacker::Clear() {
  for (int clip = 0; clip < kClipCount; ++clip) Forget(clip);
  error_.clear();
}

bool VoicePacker::Has(int clip) const { return clip >= 0 && clip < kClipCount && have_[clip]; }

int VoicePacker::TrimmedMs(int clip) const {
  if (!Has(clip)) return 0;
  return static_cast<int>(shaped_[clip].samples.size() * 1000 / shaped_[clip].rate);
}

bool VoicePacker::Finish(std::vector<std::uint8_t>* file, std::vector<FittedClip>* clips) {
  error_.clear();
  std::string missing;
  for (int clip = 0; clip < kClipCount; ++clip) {
    if (!have_[clip]) {
      if (!missing.empty()) missing += "\n";
      missing += ClipFileName(clip) + ": not recorded yet (\"" + PhraseText(clip) + "\")";
    }
  }
  if (!missing.empty()) {
    error_ = missing;
    return false;
  }
  std::vector<std::uint8_t> result(kFileSize, 0);
  std::vector<FittedClip> fitted(kClipCount);
  for (int clip = 0; clip < kClipCount; ++clip) {
    if (!FitClip(clip, shaped_[clip], &fitted[clip], limits_)) {
      if (limits_.one_encoding || limits_.top_rate > 0) {
        char text[200];
        std::snprintf(text, sizeof text, "%s: %.2f s do not fit as %s at %d Hz or more",
                      ClipFileName(clip).c_str(), TrimmedMs(clip) / 1000.0,
                      limits_.one_encoding ? EncodingName(limits_.encoding) : "any encoding",
                      kFamilyMinRate);
        error_ = text;
      } else {
        error_ = TooLongMessage(clip, TrimmedMs(clip));
      }
      return false;
    }
    std::copy(fitted[clip].bytes.begin(), fitted[clip].bytes.end(),
              result.begin() + kClipStart[clip]);
  }
  std::string report = CheckFile(result) + CheckCardLimits(result);
  if (!report.empty()) {  // never expected: the encoder and the checker disagree
    error_ = "the packed file does not check: " + report;
    return false;
  }
  *file = std::move(result);
  if (clips) *clips = std::move(fitted);
  return true;
}

}  // namespace vox
