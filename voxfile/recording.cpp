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

namespace {

// Removes what lies under the voice: for a recording in a room the offset, mains hum and rumble;
// for synthesized speech only a little DC.
std::vector<double> RemoveLowSounds(const std::vector<double>& samples, int rate,
                                    const ShapeSettings& settings) {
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
  return x;
}

// Where the speech is: 10 ms windows and their levels, and the stretch kept.
struct Speech {
  std::size_t window = 1;     // samples a window
  std::vector<double> level;  // RMS of each window
  double loudest = 0, floor = 0;
  double noise = 0;                // the room's noise (room mode): the 10th percentile
  std::size_t begin = 0, end = 0;  // the samples kept
};

// Trim by level: windows louder than the threshold are speech; a margin around them is kept,
// so soft consonants at the edges ("f", "s", "th") stay whole.
ShapeResult FindSpeech(const std::vector<double>& x, int rate, const ShapeSettings& settings,
                       Speech* s) {
  s->window = std::max<std::size_t>(1, rate / 100);
  for (std::size_t i = 0; i < x.size(); i += s->window) {
    double sum = 0;
    std::size_t end = std::min(x.size(), i + s->window);
    for (std::size_t j = i; j < end; ++j) sum += x[j] * x[j];
    s->level.push_back(std::sqrt(sum / (end - i)));
  }
  const std::vector<double>& level = s->level;
  s->loudest = *std::max_element(level.begin(), level.end());
  s->floor = s->loudest * FromDb(-40);
  std::size_t run = 1;  // windows in a row above the threshold that count as speech
  if (settings.room) {
    // Nothing above -60 dBFS is heard, or only a quiet steady noise (a room with nobody
    // speaking): no speech to keep. A loud steady sound may be a held vowel and is kept.
    std::vector<double> sorted = level;
    std::sort(sorted.begin(), sorted.end());
    s->noise = sorted[sorted.size() / 10];
    if (s->loudest < FromDb(-60) || (s->loudest < FromDb(-35) && s->loudest < s->noise * FromDb(6)))
      return ShapeResult::kSilent;
    // The threshold stays clear of the room's noise, but never above 12 dB below the loudest.
    s->floor = std::max(s->floor, std::min(s->noise * FromDb(10), s->loudest * FromDb(-12)));
    run = 3;  // a click of a key or a mouse (under 30 ms) is not speech
  } else if (s->loudest <= 0) {
    return ShapeResult::kSilent;
  }
  auto speech_at = [&](std::size_t w) {
    if (w + run > level.size()) return false;
    for (std::size_t k = w; k < w + run; ++k)
      if (level[k] < s->floor) return false;
    return true;
  };
  std::size_t first = 0, last = level.size() - 1;
  if (run == 1) {
    while (first < last && level[first] < s->floor) ++first;
    while (last > first && level[last] < s->floor) --last;
  } else {
    while (first < level.size() && !speech_at(first)) ++first;
    if (first == level.size()) return ShapeResult::kSilent;  // only clicks
    last = level.size() - run;
    while (last > first && !speech_at(last)) --last;
    last += run - 1;
  }
  std::size_t margin = static_cast<std::size_t>(settings.margin_ms * rate / 1000);
  s->begin = first * s->window > margin ? first * s->window - margin : 0;
  s->end = std::min(x.size(), (last + 1) * s->window + margin);
  return ShapeResult::kOk;
}

// The RMS of the speech windows (within 30 dB of the loudest) of the kept samples `y`.
double SpeechRms(const std::vector<double>& y, const Speech& s) {
  double sum = 0;
  std::size_t count = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    std::size_t w = (s.begin + i) / s.window;
    if (w < s.level.size() && s.level[w] >= s.loudest * FromDb(-30) && s.level[w] >= s.floor) {
      sum += y[i] * y[i];
      ++count;
    }
  }
  return std::sqrt(sum / std::max<std::size_t>(count, 1));
}

