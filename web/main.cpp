// The game in the browser: the page's data folder holds the data files, the voice driver under
// DRV/ and the card setting is given, so the cat talks; the page gets the event trace. When the
// game ends (Esc in the menu) the page starts it again, as a games console would.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "progress/progress.h"

namespace {

// Where the page build places NUBBO123.SHP, NUBBO123.VOX and DRV/CT-VOICE.DRV.
constexpr const char* kDataDir = "/nubbo";

void TraceLine(std::uint32_t ms, const char* what, long value, bool with_value) {
  char line[64];
  if (with_value) {
    std::snprintf(line, sizeof line, "%u %s %ld", static_cast<unsigned>(ms), what, value);
  } else {
    std::snprintf(line, sizeof line, "%u %s", static_cast<unsigned>(ms), what);
  }
  web::PageTrace(line);
}

// clang-format off
// The calendar time the page fixed (?time=SECONDS), or -1.
EM_JS(int, nubbo_progress_calendar, (), {
  return NubboPage.calendar();
});
// One row of the record of answers for the page's store (progress-store.js).
EM_JS(void, nubbo_progress_row, (const char* line), {
  if (window.NubboProgressStore) NubboProgressStore.add(UTF8ToString(line));
});
// clang-format on

progress::Tracker tracker;

// The record of answers: the same tracker as the desktop and the runner. With a fixed calendar
// the time runs from it by the page's clock, as the runner's runs from --time.
void Record(platform::TraceEvent event, std::uint32_t ms, const void* tag) {
  static const long calendar = nubbo_progress_calendar();
  long long now = calendar >= 0 ? calendar + ms / 1000 : static_cast<long long>(std::time(nullptr));
  std::optional<progress::Row> row = tracker.See(event, tag, now);
  if (row) nubbo_progress_row(progress::FormatRow(*row).c_str());
}

// The lines of the headless runner's trace, so one test reads both.
void OnEvent(platform::TraceEvent event, std::uint32_t ms, const void* tag, int code) {
  Record(event, ms, tag);
  switch (event) {
    case platform::TraceEvent::SoundStart:
      TraceLine(ms, "play", progress::ClipOf(tag), true);
      break;
    case platform::TraceEvent::SoundIdle: TraceLine(ms, "idle", 0, false); break;
    case platform::TraceEvent::KeyRead: TraceLine(ms, "key", code, true); break;
  }
}

// clang-format off
// After a normal end: 1 when the page starts the game again (it may first reload into a newer
// build instead), 0 when it leaves the end on the screen.
EM_JS(int, nubbo_shell_again, (int status), {
  return window.NubboShell && NubboShell.programEnded(status) ? 1 : 0;
});
// 1 once the page is ready for the next run.
EM_JS(int, nubbo_shell_ready, (), {
  return NubboShell.readyAgain() ? 1 : 0;
});
// clang-format on

}  // namespace

int main() {
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  setenv("SOUND", kDataDir, 0);
  if (chdir(kDataDir) != 0) std::printf("The game's data folder %s is missing.\n", kDataDir);
  platform::SetTraceHook(OnEvent);
  for (;;) {
    int status = platform::Run(NubboMain);
    std::fflush(stdout);
    TraceLine(platform::Milliseconds(), "exit", status, true);
    // A failed start (status 1) leaves its message on the screen; starting again would only
    // fail again.
    if (status != 0 || !nubbo_shell_again(status)) {
      web::PageEnded(status);
      return status;
    }
    while (!nubbo_shell_ready()) emscripten_sleep(20);
  }
}
