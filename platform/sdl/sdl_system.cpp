// The desktop machine's system part: the back end's start and stop, the signals and close
// requests that end a run, the event pump and the waits, and the clock.
#include <SDL.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

// Where the window system's connection cannot be watched beside the signal pipe (Wayland), waits
// are cut to this, so a signal is seen this soon.
constexpr Uint32 kSignalCheckMs = 100;
constexpr Uint32 kIdleSleepMs = 2;        // one pass of the game's busy wait on a clip
constexpr int kLongestShutdownMs = 1000;  // sound device and SDL shut-down, at most

const auto clock_start = std::chrono::steady_clock::now();

// ---- Close requests -------------------------------------------------------------------------

volatile std::sig_atomic_t signal_close = 0;
bool close_requested = false;
// The signals that end the run: Ctrl+C, a terminal closed, a session ending.
constexpr int kCloseSignals[] = {SIGINT, SIGHUP, SIGTERM};
struct sigaction old_actions[3];

// The signal may land on any thread. It only sets the flag and writes a byte to a pipe, which the
// game's waits watch beside the window system's connection (a self-pipe: no thread, nothing a
// sudden exit could find still running).
int signal_pipe[2] = {-1, -1};

void OnSignal(int) {
  signal_close = 1;
  if (signal_pipe[1] >= 0) {
    int saved = errno;
    char byte = 's';
    [[maybe_unused]] ssize_t ignored = write(signal_pipe[1], &byte, 1);  // full pipe: already woken
    errno = saved;
  }
}

void OpenSignalPipe() {
  if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    signal_pipe[0] = signal_pipe[1] = -1;  // signals are still seen, at the next wake-up
  }
}

void CloseSignalPipe() {
  if (signal_pipe[0] < 0) return;
  int read_end = signal_pipe[0], write_end = signal_pipe[1];
  signal_pipe[0] = signal_pipe[1] = -1;
  close(read_end);
  close(write_end);
}

void DrainSignalPipe() {
  char bytes[64];
  while (signal_pipe[0] >= 0 && read(signal_pipe[0], bytes, sizeof bytes) > 0) {
  }
}

void HandleEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT: close_requested = true; break;
    case SDL_KEYDOWN: OnKeyDown(event.key); break;
    case SDL_KEYUP: OnKeyUp(event.key); break;
    case SDL_TEXTINPUT: OnText(event.text.text); break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) close_requested = true;
      if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
          event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
          event.window.event == SDL_WINDOWEVENT_RESIZED) {
        WindowNeedsRedraw();
      }
      break;
    case SDL_MOUSEBUTTONDOWN: OnMouseDown(event.button); break;
    case SDL_AUDIODEVICEREMOVED: OnAudioDeviceRemoved(event.adevice); break;
    case SDL_JOYDEVICEADDED: OnPadAdded(event.jdevice.which); break;
    case SDL_JOYDEVICEREMOVED: OnPadRemoved(event.jdevice.which); break;
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP:
      PressSwitch({sdl_hooks::SwitchPress::PadButton, event.jbutton.button,
                   event.type == SDL_JOYBUTTONDOWN},
                  event.jbutton.timestamp);
      break;
    default: break;
  }
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i)
    sigaction(kCloseSignals[i], &old_actions[i], nullptr);
  CloseSignalPipe();
}

void WaitUntil(double target_ms) {
  for (;;) {
    Pump();
    ServicePresent();
    if (NowMs() >= target_ms) return;
    WaitSlice(target_ms);
  }
}

}  // namespace

// ---- Clock --------------------------------------------------------------------------------

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock_start)
      .count();
}

// ---- Event pump and waits -------------------------------------------------------------------

void Pump() {
  // One pump, then the queue drained (each SDL_PollEvent would ask the window system again).
  SDL_PumpEvents();
  DrainSignalPipe();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
    HandleEvent(event);
  ServiceSound();
  if (signal_close || close_requested) platform::Exit(0);
  TickHooks();
}