// Soft consonants ("f", "s", "th") lie 30 dB and more below the vowels, down at the size of an
// 8-bit step, and drown in its noise. Sound more than 8 dB below the speech's RMS is raised by
// half its distance below that, at most `lift_db`; the level is taken over 5 ms with 15 ms
// either side, so a rising vowel is never pushed over its own peak.
void LiftSoftSounds(std::vector<double>* samples, int rate, double lift_db, const Speech& s) {
  std::vector<double>& y = *samples;
  const double threshold = SpeechRms(y, s) * FromDb(-8);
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
    lift[k] = below > 0 ? std::min(lift_db, below / 2) : 0;
    // The room's own noise between words is not raised: only what stands 6 dB above it.
    if (around < s.noise * FromDb(6)) lift[k] = 0;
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

// Sets the speech's RMS to `rms_db` and rounds off the peaks; returns the gain applied.
double SetLoudness(std::vector<double>* samples, const ShapeSettings& settings, const Speech& s) {
  std::vector<double>& y = *samples;
  double gain = FromDb(settings.rms_db) / SpeechRms(y, s);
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
  return gain;
}

// Raised-cosine fades at each end, down to exactly zero.
void FadeEnds(std::vector<double>* samples, int rate, double fade_ms) {
  std::vector<double>& y = *samples;
  std::size_t fade = std::min(y.size() / 2, static_cast<std::size_t>(rate * fade_ms / 1000));
  for (std::size_t i = 0; i < fade; ++i) {
    double g = 0.5 - 0.5 * std::cos(M_PI * i / fade);
    y[i] *= g;
    y[y.size() - 1 - i] *= g;
  }
}

}  // namespace

ShapeResult Shape(const std::vector<double>& samples, int rate, const ShapeSettings& settings,
                  Shaped* shaped) {
  if (rate < 1000 || rate > 192000) return ShapeResult::kBadRate;
  if (samples.empty()) return ShapeResult::kEmpty;
  const std::vector<double> x = RemoveLowSounds(samples, rate, settings);
  Speech speech;
  if (ShapeResult found = FindSpeech(x, rate, settings, &speech); found != ShapeResult::kOk)
    return found;
  std::vector<double> y(x.begin() + speech.begin, x.begin() + speech.end);
  if (settings.lift_db > 0) LiftSoftSounds(&y, rate, settings.lift_db, speech);
  const double gain = SetLoudness(&y, settings, speech);
  FadeEnds(&y, rate, settings.fade_ms);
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
  return static_cast<std::size_t>((static_cast<std::uint64_t>(frames - 1) * to_rate) / from_rate) +
         1;
}

