// The facts of the voice file NUBBO123.VOX: 28 clips at fixed offsets, each a run of Creative
// Voice File data blocks (no file header) ending with the terminator block, zeros after; the
// encodings a sound block may hold and the sound card's rate limits for each.
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace vox {

constexpr int kClipCount = 28;
constexpr std::size_t kFileSize = 220384;
// Where each clip starts; the game has these offsets built in, so they can never move (the
// desktop program checks at compile time that this table and the game's agree).
inline constexpr std::array<std::size_t, kClipCount + 1> kClipStart = {
    0,      6932,   13194,  18312,  23164,  29056,  34815,  41311,  47438,  54539,
    61303,  67530,  75067,  83443,  92086,  100026, 108435, 117885, 126630, 134269,
    139590, 151928, 156442, 166127, 174772, 182096, 193962, 206401, 220384};  // [28]: the size
static_assert(kClipStart[kClipCount] == kFileSize);
constexpr std::size_t ClipSpace(int clip) { return kClipStart[clip + 1] - kClipStart[clip]; }

enum class Encoding { kPcm8, kAdpcm4, kAdpcm26, kAdpcm2 };
const char* EncodingName(Encoding e);  // "pcm8", "adpcm4", "adpcm26", "adpcm2"
bool ParseEncoding(const std::string& s, Encoding* e);
int EncodingCodec(Encoding e);  // the sound block's pack byte: 0 to 3

// The rates the sound card plays each encoding at (normal-speed mono output), in hertz. Our own
// files stay inside them; the game's decoder plays wider rates too, for clips made elsewhere.
int CardMinRate(Encoding e);
int CardMaxRate(Encoding e);
// The highest rate a time constant can give within the card's limits (11,904 Hz for 4-bit ADPCM).
int CardTopRate(Encoding e);
// Why the card could not play `codec` (pack byte 0 to 3) at `rate`; empty when it can. Other
// codecs (16-bit PCM, stereo) have no limit here.
std::string CardLimitProblem(int codec, int rate);

// Sample rate <-> the format's time constant byte (rate = 1,000,000 / (256 - tc)).
int TimeConstantForRate(int rate);  // -1 if the rate cannot be written
int RateForTimeConstant(int tc);    // whole hertz, rounded down as the decoder does

}  // namespace vox
