// Looks at an X display until the game's picture is on it: the picture the runner made (a PNG of
// the game's 320 x 200 screen) against the screen, where the game shows it full screen (the
// largest 4:3 view, centred; no window manager runs under the tests' Xvfb). Every picture pixel
// is compared at its middle. It waits for the game, not for a time: it ends as soon as the
// picture is shown, or fails when the game has ended or the limit has passed.
//
// With --frame it waits for the switch's thick yellow frame as well, which the desktop draws on
// the window over the game's picture (desktop/switches.cpp), so the runner's picture lacks it:
// the picture then only has to show outside the frame, beside the keypad's strip, and without
// --frame a frame fails.
//
//   front_door_look [--frame] PICTURE.png SECONDS [PID]    (DISPLAY names the display)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 320, kHeight = 200;
// Pixels that may differ and still count as the picture: the scaler's rounding at an edge.
constexpr int kLeeway = 64;  // 0.1 % of the picture; the switch's frame alone is far more
// With the frame: the picture points it may cover, and the screen pixels it takes at the least
// (a frame round the smallest menu item, 5 pixels thick, on the tests' 800 x 600 view).
constexpr int kFrameLeeway = kWidth * kHeight / 10;
constexpr int kFrameLeast = 1000;
// The frame's yellow, which no palette entry gives (its 6-bit levels times 255 / 63 never
// make 0xD4).
constexpr std::uint32_t kFrameYellow = 0xFFD400;

using Picture = std::vector<std::uint32_t>;  // 0xRRGGBB, row by row

bool ReadPicture(const char* path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGB;
  if (image.width != kWidth || image.height != kHeight) {
    png_image_free(&image);
    return false;
  }
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return false;
  picture->resize(kWidth * kHeight);
  for (std::size_t i = 0; i < picture->size(); ++i)
    (*picture)[i] = std::uint32_t{rgb[3 * i]} << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
  return true;
}

bool Near(std::uint32_t a, std::uint32_t b) {
  for (int shift : {0, 8, 16}) {
    if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 2)
      return false;
  }
  return true;
}

// How many picture pixels the screen shows otherwise, and how many screen pixels are the frame's
// yellow; -1 when the screen cannot be read.
// With switch access (`strip`), the window keeps a strip on the right for the keypad's boxes:
// the space a 4:3 picture leaves, or a sixth of the width, the picture against it (as the SDL
// back end's FourByThreeView places it).
int Differing(Display* display, const Picture& picture, bool strip, int* yellow) {
  Window root = DefaultRootWindow(display);
  int screen_width = DisplayWidth(display, DefaultScreen(display));
  int screen_height = DisplayHeight(display, DefaultScreen(display));
  int width = screen_width;
  if (strip) width -= std::max(width / 6, width - screen_height * 4 / 3);
  int view_width = std::min(width, screen_height * 4 / 3);
  int view_height = view_width * 3 / 4;
  int view_x = strip ? width - view_width : (width - view_width) / 2;
  int view_y = (screen_height - view_height) / 2;
  XImage* shot = XGetImage(display, root, 0, 0, static_cast<unsigned>(screen_width),
                           static_cast<unsigned>(screen_height), AllPlanes, ZPixmap);
  if (shot == nullptr) return -1;
  *yellow = 0;
  for (int y = 0; y < screen_height; ++y) {
    for (int x = 0; x < screen_width; ++x)
      *yellow += (XGetPixel(shot, x, y) & 0xFFFFFF) == kFrameYellow;
  }
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int sx = view_x + (x * view_width + view_width / 2) / kWidth;
      int sy = view_y + (y * view_height + view_height / 2) / kHeight;
      std::uint32_t shown = XGetPixel(shot, sx, sy) & 0xFFFFFF;
      differing += !Near(shown, picture[static_cast<std::size_t>(y) * kWidth + x]);
    }
  }
  XDestroyImage(shot);
  return differing;
}

}  // namespace

int main(int argc, char** argv) {
  const bool frame = argc > 1 && std::string(argv[1]) == "--frame";
  if (frame) {
    --argc;
    ++argv;
  }
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: front_door_look [--frame] PICTURE.png SECONDS [PID]\n");
    return 2;
  }
  Picture picture;
  if (!ReadPicture(argv[1], &picture)) {
    std::fprintf(stderr, "front_door_look: %s is not a 320 x 200 PNG\n", argv[1]);
    return 2;
  }
  const auto limit = std::chrono::seconds(std::atoi(argv[2]));
  const pid_t game = argc == 4 ? static_cast<pid_t>(std::atol(argv[3])) : 0;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "front_door_look: cannot open the display\n");
    return 2;
  }
  const char* what = frame ? " with the switch's frame" : "";
  const auto start = std::chrono::steady_clock::now();
  int differing = -1, yellow = 0;
  for (;;) {
    differing = Differing(display, picture, frame, &yellow);
    bool shown = frame ? differing >= 0 && differing <= kFrameLeeway && yellow >= kFrameLeast
                       : differing >= 0 && differing <= kLeeway;
    if (shown) {
      std::printf(
          "front_door_look: %s is shown%s (%d of %d picture pixels differ, %d screen pixels "
          "of the frame's yellow) after %.1f s\n",
          argv[1], what, differing, kWidth * kHeight, yellow,
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      XCloseDisplay(display);
      return 0;
    }
    if (game > 0 && kill(game, 0) != 0) {
      std::fprintf(stderr, "front_door_look: the game ended before showing %s%s\n", argv[1], what);
      break;
    }
    if (std::chrono::steady_clock::now() - start > limit) {
      std::fprintf(stderr,
                   "front_door_look: %s%s not shown within %s s (%d of %d picture pixels differ, "
                   "%d screen pixels of the frame's yellow)\n",
                   argv[1], what, argv[2], differing, kWidth * kHeight, yellow);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  XCloseDisplay(display);
  return 1;
}
