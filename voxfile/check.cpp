#include "voxfile/check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "voice/vocdecode.h"

namespace vox {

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
  static const char* const names[] = {"terminator", "sound data",    "sound continue", "silence",
                                      "marker",     "text",          "repeat start",   "repeat end",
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

// Walks a clip block by block, as the decoder plays it: each block's header, then its own
// checks, then what it adds to the playing time. A method returns false once `info.error` says
// why the clip is refused.
class ClipWalker {
 public:
  ClipWalker(const std::uint8_t* clip, std::size_t size) : clip_(clip), size_(size) {}
  ClipInfo Walk();

 private:
  bool ReadHeader(int index, BlockInfo* b);
  bool SoundData(int index, BlockInfo* b, const std::uint8_t* body);
  bool Continuation(int index, BlockInfo* b);
  bool Extended(int index, const BlockInfo& b, const std::uint8_t* body);
  bool NewSoundData(int index, BlockInfo* b, const std::uint8_t* body);
  void RepeatStart(const std::uint8_t* body);
  bool RepeatEnd(int index, const BlockInfo& b);
  bool RateAndCard(int index, const BlockInfo& b, const std::uint8_t* body);
  void CountTime(const BlockInfo& b);

  const std::uint8_t* clip_;
  std::size_t size_;
  ClipInfo info_;
  SoundFormat sound_;  // for type 2 continuations
  // The playing time, walked as the decoder walks a repeat section: a section plays its count + 1
  // passes; later passes differ from the first only in the continuations that open it before any
  // type 1 block (they continue the section's last sound, not the sound before the section).
  bool in_repeat_ = false;
  std::uint32_t repeat_count_ = 0;
  std::uint64_t section_nanos_ = 0, section_frames_ = 0;
  bool section_has_sound_block_ = false;
  std::vector<std::size_t> leading_continuations_;  // their body lengths
  std::uint64_t leading_nanos_ = 0;                 // what they give in the first pass
  int extended_rate_ = 0;  // from an extended block (type 8): the next type 1 block's format
  int extended_codec_ = -1;
  int extended_stereo_ = 0;  // the extended block said two channels
};

bool ClipWalker::ReadHeader(int index, BlockInfo* b) {
  const std::size_t pos = b->offset;
  if (b->type > 9) {
    info_.error = Format("block %d at byte %zu has unknown type %d", index, pos, b->type);
    return false;
  }
  if (size_ - pos < 4) {
    info_.error = Format("block %d (%s) at byte %zu: its header overruns the clip's end", index,
                         BlockName(b->type), pos);
    return false;
  }
  b->length =
      clip_[pos + 1] | (clip_[pos + 2] << 8) | (static_cast<std::size_t>(clip_[pos + 3]) << 16);
  if (b->length > size_ - pos - 4) {
    info_.error = Format(
        "block %d (%s) at byte %zu is %zu bytes long and overruns the clip's "
        "space by %zu bytes",
        index, BlockName(b->type), pos, b->length, b->length - (size_ - pos - 4));
    return false;
  }
  // The shortest body each block needs; longer ones play (the rest is skipped), as marker (4),
  // text (5) and repeat end (7) bodies of any length do.
  std::size_t need = 0;
  switch (b->type) {
    case 1: need = 2; break;
    case 3: need = 3; break;
    case 6: need = 2; break;
    case 8: need = 4; break;
    case 9: need = 12; break;
    default: break;
  }
  if (b->length < need) {
    info_.error = Format("block %d (%s) at byte %zu has a bad length %zu (at least %zu)", index,
                         BlockName(b->type), pos, b->length, need);
    return false;
  }
  return true;
}

bool ClipWalker::SoundData(int index, BlockInfo* b, const std::uint8_t* body) {
  b->rate = RateForTimeConstant(body[0]);
  b->codec = body[1];
  if (extended_codec_ >= 0) {  // the extended block before it overrides its own format bytes
    b->rate = extended_rate_;
    b->codec = extended_codec_;
    extended_codec_ = -1;
  }
  if (b->codec > 3) {
    info_.error = Format("block %d (sound data) at byte %zu has unknown codec %d", index, b->offset,
                         b->codec);
    return false;
  }
  sound_.channels = extended_stereo_ ? 2 : 1;
  b->frames =
      b->codec == 0 ? (b->length - 2) / sound_.channels : FramesOf(b->length - 2, b->codec, true);
  sound_.reference_pending = b->codec != 0 && b->length == 2;
  sound_.codec = b->codec;
  sound_.rate = b->rate;
  section_has_sound_block_ = true;
  return true;
}

bool ClipWalker::Continuation(int index, BlockInfo* b) {
  if (sound_.codec < 0) {
    info_.error = Format("block %d (sound continue) at byte %zu follows no sound data block", index,
                         b->offset);
    return false;
  }
  b->codec = sound_.codec;
  b->rate = sound_.rate;
  b->frames = ContinuationFrames(b->length, &sound_);
  if (in_repeat_ && !section_has_sound_block_) {
    leading_continuations_.push_back(b->length);
    leading_nanos_ += b->frames * VocFrameNanos(b->rate);
  }
  return true;
}

bool ClipWalker::Extended(int index, const BlockInfo& b, const std::uint8_t* body) {
  int channels = body[3] + 1;
  extended_codec_ = body[2];
  extended_stereo_ = channels == 2;
  extended_rate_ =
      static_cast<int>(256000000LL / (channels * (65536LL - (body[0] | (body[1] << 8)))));
  if (extended_codec_ > 3 || body[3] > 1 || (extended_codec_ != 0 && channels != 1)) {
    info_.error = Format(
        "block %d (extended) at byte %zu has a format that cannot be played "
        "(codec %d, %d channels)",
        index, b.offset, extended_codec_, channels);
    return false;
  }
  return true;
}

bool ClipWalker::NewSoundData(int index, BlockInfo* b, const std::uint8_t* body) {
  b->rate = static_cast<int>(body[0] | (body[1] << 8) | (body[2] << 16) |
                             (static_cast<std::uint32_t>(body[3]) << 24));
  b->codec = body[6] | (body[7] << 8);
  int bits = body[4], channels = body[5];
  bool adpcm = b->codec >= 1 && b->codec <= 3;
  if (channels < 1 || channels > 2 || b->codec > 4 || (adpcm && channels != 1) ||
      (b->codec == 0 && bits != 8) || (b->codec == 4 && bits != 16)) {
    info_.error = Format(
        "block %d (new sound data) at byte %zu has a format that cannot be "
        "played (%d bits, %d channels, codec %d)",
        index, b->offset, bits, channels, b->codec);
    return false;
  }
  b->frames = adpcm ? FramesOf(b->length - 12, b->codec, true)
                    : (b->length - 12) / (b->codec == 4 ? 2 : 1) / channels;
  sound_.codec = -1;     // a continuation of this one is not written by anything we know
  extended_codec_ = -1;  // the decoder forgets an extended block's format here too
  extended_stereo_ = 0;
  section_has_sound_block_ = true;
  return true;
}

void ClipWalker::RepeatStart(const std::uint8_t* body) {
  // Sections do not nest: a new start begins a new section.
  in_repeat_ = true;
  repeat_count_ = body[0] | (body[1] << 8);
  section_nanos_ = section_frames_ = 0;
  section_has_sound_block_ = false;
  leading_continuations_.clear();
  leading_nanos_ = 0;
}

bool ClipWalker::RepeatEnd(int index, const BlockInfo& b) {
  if (!in_repeat_) return true;
  in_repeat_ = false;
  if (extended_codec_ >= 0) {
    info_.error = Format(
        "block %d (repeat end) at byte %zu: an extended block's format would "
        "carry over into the next pass",
        index, b.offset);
    return false;
  }
  if (section_frames_ > 0 && repeat_count_ == 0xFFFF) {
    info_.play_nanos = ClipInfo::kEndless;
  } else if (section_frames_ > 0 && repeat_count_ > 0) {
    // The later passes: the leading continuations now go on from the section's own sound.
    if (!leading_continuations_.empty() && sound_.codec < 0) {
      info_.error = Format(
          "block %d (repeat end) at byte %zu: the section's next pass opens "
          "with a continuation of a new sound data block",
          index, b.offset);
      return false;
    }
    SoundFormat again = sound_;
    std::uint64_t leading_again = 0;
    for (std::size_t length : leading_continuations_)
      leading_again += ContinuationFrames(length, &again) * VocFrameNanos(sound_.rate);
    std::uint64_t pass = section_nanos_ - leading_nanos_ + leading_again;
    info_.play_nanos = AddCapped(info_.play_nanos, MulCapped(pass, repeat_count_));
  }
  return true;
}

// The rate of a block that sets one, against what the back end plays; and, once a clip, the
// first sound block the card could not play.
bool ClipWalker::RateAndCard(int index, const BlockInfo& b, const std::uint8_t* body) {
  int rate = b.type == 8 ? extended_rate_ : b.rate;
  if ((b.type == 1 || b.type == 3 || b.type == 8 || b.type == 9) &&
      (rate < kMinRate || rate > kMaxRate)) {
    info_.error = Format("block %d (%s) at byte %zu has the rate %d Hz, outside %d to %d", index,
                         BlockName(b.type), b.offset, rate, kMinRate, kMaxRate);
    return false;
  }
  // The card's limits are for mono sound: a stereo block (an extended block before a type 1,
  // or a type 9 of two channels) and 16-bit sound are not judged here.
  bool mono = b.type == 1 ? extended_stereo_ == 0 : b.type != 9 || body[5] == 1;
  if ((b.type == 1 || b.type == 9) && mono && info_.beyond_card.empty()) {
    std::string problem = CardLimitProblem(b.codec, b.rate);
    if (!problem.empty())
      info_.beyond_card = Format("block %d at byte %zu: %s", index, b.offset, problem.c_str());
  }
  if (b.type == 1) extended_stereo_ = 0;
  return true;
}

void ClipWalker::CountTime(const BlockInfo& b) {
  if (b.rate > 0 && (b.type == 1 || b.type == 2 || b.type == 3 || b.type == 9)) {
    const std::uint64_t nanos = b.frames * VocFrameNanos(b.rate);
    info_.play_nanos = AddCapped(info_.play_nanos, nanos);
    section_nanos_ += nanos;
    section_frames_ += b.frames;
  }
}

ClipInfo ClipWalker::Walk() {
  std::size_t pos = 0;
  for (int index = 1;; ++index) {
    if (pos >= size_) {
      info_.error = Format("no terminator block within the clip's %zu bytes", size_);
      return info_;
    }
    BlockInfo b{clip_[pos], pos, 0, 0, -1, 0};
    if (b.type == 0) {
      info_.blocks.push_back(b);
      info_.used = pos + 1;
      break;
    }
    if (!ReadHeader(index, &b)) return info_;
    const std::uint8_t* body = clip_ + pos + 4;
    bool ok = true;
    switch (b.type) {
      case 1: ok = SoundData(index, &b, body); break;
      case 2: ok = Continuation(index, &b); break;
      case 3:
        b.rate = RateForTimeConstant(body[2]);
        b.frames = static_cast<std::size_t>(body[0] | (body[1] << 8)) + 1;
        break;
      case 6: RepeatStart(body); break;
      case 7: ok = RepeatEnd(index, b); break;
      case 8: ok = Extended(index, b, body); break;
      case 9: ok = NewSoundData(index, &b, body); break;
      default: break;
    }
    if (!ok || !RateAndCard(index, b, body)) return info_;
    CountTime(b);
    info_.blocks.push_back(b);
    pos += 4 + b.length;
  }
  if (info_.play_nanos > kVocMaxNanos) {
    info_.error = info_.play_nanos == ClipInfo::kEndless
                      ? std::string("it repeats without end; a clip may play 10 s at most")
                      : Format("it plays %.1f s, its repeats counted; a clip may play 10 s at most",
                               info_.play_nanos / 1e9);
    return info_;
  }
  info_.ok = true;
  info_.padding_zero =
      std::all_of(clip_ + info_.used, clip_ + size_, [](std::uint8_t c) { return c == 0; });
  return info_;
}

}  // namespace

ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size) {
  return ClipWalker(clip, size).Walk();
}

