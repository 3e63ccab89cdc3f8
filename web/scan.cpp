// Switch access for the page: the scanning driver the desktop and the replay runner use, driven by
// the page's switches (web/scan.js) through these few C functions. The page's clock is the game's
// (platform::Milliseconds), the screen is read from the game's own frame buffer, and what is
// framed, chosen and said is the driver's: scan.js only draws and plays it.
#include <emscripten.h>

#include <memory>
#include <string>

#include "platform/platform.h"
#include "access/scanner.h"
#include "web/page_keys.h"

namespace {

namespace sa = switch_access;

std::unique_ptr<sa::Driver> driver;
sa::Seen seen;
int said = -1;     // the item the last call asked to be said, or -1
std::string text;  // the settings' words, for the page

// The chosen item + 1, or 0; what to say is kept for nubbo_scan_said.
int Took(const sa::Output& out) {
  if (out.say) said = static_cast<int>(*out.say);
  return out.chosen ? static_cast<int>(*out.chosen) + 1 : 0;
}

std::uint32_t Before(int age_ms) {
  std::uint32_t now = platform::Milliseconds();
  std::uint32_t age = age_ms > 0 ? static_cast<std::uint32_t>(age_ms) : 0;
  return age < now ? now - age : 0;
}

}  // namespace

extern "C" {

// The settings as the words switch_access::ParseSettings reads; 1 when they were taken, 0 (and
// the settings in use kept) when not.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_configure(const char* words) {
  sa::Settings settings;
  std::string why;
  if (words == nullptr || !sa::ParseSettings(words, &settings, &why)) return 0;
  driver = std::make_unique<sa::Driver>(settings);
  seen = sa::Seen{};
  said = -1;
  return 1;
}

// The settings in use, as words (the defaults filled in): for the parents' area.
EMSCRIPTEN_KEEPALIVE const char* nubbo_scan_settings() {
  text = driver ? sa::SettingsText(driver->settings()) : sa::SettingsText(sa::Settings{});
  return text.c_str();
}

// What the page sees now: graphics mode (0 in text mode, which offers nothing), the game waiting
// for a key with none queued, a clip of the game's playing. Returns the item chosen + 1, or 0.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_update(int graphics, int listening, int speaking) {
  if (!driver) return 0;
  seen.screen = graphics ? sa::ScreenOf(platform::FrameBuffer()) : sa::Screen::None;
  seen.choices = 0;
  seen.range_shown = sa::RangeShown(platform::FrameBuffer());
  seen.listening = listening != 0;
  seen.speaking = speaking != 0;
  return Took(driver->Update(seen, platform::Milliseconds()));
}

// "Who is playing?" shows `count` children over the game: they are what is scanned, and the
// page is always listening to it. Returns the item chosen + 1, or 0.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_update_choices(int count) {
  if (!driver) return 0;
  seen.screen = sa::Screen::Choices;
  seen.choices = count;
  seen.listening = true;
  seen.speaking = false;
  return Took(driver->Update(seen, platform::Milliseconds()));
}

// A switch (0 next, 1 choose) went down or up `age_ms` ago (the event's own time). Returns the
// item chosen + 1, or 0.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_down(int which, int age_ms) {
  if (!driver) return 0;
  return Took(driver->Down(which == 0 ? sa::Switch::Next : sa::Switch::Choose, Before(age_ms)));
}
EMSCRIPTEN_KEEPALIVE int nubbo_scan_up(int which, int age_ms) {
  if (!driver) return 0;
  return Took(driver->Up(which == 0 ? sa::Switch::Next : sa::Switch::Choose, Before(age_ms)));
}

// The framed items as bits (1 << item), with page::kScanWaitingBit while the game is not listening;
// 0 when nothing is framed.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_framed() {
  if (!driver) return 0;
  sa::Frame frame = driver->Framed();
  int bits = 0;
  for (int i = 0; i < frame.count; i++) bits |= 1 << static_cast<int>(frame.items[i]);
  if (bits != 0 && frame.waiting) bits |= page::kScanWaitingBit;
  return bits;
}

// The item to say since the last call, or -1.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_said() {
  int item = said;
  said = -1;
  return item;
}

// Milliseconds until the driver wants to be looked at again, or -1 for not by itself.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_wake() {
  if (!driver) return -1;
  std::uint32_t at = driver->NextWake();
  if (at == sa::kNever) return -1;
  std::uint32_t now = platform::Milliseconds();
  return at > now ? static_cast<int>(at - now) : 0;
}

// A gamepad's button as a switch: 0 next, 1 choose (the same table as the desktop's).
EMSCRIPTEN_KEEPALIVE int nubbo_scan_pad(int button) {
  return sa::PadSwitch(button) == sa::Switch::Choose ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE const char* nubbo_scan_name(int item) {
  if (item < 0 || item >= sa::kItemCount) return "";
  return sa::ItemName(static_cast<sa::Item>(item));
}

// The stroke the item types on the screen shown now, as character code * 256 + scan code; the
// way home is the page's own request, not a key (-1).
EMSCRIPTEN_KEEPALIVE int nubbo_scan_stroke(int item) {
  if (item < 0 || item >= sa::kItemCount || item == static_cast<int>(sa::Item::Menu)) return -1;
  sa::Stroke stroke =
      sa::StrokeFor(static_cast<sa::Item>(item), sa::RangeShown(platform::FrameBuffer()));
  return stroke.ascii * 256 + stroke.scan;
}

// How the item is said: its clip (0 and up), or minus the pitch of its tone.
EMSCRIPTEN_KEEPALIVE int nubbo_scan_preview(int item) {
  if (item < 0 || item >= sa::kItemCount) return -440;
  sa::Preview preview =
      sa::PreviewOf(static_cast<sa::Item>(item), sa::RangeShown(platform::FrameBuffer()));
  return preview.clip >= 0 ? preview.clip : -preview.tone_hz;
}

}  // extern "C"
