// A family's own voice: recordings as people make them (the WAV formats recorders write,
// silence, room noise, hum, DC, any level) through shaping, resampling and `voxtool pack`, the
// refusals of recordings that cannot be used, and the packed file through `export`.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/data/recording_fixtures.h"
#include "tests/data/voice_helpers.h"
#include "voice/vocdecode.h"
#include "voxfile/recording.h"
#include "voxfile/takes.h"
#include "voxfile/voxfile.h"

namespace {

namespace fs = std::filesystem;
using namespace recording_fixtures;

double Db(double x) { return 20 * std::log10(std::max(x, 1e-12)); }

double Rms(const std::vector<double>& x, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += x[i] * x[i];
  return std::sqrt(sum / std::max<std::size_t>(1, to - from));
}

// The amplitude of a `hz` component of `x` (a single-bin Fourier sum).
double Component(const std::vector<double>& x, double hz, int rate) {
  double re = 0, im = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    re += x[i] * std::cos(2 * M_PI * hz * i / rate);
    im += x[i] * std::sin(2 * M_PI * hz * i / rate);
  }
  return 2 * std::hypot(re, im) / x.size();
}

// ---- Reading -------------------------------------------------------------------------------

TEST(FamilyRecording, EveryFormatReadsAsTheSameSound) {
  Take take;
  for (const Format& f : kFormats) {
    SCOPED_TRACE(f.name);
    std::vector<double> source = Synthesize(take, f.rate);
    std::vector<std::uint8_t> bytes = EncodeWav(source, f);
    vox::Recording r;
    std::string error;
    int bits = 0;
    ASSERT_TRUE(vox::ParseWav(bytes.data(), bytes.size(), "take.wav", &r, &bits, &error)) << error;
    EXPECT_EQ(r.rate, f.rate);
    EXPECT_EQ(bits, f.bits);
    ASSERT_EQ(r.samples.size(), source.size());
    // Stereo is the mean of the channels (the second at 0.9): 0.95 of the source.
    double scale = f.channels == 2 ? 0.95 : 1.0;
    double worst = 0;
    for (std::size_t i = 0; i < source.size(); ++i)
      worst = std::max(worst, std::fabs(r.samples[i] - source[i] * scale));
    EXPECT_LT(worst, f.bits == 8 ? 1.0 / 100 : 1e-4);
  }
}

