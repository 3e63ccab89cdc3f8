// The desktop machine: SDL2 shows the frame buffer in a 4:3 window (full screen at start),
// turns key events into the BIOS key strokes of a PC, paces the retrace wait by the clock and
// plays the voice driver's samples on the sound device.
//
// Threads: everything runs on the game's thread except the audio callback, which only pulls and
// resamples samples under the device lock. Every `ended` callback is called on the game's
// thread: inside SoundStart/SoundStop/SoundClose for the sound they cut, and at the next
// blocking point (getch, kbhit, delay, WaitRetrace, Idle) for a sound that played out or whose
// device went away.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <ctime>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl.h"
#include "platform/sdl/sdl_testing.h"

#include "nubbo_icon.h"  // made at build time from the cat picture

namespace {

constexpr double kFrameMs = 1000.0 / 70.0;
// Waits for events last at most this long: a closed window and a signal wake them at once (see
// WaitSlice), so an idle menu need wake only twice a second. A played-out sound is handed over at
// the next wake or blocking point, which is soon enough: the game looks only in its busy wait.
constexpr Uint32 kLongestWaitMs = 500;
// Where the window system's connection cannot be watched beside the signal pipe (Wayland), waits
// are cut to this, so a signal is seen this soon.
constexpr Uint32 kSignalCheckMs = 100;
constexpr Uint32 kIdleSleepMs = 2;  // one pass of the game's busy wait on a clip
constexpr int kLongestShutdownMs = 1000;  // sound device and SDL shut-down, at most

// ---- Clock --------------------------------------------------------------------------------

const auto clock_start = std::chrono::steady_clock::now();

double NowMs() {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clock_start)
      .count();
}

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
// The window system's connection, watched in waits; -1 when there is none to watch.
int window_system_fd = -1;
// Whether the video driver has events of its own to wait for (not the offscreen driver).
bool window_system_events = true;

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

// ---- Window -------------------------------------------------------------------------------
//
// The picture goes straight into the window's own surface through our nearest-pixel scaler, and
// only when something changed: no GPU renderer is loaded (on a machine without one, the software
// OpenGL stand-in alone cost 170 ms at start, 80 MB and eight threads), and an unchanged screen
// costs one 64,000-byte compare a frame.

SDL_Window* window = nullptr;
bool fullscreen = true;
bool window_shown = false;
bool present_pending = false;   // something may have been drawn: look at the next frame's time
bool resend_all = true;         // the whole window must be drawn (shown, resized, uncovered)
bool managed = true;            // a window manager (or compositor) looks after full screen
double last_present_ms = -1e9;  // last time pixels went to the window
double last_check_ms = -1e9;    // last time the frame buffer was compared
int presents = 0;               // pictures sent to the window (tests)

// What the window shows now: the frame buffer and palette it was drawn from, and the surface
// and view they were drawn into.
std::uint8_t shown_pixels[platform::kScreenBytes];
std::uint8_t shown_palette[768];
SDL_Surface* shown_surface = nullptr;
int shown_width = 0;
int shown_height = 0;
std::vector<int> column_source;  // for each column of the view, the frame buffer's column

SDL_Rect FourByThreeView(int width, int height) {
  SDL_Rect view;
  if (width * 3 > height * 4) {
    view.h = height;
    view.w = height * 4 / 3;
  } else {
    view.w = width;
    view.h = width * 3 / 4;
  }
  view.x = (width - view.w) / 2;
  view.y = (height - view.h) / 2;
  return view;
}

// Whether an X11 window manager runs: without one, nobody answers SDL's full-screen request, the
// window keeps its size while SDL believes it covers the screen, and SDL first waits 100 ms for
// the answer. Other video drivers always have a compositor. Xlib is already loaded by SDL; its
// three calls are looked up there so the game does not link it.
bool WindowManagerPresent() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  void* xlib = SDL_LoadObject("libX11.so.6");
  if (xlib == nullptr) return true;
  auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(SDL_LoadFunction(xlib, "XInternAtom"));
  auto get = reinterpret_cast<int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*,
                                      unsigned long*, unsigned long*, unsigned char**)>(
      SDL_LoadFunction(xlib, "XGetWindowProperty"));
  auto release = reinterpret_cast<int (*)(void*)>(SDL_LoadFunction(xlib, "XFree"));
  bool present = true;
  if (intern != nullptr && get != nullptr && release != nullptr) {
    Display* display = info.info.x11.display;
    // An EWMH window manager names its check window on the root window.
    Atom check = intern(display, "_NET_SUPPORTING_WM_CHECK", True);
    present = false;
    if (check != None) {
      Atom type = None;
      int format = 0;
      unsigned long items = 0, after = 0;
      unsigned char* data = nullptr;
      if (get(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type, &format,
              &items, &after, &data) == Success) {
        present = items > 0;
      }
      if (data != nullptr) release(data);
    }
  }
  SDL_UnloadObject(xlib);
  return present;
}