namespace {

std::size_t WindowAt(int rate, double seconds) {
  return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(seconds * rate)));
}

// A second-order filter section (direct form I), as ITU-R BS.1770 builds its K-weighting.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  double Step(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
  }
};

// The K-weighting's two stages at `rate`, from the analogue filters behind BS.1770's 48 kHz
// coefficients (at 48 kHz they are those coefficients): a shelf of +4 dB above about 1.7 kHz (the
// head's effect) and a high pass at 38 Hz.
void KWeighting(int rate, Biquad* shelf, Biquad* high_pass) {
  const double pi = 3.14159265358979323846;
  {
    const double q = 0.7071752369554196;
    const double k = std::tan(pi * std::min(1681.974450955533, 0.45 * rate) / rate);
    const double vh = std::pow(10.0, 3.999843853973347 / 20), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1 + k / q + k * k;
    shelf->b0 = (vh + vb * k / q + k * k) / a0;
    shelf->b1 = 2 * (k * k - vh) / a0;
    shelf->b2 = (vh - vb * k / q + k * k) / a0;
    shelf->a1 = 2 * (k * k - 1) / a0;
    shelf->a2 = (1 - k / q + k * k) / a0;
  }
  {
    const double q = 0.5003270373238773, k = std::tan(pi * 38.13547087602444 / rate);
    const double a0 = 1 + k / q + k * k;
    high_pass->b0 = 1;
    high_pass->b1 = -2;
    high_pass->b2 = 1;
    high_pass->a1 = 2 * (k * k - 1) / a0;
    high_pass->a2 = (1 - k / q + k * k) / a0;
  }
}