TEST(FamilyRecording, DamagedAndUnusableFilesSayWhatIsWrong) {
  std::vector<double> source = Synthesize(Take{}, 16000);
  std::vector<std::uint8_t> good = EncodeWav(source, {"", 16000, 1, 16, false, false});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* message;  // empty: read fine
  };
  std::vector<std::uint8_t> alaw = good;
  alaw[20] = 6;  // format tag 6: A-law
  std::vector<std::uint8_t> twelve = good;
  twelve[34] = 12;  // 12-bit samples
  std::vector<std::uint8_t> no_channels = good;
  no_channels[22] = 0;
  std::vector<std::uint8_t> open_ended = good;  // a recorder stopped before it set the length
  std::size_t data = 0;
  while (std::memcmp(open_ended.data() + data, "data", 4)) ++data;
  std::memset(open_ended.data() + data + 4, 0xFF, 4);
  std::vector<std::uint8_t> zero_length = good;
  std::memset(zero_length.data() + data + 4, 0, 4);
  std::vector<std::uint8_t> cut = good;
  cut.resize(data + 8 + 1001);  // half a sample at the end
  const Case cases[] = {
      {"text", std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}, "take.wav: not a WAV file"},
      {"A-law", alaw, "take.wav: a WAV file of 16-bit samples in format 6"},
      {"12-bit", twelve, "take.wav: a WAV file of 12-bit samples in format 1"},
      {"no channels", no_channels, "take.wav: 0 channels"},
      {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 36), "no sound data"},
      {"open-ended data", open_ended, ""},
      {"zero data length", zero_length, ""},
      {"cut short", cut, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vox::Recording r;
    std::string error;
    bool ok = vox::ParseWav(c.bytes.data(), c.bytes.size(), "take.wav", &r, nullptr, &error);
    if (c.message[0] == '\0') {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(r.samples.size(), std::min(source.size(), (c.bytes.size() - data - 8) / 2));
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
}

// ---- Shaping -------------------------------------------------------------------------------

vox::Shaped ShapeTake(const Take& take, int rate, vox::ShapeResult* result = nullptr) {
  vox::Shaped shaped;
  vox::ShapeResult r = vox::Shape(Synthesize(take, rate), rate, vox::RecordingSettings(), &shaped);
  if (result)
    *result = r;
  else
    EXPECT_EQ(r, vox::ShapeResult::kOk);
  return shaped;
}

TEST(FamilyShaping, QuietAndLoudTakesComeOutTrimmedAndEven) {
  struct Case {
    const char* name;
    double level_db;
    double noise_db;
  };
  const Case cases[] = {
      {"quiet, in a quiet room", -38, -80},
      {"normal, with room noise", -12, -55},
      {"loud, with room noise", -1, -50},
      {"quiet, with noise 30 dB under it", -30, -60},
  };
  double first_rms = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Take take;
    take.level_db = c.level_db;
    take.noise_db = c.noise_db;
    vox::Shaped s = ShapeTake(take, 44100);
    // The words and 40 ms either side stay; the half second of room before and after goes.
    double seconds = static_cast<double>(s.samples.size()) / s.rate;
    EXPECT_GT(seconds, take.voiced * 0.85);
    EXPECT_LT(seconds, take.voiced + 0.1 + 0.02);
    // The same loudness whatever the level of the take; nothing reaches full scale; the ends
    // fade to exactly 0.
    double rms = Db(Rms(s.samples, s.samples.size() / 4, s.samples.size() * 3 / 4));
    if (first_rms == 0) first_rms = rms;
    EXPECT_NEAR(rms, first_rms, 1.5);
    double peak = 0;
    for (double v : s.samples) peak = std::max(peak, std::fabs(v));
    EXPECT_LE(Db(peak), -1.0);
    EXPECT_EQ(s.samples.front(), 0.0);
    EXPECT_EQ(s.samples.back(), 0.0);
  }
}

TEST(FamilyShaping, OffsetAndHumAreRemoved) {
  Take take;
  take.dc = 0.2;      // a badly biased sound card
  take.hum_db = -30;  // hum 18 dB under the voice's peak
  vox::Shaped s = ShapeTake(take, 48000);
  double mean = 0;
  for (double v : s.samples) mean += v;
  mean /= s.samples.size();
  EXPECT_LT(std::fabs(mean), 0.002);
  // The hum, raised with the voice by the gain, is held at least 25 dB further down.
  double hum = Component(s.samples, 50, s.rate);
  EXPECT_LT(Db(hum), -30 + s.gain_db - 25) << "gain " << s.gain_db;
}

TEST(FamilyShaping, AClickBeforeTheWordsIsNotKept) {
  Take take;
  take.lead = 0.8;
  std::vector<double> x = Synthesize(take, 44100);
  for (int i = 0; i < 100; ++i) x[8000 + i] += (i % 2 ? 0.5 : -0.5);  // a 2 ms click at 0.18 s
  vox::Shaped s;
  ASSERT_EQ(vox::Shape(x, 44100, vox::RecordingSettings(), &s), vox::ShapeResult::kOk);
  EXPECT_LT(static_cast<double>(s.samples.size()) / s.rate, take.voiced + 0.12);
}

TEST(FamilyShaping, SilenceNoiseAndNothingAreNoSpeech) {
  struct Case {
    const char* name;
    Take take;
    vox::ShapeResult result;
  };
  Take silent;
  silent.voiced = 0;
  silent.noise_db = silent.hum_db = 0;
  silent.dc = 0;
  Take noise_only = Take{};
  noise_only.voiced = 0;
  noise_only.noise_db = -40;  // a noisy room with nobody speaking
  Take hum_only = Take{};
  hum_only.voiced = 0;
  hum_only.noise_db = 0;
  hum_only.hum_db = -10;  // loud, but all of it under the voice
  Take empty = silent;
  empty.lead = empty.tail = 0;
  const Case cases[] = {
      {"digital silence", silent, vox::ShapeResult::kSilent},
      {"room noise", noise_only, vox::ShapeResult::kSilent},
      {"hum and offset", hum_only, vox::ShapeResult::kSilent},
      {"no samples", empty, vox::ShapeResult::kEmpty},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vox::ShapeResult r;
    ShapeTake(c.take, 44100, &r);
    EXPECT_EQ(r, c.result);
  }
}

