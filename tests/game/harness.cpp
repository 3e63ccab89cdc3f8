/*
 * Builds fixture picture files, runs NubboMain headless under a scripted list of steps, and reads
 * the screen back afterwards. RunGame stores the steps, a step cursor and the Result in file-level
 * globals, then installs Hook as the platform trace hook and Drive as the headless driver. Each
 * time the game blocks, Drive takes steps until a Wait or Sync suspends it, while Hook appends
 * each traced event to the same Result. Because this state is global, only one RunGame can be
 * active at a time.
 */
#include "tests/game/harness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "game/nubbo1.h"
#include "platform/platform.h"

namespace gametest {

std::vector<std::uint8_t> FixturePictures(std::size_t bytes) {
  // The buffer starts at no less than 44,984 bytes so every fill below stays in range; the final
  // resize then truncates to `bytes`, so FixturePictures(1000) keeps only the first 1000 bytes.
  std::vector<std::uint8_t> data(bytes < 44984 ? 44984 : bytes, 0);
  auto fill = [&](int offset, int size, std::uint8_t color) {
    for (int i = 0; i < size; i++) data[offset + i] = color;
  };
  for (int row = 0; row < 166; row++)
    fill(BigCatPic + row * 150, 150, row < 120 ? kCatUpper : kCatLower);
  fill(MouthRestPic, 240, kMouthRest);
  fill(MouthOpenPic, 240, kMouthOpen);
  fill(MouthWrongPic, 240, kMouthWrong);
  // The 768 palette bytes stay within 0..63; for example, i = 10 gives 70 % 64 = 6.
  for (int i = 0; i < 768; i++) data[PaletteBlock + i] = static_cast<std::uint8_t>((i * 7) % 64);
  for (int d = 0; d < 10; d++)
    fill(DigitCharset + 380 * d, 380, static_cast<std::uint8_t>(kDigitZero + d));
  fill(BubblePic, 66 * 52, kBubble);
  fill(SmallCatPic, 16 * 18, kSmallCat);
  fill(MenuPicOne, 55 * 42, kMenuOne);
  fill(MenuPicTwo, 8 * 10, kMenuTwo);
  fill(MenuPicThree, 55 * 32, kMenuThree);
  fill(GenderPicZero, 17 * 38, kGenderZero);
  fill(GenderPicOne, 17 * 38, kGenderOne);
  fill(RangePic, 17 * 38, kRangePic);
  fill(TitlePic, 172 * 29, kTitle);
  for (std::size_t i = 44984; i < data.size(); i++) data[i] = 0xEE;  // never read
  data.resize(bytes);
  return data;
}

GameDir::GameDir(const std::vector<std::uint8_t>& pictures) {
  // The pid keeps folders apart between processes and the counter keeps them apart within one;
  // remove_all clears anything left at that name.
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("nubbo-game-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  // An empty vector writes no picture file, so a test can run the game without one.
  if (!pictures.empty()) {
    std::ofstream out(path_ / "NUBBO123.SHP", std::ios::binary);
    out.write(reinterpret_cast<const char*>(pictures.data()),
              static_cast<std::streamsize>(pictures.size()));
  }
}

GameDir::~GameDir() {
  // This overload reports failure in `error` instead of throwing, so the destructor cannot throw.
  std::error_code error;
  std::filesystem::remove_all(path_, error);
}

Step Type(const std::string& keys) {
  Step step{Step::Keys, {}, 0, {}};
  for (char ch : keys) {
    int scan = 0;
    if (ch == '\x1b') scan = 1;
    if (ch == '\b') scan = 14;
    // Digits map to keyboard scan codes: '1' to '9' give 2 to 10 (for '5', 5 - 1 + 2 = 6) and '0'
    // gives 11. Any other character is sent with scan 0.
    if (ch >= '1' && ch <= '9') scan = ch - '1' + 2;
    if (ch == '0') scan = 11;
    step.keys.emplace_back(static_cast<unsigned char>(ch), scan);
  }
  return step;
}

Step TypeExtended(int scan) { return Step{Step::Keys, {{0, scan}}, 0, {}}; }
Step WaitMs(std::uint32_t ms) { return Step{Step::Wait, {}, ms, {}}; }
Step SyncKey() { return Step{Step::Sync, {}, 0, {}}; }
Step Call(std::function<void()> action) { return Step{Step::Do, {}, 0, std::move(action)}; }

namespace {

// These are set only by RunGame and are null outside a run.
std::vector<Step>* Steps = nullptr;
std::size_t Next = 0;
Result* Current = nullptr;
enum class Mode { Running, Waiting, Syncing } State;
std::uint32_t WaitUntil = 0;

void Hook(platform::TraceEvent event, std::uint32_t ms, const void* tag, int code) {
  int clip = -1;
  if (event == platform::TraceEvent::SoundStart) {
    // A SoundStart tag is matched against the Voices pointers; the last match wins, and clip stays
    // -1 when none match.
    for (int i = 0; i < kVoiceCount; i++) {
      if (Voices[i] != nullptr && Voices[i] == tag) clip = i;
    }
  }
  Current->events.push_back(Event{event, ms, clip, code});
}

void Drive(headless::Block where) {
  std::uint32_t now = platform::Milliseconds();
  // During a wait, an early wake-up only re-arms the wake time and returns.
  if (State == Mode::Waiting) {
    if (now < WaitUntil) {
      headless::WakeAt(WaitUntil);
      return;
    }
    State = Mode::Running;
  }
  if (State == Mode::Syncing) {
    // A pending sync is met only by a block in KeyWait; any other block keeps it pending.
    if (where != headless::Block::KeyWait) {
      headless::WakeAt(headless::kNever);
      return;
    }
    Current->ready.push_back(now);
    State = Mode::Running;
  }
  headless::WakeAt(headless::kNever);
  bool typed = false;
  while (Next < Steps->size()) {
    Step& step = (*Steps)[Next++];
    switch (step.kind) {
      case Step::Keys:
        for (auto [ascii, scan] : step.keys) headless::TypeKeyAt(now, ascii, scan);
        typed = true;
        break;
      case Step::Wait:
        // WaitMs(0) is skipped and does not suspend.
        if (step.ms == 0) break;
        WaitUntil = now + step.ms;
        State = Mode::Waiting;
        headless::WakeAt(WaitUntil);
        return;
      case Step::Sync:
        // A sync is met at once only if this call typed nothing. Keys typed in the same call must
        // be read first, so the sync waits for a later KeyWait block.
        if (where == headless::Block::KeyWait && !typed) {
          Current->ready.push_back(now);
          break;
        }
        State = Mode::Syncing;
        return;
      case Step::Do: step.action(); break;
    }
  }
  // Out of steps: the game runs on until it waits for a key that never comes.
  Current->steps_done = true;
}

}  // namespace

Result RunGame(const std::filesystem::path& dir, std::vector<Step> steps, long calendar,
               const std::string& typed_ahead) {
  Result result;
  Steps = &steps;
  Next = 0;
  Current = &result;
  State = Mode::Running;
  std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  headless::Reset();
  headless::SetCalendarTime(calendar);
  platform::SetTraceHook(Hook);
  headless::SetDriver(Drive);
  // These keys are queued at time 0 before Run, so the game finds them already waiting.
  for (auto [ascii, scan] : Type(typed_ahead).keys) headless::TypeKeyAt(0, ascii, scan);
  testing::internal::CaptureStdout();
  result.status = platform::Run(NubboMain);
  result.output = testing::internal::GetCapturedStdout();
  // Failures reported from inside the run were captured with the game's output: show them.
  if (testing::Test::HasFailure()) std::fputs(result.output.c_str(), stderr);
  headless::SetDriver(nullptr);
  platform::SetTraceHook(nullptr);
  std::filesystem::current_path(home);
  // Next moves past a step as soon as it is taken, so a final Wait or Sync counts as done here
  // even if the game ended before it finished.
  if (Next >= steps.size()) result.steps_done = true;
  Steps = nullptr;
  Current = nullptr;
  return result;
}

std::uint32_t Now() { return platform::Milliseconds(); }

std::uint8_t Pixel(int x, int y) { return platform::FrameBuffer()[y * platform::kScreenWidth + x]; }

bool GlyphShown(int x, int y, char ch, std::uint8_t color) {
  // Each glyph takes 8 bytes, one per row, with bit 0x80 as the leftmost pixel. Pixels of unset
  // bits are not checked.
  const std::uint8_t* glyph = platform::DefaultFont() + 8 * static_cast<unsigned char>(ch);
  for (int row = 0; row < 8; row++) {
    for (int bit = 0; bit < 8; bit++) {
      if ((glyph[row] & (0x80 >> bit)) != 0 && Pixel(x + bit, y + row) != color) return false;
    }
  }
  return true;
}

long SeedWhere(const std::function<bool()>& wanted) {
  // The seeds 0 to 65535 are tried in order; -1 means none satisfied `wanted`.
  for (long seed = 0; seed < 65536; seed++) {
    platform::srand(static_cast<unsigned>(seed));
    if (wanted()) return seed;
  }
  return -1;
}

}  // namespace gametest