// The display's connection went away (a session ending, the X server killed). Xlib's own handler
// would exit from inside its call, running the program's static destructors while the sound
// device's thread still plays. The game has nothing to save and nothing to remove, so it ends
// here at once with the status of a close request.
int OnDisplayLost(Display*) {
  std::fputs("nubbo123: the display went away; the game ends\n", stdout);
  std::fflush(nullptr);
  _exit(0);
}

// Finds what waits can watch for window-system events, and takes over the display-lost handler.
void WatchWindowSystem() {
  window_system_fd = -1;
  const char* driver = SDL_GetCurrentVideoDriver();
  window_system_events = !(driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                 std::strcmp(driver, "dummy") == 0));
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  window_system_fd = ConnectionNumber(info.info.x11.display);
  void* xlib = SDL_LoadObject("libX11.so.6");  // already loaded by SDL; this only finds it
  if (xlib == nullptr) return;
  auto set_handler = reinterpret_cast<XIOErrorHandler (*)(XIOErrorHandler)>(
      SDL_LoadFunction(xlib, "XSetIOErrorHandler"));
  if (set_handler != nullptr) set_handler(OnDisplayLost);
  SDL_UnloadObject(xlib);
}

// The window's place when it is not full screen: the largest whole multiple of 320 x 240 that
// fits 90 % of the display's usable area (every game pixel then the same size), or failing that
// the largest 4:3 size that fits; centred in the usable area, so never off the screen.
SDL_Rect WindowedBounds() {
  int display = window != nullptr ? std::max(SDL_GetWindowDisplayIndex(window), 0) : 0;
  SDL_Rect usable{0, 0, 0, 0};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
    if (SDL_GetDisplayBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) {
      usable = SDL_Rect{0, 0, 1024, 768};
    }
  }
  int room_width = usable.w * 9 / 10, room_height = usable.h * 9 / 10;
  int times = std::min(room_width / 320, room_height / 240);
  SDL_Rect bounds;
  if (times >= 1) {
    bounds.w = 320 * times;
    bounds.h = 240 * times;
  } else {
    bounds.h = std::max(std::min(room_height, room_width * 3 / 4), 3);
    bounds.w = bounds.h * 4 / 3;
  }
  bounds.x = usable.x + (usable.w - bounds.w) / 2;
  bounds.y = usable.y + (usable.h - bounds.h) / 2;
  return bounds;
}

