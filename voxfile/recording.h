// A family's own voice: recordings of the 28 phrases, as people make them (any common WAV
// format, silence around the words, room noise, a little hum, quiet or loud), shaped like the
// shipped voice and packed into a voice file. voxtool and the page's packer (voxpack, the same
// code built for the browser) both go through here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/takes.h"
#include "voxfile/voxfile.h"

namespace vox {

// ---- The phrases -----------------------------------------------------------------------------

// The words of a clip ("What's this number?"), from data/voice/phrases.txt.
const char* PhraseText(int clip);
// The file a recording of the clip takes: clip00.wav to clip27.wav, the names `export` writes.
std::string ClipFileName(int clip);

// ---- Recordings --------------------------------------------------------------------------------

// Rates a recording may have.
constexpr int kRecordingMinRate = 8000;
constexpr int kRecordingMaxRate = 48000;
// The longest take worked on, silence included.
constexpr int kRecordingMaxSeconds = 60;
// No clip of a family voice is stored below this rate: lower, the numbers blur together.
constexpr int kFamilyMinRate = 8000;

// ---- Shaping -----------------------------------------------------------------------------------

struct ShapeSettings {
  double rms_db = -18;      // loudness of the speech windows, dB below full scale
  double margin_ms = 40;    // kept around the speech when the silence is trimmed
  double fade_ms = 15;      // raised-cosine fades at both ends, down to exactly 0
  double highpass_hz = 60;  // removes DC, rumble and hum below the voice
  // Soft sounds more than 8 dB under the speech's RMS are raised by half their distance below
  // that, up to this many dB (0: not at all), so soft consonants stay above 8-bit steps.
  double lift_db = 0;
  // Recordings as people make them: a steeper high-pass (hum), a trim threshold that stays above
  // the room's noise, and lone clicks that do not count as speech. Off for synthesized speech,
  // whose shaping must stay as the shipped voice was built.
  bool room = false;
};

// The settings for a family's recordings: the shipped voice's loudness and margins, in a room.
ShapeSettings RecordingSettings();

// What shaping found and made, at the recording's own rate.
struct Shaped {
  std::vector<double> samples;  // trimmed, levelled, faded; -1..1
  int rate = 0;
  double gain_db = 0;  // applied to reach the loudness
};

enum class ShapeResult { kOk, kEmpty, kBadRate, kSilent };

// Removes DC and hum, trims the silence at both ends by level (keeping a margin), sets the
// loudness of the speech to `rms_db` with peaks held below full scale, and fades the ends.
ShapeResult Shape(const std::vector<double>& samples, int rate, const ShapeSettings& settings,
                  Shaped* shaped);

// Frames Resample makes of `frames` input frames.
std::size_t ResampledLength(std::size_t frames, int from_rate, int to_rate);
// Resamples with a Kaiser-windowed sinc; the band is cut below the lower rate's Nyquist
// frequency, so nothing folds back. The first output sample lies at the first input sample.
std::vector<double> Resample(const std::vector<double>& samples, int from_rate, int to_rate);

// ---- Fitting and packing ---------------------------------------------------------------------

// The encodings a family voice may use, best first (chosen by measurement: docs/voice.md).
const std::vector<Encoding>& FamilyEncodings();

// The longest a recording of `clip` may last after trimming, in milliseconds: what fits the
// clip's space at the lowest rate we store, in the most compact encoding we allow.
int MaxTrimmedMs(int clip);

// One clip made from a shaped recording: the encoding and rate chosen, and its bytes (blocks and
// terminator, without padding).
struct FittedClip {
  Encoding encoding = Encoding::kPcm8;
  int rate = 0;
  std::vector<std::uint8_t> bytes;
};
// Narrows the choice, for measuring one encoding or rate against another: only `encoding`
// (when `one_encoding`), and no rate above `top_rate` (when nonzero).
struct FitLimits {
  bool one_encoding = false;
  Encoding encoding = Encoding::kPcm8;
  int top_rate = 0;
};
// The best encoding and the highest rate that fit; false when even the most compact encoding at
// the lowest rate cannot hold it.
bool FitClip(int clip, const Shaped& shaped, FittedClip* fitted, const FitLimits& limits = {});

// Collects the 28 recordings and packs them. Each recording is checked as it is added, so a
// recorder screen can say at once what is wrong with one take.
class VoicePacker {
 public:
  VoicePacker();
  // Takes a recording of `clip`; false (and `refusals()`, one) when it is refused: empty,
  // silent, an unusable rate, or longer after trimming than the clip may last.
  bool Add(int clip, const Recording& recording);
  void Forget(int clip);
  void Clear();
  bool Has(int clip) const;
  // Length of an added recording after trimming.
  int TrimmedMs(int clip) const;
  // Packs all 28 into a whole voice file; false (and `refusals()`: each clip missing, or the
  // one that cannot fit) otherwise.
  bool Finish(std::vector<std::uint8_t>* file, std::vector<FittedClip>* clips = nullptr);
  void SetLimits(const FitLimits& limits) { limits_ = limits; }
  // Why the last Add or Finish refused; empty after one that succeeded.
  const std::vector<TakeRefusal>& refusals() const { return refusals_; }

 private:
  bool Refuse(TakeRefusal refusal);

  std::vector<Shaped> shaped_;
  std::vector<bool> have_;
  std::vector<TakeRefusal> refusals_;
  FitLimits limits_;
};

}  // namespace vox
