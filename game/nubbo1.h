// NUBBO1: the game itself. Start-up and shut-down, the menu loop, the picture data and its
// loader, the menu screen, the talking cat with its praise and correction, the three exercises
// and the clip table.
#pragma once

#include <cstdint>

// ---- Picture data: NUBBO123.SHP, raw pictures back to back, addressed as Nubbo + offset -------

constexpr long kPictureBytes = 44984;  // the part of the file the game reads

constexpr int BigCatPic = 0;          // 150 x 166, the talking cat
constexpr int MouthRestPic = 24900;   // 16 x 15
constexpr int MouthOpenPic = 25140;   // 16 x 15
constexpr int MouthWrongPic = 25380;  // 16 x 15
constexpr int PaletteBlock = 25620;   // 256 x 3 bytes, intensities 0 to 63
constexpr int DigitCharset = 26388;   // ten 20 x 19 digits, 0 to 9
constexpr int BubblePic = 30188;      // 66 x 52
constexpr int SmallCatPic = 33620;    // 16 x 18
constexpr int MenuPicOne = 33908;     // 55 x 42
constexpr int MenuPicTwo = 36218;     // 8 x 10
constexpr int MenuPicThree = 36298;   // 55 x 32
constexpr int GenderPicZero = 38058;  // 17 x 38
constexpr int GenderPicOne = 38704;   // 17 x 38
constexpr int RangePic = 39350;       // 17 x 38
constexpr int TitlePic = 39996;       // 172 x 29

// ---- Voice clips ---------------------------------------------------------------------------

constexpr int kVoiceCount = 28;
constexpr long kVoiceBytes = 220384;  // the part of NUBBO123.VOX the clips use
// Clip n - 1 speaks the number n (1 to 20); the others:
constexpr int kClipPromptOne = 20;
constexpr int kClipShortPraise = 21;
constexpr int kClipPraiseGirl = 22;  // + Gender
constexpr int kClipWrongFirst = 24;
constexpr int kClipWrongSecond = 25;
constexpr int kClipPromptTwo = 26;
constexpr int kClipPromptThree = 27;

// Start offset of every clip in the voice file.
constexpr long kVoiceStart[kVoiceCount] = {0,      6932,   13194,  18312,  23164,  29056,  34815,
                                           41311,  47438,  54539,  61303,  67530,  75067,  83443,
                                           92086,  100026, 108435, 117885, 126630, 134269, 139590,
                                           151928, 156442, 166127, 174772, 182096, 193962, 206401};

// ---- Game state ----------------------------------------------------------------------------

extern std::int16_t Gender;   // 0 or 1: which praise clip and which menu picture is framed
extern std::int16_t Range;    // 20 or 10: the highest number asked
extern std::int16_t Option;   // the exercise running now (1 to 3), kept after it returns
extern std::int16_t Blaster;  // nonzero when voice output opened
extern std::uint8_t* Voices[kVoiceCount];
extern std::int16_t InputNumber;  // the value of the last answer
extern std::uint8_t Input[3];     // the answer field's text
extern std::uint8_t* Nubbo;       // the picture data, kPictureBytes long

// ---- The game ------------------------------------------------------------------------------

// The program: start-up, menu loop, shut-down. Returns the exit status of a normal end (0).
int NubboMain();

void LoadImage();
// Starts a clip of the table, only when voice output is open.
void Say(int clip);
// Waits for the playing clip to end (at once without voice output).
void WaitVoice();
void InitVoices();
void DrawMenu();

void Talk(std::int16_t syllables, std::int16_t pause);
void Bubble(std::uint8_t* number);
void GoodGirl();
void Oops();

void PartOne();
void PartTwo();
void PartThree();
void DrawNubbos(std::int16_t number);