void PlaceWindow() {
  if (window == nullptr) return;
  SDL_Rect windowed = WindowedBounds();
  SDL_SetWindowMinimumSize(window, std::min(windowed.w, platform::kScreenWidth),
                           std::min(windowed.h, platform::kScreenHeight * 6 / 5));
  if (managed) {
    // Set before and after the switch: SDL restores the size it kept from before full screen.
    if (!fullscreen) {
      SDL_SetWindowSize(window, windowed.w, windowed.h);
      SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
    SDL_SetWindowFullscreen(window, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (!fullscreen) {
      SDL_SetWindowSize(window, windowed.w, windowed.h);
      SDL_SetWindowPosition(window, windowed.x, windowed.y);
    }
  } else {
    // No window manager: the window itself covers the screen, as nothing else would make it.
    SDL_Rect bounds = windowed;
    int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    if (fullscreen) SDL_GetDisplayBounds(display, &bounds);
    SDL_SetWindowBordered(window, fullscreen ? SDL_FALSE : SDL_TRUE);
    SDL_SetWindowSize(window, bounds.w, bounds.h);
    SDL_SetWindowPosition(window, bounds.x, bounds.y);
  }
  SDL_ShowCursor(fullscreen ? SDL_DISABLE : SDL_ENABLE);
  resend_all = true;
  present_pending = true;
}

void SetFullscreen(bool on) {
  fullscreen = on;
  if (window_shown) PlaceWindow();
}

// Writes source rows [y0, y1) and columns [x0, x1) of the frame buffer, scaled into `view`, as
// pixels of type T (the surface's own format, through `lut`). Each view column and row takes the
// nearest frame-buffer pixel to its left and top, so a game pixel is always whole.
template <typename T>
void Scale(SDL_Surface* surface, const SDL_Rect& view, const Uint32* lut, int x0, int x1, int y0,
           int y1, SDL_Rect* written) {
  constexpr int kW = platform::kScreenWidth;
  constexpr int kH = platform::kScreenHeight;
  int dx0 = (x0 * view.w + kW - 1) / kW, dx1 = (x1 * view.w + kW - 1) / kW;
  int dy0 = (y0 * view.h + kH - 1) / kH, dy1 = (y1 * view.h + kH - 1) / kH;
  const std::uint8_t* fb = platform::FrameBuffer();
  auto* base = static_cast<std::uint8_t*>(surface->pixels);
  T* previous = nullptr;
  int previous_source = -1;
  for (int dy = dy0; dy < dy1; ++dy) {
    int sy = dy * kH / view.h;
    T* row = reinterpret_cast<T*>(base + static_cast<std::ptrdiff_t>(view.y + dy) * surface->pitch) + view.x;
    if (sy == previous_source) {
      std::memcpy(row + dx0, previous + dx0, static_cast<std::size_t>(dx1 - dx0) * sizeof(T));
      continue;
    }
    const std::uint8_t* src = fb + sy * kW;
    for (int dx = dx0; dx < dx1; ++dx) row[dx] = static_cast<T>(lut[src[column_source[dx]]]);
    previous = row;
    previous_source = sy;
  }
  *written = SDL_Rect{view.x + dx0, view.y + dy0, dx1 - dx0, dy1 - dy0};
}

// Brings the window up to date with the frame buffer and palette: nothing is drawn or sent when
// neither changed since the last picture, only the changed rectangle when a few pixels did, the
// whole window after a palette change, a resize or an uncovering. The size is the window's real
// one as the window system last reported it, never the one asked for. `read` (tests) gets the
// window's pixels. False when no window is shown or it has no surface.
bool Present(platform::sdl_testing::Frame* read = nullptr) {
  present_pending = false;
  if (!window_shown || window == nullptr) return false;
  last_check_ms = NowMs();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return false;
  if (surface != shown_surface || surface->w != shown_width || surface->h != shown_height) resend_all = true;
  const std::uint8_t* fb = platform::FrameBuffer();
  const std::uint8_t* pal = platform::Palette();
  if (std::memcmp(pal, shown_palette, sizeof shown_palette) != 0) resend_all = true;

  constexpr int kW = platform::kScreenWidth;
  constexpr int kH = platform::kScreenHeight;
  int x0 = kW, x1 = 0, y0 = kH, y1 = 0;
  if (resend_all) {
    x0 = 0, x1 = kW, y0 = 0, y1 = kH;
  } else {
    for (int y = 0; y < kH; ++y) {
      const std::uint8_t* a = fb + y * kW;
      const std::uint8_t* b = shown_pixels + y * kW;
      if (std::memcmp(a, b, kW) == 0) continue;
      int left = 0, right = kW;
      while (a[left] == b[left]) ++left;
      while (a[right - 1] == b[right - 1]) --right;
      x0 = std::min(x0, left);
      x1 = std::max(x1, right);
      if (y0 == kH) y0 = y;
      y1 = y + 1;
    }
  }
  bool changed = x0 < x1;
  if (changed) {
    SDL_Rect view = FourByThreeView(surface->w, surface->h);
    if (static_cast<int>(column_source.size()) != view.w) {
      column_source.resize(static_cast<std::size_t>(view.w));
      for (int dx = 0; dx < view.w; ++dx) column_source[dx] = dx * kW / view.w;
    }
    Uint32 lut[256];
    for (int i = 0; i < 256; ++i) {
      lut[i] = SDL_MapRGB(surface->format, static_cast<Uint8>(pal[i * 3] * 255u / 63u),
                          static_cast<Uint8>(pal[i * 3 + 1] * 255u / 63u),
                          static_cast<Uint8>(pal[i * 3 + 2] * 255u / 63u));
    }
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    if (resend_all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_Rect written{};
    switch (surface->format->BytesPerPixel) {
      case 4: Scale<Uint32>(surface, view, lut, x0, x1, y0, y1, &written); break;
      case 2: Scale<Uint16>(surface, view, lut, x0, x1, y0, y1, &written); break;
      default: Scale<Uint8>(surface, view, lut, x0, x1, y0, y1, &written); break;  // 8-bit screens
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    std::memcpy(shown_pixels, fb, sizeof shown_pixels);
    std::memcpy(shown_palette, pal, sizeof shown_palette);
    int sent = resend_all ? SDL_UpdateWindowSurface(window) : SDL_UpdateWindowSurfaceRects(window, &written, 1);
    if (sent == 0) {
      resend_all = false;
      shown_surface = surface;
      shown_width = surface->w;
      shown_height = surface->h;
      last_present_ms = NowMs();
      ++presents;
    }
  }
  if (read != nullptr) {
    SDL_Rect view = FourByThreeView(surface->w, surface->h);
    read->width = surface->w;
    read->height = surface->h;
    read->view_x = view.x;
    read->view_y = view.y;
    read->view_width = view.w;
    read->view_height = view.h;
    read->pixels.assign(static_cast<std::size_t>(surface->w) * surface->h, 0);
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                          SDL_PIXELFORMAT_ARGB8888, read->pixels.data(), surface->w * 4) != 0) {
      return false;
    }
  }
  return true;
}

// Looks for a change to show once a frame's time has passed since the last look and the last
// picture sent (70 a second at most).
void ServicePresent() {
  if (!window_shown) present_pending = false;  // nothing to show in text mode
  if (!present_pending) return;
  double now = NowMs();
  if (now - last_present_ms >= kFrameMs - 0.5 && now - last_check_ms >= kFrameMs - 0.5) Present();
}

// ---- Sound --------------------------------------------------------------------------------

SDL_AudioDeviceID audio_device = 0;
int device_rate = 0;
int device_channels = 0;
int fade_length = 0;  // samples of the ~3 ms fades at start, end and cut
bool device_lost = false;

// Shared with the audio callback, under the device lock.
platform::SoundPull voice_pull = nullptr;
bool voice_active = false;
bool voice_exhausted = false;  // the source reported its end; the fifo holds the rest
bool voice_drained = false;    // the last samples went out in the previous device buffer
bool voice_finished = false;   // that buffer has been played: the sound has ended
int voice_fade_in = 0;         // samples already faded in
SDL_AudioStream* voice_stream = nullptr;
int voice_stream_rate = 0;
std::vector<float> fifo;  // device-rate mono samples pulled ahead
std::size_t fifo_read = 0;
std::vector<float> tail;  // the faded end of a cut sound, still to be played
std::size_t tail_read = 0;

// Game thread only.
platform::SoundEnded current_ended = nullptr;
bool current_active = false;
sdl::TraceHook trace = nullptr;
sdl::KeyWaitHook key_wait = nullptr;

void Trace(sdl::Event event, const void* tag, int code) {
  if (trace != nullptr) trace(event, platform::Milliseconds(), tag, code);
}

std::size_t FifoAvailable() { return fifo.size() - fifo_read; }

void DrainStream() {
  if (voice_stream == nullptr) return;
  int bytes = SDL_AudioStreamAvailable(voice_stream);
  if (bytes <= 0) return;
  if (fifo_read > 0 && fifo_read * 2 >= fifo.size()) {
    fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(fifo_read));
    fifo_read = 0;
  }
  std::size_t old = fifo.size();
  fifo.resize(old + static_cast<std::size_t>(bytes) / sizeof(float));
  int got = SDL_AudioStreamGet(voice_stream, fifo.data() + old, bytes);
  fifo.resize(old + static_cast<std::size_t>(std::max(got, 0)) / sizeof(float));
}

void FreeStream() {
  if (voice_stream != nullptr) SDL_FreeAudioStream(voice_stream);
  voice_stream = nullptr;
  voice_stream_rate = 0;
}

void FlushStream() {
  if (voice_stream == nullptr) return;
  SDL_AudioStreamFlush(voice_stream);
  DrainStream();
  FreeStream();
}

// Pulls and resamples until `need` device samples are waiting or the source has ended.
void FillFifo(std::size_t need) {
  // Small pieces: this SDL's audio stream drops output when given 1024 samples or more at once.
  constexpr int kPiece = 256;
  std::int16_t chunk[kPiece];
  while (voice_active && !voice_exhausted && FifoAvailable() < need) {
    int rate = 0;
    int got = voice_pull(chunk, kPiece, &rate);
    if (got <= 0) {
      FlushStream();
      voice_exhausted = true;
      // Fade out the very end so a clip that stops off zero does not click.
      std::size_t n = std::min<std::size_t>(fade_length, FifoAvailable());
      for (std::size_t i = 0; i < n; ++i) fifo[fifo.size() - 1 - i] *= static_cast<float>(i) / n;
      break;
    }
    got = std::min(got, kPiece);
    if (voice_stream == nullptr || rate != voice_stream_rate) {
      FlushStream();
      // A rate the resampler refuses leaves no stream: those samples are skipped.
      voice_stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, AUDIO_F32SYS, 1, device_rate);
      voice_stream_rate = rate;
    }
    if (voice_stream != nullptr) {
      SDL_AudioStreamPut(voice_stream, chunk, got * static_cast<int>(sizeof(std::int16_t)));
      DrainStream();
    }
  }
}

