// Runs the game on the headless machine from a list of steps, in the manner of nubbo-replay,
// with a fixture picture file whose pictures are easy to recognise on the screen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace gametest {

// Colours of the fixture pictures (each picture is one flat colour, apart from the big cat).
constexpr std::uint8_t kCatUpper = 40;  // BigCatPic rows 0 to 119
constexpr std::uint8_t kCatLower = 41;  // BigCatPic rows 120 to 165
constexpr std::uint8_t kMouthRest = 50;
constexpr std::uint8_t kMouthOpen = 51;
constexpr std::uint8_t kMouthWrong = 52;
constexpr std::uint8_t kBubble = 53;
constexpr std::uint8_t kSmallCat = 54;
constexpr std::uint8_t kMenuOne = 55;
constexpr std::uint8_t kMenuTwo = 56;
constexpr std::uint8_t kMenuThree = 57;
constexpr std::uint8_t kGenderZero = 58;
constexpr std::uint8_t kGenderOne = 59;
constexpr std::uint8_t kRangePic = 60;
constexpr std::uint8_t kTitle = 61;
constexpr std::uint8_t kDigitZero = 100;  // digit d is 100 + d

// The fixture picture data, `bytes` long (the game reads the first 44,984).
std::vector<std::uint8_t> FixturePictures(std::size_t bytes = 44984);

// A fresh folder holding the given picture file (none when `pictures` is empty).
class GameDir {
 public:
  explicit GameDir(const std::vector<std::uint8_t>& pictures);
  ~GameDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// One step of a run. Keys are typed at the current virtual time.
struct Step {
  enum Kind { Keys, Wait, Sync, Do } kind;
  std::vector<std::pair<int, int>> keys;  // (character, scan)
  std::uint32_t ms = 0;
  std::function<void()> action;
};
Step Type(const std::string& keys);  // each character a key; '\x1b' Esc, '\b' Backspace
Step TypeExtended(int scan);         // Up 72, Left 75, Right 77, Down 80
Step WaitMs(std::uint32_t ms);
Step SyncKey();  // until the game waits for a key with nothing queued
Step Call(std::function<void()> action);

struct Event {
  platform::TraceEvent kind;
  std::uint32_t ms;
  int clip;  // for SoundStart: the index in Voices, -1 if none
  int code;  // for KeyRead
};

struct Result {
  int status = -1;
  std::string output;  // what the game printed on standard output
  std::vector<Event> events;
  std::vector<std::uint32_t> ready;  // virtual times at which a SyncKey was reached
  bool steps_done = false;           // every step ran before the game ended
};

// Runs NubboMain in `dir` (the working folder is restored afterwards). When the steps run out
// the game is closed like a window.
// `typed_ahead` is typed at time 0, before the game starts.
Result RunGame(const std::filesystem::path& dir, std::vector<Step> steps, long calendar = 0,
               const std::string& typed_ahead = "");

// Virtual time now, and the screen.
std::uint32_t Now();
std::uint8_t Pixel(int x, int y);
// True when the 8 x 8 glyph of `ch` is set in `color` at (x, y) wherever its bits are set.
bool GlyphShown(int x, int y, char ch, std::uint8_t color);

// The first calendar second whose random draws satisfy `wanted` (given the generator seeded
// as the game seeds it, freshly).
long SeedWhere(const std::function<bool()>& wanted);

}  // namespace gametest