// ---- Resampling ----------------------------------------------------------------------------

TEST(FamilyResampling, KeepsTheBandAndFoldsNothingBack) {
  const int from = 44100, to = 11904;
  std::vector<double> low(from), high(from);
  for (int i = 0; i < from; ++i) {
    low[i] = 0.5 * std::sin(2 * M_PI * 1000.0 * i / from);
    high[i] = 0.5 * std::sin(2 * M_PI * 7000.0 * i / from);  // above 11,904 Hz's Nyquist
  }
  std::vector<double> y = vox::Resample(low, from, to);
  ASSERT_EQ(y.size(), vox::ResampledLength(low.size(), from, to));
  EXPECT_NEAR(static_cast<double>(y.size()), to, 1);
  // Away from the ends the tone is the ideal one to -70 dB.
  double error = 0, signal = 0;
  for (std::size_t m = 200; m + 200 < y.size(); ++m) {
    double ideal = 0.5 * std::sin(2 * M_PI * 1000.0 * m / to);
    error += (y[m] - ideal) * (y[m] - ideal);
    signal += ideal * ideal;
  }
  EXPECT_LT(10 * std::log10(error / signal), -70);
  // 7 kHz would fold to 4,904 Hz: nothing of it may be left.
  std::vector<double> z = vox::Resample(high, from, to);
  std::vector<double> middle(z.begin() + 200, z.end() - 200);
  EXPECT_LT(Db(Rms(middle, 0, middle.size()) / 0.35), -70);
  // Up and back is the same tone.
  std::vector<double> up = vox::Resample(vox::Resample(low, from, 48000), 48000, from);
  error = 0;
  for (std::size_t i = 500; i + 500 < up.size(); ++i)
    error = std::max(error, std::fabs(up[i] - low[i]));
  EXPECT_LT(error, 1e-3);
}

// ---- Fitting -------------------------------------------------------------------------------

TEST(FamilyFitting, TheLongestTakeFitsAndALittleMoreIsRefused) {
  for (int clip : {2, 21}) {  // tight, the tightest
    SCOPED_TRACE(clip);
    int max_ms = vox::MaxTrimmedMs(clip);
    for (int rate : {8000, 44100}) {
      // A take that is all voice, so nothing is trimmed from it.
      Take take;
      take.lead = take.tail = 0;
      take.swell = false;
      take.voiced = (max_ms + 0.5) / 1000.0;
      vox::Recording r;
      r.rate = rate;
      for (double v : Synthesize(take, rate)) r.samples.push_back(static_cast<float>(v));
      vox::VoicePacker packer;
      ASSERT_TRUE(packer.Add(clip, r)) << vox::TakeProblemName(packer.refusals().front().problem);
      EXPECT_EQ(packer.TrimmedMs(clip), max_ms);
      vox::Shaped shaped = ShapeTake(take, rate);
      vox::FittedClip fitted;
      ASSERT_TRUE(vox::FitClip(clip, shaped, &fitted));
      EXPECT_EQ(fitted.rate, 8000);
      EXPECT_LE(fitted.bytes.size(), vox::ClipSpace(clip));
      take.voiced = (max_ms + 20.5) / 1000.0;
      r.samples.clear();
      for (double v : Synthesize(take, rate)) r.samples.push_back(static_cast<float>(v));
      EXPECT_FALSE(packer.Add(clip, r));
      ASSERT_EQ(packer.refusals().size(), 1u);
      const vox::TakeRefusal& refused = packer.refusals().front();
      EXPECT_EQ(refused.problem, vox::TakeProblem::kTooLong);
      EXPECT_EQ(refused.clip, clip);
      EXPECT_EQ(refused.length_ms, max_ms + 20);
      EXPECT_EQ(refused.max_ms, max_ms);
      EXPECT_FALSE(packer.Has(clip));  // the refused take replaced the good one: record again
    }
  }
}

