// The checker: walks a clip's blocks as the game's decoder will, never reading outside the clip,
// and says what is damaged, what the sound card could not play and how long each clip plays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "voxfile/format.h"

namespace vox {

// One data block found while walking a clip.
struct BlockInfo {
  int type;
  std::size_t offset;  // of the block header, from the clip's start
  std::size_t length;  // of the body (0 for the terminator)
  int rate;            // sound blocks: frames a second; else 0
  int codec;           // sound blocks: 0 PCM 8-bit, 1 ADPCM 4-bit, ...; else -1
  std::size_t frames;  // sound blocks: samples the body holds
};

struct ClipInfo {
  std::vector<BlockInfo> blocks;
  std::size_t used = 0;       // bytes up to and including the terminator
  bool ok = false;            // a valid run of blocks ending with the terminator
  bool padding_zero = false;  // every byte after the terminator is 0
  std::string error;          // what is wrong, when !ok
  std::string beyond_card;    // a sound block the card could not play at its rate; empty if none
  // How long the clip plays, repeats counted, in nanoseconds as the game's decoder counts them
  // (kEndless for a repeat without end). Over 10 s the clip is refused: the decoder cuts it there.
  std::uint64_t play_nanos = 0;
  static constexpr std::uint64_t kEndless = ~std::uint64_t{0};
};

// Walks the blocks of one clip of `size` bytes; never reads outside it.
ClipInfo CheckClip(const std::uint8_t* clip, std::size_t size);

// How loud a clip plays, decoded as the game decodes it, measured as ears hear it. Its offset
// from zero (DC) is taken out first, and measured on its own; the sound after the clip's end is
// silence.
//   momentary_lufs: the loudest 400 ms, K-weighted (ITU-R BS.1770 momentary loudness, LUFS), at
//     every position: how loud a stretch of it sounds, high tones counted as the ear counts them.
//   short_db: the loudest 10 ms (RMS, dBFS), at every position: a short burst or a row of clicks.
//   peak_db: the highest sample; dc_db: the clip's mean (over 100 ms at least: a click of a few
//     samples is no step that holds), which plays as a step at its start and end.
// -120 for a clip of no sound.
struct Loudness {
  double momentary_lufs = -120;
  double short_db = -120;
  double peak_db = -120;
  double dc_db = -120;
};
Loudness MeasureClip(const std::uint8_t* clip, std::size_t size);

// The shipped voice, data/NUBBO123.VOX, as MeasureClip gives it (`voxtool list` shows every
// clip's figures): the loudest clip's momentary loudness and loudest 10 ms.
constexpr double kShippedMomentaryLufs = -16.3;  // clip 26
constexpr double kShippedShortDb = -11.2;        // clip 5
// No clip may play louder than the cat's own voice by more than this, on either measure: a file
// made to be loud (a full-scale tone, bursts, clicks) would hurt in a child's headphones.
constexpr double kLoudnessHeadroomDb = 6;
constexpr double kMomentaryAllowedLufs = kShippedMomentaryLufs + kLoudnessHeadroomDb;
constexpr double kShortAllowedDb = kShippedShortDb + kLoudnessHeadroomDb;
// A clip's mean may lie this far from zero at most (the shipped voice's lies under -79 dBFS): an
// offset plays as a click at the start and end of the clip.
constexpr double kDcAllowedDb = -40;

// What is wrong with a voice file, one fault a line of CheckFile's report.
struct FileFault {
  enum Kind { kShort, kDamaged, kTooLoud, kOffset } kind;
  int clip;                  // -1 for kShort
  std::string detail;        // the checker's words
  double level_db = 0;       // kTooLoud, kOffset: the clip's figure (LUFS for momentary loudness)
  double reference_db = 0;   // kTooLoud: the cat's own loudest on the same measure
  const char* measure = "";  // kTooLoud, kOffset: what was measured, in words
  const char* unit = "";     // "LUFS" or "dBFS"
};
std::vector<FileFault> FindFaults(const std::vector<std::uint8_t>& file);

// The whole file: the size first, then every clip. Empty string when the file is sound;
// otherwise one line per fault, each naming the clip and what is wrong: damaged, louder than the
// cat's own voice allows, or off zero.
std::string CheckFile(const std::vector<std::uint8_t>& file);
// The sound clips of a file the card could not play as they are: one line per clip, empty when
// every clip is inside the card's limits. Damaged clips are CheckFile's to tell.
std::string CheckCardLimits(const std::vector<std::uint8_t>& file);

}  // namespace vox