std::vector<double> Resample(const std::vector<double>& x, int from_rate, int to_rate) {
  if (from_rate == to_rate || x.empty()) return x;
  const std::vector<double>& table = KernelTable();
  std::size_t frames = ResampledLength(x.size(), from_rate, to_rate);
  double step = static_cast<double>(from_rate) / to_rate;     // input samples per output one
  double fc = 0.5 * std::min(1.0, 1 / step) * kPassFraction;  // cut-off, cycles per input sample
  double scale = 2 * fc;                                      // input samples -> kernel units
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
    for (std::size_t j = i + 1; j < choices.size(); ++j)
      later_best = std::max(later_best, rates[j]);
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

// ---- Packing -----------------------------------------------------------------------------------

VoicePacker::VoicePacker() : shaped_(kClipCount), have_(kClipCount, false) {}

bool VoicePacker::Refuse(TakeRefusal refusal) {
  refusals_.push_back(std::move(refusal));
  return false;
}

bool VoicePacker::Add(int clip, const Recording& recording) {
  refusals_.clear();
  TakeRefusal refusal;
  refusal.clip = clip;
  if (clip < 0 || clip >= kClipCount) {
    refusal.problem = TakeProblem::kNoClip;
    return Refuse(refusal);
  }
  Forget(clip);
  refusal.file = ClipFileName(clip);
  refusal.rate = recording.rate;
  if (recording.rate < kRecordingMinRate || recording.rate > kRecordingMaxRate) {
    refusal.problem = TakeProblem::kRate;
    return Refuse(refusal);
  }
  // A phrase takes seconds; a take left running for minutes is refused before it is worked on
  // (in the page it would otherwise take hundreds of megabytes).
  if (recording.samples.size() > static_cast<std::size_t>(recording.rate) * kRecordingMaxSeconds) {
    refusal.problem = TakeProblem::kTooLongFile;
    refusal.seconds = static_cast<double>(recording.samples.size()) / recording.rate;
    return Refuse(refusal);
  }
  std::vector<double> samples(recording.samples.begin(), recording.samples.end());
  Shaped shaped;
  switch (Shape(samples, recording.rate, RecordingSettings(), &shaped)) {
    case ShapeResult::kOk: break;
    case ShapeResult::kEmpty: refusal.problem = TakeProblem::kNoSound; return Refuse(refusal);
    case ShapeResult::kSilent: refusal.problem = TakeProblem::kSilent; return Refuse(refusal);
    case ShapeResult::kBadRate: refusal.problem = TakeProblem::kRate; return Refuse(refusal);
  }
  int ms = static_cast<int>(shaped.samples.size() * 1000 / shaped.rate);
  if (ms > MaxTrimmedMs(clip)) {
    refusal.problem = TakeProblem::kTooLong;
    refusal.length_ms = ms;
    refusal.max_ms = MaxTrimmedMs(clip);
    return Refuse(refusal);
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
  refusals_.clear();
}

bool VoicePacker::Has(int clip) const { return clip >= 0 && clip < kClipCount && have_[clip]; }

int VoicePacker::TrimmedMs(int clip) const {
  if (!Has(clip)) return 0;
  return static_cast<int>(shaped_[clip].samples.size() * 1000 / shaped_[clip].rate);
}

bool VoicePacker::Finish(std::vector<std::uint8_t>* file, std::vector<FittedClip>* clips) {
  refusals_.clear();
  for (int clip = 0; clip < kClipCount; ++clip) {
    if (!have_[clip]) {
      TakeRefusal missing;
      missing.problem = TakeProblem::kMissing;
      missing.clip = clip;
      missing.file = ClipFileName(clip);
      refusals_.push_back(missing);
    }
  }
  if (!refusals_.empty()) return false;
  std::vector<std::uint8_t> result(kFileSize, 0);
  std::vector<FittedClip> fitted(kClipCount);
  for (int clip = 0; clip < kClipCount; ++clip) {
    if (!FitClip(clip, shaped_[clip], &fitted[clip], limits_)) {
      TakeRefusal refusal;
      refusal.clip = clip;
      refusal.file = ClipFileName(clip);
      refusal.length_ms = TrimmedMs(clip);
      refusal.max_ms = MaxTrimmedMs(clip);
      if (limits_.one_encoding || limits_.top_rate > 0) {
        refusal.problem = TakeProblem::kDoesNotFit;
        refusal.rate = kFamilyMinRate;
        if (limits_.one_encoding) refusal.encoding = static_cast<int>(limits_.encoding);
      } else {
        refusal.problem = TakeProblem::kTooLong;
      }
      return Refuse(refusal);
    }
    std::copy(fitted[clip].bytes.begin(), fitted[clip].bytes.end(),
              result.begin() + kClipStart[clip]);
  }
  std::string report = CheckFile(result) + CheckCardLimits(result);
  if (!report.empty()) {  // never expected: the encoder and the checker disagree
    TakeRefusal refusal;
    refusal.problem = TakeProblem::kInternal;
    refusal.system = report;
    return Refuse(refusal);
  }
  *file = std::move(result);
  if (clips) *clips = std::move(fitted);
  return true;
}

}  // namespace vox