TEST(FamilyFitting, ClipsAreStoredAtEightKilohertzOrMoreWithinTheCard) {
  // Short takes get high rates; long ones go down to 8 kHz, never below. The clips: roomy,
  // tight, the tightest, and the roomiest.
  for (double voiced : {0.3, 0.9}) {
    Take take;
    take.voiced = voiced;
    vox::Shaped shaped = ShapeTake(take, 44100);
    for (int clip : {0, 3, 21, 27}) {
      vox::FittedClip fitted;
      if (static_cast<int>(shaped.samples.size() * 1000 / shaped.rate) > vox::MaxTrimmedMs(clip))
        continue;
      ASSERT_TRUE(vox::FitClip(clip, shaped, &fitted)) << clip;
      EXPECT_GE(fitted.rate, 8000);
      EXPECT_LE(fitted.rate, vox::CardMaxRate(fitted.encoding));
      vox::ClipInfo info = vox::CheckClip(fitted.bytes.data(), fitted.bytes.size());
      EXPECT_TRUE(info.ok) << info.error;
      EXPECT_TRUE(info.beyond_card.empty()) << info.beyond_card;
    }
  }
}

// ---- voxtool pack --------------------------------------------------------------------------

// A folder of 28 takes, one format and level after the other; every third long enough to need
// ADPCM, the others short words that fit as 8-bit PCM.
fs::path RecordAll(const std::string& name) {
  fs::path dir = TempDir(name);
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    const Format& f = kFormats[clip % std::size(kFormats)];
    Take take;
    take.voiced = clip % 3 == 0 ? std::min(0.7, vox::MaxTrimmedMs(clip) / 1000.0 - 0.2) : 0.2;
    take.level_db = -3 - (clip * 7) % 30;
    take.seed = clip + 1;
    WriteBytes(dir / vox::ClipFileName(clip), EncodeWav(Synthesize(take, f.rate), f));
  }
  return dir;
}

TEST(VoxtoolPack, TakesInEveryFormatMakeAVoiceFileThatExportsAndPacksBack) {
  fs::path dir = RecordAll("pack");
  int status;
  std::string out = RunTool("pack " + dir.string() + " " + (dir / "family.vox").string(), &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::uint8_t> file;
  std::string error;
  ASSERT_TRUE(vox::ReadFile((dir / "family.vox").string(), &file, &error)) << error;
  EXPECT_EQ(vox::CheckFile(file), "");
  EXPECT_EQ(vox::CheckCardLimits(file), "");
  EXPECT_FALSE(fs::exists(dir / "family.vox.part"));
  std::set<int> codecs;
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    SCOPED_TRACE(clip);
    codecs.insert(
        vox::CheckClip(file.data() + vox::kClipStart[clip], vox::ClipSpace(clip)).blocks[0].codec);
    // Each clip is the take's voice: the shaped take at the clip's rate, to within the coding
    // noise, and no longer than it.
    int rate;
    std::vector<std::int16_t> decoded =
        Decode(file.data() + vox::kClipStart[clip], vox::ClipSpace(clip), &rate);
    EXPECT_GE(rate, 8000);
    vox::Recording r;
    ASSERT_TRUE(vox::ReadRecording((dir / vox::ClipFileName(clip)).string(), &r, &error)) << error;
    vox::VoicePacker packer;
    ASSERT_TRUE(packer.Add(clip, r)) << vox::TakeProblemName(packer.refusals().front().problem);
    vox::Shaped shaped;
    ASSERT_EQ(vox::Shape(std::vector<double>(r.samples.begin(), r.samples.end()), r.rate,
                         vox::RecordingSettings(), &shaped),
              vox::ShapeResult::kOk);
    std::vector<double> expected = vox::Resample(shaped.samples, shaped.rate, rate);
    ASSERT_GE(decoded.size(), expected.size());
    EXPECT_LE(decoded.size(), expected.size() + 3);  // the last ADPCM byte is filled out
    double signal = 0, noise = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      double d = decoded[i] / 32768.0 - expected[i];
      signal += expected[i] * expected[i];
      noise += d * d;
    }
    EXPECT_GT(10 * std::log10(signal / noise), 15);
  }
  EXPECT_EQ(codecs, (std::set<int>{0, 1})) << "short words as 8-bit PCM, long ones as ADPCM";
  // Exported and packed again (export writes clips.txt: the clips go in as they are), the file
  // comes back byte for byte.
  out =
      RunTool("export " + (dir / "family.vox").string() + " " + (dir / "export").string(), &status);
  ASSERT_EQ(status, 0) << out;
  out = RunTool("pack " + (dir / "export").string() + " " + (dir / "again.vox").string(), &status);
  ASSERT_EQ(status, 0) << out;
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(vox::ReadFile((dir / "again.vox").string(), &again, &error)) << error;
  EXPECT_TRUE(again == file);
  fs::remove_all(dir);
}