// The largest mean of `values` over `window` consecutive ones, at every position, the values
// before and after being 0 (silence around the clip).
double LoudestWindow(const std::vector<double>& values, std::size_t window) {
  double sum = 0, loudest = 0;
  for (std::size_t i = 0; i < values.size() + window; ++i) {
    if (i < values.size()) sum += values[i];
    if (i >= window && i - window < values.size()) sum -= values[i - window];
    loudest = std::max(loudest, sum);
  }
  return loudest / static_cast<double>(window);
}

}  // namespace

Loudness MeasureClip(const std::uint8_t* clip, std::size_t size) {
  VocDecoder decoder;
  VocStart(&decoder, clip, size);
  std::vector<double> samples;
  std::int16_t chunk[4096];
  int rate = 0, n, first_rate = 0;
  // The decoder stops a clip at 10 s: bounded.
  while ((n = VocDecode(&decoder, chunk, 4096, &rate)) > 0) {
    if (first_rate == 0) first_rate = rate;
    for (int i = 0; i < n; ++i) samples.push_back(chunk[i] / 32768.0);
  }
  Loudness loudness;
  if (samples.empty() || first_rate <= 0) return loudness;
  double mean = 0, peak = 0;
  for (double v : samples) {
    mean += v;
    peak = std::max(peak, std::fabs(v));
  }
  // The offset over at least 100 ms: a click of a few samples is no step that holds.
  mean /= static_cast<double>(std::max(samples.size(), WindowAt(first_rate, 0.1)));
  if (peak == 0) return loudness;
  // Runs at other rates are measured as if at the first: a clip of ours keeps one rate.
  Biquad shelf, high_pass;
  KWeighting(first_rate, &shelf, &high_pass);
  std::vector<double> weighted(samples.size()), power(samples.size());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double v = samples[i] - mean;
    power[i] = v * v;
    const double k = high_pass.Step(shelf.Step(v));
    weighted[i] = k * k;
  }
  const auto window = [&](double seconds) { return WindowAt(first_rate, seconds); };
  auto db = [](double power) { return std::max(-120.0, 10 * std::log10(std::max(power, 1e-12))); };
  // Rounded to a tenth, as they are shown (and never "-0.0").
  auto tenth = [](double x) { return std::round(x * 10) / 10 + 0.0; };
  loudness.momentary_lufs =
      tenth(std::max(-120.0, -0.691 + db(LoudestWindow(weighted, window(0.4)))));
  loudness.short_db = tenth(db(LoudestWindow(power, window(0.01))));
  loudness.peak_db = tenth(db(peak * peak));
  loudness.dc_db = tenth(db(mean * mean));
  return loudness;
}