void SDLCALL AudioCallback(void*, Uint8* bytes, int length) {
  float* out = reinterpret_cast<float*>(bytes);
  int frames = length / static_cast<int>(sizeof(float)) / device_channels;
  // A buffer that held the sound's last samples has been played once the next one is asked for:
  // only then has the sound really ended (a buffer is about 21 ms).
  if (voice_drained) voice_finished = true;
  // Pull a fade's length beyond this buffer, so a cut can fade out real signal.
  if (voice_active && !voice_finished) FillFifo(static_cast<std::size_t>(frames + fade_length));
  for (int i = 0; i < frames; ++i) {
    float v = 0;
    if (tail_read < tail.size()) v += tail[tail_read++];
    if (voice_active && !voice_finished) {
      if (FifoAvailable() > 0) {
        float s = fifo[fifo_read++];
        if (voice_fade_in < fade_length) s *= static_cast<float>(voice_fade_in++) / fade_length;
        v += s;
      } else if (voice_exhausted) {
        voice_drained = true;
      }
    }
    for (int c = 0; c < device_channels; ++c) out[i * device_channels + c] = v;
  }
  if (tail_read >= tail.size()) {
    tail.clear();
    tail_read = 0;
  }
}

// Cuts the current sound under the device lock; what was already pulled fades out briefly.
void CutVoiceLocked(bool fade) {
  if (!voice_active) return;
  std::vector<float> faded;
  std::size_t n = fade ? std::min<std::size_t>(fade_length, FifoAvailable()) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    float gain = 1.0f - static_cast<float>(i) / n;
    if (voice_fade_in + static_cast<int>(i) < fade_length)
      gain *= static_cast<float>(voice_fade_in + static_cast<int>(i)) / fade_length;
    float older = tail_read + i < tail.size() ? tail[tail_read + i] : 0.0f;
    faded.push_back(fifo[fifo_read + i] * gain + older);
  }
  for (std::size_t i = tail_read + n; i < tail.size(); ++i) faded.push_back(tail[i]);
  tail.swap(faded);
  tail_read = 0;
  voice_active = false;
  voice_pull = nullptr;
  voice_finished = false;
  voice_drained = false;
  voice_exhausted = false;
  FreeStream();
  fifo.clear();
  fifo_read = 0;
}

