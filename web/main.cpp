// The game in the browser: the page's data folder holds the data files, the voice driver under
// DRV/ and the card setting is given, so the cat talks; the page gets the event trace. When the
// game ends (Esc in the menu) the page starts it again, as a games console would.
#include <emscripten.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/web/web.h"
#include "progress/practice.h"
#include "progress/progress.h"
#include "progress/record.h"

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
// The practice of the child who plays now (web/practice.js), "SET plain|missed record|none NAME"
// or "" for none (`which` 0), or the record's rows as text (`which` 1): written
// into `buffer` when it has room; returns the text's length in bytes.
EM_JS(int, nubbo_practice_text, (int which, char* buffer, int size), {
  var text = !window.NubboPractice ? "" : which === 0 ? NubboPractice.current() : NubboPractice.record();
  var length = lengthBytesUTF8(text);
  if (length < size) stringToUTF8(text, buffer, size);
  return length;
});
// clang-format on

progress::Tracker tracker;

// The page's practice: read again at every number, since a parent may change it or another child
// may be picked while the game runs.
std::string practice_text;
std::unique_ptr<progress::Chooser> chooser;

std::string PracticeText(int which) {
  std::string text(256, '\0');
  int length = nubbo_practice_text(which, text.data(), static_cast<int>(text.size()));
  if (length >= static_cast<int>(text.size())) {
    if (length > progress::kMaxRecordBytes) return {};  // longer than any record is read
    text.assign(static_cast<std::size_t>(length) + 1, '\0');
    length = nubbo_practice_text(which, text.data(), static_cast<int>(text.size()));
    if (length >= static_cast<int>(text.size())) return {};
  }
  text.resize(static_cast<std::size_t>(length));
  return text;
}

int ChooseNumber(int drawn, int range) {
  std::string text = PracticeText(0);
  if (text != practice_text || (chooser == nullptr && !text.empty())) {
    practice_text = text;
    chooser.reset();
    progress::Practice practice;
    // "SET plain|missed record|none NAME": the rest only tells one child's setting from another's
    // and whether their rows were read yet; any change starts the chooser afresh.
    std::size_t space = text.find(' ');
    std::string order = space == std::string::npos ? "" : text.substr(space + 1, 6);
    if (space != std::string::npos &&
        progress::ParseNumberSet(text.substr(0, space), &practice.numbers)) {
      practice.missed_first = order == "missed";
      chooser = std::make_unique<progress::Chooser>(
          practice,
          static_cast<std::uint32_t>(nubbo_progress_calendar() >= 0 ? nubbo_progress_calendar()
                                                                    : std::time(nullptr)));
      if (practice.missed_first) {
        // What this child answered before: the rows of NAME, after the third word.
        std::size_t name = text.find(' ', space + 1);
        if (name != std::string::npos) name = text.find(' ', name + 1);
        chooser->Learn(progress::ParseRecord(PracticeText(1)),
                       name == std::string::npos ? "" : std::string_view(text).substr(name + 1));
      }
    }
  }
  return chooser ? chooser->Choose(drawn, range) : drawn;
}

// The record of answers: the same tracker as the desktop and the runner. With a fixed calendar
// the time runs from it by the page's clock, as the runner's runs from --time.
void Record(platform::TraceEvent event, std::uint32_t ms, const void* tag) {
  static const long calendar = nubbo_progress_calendar();
  long long now = calendar >= 0 ? calendar + ms / 1000 : static_cast<long long>(std::time(nullptr));
  std::optional<progress::Row> row = tracker.See(event, tag, now);
  if (row) {
    nubbo_progress_row(progress::FormatRow(*row).c_str());
    if (chooser) chooser->Answered(row->exercise, row->asked, row->right);
  }
}

// The lines of the headless runner's trace, so one test reads both.
void OnEvent(platform::TraceEvent event, std::uint32_t ms, const void* tag, int code) {
  Record(event, ms, tag);
  switch (event) {
    case platform::TraceEvent::SoundStart:
      if (tag == platform::AgainTag()) {
        TraceLine(ms, "again", 0, false);
      } else {
        TraceLine(ms, "play", progress::ClipOf(tag), true);
      }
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
  platform::SetNumberChooser(ChooseNumber);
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
