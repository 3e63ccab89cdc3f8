// The game in the browser: the page's data folder holds the data files, the voice driver under
// DRV/ and the card setting is given, so the cat talks; the page gets the event trace.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/web/web.h"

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

// The lines of the headless runner's trace, so one test reads both.
void OnEvent(web::Event event, std::uint32_t ms, const void* tag, int code) {
  switch (event) {
    case web::Event::SoundStart: {
      long clip = -1;
      for (int i = 0; i < kVoiceCount; i++) {
        if (Voices[i] != nullptr && Voices[i] == tag) clip = i;
      }
      TraceLine(ms, "play", clip, true);
      break;
    }
    case web::Event::SoundIdle:
      TraceLine(ms, "idle", 0, false);
      break;
    case web::Event::KeyRead:
      TraceLine(ms, "key", code, true);
      break;
  }
}

}  // namespace

int main() {
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  setenv("SOUND", kDataDir, 0);
  if (chdir(kDataDir) != 0) std::printf("The game's data folder %s is missing.\n", kDataDir);
  web::SetTraceHook(OnEvent);
  int status = platform::Run(NubboMain);
  std::fflush(stdout);
  TraceLine(platform::Milliseconds(), "exit", status, true);
  web::PageEnded(status);
  return status;
}