// Ends the current sound at once; its `ended` is called before this returns.
void EndCurrent(bool fade) {
  if (!current_active) return;
  if (audio_device != 0) {
    SDL_LockAudioDevice(audio_device);
    CutVoiceLocked(fade);
    SDL_UnlockAudioDevice(audio_device);
  }
  current_active = false;
  platform::SoundEnded ended = current_ended;
  current_ended = nullptr;
  if (ended != nullptr) ended();
}

// Game thread, at blocking points: hands over the end of a sound that has played out.
void ServiceSound() {
  if (current_active && audio_device != 0) {
    SDL_LockAudioDevice(audio_device);
    bool done = voice_finished;
    if (done) CutVoiceLocked(false);
    SDL_UnlockAudioDevice(audio_device);
    if (done) {
      EndCurrent(false);
      Trace(sdl::Event::SoundIdle, nullptr, 0);
    }
  }
  platform::machine::DeliverDeferredSoundEnds();
}

// ---- Keys ---------------------------------------------------------------------------------

int alt_code = -1;            // the value typed so far with Alt and the keypad digits
int alt_digit_texts = 0;      // keypad digits typed under Alt whose text event must be skipped
SDL_Keycode ctrl_letter = 0;  // a control code given for it; its text event, if any, is skipped

int ExtendedScan(SDL_Scancode code, bool num_lock) {
  switch (code) {
    case SDL_SCANCODE_UP: return 72;
    case SDL_SCANCODE_DOWN: return 80;
    case SDL_SCANCODE_LEFT: return 75;
    case SDL_SCANCODE_RIGHT: return 77;
    case SDL_SCANCODE_HOME: return 71;
    case SDL_SCANCODE_END: return 79;
    case SDL_SCANCODE_PAGEUP: return 73;
    case SDL_SCANCODE_PAGEDOWN: return 81;
    case SDL_SCANCODE_INSERT: return 82;
    case SDL_SCANCODE_DELETE: return 83;
    case SDL_SCANCODE_F12: return 134;
    default: break;
  }
  if (code >= SDL_SCANCODE_F1 && code <= SDL_SCANCODE_F10) return 59 + (code - SDL_SCANCODE_F1);
  if (num_lock) return -1;  // the keypad types digits through the text events
  switch (code) {
    case SDL_SCANCODE_KP_8: return 72;
    case SDL_SCANCODE_KP_2: return 80;
    case SDL_SCANCODE_KP_4: return 75;
    case SDL_SCANCODE_KP_6: return 77;
    case SDL_SCANCODE_KP_7: return 71;
    case SDL_SCANCODE_KP_1: return 79;
    case SDL_SCANCODE_KP_9: return 73;
    case SDL_SCANCODE_KP_3: return 81;
    case SDL_SCANCODE_KP_0: return 82;
    case SDL_SCANCODE_KP_PERIOD: return 83;
    default: return -1;
  }
}

int KeypadDigit(SDL_Scancode code) {
  if (code == SDL_SCANCODE_KP_0) return 0;
  if (code >= SDL_SCANCODE_KP_1 && code <= SDL_SCANCODE_KP_9) return 1 + (code - SDL_SCANCODE_KP_1);
  return -1;
}

void OnKeyDown(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  SDL_Keycode sym = key.keysym.sym;
  Uint16 mod = key.keysym.mod;
  bool alt = (mod & KMOD_ALT) != 0;
  bool ctrl = (mod & KMOD_CTRL) != 0;
  bool num_lock = (mod & KMOD_NUM) != 0;
  ctrl_letter = 0;

  bool enter = code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER;
  if (code == SDL_SCANCODE_F11 || (alt && enter)) {
    if (!key.repeat) SetFullscreen(!fullscreen);
    return;
  }
  int digit = KeypadDigit(code);
  if (alt && digit >= 0) {
    // Alt held and a code typed on the keypad: the character comes when Alt is let go.
    alt_code = (std::max(alt_code, 0) * 10 + digit) & 0xFFFF;
    if (num_lock) ++alt_digit_texts;
    return;
  }
  int scan = ExtendedScan(code, num_lock);
  if (scan >= 0) {
    platform::machine::PushKey(0, static_cast<std::uint8_t>(scan));
    return;
  }
  switch (code) {
    case SDL_SCANCODE_ESCAPE: platform::machine::PushKey(27, 1); return;
    case SDL_SCANCODE_BACKSPACE: platform::machine::PushKey(8, 14); return;
    case SDL_SCANCODE_RETURN: platform::machine::PushKey(13, 28); return;
    case SDL_SCANCODE_KP_ENTER: platform::machine::PushKey(13, 28); return;
    case SDL_SCANCODE_TAB: platform::machine::PushKey(9, 15); return;
    default: break;
  }
  if (ctrl && !alt && sym >= SDLK_a && sym <= SDLK_z) {
    platform::machine::PushKey(static_cast<std::uint8_t>(sym - SDLK_a + 1), 0);
    ctrl_letter = sym;
  }
}

