// The desktop machine's window: the frame buffer shown at 4:3 in a window of any size, full
// screen or not, drawn only where it changed; and the window system's connection the waits watch.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include <unistd.h>

#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

#include "nubbo_icon.h"  // made at build time from the cat picture

namespace platform::sdl {
namespace {

// ---- Window -------------------------------------------------------------------------------
//
// The picture goes straight into the window's own surface through our nearest-pixel scaler, and
// only when something changed: no GPU renderer is loaded (on a machine without one, the software
// OpenGL stand-in alone cost 170 ms at start, 80 MB and eight threads), and an unchanged screen
// costs one 64,000-byte compare a frame.

// The window system's connection, watched in waits; -1 when there is none to watch.
int window_system_fd = -1;
// Whether the video driver has events of its own to wait for (not the offscreen driver).
bool window_system_events = true;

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
  // With a paint hook set, a strip on the right is kept for what it paints (switch access's
  // boxes): the space a 4:3 picture leaves in a wide window, else the picture shrinks a little.
  int full_width = width;
  if (OverlaySet()) width -= std::max(width / 6, width - height * 4 / 3);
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
  if (full_width != width) view.x = width - view.w;  // the picture against the strip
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
  auto intern = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(
      SDL_LoadFunction(xlib, "XInternAtom"));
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
      if (get(display, DefaultRootWindow(display), check, 0, 1, False, AnyPropertyType, &type,
              &format, &items, &after, &data) == Success) {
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
  TraceTaken();  // the window placed anew: the trace's "ready" waits for its picture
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
    T* row =
        reinterpret_cast<T*>(base + static_cast<std::ptrdiff_t>(view.y + dy) * surface->pitch) +
        view.x;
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

}  // namespace

bool OpenWindow() {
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
  window_shown = false;
  return true;
}

void CloseWindow() {
  if (window != nullptr) SDL_DestroyWindow(window);
  window = nullptr;
  window_shown = false;
  shown_surface = nullptr;
}

void ToggleFullscreen() { SetFullscreen(!fullscreen); }

void WindowNeedsRedraw() {
  resend_all = true;
  present_pending = true;
}

void PictureMayHaveChanged() { present_pending = true; }

double PictureDueMs() {
  if (!present_pending || !window_shown) return std::numeric_limits<double>::infinity();
  return std::max(last_present_ms, last_check_ms) + kFrameMs - 0.5;
}

// Brings the window up to date with the frame buffer and palette: nothing is drawn or sent when
// neither changed since the last picture, only the changed rectangle when a few pixels did, the
// whole window after a palette change, a resize or an uncovering. The size is the window's real
// one as the window system last reported it, never the one asked for. `read` (tests) gets the
// window's pixels. False when no window is shown or it has no surface.
bool SurfacePoint(int window_x, int window_y, int* x, int* y, SDL_Rect* view, int* width,
                  int* height) {
  if (!window_shown || window == nullptr) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  int points_w = 0, points_h = 0;
  SDL_GetWindowSize(window, &points_w, &points_h);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0 || points_w <= 0 || points_h <= 0)
    return false;
  *x = static_cast<int>(static_cast<long>(window_x) * surface->w / points_w);
  *y = static_cast<int>(static_cast<long>(window_y) * surface->h / points_h);
  *view = FourByThreeView(surface->w, surface->h);
  *width = surface->w;
  *height = surface->h;
  return true;
}

bool PictureAt(int window_x, int window_y, int* x, int* y) {
  if (!window_shown || window == nullptr) return false;
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  int width = 0, height = 0;
  SDL_GetWindowSize(window, &width, &height);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0 || width <= 0 || height <= 0)
    return false;
  // The point in the surface's pixels (a scaled desktop may give the window fewer points), then
  // in the 4:3 view drawn into it.
  long sx = static_cast<long>(window_x) * surface->w / width;
  long sy = static_cast<long>(window_y) * surface->h / height;
  SDL_Rect view = FourByThreeView(surface->w, surface->h);
  if (sx < view.x || sy < view.y || sx >= view.x + view.w || sy >= view.y + view.h) return false;
  *x = static_cast<int>((sx - view.x) * platform::kScreenWidth / view.w);
  *y = static_cast<int>((sy - view.y) * platform::kScreenHeight / view.h);
  return true;
}

bool Present(sdl_testing::Frame* read) {
  present_pending = false;
  if (!window_shown || window == nullptr) return false;
  last_check_ms = NowMs();
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->w <= 0 || surface->h <= 0) return false;
  if (surface != shown_surface || surface->w != shown_width || surface->h != shown_height)
    resend_all = true;
  const std::uint8_t* fb = platform::FrameBuffer();
  const std::uint8_t* pal = platform::Palette();
  if (std::memcmp(pal, shown_palette, sizeof shown_palette) != 0) resend_all = true;
  // With an overlay every change draws the whole window: the overlay lies over any part of it.
  if (OverlaySet() && std::memcmp(fb, shown_pixels, sizeof shown_pixels) != 0) resend_all = true;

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
  // A new picture, not the same one sent again (the window uncovered or resized): the trace's
  // next "ready" waits for it.
  bool new_picture = changed && (std::memcmp(fb, shown_pixels, sizeof shown_pixels) != 0 ||
                                 std::memcmp(pal, shown_palette, sizeof shown_palette) != 0);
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
    PaintOverlay(surface, view);
    std::memcpy(shown_pixels, fb, sizeof shown_pixels);
    std::memcpy(shown_palette, pal, sizeof shown_palette);
    int sent = resend_all ? SDL_UpdateWindowSurface(window)
                          : SDL_UpdateWindowSurfaceRects(window, &written, 1);
    if (sent == 0) {
      resend_all = false;
      shown_surface = surface;
      shown_width = surface->w;
      shown_height = surface->h;
      last_present_ms = NowMs();
      ++presents;
      if (new_picture) TraceTaken();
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
    if (SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels,
                          surface->pitch, SDL_PIXELFORMAT_ARGB8888, read->pixels.data(),
                          surface->w * 4) != 0) {
      return false;
    }
  }
  return true;
}

void ServicePresent() {
  if (!window_shown) present_pending = false;  // nothing to show in text mode
  if (!present_pending) return;
  double now = NowMs();
  if (now - last_present_ms >= kFrameMs - 0.5 && now - last_check_ms >= kFrameMs - 0.5) Present();
}

int PresentCount() { return presents; }
SDL_Window* GameWindow() { return window; }
bool WindowShown() { return window_shown; }
bool Fullscreen() { return fullscreen; }
int WindowSystemFd() { return window_system_fd; }
bool WindowSystemHasEvents() { return window_system_events; }

}  // namespace platform::sdl

namespace platform::machine {

void BackendVideoModeChanged(int mode) {
  using namespace sdl;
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

}  // namespace platform::machine