void WaitSlice(double until_ms) {
  double now = NowMs();
  double wait = std::min<double>(until_ms - now, kLongestWaitMs);
  wait = std::min(wait, PictureDueMs() - now);
  wait = std::min(wait, TickDueMs() - now);  // the program's next tick
  Uint32 ms = wait <= 0 ? 0 : static_cast<Uint32>(std::ceil(wait));
  if (ms == 0 || signal_close) return;
  // Whatever the window system has sent is taken in first: the wait below sees only what comes
  // after. Anything queued is left for Pump.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  int window_system_fd = WindowSystemFd();
  if (window_system_fd >= 0 || !WindowSystemHasEvents()) {
    pollfd watched[2];
    int count = 0;
    if (signal_pipe[0] >= 0) watched[count++] = pollfd{signal_pipe[0], POLLIN, 0};
    if (window_system_fd >= 0) watched[count++] = pollfd{window_system_fd, POLLIN, 0};
    poll(watched, static_cast<nfds_t>(count), static_cast<int>(ms));  // EINTR: a signal came
  } else {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(ms, kSignalCheckMs)));
  }
}

}  // namespace platform::sdl

namespace platform {

// ---- Back end start and stop ----------------------------------------------------------------

namespace machine {

bool BackendStart() {
  using namespace sdl;
  signal_close = 0;
  close_requested = false;
  // Our own handlers: SIGINT, SIGHUP and SIGTERM end the run at the next blocking point.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (!sdl::OpenWindow()) return false;

  struct sigaction action {};
  OpenSignalPipe();
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i)
    sigaction(kCloseSignals[i], &action, &old_actions[i]);

  sdl::StartSwitchPads();
  sdl::SetKeyWaiting(false);
  sdl::ResetKeys();
  sdl::OpenTrace();  // after the signals: a close request from here on ends the run cleanly
  if (VideoMode() == kGraphicsMode) BackendVideoModeChanged(kGraphicsMode);
  return true;
}

void BackendStop() {
  using namespace sdl;
  RestoreSignals();  // a second Ctrl+C during the shut-down ends the program at once
  // The window goes first, so it is gone from the screen however long the sound device takes.
  sdl::CloseWindow();
  sdl::StopPadsAndOverlay();
  // Closing the sound device waits for its thread, and a sound server that hangs would hold the
  // program long after its window has gone (once seen: 1.8 s). Past a bound the process ends;
  // after a close request that is the status asked for, otherwise it counts as a failure.
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool asked_to_close = signal_close || close_requested;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done_signal.wait_for(lock, std::chrono::milliseconds(kLongestShutdownMs),
                              [&] { return done; })) {
      std::fprintf(stderr, "nubbo123: the sound device did not close in time; ending without it\n");
      std::fflush(stdout);
      std::_Exit(asked_to_close ? 0 : 1);
    }
  });
  SoundClose();
  SDL_Quit();
  sdl::CloseTrace();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  done_signal.notify_one();
  watchdog.join();
}

}  // namespace machine

// ---- Time ---------------------------------------------------------------------------------

std::uint32_t Milliseconds() { return static_cast<std::uint32_t>(sdl::NowMs()); }

void delay(unsigned ms) {
  sdl::PictureMayHaveChanged();
  sdl::WaitUntil(sdl::NowMs() + ms);
}

void WaitRetrace() {
  // The next 70 Hz frame start by the clock, strictly after now; the picture goes out there.
  double now = sdl::NowMs();
  double target = (std::floor(now / sdl::kFrameMs) + 1) * sdl::kFrameMs;
  sdl::WaitUntil(target);
  sdl::Present();
}

void Idle() {
  // The busy wait on a clip: a short sleep, and a look for a changed picture once a frame.
  sdl::Pump();
  sdl::PictureMayHaveChanged();
  sdl::ServicePresent();
  SDL_Delay(sdl::kIdleSleepMs);
}

long time() {
  long seconds = static_cast<long>(std::time(nullptr));
  sdl::TraceLine("time", seconds);
  return seconds;
}

}  // namespace platform