void OnKeyUp(const SDL_KeyboardEvent& key) {
  SDL_Scancode code = key.keysym.scancode;
  if ((code == SDL_SCANCODE_LALT || code == SDL_SCANCODE_RALT) && alt_code >= 0) {
    // As the PC: the low byte of the typed number; a 0 there gives no key.
    std::uint8_t ch = static_cast<std::uint8_t>(alt_code & 0xFF);
    if (ch != 0) platform::machine::PushKey(ch, 0);
    alt_code = -1;
  }
}

void OnText(const char* text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p != 0) {
    // Decode one UTF-8 sequence; only the Latin-1 range has PC character codes here.
    unsigned cp = *p;
    int extra = 0;
    if (cp >= 0xF0) { cp &= 0x07; extra = 3; }
    else if (cp >= 0xE0) { cp &= 0x0F; extra = 2; }
    else if (cp >= 0xC0) { cp &= 0x1F; extra = 1; }
    else if (cp >= 0x80) { ++p; continue; }  // a stray continuation byte
    ++p;
    bool broken = false;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) { broken = true; break; }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (broken || cp < 32 || cp == 127 || cp > 255) continue;
    if (alt_digit_texts > 0 && cp >= '0' && cp <= '9') {
      --alt_digit_texts;
      continue;
    }
    if (ctrl_letter != 0 && (cp == static_cast<unsigned>(ctrl_letter) ||
                             cp == static_cast<unsigned>(ctrl_letter - 32))) {
      ctrl_letter = 0;
      continue;
    }
    platform::machine::PushKey(static_cast<std::uint8_t>(cp), 0);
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
        resend_all = true;
        present_pending = true;
      }
      break;
    case SDL_AUDIODEVICEREMOVED:
      if (!event.adevice.iscapture && audio_device != 0 && event.adevice.which == audio_device) {
        device_lost = true;
        EndCurrent(false);
      }
      break;
    default: break;
  }
}

// Takes in whatever the window system has for us and ends the run on a close request.
void Pump() {
  // One pump, then the queue drained (each SDL_PollEvent would ask the window system again).
  SDL_PumpEvents();
  DrainSignalPipe();
  SDL_Event event;
  while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) HandleEvent(event);
  ServiceSound();
  if (signal_close || close_requested) platform::Exit(0);
}

// Sleeps in short waits that wake for any event, showing the picture when its frame comes.
void WaitSlice(double until_ms) {
  double now = NowMs();
  double wait = std::min<double>(until_ms - now, kLongestWaitMs);
  if (present_pending && window_shown) {
    wait = std::min(wait, std::max(last_present_ms, last_check_ms) + kFrameMs - 0.5 - now);
  }
  Uint32 ms = wait <= 0 ? 0 : static_cast<Uint32>(std::ceil(wait));
  if (ms == 0 || signal_close) return;
  // Whatever the window system has sent is taken in first: the wait below sees only what comes
  // after. Anything queued is left for Pump.
  SDL_PumpEvents();
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
  if (window_system_fd >= 0 || !window_system_events) {
    pollfd watched[2];
    int count = 0;
    if (signal_pipe[0] >= 0) watched[count++] = pollfd{signal_pipe[0], POLLIN, 0};
    if (window_system_fd >= 0) watched[count++] = pollfd{window_system_fd, POLLIN, 0};
    poll(watched, static_cast<nfds_t>(count), static_cast<int>(ms));  // EINTR: a signal came
  } else {
    SDL_WaitEventTimeout(nullptr, static_cast<int>(std::min(ms, kSignalCheckMs)));
  }
}

void WaitUntil(double target_ms) {
  for (;;) {
    Pump();
    ServicePresent();
    if (NowMs() >= target_ms) return;
    WaitSlice(target_ms);
  }
}

void RestoreSignals() {
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) sigaction(kCloseSignals[i], &old_actions[i], nullptr);
  CloseSignalPipe();
}

}  // namespace

namespace platform {

// ---- Back end start and stop ----------------------------------------------------------------

namespace machine {

bool BackendStart() {
  signal_close = 0;
  close_requested = false;
  // Our own handlers: SIGINT, SIGHUP and SIGTERM end the run at the next blocking point.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window's own surface, not a GPU texture behind it: see Present. (The environment
  // variable SDL_FRAMEBUFFER_ACCELERATION still overrides this.)
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::printf("nubbo123: no display available (%s)\n", SDL_GetError());
    std::fflush(stdout);
    return false;
  }
  // With no window system SDL falls back to drawing off screen, where nobody would see the game;
  // that only counts as a display when asked for by name (tests, screenshots).
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  const char* driver = SDL_GetCurrentVideoDriver();
  if ((asked == nullptr || *asked == 0) && driver != nullptr &&
      (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
    SDL_Quit();
    std::printf("nubbo123: no display available (no window system found)\n");
    std::fflush(stdout);
    return false;
  }
  const char* windowed = std::getenv("NUBBO_WINDOWED");
  fullscreen = !(windowed != nullptr && std::strcmp(windowed, "1") == 0);
  // Created hidden and windowed; it is placed (full screen or not) when it is first shown.
  SDL_Rect place = WindowedBounds();
  window = SDL_CreateWindow("Nubbo 123", place.x, place.y, place.w, place.h,
                            SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
  if (window == nullptr) {
    std::printf("nubbo123: no display available (%s)\n", SDL_GetError());
    std::fflush(stdout);
    SDL_Quit();
    return false;
  }
  // The same cat as the page's and the desktop entry's icon; a window without one still works.
  SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<unsigned char*>(nubbo_icon::kRgba), nubbo_icon::kSize, nubbo_icon::kSize, 32,
      nubbo_icon::kSize * 4, SDL_PIXELFORMAT_RGBA32);
  if (icon != nullptr) {
    SDL_SetWindowIcon(window, icon);
    SDL_FreeSurface(icon);
  }
  managed = WindowManagerPresent();
  WatchWindowSystem();
  SDL_StartTextInput();

  struct sigaction action {};
  OpenSignalPipe();
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < std::size(kCloseSignals); ++i) sigaction(kCloseSignals[i], &action, &old_actions[i]);