std::vector<FileFault> FindFaults(const std::vector<std::uint8_t>& file) {
  std::vector<FileFault> faults;
  if (file.size() < kFileSize) {
    faults.push_back(
        {FileFault::kShort, -1,
         Format("the file is %zu bytes; the clip table needs %zu", file.size(), kFileSize)});
    return faults;
  }
  for (int clip = 0; clip < kClipCount; ++clip) {
    const std::uint8_t* data = file.data() + kClipStart[clip];
    ClipInfo info = CheckClip(data, ClipSpace(clip));
    const std::string where =
        Format("clip %d (at %zu, space %zu)", clip, kClipStart[clip], ClipSpace(clip));
    if (!info.ok) {
      faults.push_back({FileFault::kDamaged, clip, where + ": " + info.error});
      continue;
    }
    const Loudness loudness = MeasureClip(data, ClipSpace(clip));
    struct Measure {
      const char* name;
      const char* unit;
      double level, allowed, reference;
    };
    for (const Measure& m :
         {Measure{"momentary loudness", "LUFS", loudness.momentary_lufs, kMomentaryAllowedLufs,
                  kShippedMomentaryLufs},
          Measure{"loudest 10 ms", "dBFS", loudness.short_db, kShortAllowedDb, kShippedShortDb}}) {
      if (m.level <= m.allowed) continue;
      FileFault fault{
          FileFault::kTooLoud, clip,
          where + Format(": its %s is %.1f %s; a clip may reach %.1f %s at most, "
                         "%.0f dB above the cat's own loudest",
                         m.name, m.level, m.unit, m.allowed, m.unit, kLoudnessHeadroomDb)};
      fault.level_db = m.level;
      fault.reference_db = m.reference;
      fault.measure = m.name;
      fault.unit = m.unit;
      faults.push_back(fault);
      break;  // one loudness fault a clip says enough
    }
    if (loudness.dc_db > kDcAllowedDb) {
      FileFault fault{FileFault::kOffset, clip,
                      where + Format(": its DC offset is %.1f dBFS, a step that clicks as it "
                                     "starts and ends; a clip may lie %.0f dBFS off zero at most",
                                     loudness.dc_db, kDcAllowedDb)};
      fault.level_db = loudness.dc_db;
      fault.measure = "DC offset";
      fault.unit = "dBFS";
      faults.push_back(fault);
    }
  }
  return faults;
}

std::string CheckFile(const std::vector<std::uint8_t>& file) {
  std::string report;
  for (const FileFault& fault : FindFaults(file)) report += fault.detail + "\n";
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

}  // namespace vox