TEST(VoxtoolPack, BadTakesAreRefusedByNameAndNothingIsWritten) {
  fs::path dir = RecordAll("refuse");
  Take long_take;
  long_take.voiced = 5;
  Take silent;
  silent.voiced = 0;
  WriteBytes(dir / "clip21.wav", EncodeWav(Synthesize(long_take, 44100), kFormats[0]));
  WriteBytes(dir / "clip05.wav", EncodeWav(Synthesize(silent, 44100), kFormats[0]));
  WriteBytes(dir / "clip06.wav", EncodeWav({}, kFormats[0]));
  std::ofstream(dir / "clip07.wav") << "not sound";
  fs::remove(dir / "clip08.wav");
  // An older voice file stays as it was.
  WriteBytes(dir / "family.vox", {1, 2, 3});
  int status;
  std::string out = RunTool("pack " + dir.string() + " " + (dir / "family.vox").string(), &status);
  EXPECT_EQ(status, 1);
  const std::string d = dir.string() + "/";
  const std::string expected[] = {
      d + "clip21.wav: 5.",  // the length after trimming, then what the clip allows
      "s after trimming; \"Great!\" may last at most 1.13 s",
      d + "clip05.wav: only silence or steady noise was heard; record \"Six.\" again",
      d + "clip06.wav: the recording is empty",
      d + "clip07.wav: not a WAV file",
      d + "clip08.wav: missing (record \"Nine.\")",
      "voxtool: nothing written",
  };
  for (const std::string& line : expected)
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
  EXPECT_EQ(out.find("clip00"), std::string::npos) << out;
  EXPECT_EQ(fs::file_size(dir / "family.vox"), 3u);
  EXPECT_FALSE(fs::exists(dir / "family.vox.part"));
  fs::remove_all(dir);
}