  window_shown = false;
  alt_code = -1;
  alt_digit_texts = 0;
  ctrl_letter = 0;
  if (VideoMode() == kGraphicsMode) BackendVideoModeChanged(kGraphicsMode);
  return true;
}

void BackendStop() {
  RestoreSignals();  // a second Ctrl+C during the shut-down ends the program at once
  // The window goes first, so it is gone from the screen however long the sound device takes.
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  window_shown = false;
  shown_surface = nullptr;
  // Closing the sound device waits for its thread, and a sound server that hangs would hold the
  // program long after its window has gone (once seen: 1.8 s). Past a bound the process ends;
  // after a close request that is the status asked for, otherwise it counts as a failure.
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  bool asked_to_close = signal_close || close_requested;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!done_signal.wait_for(lock, std::chrono::milliseconds(kLongestShutdownMs), [&] { return done; })) {
      std::fprintf(stderr, "nubbo123: the sound device did not close in time; ending without it\n");
      std::fflush(stdout);
      std::_Exit(asked_to_close ? 0 : 1);
    }
  });
  SoundClose();
  SDL_Quit();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  done_signal.notify_one();
  watchdog.join();
}

void BackendVideoModeChanged(int mode) {
  if (window == nullptr) return;
  if (mode == kGraphicsMode) {
    if (!window_shown) {
      window_shown = true;
      PlaceWindow();
      SDL_ShowWindow(window);
      SDL_RaiseWindow(window);
    }
    resend_all = true;
    present_pending = true;
  } else if (window_shown) {
    // Text mode is the terminal: get out of its way so its messages can be read.
    if (fullscreen && managed) SDL_SetWindowFullscreen(window, 0);
    SDL_HideWindow(window);
    SDL_ShowCursor(SDL_ENABLE);
    window_shown = false;
  }
}

}  // namespace machine

// ---- Keyboard -----------------------------------------------------------------------------

int getch() {
  Pump();
  if (machine::KeyBytePending()) return machine::PopKeyByte();
  // The screen is complete and the game waits: the program may queue strokes of its own.
  if (key_wait != nullptr) key_wait();
  if (machine::KeyBytePending()) return machine::PopKeyByte();
  present_pending = true;
  for (;;) {
    ServicePresent();
    WaitSlice(NowMs() + kLongestWaitMs);
    Pump();
    if (machine::KeyBytePending()) return machine::PopKeyByte();
  }
}

int kbhit() {
  Pump();
  present_pending = true;
  ServicePresent();
  return machine::KeyBytePending() ? 1 : 0;
}

void NoteKeyRead(int code) { Trace(sdl::Event::KeyRead, nullptr, code); }

// ---- Time ---------------------------------------------------------------------------------

std::uint32_t Milliseconds() { return static_cast<std::uint32_t>(NowMs()); }

void delay(unsigned ms) {
  present_pending = true;
  WaitUntil(NowMs() + ms);
}

void WaitRetrace() {
  // The next 70 Hz frame start by the clock, strictly after now; the picture goes out there.
  double now = NowMs();
  double target = (std::floor(now / kFrameMs) + 1) * kFrameMs;
  WaitUntil(target);
  Present();
}

void Idle() {
  // The busy wait on a clip: a short sleep, and a look for a changed picture once a frame.
  Pump();
  present_pending = true;
  ServicePresent();
  SDL_Delay(kIdleSleepMs);
}

long time() { return static_cast<long>(std::time(nullptr)); }

// ---- Sound --------------------------------------------------------------------------------

bool SoundOpen() {
  if (audio_device != 0) return !device_lost;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Print("nubbo123: no sound device; playing without the cat's voice\n");
    return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec native{};
  want.freq = 48000;
  if (SDL_GetDefaultAudioInfo(nullptr, &native, 0) == 0 && native.freq > 0) want.freq = native.freq;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // About 21 ms: a started clip is heard at once, and the device's thread wakes only about
  // 47 times a second while nothing plays.
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  audio_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have,
                                     SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (audio_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The voice driver says nothing when the card does not start; a parent should know why the
    // cat is silent.
    Print("nubbo123: no sound device; playing without the cat's voice\n");
    return false;
  }
  device_rate = have.freq;
  device_channels = std::max<int>(have.channels, 1);
  fade_length = std::max(1, device_rate * 3 / 1000);
  device_lost = false;
  fifo.reserve(16384);
  tail.reserve(1024);
  SDL_PauseAudioDevice(audio_device, 0);
  return true;
}

