// The desktop machine's trace lines, for a program that watches the game (the desktop tests): with
// NUBBO_TRACE naming a file, one line an event is appended to it as it happens, in the headless
// runner's form where the runner has the event:
//   <ms> play <clip>       a sound started (its clip number, -1 for a sound of the program's own)
//   <ms> idle              the sound played out and nothing replaced it
//   <ms> key <code>        the game took a key code
//   <ms> ready             the game, or a screen of the program, waits for a key with none
//                          waiting, and the window shows everything drawn: told once after each
//                          key taken and each new picture sent
// and the machine's own:
//   <ms> time <seconds>    the game read the calendar time (it seeds its numbers with it)
// and the desktop program's, written through the trace sink (sdl_hooks.h):
//   <ms> switch space|enter|pad      a switch pressed down, taken by switch access
//                                    (desktop/switches.cpp)
//   <ms> screen open|closed          a screen of the program over the game, or as the program
//                                    (desktop/screen.cpp)
//   <ms> screen key <code>           that screen took a key (as ReadScreenKey gives it)
// Each line goes out in one write as it happens, so a reader sees it at once and a killed game
// loses none.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

int trace_fd = -1;
bool ready_told = false;  // "ready" was written and nothing was taken or shown since
platform::sdl_hooks::ClipNamer clip_namer = nullptr;

void Write(const char* what, const long* value) {
  if (trace_fd < 0) return;
  char line[96];
  unsigned ms = static_cast<unsigned>(platform::Milliseconds());
  int length = value != nullptr ? std::snprintf(line, sizeof line, "%u %s %ld\n", ms, what, *value)
                                : std::snprintf(line, sizeof line, "%u %s\n", ms, what);
  if (length <= 0 || length >= static_cast<int>(sizeof line)) return;
  ssize_t written;
  do {
    written = write(trace_fd, line, static_cast<std::size_t>(length));
  } while (written < 0 && errno == EINTR);
  if (written != length) {
    // A full disk or a file taken away: the game plays on without its trace.
    close(trace_fd);
    trace_fd = -1;
  }
}

}  // namespace

void OpenTrace() {
  CloseTrace();
  ready_told = false;
  const char* path = std::getenv("NUBBO_TRACE");
  if (path == nullptr || *path == 0) return;
  // Appended to a regular file only, never through a link; a named pipe or a device is refused
  // without waiting for it.
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A pipe with no reader (ENXIO) and a folder are no regular files either.
    std::printf("nubbo123: no trace written: %s: %s\n", path,
                errno == ELOOP                      ? "it is a link"
                : errno == ENXIO || errno == EISDIR ? "it is not a regular file"
                                                    : std::strerror(errno));
    std::fflush(stdout);
    return;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    std::printf("nubbo123: no trace written: %s: it is not a regular file\n", path);
    std::fflush(stdout);
    close(fd);
    return;
  }
  trace_fd = fd;
}

void CloseTrace() {
  if (trace_fd >= 0) close(trace_fd);
  trace_fd = -1;
}

void TraceGameEvent(platform::TraceEvent event, const void* tag, int code) {
  if (trace_fd < 0) return;
  long value = code;
  switch (event) {
    case platform::TraceEvent::SoundStart:
      value = clip_namer != nullptr ? clip_namer(tag) : -1;
      Write("play", &value);
      break;
    case platform::TraceEvent::SoundIdle: Write("idle", nullptr); break;
    case platform::TraceEvent::KeyRead: Write("key", &value); break;
  }
}

void TraceLine(const char* what) { Write(what, nullptr); }
void TraceLine(const char* what, long value) { Write(what, &value); }

void TraceWaitingForKey() {
  if (trace_fd < 0 || ready_told) return;
  if (!std::isinf(PictureDueMs())) return;  // a picture is still to go out
  ready_told = true;
  Write("ready", nullptr);
}

void TraceTaken() { ready_told = false; }

}  // namespace platform::sdl

void platform::sdl_hooks::SetClipNamer(ClipNamer namer) { platform::sdl::clip_namer = namer; }