TEST(TakeFolder, EachFileIsToldByItsFirstBytes) {
  auto bytes = [](std::initializer_list<int> head) {
    std::vector<std::uint8_t> v;
    for (int b : head) v.push_back(static_cast<std::uint8_t>(b));
    v.resize(64, 0);
    return v;
  };
  auto wav_tag = [](int tag) {
    std::vector<std::uint8_t> v = EncodeWav(std::vector<double>(16, 0.0), kFormats[0]);
    v[20] = static_cast<std::uint8_t>(tag);
    v[21] = static_cast<std::uint8_t>(tag >> 8);
    return v;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> head;
    vox::SoundKind kind;
    const char* phrase;
  };
  const Case cases[] = {
      {"ID3 tag", bytes({'I', 'D', '3', 3}), vox::SoundKind::kMp3, "an MP3 file"},
      {"MP3 frame", bytes({0xFF, 0xFB, 0x90}), vox::SoundKind::kMp3, "an MP3 file"},
      {"Ogg", bytes({'O', 'g', 'g', 'S'}), vox::SoundKind::kOgg, "an Ogg file"},
      {"FLAC", bytes({'f', 'L', 'a', 'C'}), vox::SoundKind::kFlac, "a FLAC file"},
      {"M4A", bytes({0, 0, 0, 32, 'f', 't', 'y', 'p', 'M', '4', 'A'}), vox::SoundKind::kM4a,
       "an M4A file"},
      {"AIFF", bytes({'F', 'O', 'R', 'M'}), vox::SoundKind::kAiff, "an AIFF file"},
      {"PCM WAV", wav_tag(1), vox::SoundKind::kWav, "a WAV file"},
      {"float WAV", wav_tag(3), vox::SoundKind::kWav, "a WAV file"},
      {"A-law WAV", wav_tag(6), vox::SoundKind::kAlawWav, "an A-law WAV file"},
      {"mu-law WAV", wav_tag(7), vox::SoundKind::kMulawWav, "a \xC2\xB5-law WAV file"},
      {"MP3 in WAV", wav_tag(0x55), vox::SoundKind::kMp3Wav, "an MP3-in-WAV file"},
      {"ADPCM WAV", wav_tag(2), vox::SoundKind::kCompressedWav, "a compressed WAV file"},
      {"text", bytes({'h', 'e', 'l', 'l', 'o'}), vox::SoundKind::kUnknown,
       "a sound file of a kind we do not know"},
      {"one byte", {0xFF}, vox::SoundKind::kUnknown, "a sound file of a kind we do not know"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(vox::SniffKind(c.head.data(), c.head.size()), c.kind) << c.name;
    EXPECT_EQ(vox::SoundKindPhrase(c.kind), c.phrase) << c.name;
  }
}

TEST(TakeFolder, FindsEachClipsFileInAnyCaseAndNamesTwoTakesOfOne) {
  const fs::path dir = TempDir("takefolder");
  for (const char* name : {"clip00.mp3", "clip00.wav", "CLIP01.WAV", "clip02", "Clip03.Wav",
                           "clip03.wav", "clip4.wav", "clip05.wav.bak", "notes.txt", "clip27.WAV"})
    std::ofstream(dir / name) << "x";
  vox::TakeFolder takes;
  std::string error;
  ASSERT_TRUE(vox::FindTakes(dir.string(), &takes, &error)) << error;
  EXPECT_EQ(takes.names[0], "clip00.wav");  // a WAV file before the MP3 beside it
  EXPECT_EQ(takes.doubles[0], "");
  EXPECT_EQ(takes.names[1], "CLIP01.WAV");
  EXPECT_EQ(takes.names[2], "clip02");  // no extension: read, and told by its bytes
  EXPECT_EQ(takes.names[3], "Clip03.Wav");
  EXPECT_EQ(takes.doubles[3], "clip03.wav");  // two WAV names for one clip: which one is meant?
  EXPECT_EQ(takes.names[4], "");              // clip4 is no clip's name
  EXPECT_EQ(takes.names[5], "");
  EXPECT_EQ(takes.names[27], "clip27.WAV");
  EXPECT_EQ(takes.found, 5);
  EXPECT_FALSE(vox::FindTakes((dir / "none").string(), &takes, &error));
  EXPECT_FALSE(error.empty());
  fs::remove_all(dir);
}

TEST(VoxtoolFit, GivesTheHighestRateAndRefusesWhatNoClipCanHold) {
  struct Case {
    const char* args;
    int status;
    const char* output;
  };
  const Case cases[] = {
      {"fit 0 0.5 pcm8", 0,
       "13698\n"},  // 6,853 samples of 6,932 bytes; at 14,084 Hz 7,046 would not fit
      {"fit 0 1e300 pcm8", 1, "'1e300' seconds: give a length from 0 to 10 seconds"},
      {"fit 0 nan pcm8", 1, "'nan' seconds"},
      {"fit 0 -1 pcm8", 1, "'-1' seconds"},
      {"fit 0 0.5x pcm8", 1, "'0.5x' seconds"},
      {"fit 28 0.5 pcm8", 1, "no clip 28"},
      {"fit 0 0.5 pcm8 1e12", 1, "'1e12' Hz"},
      {"fit 0 9 pcm8", 1, "clip 0 cannot hold"},
  };
  for (const Case& c : cases) {
    int status;
    const std::string out = RunTool(c.args, &status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.output), std::string::npos) << c.args << "\n" << out;
  }
}

TEST(VoxtoolPhrases, ListsEachFileWithItsWordsAndLongestLength) {
  int status;
  std::string out = RunTool("phrases", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("clip00.wav   1.73 s  One."), std::string::npos) << out;
  EXPECT_NE(out.find("clip21.wav   1.13 s  Great!"), std::string::npos) << out;
  EXPECT_NE(out.find("clip27.wav   3.49 s  How many kittens?"), std::string::npos) << out;
}

}  // namespace