void SoundStart(SoundPull pull, SoundEnded ended, const void* tag) {
  EndCurrent(true);
  Trace(sdl::Event::SoundStart, tag, 0);
  if (audio_device == 0 || device_lost || pull == nullptr) {
    // Nothing can play it: it ends at the next blocking point.
    machine::DeferSoundEnded(ended);
    return;
  }
  SDL_LockAudioDevice(audio_device);
  voice_pull = pull;
  voice_active = true;
  voice_exhausted = false;
  voice_drained = false;
  voice_finished = false;
  voice_fade_in = 0;
  FreeStream();
  fifo.clear();
  fifo_read = 0;
  SDL_UnlockAudioDevice(audio_device);
  current_ended = ended;
  current_active = true;
}

void SoundStop() { EndCurrent(true); }

void SoundClose() {
  EndCurrent(false);
  if (audio_device != 0) {
    SDL_CloseAudioDevice(audio_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  audio_device = 0;
  device_lost = false;
  tail.clear();
  tail_read = 0;
  platform::machine::DeliverDeferredSoundEnds();
}

}  // namespace platform

void sdl::SetTraceHook(TraceHook hook) { trace = hook; }
void sdl::SetKeyWaitHook(KeyWaitHook hook) { key_wait = hook; }
bool sdl::PushStroke(std::uint8_t ascii, std::uint8_t scan) { return platform::machine::PushKey(ascii, scan); }

// ---- Test-only access -----------------------------------------------------------------------

namespace platform::sdl_testing {

bool PresentAndRead(Frame* frame) { return Present(frame); }
int PresentCount() { return presents; }

void ResizeWindow(int width, int height) {
  if (window != nullptr) SDL_SetWindowSize(window, width, height);
}

void PushQuit() {
  SDL_Event event{};
  event.type = SDL_QUIT;
  SDL_PushEvent(&event);
}

namespace {

void KeyCodes(Key key, SDL_Scancode* code, SDL_Keycode* sym) {
  switch (key) {
    case Key::Up: *code = SDL_SCANCODE_UP; break;
    case Key::Down: *code = SDL_SCANCODE_DOWN; break;
    case Key::Home: *code = SDL_SCANCODE_HOME; break;
    case Key::F1: *code = SDL_SCANCODE_F1; break;
    case Key::F12: *code = SDL_SCANCODE_F12; break;
    case Key::Escape: *code = SDL_SCANCODE_ESCAPE; break;
    case Key::Backspace: *code = SDL_SCANCODE_BACKSPACE; break;
    case Key::Return: *code = SDL_SCANCODE_RETURN; break;
    case Key::KeypadEnter: *code = SDL_SCANCODE_KP_ENTER; break;
    case Key::Tab: *code = SDL_SCANCODE_TAB; break;
    case Key::F11: *code = SDL_SCANCODE_F11; break;
    case Key::A: *code = SDL_SCANCODE_A; break;
    case Key::C: *code = SDL_SCANCODE_C; break;
    case Key::Keypad0: *code = SDL_SCANCODE_KP_0; break;
    case Key::Keypad2: *code = SDL_SCANCODE_KP_2; break;
    case Key::Keypad8: *code = SDL_SCANCODE_KP_8; break;
    case Key::LeftAlt: *code = SDL_SCANCODE_LALT; break;
  }
  *sym = SDL_GetKeyFromScancode(*code);
  if (key == Key::A) *sym = SDLK_a;
  if (key == Key::C) *sym = SDLK_c;
}

void PushKey(Uint32 type, Key key, int modifiers) {
  SDL_Event event{};
  event.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
  KeyCodes(key, &event.key.keysym.scancode, &event.key.keysym.sym);
  Uint16 mod = 0;
  if (modifiers & kModCtrl) mod |= KMOD_LCTRL;
  if (modifiers & kModAlt) mod |= KMOD_LALT;
  if (modifiers & kModNumLock) mod |= KMOD_NUM;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

}  // namespace

void PushKeyDown(Key key, int modifiers) { PushKey(SDL_KEYDOWN, key, modifiers); }
void PushKeyUp(Key key, int modifiers) { PushKey(SDL_KEYUP, key, modifiers); }

void PushText(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = window != nullptr ? SDL_GetWindowID(window) : 0;
  std::snprintf(event.text.text, sizeof event.text.text, "%s", utf8);
  SDL_PushEvent(&event);
}

bool WindowShown() { return window_shown; }
bool Fullscreen() { return fullscreen; }

void AudioDevice(int* rate, int* channels) {
  *rate = audio_device != 0 ? device_rate : 0;
  *channels = audio_device != 0 ? device_channels : 0;
}

}  // namespace platform::sdl_testing
