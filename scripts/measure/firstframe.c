/* firstframe: starts a program and tells how long it takes until its first full picture is on
 * the X screen.
 *
 * Usage: firstframe SETTLE_MS PROGRAM [ARG...]
 *
 * Grabs a band of the root window, 64 rows through its middle, again and again (the mean gap
 * between grabs is printed, and it bounds the error of the result), remembers a hash and
 * a time for each, and after SETTLE_MS takes the last grab as the settled picture. The answer is
 * the time of the first grab equal to that settled picture, measured from just before fork().
 * The program is then sent SIGTERM. Output, one "name value" a line:
 *   first_window_ms  first grab that differs from the empty screen
 *   first_frame_ms   first grab equal to the settled picture
 *   grab_gap_ms      mean time between grabs
 *   grabs            number of grabs
 */
#define _POSIX_C_SOURCE 200809L
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double NowMs(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static uint64_t HashImage(XImage* image) {
  uint64_t h = 1469598103934665603ull; /* FNV-1a over the 32-bit pixels of each row */
  for (int y = 0; y < image->height; y++) {
    const unsigned char* row = (const unsigned char*)image->data + (size_t)y * image->bytes_per_line;
    int n = image->width * image->bits_per_pixel / 32;
    for (int i = 0; i < n; i++) {
      uint32_t v;
      memcpy(&v, row + 4 * (size_t)i, 4);
      h = (h ^ v) * 1099511628211ull;
    }
  }
  return h;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: firstframe SETTLE_MS PROGRAM [ARG...]\n");
    return 2;
  }
  double settle = atof(argv[1]);
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "firstframe: cannot open the display\n");
    return 2;
  }
  Window root = DefaultRootWindow(display);
  XWindowAttributes attrs;
  XGetWindowAttributes(display, root, &attrs);
  int band_y = attrs.height / 2 - 32, band_h = 64;

  XImage* empty = XGetImage(display, root, 0, band_y, attrs.width, band_h, AllPlanes, ZPixmap);
  uint64_t empty_hash = HashImage(empty);
  XDestroyImage(empty);

  enum { kMax = 100000 };
  static double times[kMax];
  static uint64_t hashes[kMax];
  int count = 0;

  double start = NowMs();
  pid_t child = fork();
  if (child == 0) {
    execvp(argv[2], argv + 2);
    perror("firstframe: exec");
    _exit(127);
  }
  while (count < kMax) {
    double t = NowMs();
    if (t - start > settle) break;
    XImage* image = XGetImage(display, root, 0, band_y, attrs.width, band_h, AllPlanes, ZPixmap);
    if (image == NULL) break;
    hashes[count] = HashImage(image);
    times[count] = t - start;
    XDestroyImage(image);
    count++;
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      fprintf(stderr, "firstframe: the program ended early\n");
      return 1;
    }
  }
  kill(child, SIGTERM);
  waitpid(child, NULL, 0);
  if (count < 2) return 1;

  uint64_t settled = hashes[count - 1];
  double first_window = -1, first_frame = -1;
  for (int i = 0; i < count; i++) {
    if (first_window < 0 && hashes[i] != empty_hash) first_window = times[i];
    if (first_frame < 0 && hashes[i] == settled) first_frame = times[i];
  }
  printf("first_window_ms %.1f\n", first_window);
  printf("first_frame_ms %.1f\n", first_frame);
  printf("grab_gap_ms %.2f\n", (times[count - 1] - times[0]) / (count - 1));
  printf("grabs %d\n", count);
  XCloseDisplay(display);
  return 0;
}
