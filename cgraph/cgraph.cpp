// CGRAPH: everything draws straight into the platform's frame buffer through VgaScreen.
//
// Off-screen arguments: the game never draws outside the screen. In a checked build
// (NUBBO_CHECKED) any call that would touch a pixel outside the 320 x 200 screen stops the
// program with a message naming the call, so a caller's mistake is found where it happens.
// In a normal build such pixels are silently left out (clipped), so a bad call can never write
// outside the 64,000 bytes. Either way the test sits outside the inner loops.
#include "cgraph/cgraph.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

std::uint8_t* VgaScreen = nullptr;
std::int16_t OldMode = 0;
std::uint8_t* Font = nullptr;
std::uint8_t* UserFont = nullptr;

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
constexpr int kBytes = platform::kScreenBytes;

#ifdef NUBBO_CHECKED
[[noreturn]] void OffScreen(const char* call, int x, int y, int width, int height) {
  std::fprintf(stderr,
               "CGRAPH: %s at (%d, %d) size %d x %d reaches outside the 320 x 200 screen%s\n",
               call, x, y, width, height, VgaScreen ? "" : " (graphics not open)");
  std::fflush(stderr);
  std::abort();
}
#endif

// The part of a width x height rectangle at (x, y) that lies on the screen.
struct Clip {
  int x, y;          // first screen pixel drawn
  int skipx, skipy;  // columns and rows of the rectangle left out at its left and top
  int cols, rows;    // size drawn; 0 when nothing is
};

Clip ClipRect(const char* call, int x, int y, int width, int height) {
  Clip clip{x, y, 0, 0, 0, 0};
  if (width <= 0 || height <= 0) return clip;
#ifdef NUBBO_CHECKED
  if (VgaScreen == nullptr || x < 0 || y < 0 || x + width > kWidth || y + height > kHeight)
    OffScreen(call, x, y, width, height);
#else
  (void)call;
  if (VgaScreen == nullptr) return clip;
#endif
  int x0 = x < 0 ? 0 : x;
  int y0 = y < 0 ? 0 : y;
  int x1 = x + width > kWidth ? kWidth : x + width;
  int y1 = y + height > kHeight ? kHeight : y + height;
  if (x0 >= x1 || y0 >= y1) return clip;
  clip = {x0, y0, x0 - x, y0 - y, x1 - x0, y1 - y0};
  return clip;
}

bool OnScreen(const char* call, int x, int y) {
  bool on = VgaScreen != nullptr && x >= 0 && y >= 0 && x < kWidth && y < kHeight;
#ifdef NUBBO_CHECKED
  if (!on) OffScreen(call, x, y, 1, 1);
#else
  (void)call;
#endif
  return on;
}

// ---- Row kernels of the blits: plain loops with branch-free selects, so they vectorise ----

inline void RowX(std::uint8_t* dst, const std::uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) dst[i] = static_cast<std::uint8_t>(dst[i] ^ src[i]);
}

inline void RowO(std::uint8_t* dst, const std::uint8_t* src, int n) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    dst[i] = s != 0 ? s : p;
  }
}

// The band low..high as one unsigned compare: p is inside when p - low <= high - low (mod 256).
// Only used with low <= high; a reversed band protects nothing.
inline void RowU(std::uint8_t* dst, const std::uint8_t* src, int n, std::uint8_t low,
                 std::uint8_t span) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    bool keep = static_cast<std::uint8_t>(p - low) <= span;
    dst[i] = keep ? p : s;
  }
}

inline void RowOU(std::uint8_t* dst, const std::uint8_t* src, int n, std::uint8_t low,
                  std::uint8_t span) {
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    bool write = s != 0 && static_cast<std::uint8_t>(p - low) > span;
    dst[i] = write ? s : p;
  }
}

inline std::uint8_t RowRC(std::uint8_t* dst, const std::uint8_t* src, int n) {
  std::uint8_t hit = 0;
  for (int i = 0; i < n; ++i) {
    hit |= dst[i];
    dst[i] = src[i];
  }
  return hit;
}

inline std::uint8_t RowXC(std::uint8_t* dst, const std::uint8_t* src, int n) {
  std::uint8_t hit = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t p = dst[i];
    hit |= p;
    dst[i] = static_cast<std::uint8_t>(p ^ src[i]);
  }
  return hit;
}

inline std::uint8_t RowOC(std::uint8_t* dst, const std::uint8_t* src, int n) {
  std::uint8_t hit = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    bool write = s != 0;
    hit |= write ? p : 0;
    dst[i] = write ? s : p;
  }
  return hit;
}

inline std::uint8_t RowUC(std::uint8_t* dst, const std::uint8_t* src, int n, std::uint8_t low,
                          std::uint8_t span) {
  std::uint8_t hit = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    bool write = static_cast<std::uint8_t>(p - low) > span;
    hit |= write ? p : 0;
    dst[i] = write ? s : p;
  }
  return hit;
}

inline std::uint8_t RowOUC(std::uint8_t* dst, const std::uint8_t* src, int n, std::uint8_t low,
                           std::uint8_t span) {
  std::uint8_t hit = 0;
  for (int i = 0; i < n; ++i) {
    std::uint8_t s = src[i];
    std::uint8_t p = dst[i];
    bool write = s != 0 && static_cast<std::uint8_t>(p - low) > span;
    hit |= write ? p : 0;
    dst[i] = write ? s : p;
  }
  return hit;
}

// Where a clipped blit starts on the screen and in the picture.
std::uint8_t* ScreenAt(const Clip& clip) {
  return clip.rows > 0 ? VgaScreen + clip.y * kWidth + clip.x : VgaScreen;
}
const std::uint8_t* ShapeAt(const Clip& clip, const std::uint8_t* shape, int width) {
  return clip.rows > 0 ? shape + clip.skipy * width + clip.skipx : shape;
}

// The rule of a draw mode on one screen byte; modes outside 0 to 3 are filtered by the callers.
inline void Apply(std::uint8_t* p, std::uint8_t color, int mode) {
  switch (mode) {
    case kModeReplace: *p = color; break;
    case kModeXor: *p ^= color; break;
    case kModeTransparent: if (color != 0) *p = color; break;
    case kModeUnder: if (*p == 0) *p = color; break;
    default: break;
  }
}

bool ValidMode(int mode) { return mode >= kModeReplace && mode <= kModeUnder; }

// One 8 x 8 glyph under one of the four font rules (the mode numbers of the draw modes,
// except that mode 2 draws set bits even in colour 0).
void Glyph(const char* call, int x, int y, const std::uint8_t* shape, std::uint8_t color,
           int mode) {
  Clip clip = ClipRect(call, x, y, 8, 8);
  for (int r = 0; r < clip.rows; ++r) {
    std::uint8_t bits = shape[clip.skipy + r];
    std::uint8_t* dst = VgaScreen + (clip.y + r) * kWidth + clip.x;
    for (int i = 0; i < clip.cols; ++i) {
      bool ink = (bits & (0x80 >> (clip.skipx + i))) != 0;
      switch (mode) {
        case kModeReplace: dst[i] = ink ? color : 0; break;
        case kModeXor: if (ink) dst[i] ^= color; break;
        case kModeTransparent: if (ink) dst[i] = color; break;
        default: if (ink && dst[i] == 0) dst[i] = color; break;
      }
    }
  }
}

}  // namespace

// ---- Screen, video mode, palette and retrace ------------------------------------------------

void OpenGraph() {
  VgaScreen = platform::FrameBuffer();
  OldMode = static_cast<std::int8_t>(platform::VideoMode() & 0xFF);
  // Taken before the mode switch: whatever font the vector held in the previous mode.
  Font = const_cast<std::uint8_t*>(platform::GraphicsFont());
  platform::SetVideoMode(platform::kGraphicsMode);
}

void CloseGraph() { platform::SetVideoMode(OldMode & 0xFF); }

void VBlank() { platform::WaitRetrace(); }

void NewPalette(std::uint8_t* pal, std::int16_t start, std::int16_t total) {
  if (total <= 0) return;
  int first = start;
  int end = start + total;
#ifdef NUBBO_CHECKED
  if (first < 0 || end > 256) {
    std::fprintf(stderr, "CGRAPH: NewPalette of entries %d to %d is outside 0 to 255\n", first,
                 end - 1);
    std::abort();
  }
#endif
  // Entries outside 0 to 255 do not exist; only the ones that do are loaded.
  int lo = first < 0 ? 0 : first;
  int hi = end > 256 ? 256 : end;
  if (lo >= hi) return;
  platform::SetPalette(pal + 3 * (lo - first), lo, hi - lo);
}

void ClearScreen(std::uint8_t color) {
  if (!OnScreen("ClearScreen", 0, 0)) return;
  std::memset(VgaScreen, color, kBytes);
}

std::uint8_t Peek(std::int16_t x, std::int16_t y) {
  if (!OnScreen("Peek", x, y)) return 0;
  return VgaScreen[y * kWidth + x];
}

// ---- Pixels, lines, frames and boxes --------------------------------------------------------

void Plot(std::int16_t x, std::int16_t y, std::uint8_t color, std::int8_t mode) {
  if (!ValidMode(mode)) return;
  if (!OnScreen("Plot", x, y)) return;
  Apply(VgaScreen + y * kWidth + x, color, mode);
}

void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t color, std::int8_t mode) {
  int from = x2 > x1 ? x1 : x2;
  int to = x2 > x1 ? x2 : x1;
  for (int x = from; x <= to; ++x) Plot(static_cast<std::int16_t>(x), y, color, mode);
}

void VLine(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint8_t color, std::int8_t mode) {
  int from = y2 > y1 ? y1 : y2;
  int to = y2 > y1 ? y2 : y1;
  for (int y = from; y <= to; ++y) Plot(x, static_cast<std::int16_t>(y), color, mode);
}

void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
          std::int8_t mode) {
  if (x1 == x2) {
    VLine(x1, y1, y2, color, mode);
    return;
  }
  if (y1 == y2) {
    HLine(x1, x2, y1, color, mode);
    return;
  }
  // The line's pixels come from single-precision steps summed one by one, so a minor position
  // that should be whole can land just below it (67.99999) and truncate a pixel short. That is
  // the line the game was drawn with; volatile keeps every sum rounded to a float as it is stored.
  float dx = static_cast<float>(x2 > x1 ? x2 - x1 : x1 - x2);
  float dy = static_cast<float>(y2 > y1 ? y2 - y1 : y1 - y2);
  float sx = x2 > x1 ? 1.0f : -1.0f;
  float sy = y2 > y1 ? 1.0f : -1.0f;
  volatile float incx;
  volatile float incy;
  bool xmajor = dx > dy;
  if (xmajor) {
    incx = sx;
    incy = sy * (dy / dx);
  } else {
    incy = sy;
    incx = sx * (dx / dy);
  }
  volatile float tempx = static_cast<float>(x1);
  volatile float tempy = static_cast<float>(y1);
  const float endx = static_cast<float>(x2);
  const float endy = static_cast<float>(y2);
  while (xmajor ? tempx != endx : tempy != endy) {
    Plot(static_cast<std::int16_t>(static_cast<int>(tempx)),
         static_cast<std::int16_t>(static_cast<int>(tempy)), color, mode);
    tempx = tempx + incx;
    tempy = tempy + incy;
  }
}

void Frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
           std::int8_t mode) {
  // Each corner is drawn twice, so in exclusive-or mode the four corners end unchanged.
  HLine(x1, x2, y1, color, mode);
  HLine(x1, x2, y2, color, mode);
  VLine(x1, y1, y2, color, mode);
  VLine(x2, y1, y2, color, mode);
}

void Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
         std::int8_t mode) {
  if (!ValidMode(mode)) return;
  // The corners are not put in order: a box given right to left or bottom to top is empty.
  Clip clip = ClipRect("Box", x1, y1, x2 - x1 + 1, y2 - y1 + 1);
  std::uint8_t* row = ScreenAt(clip);
  for (int r = 0; r < clip.rows; ++r, row += kWidth) {
    if (mode == kModeReplace) {
      std::memset(row, color, static_cast<std::size_t>(clip.cols));
    } else {
      for (int c = 0; c < clip.cols; ++c) Apply(row + c, color, mode);
    }
  }
}

// ---- Picture blits ---------------------------------------------------------------------------

void DrawR(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape) {
  Clip clip = ClipRect("DrawR", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    std::memmove(dst, src, static_cast<std::size_t>(clip.cols));
}

void DrawX(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape) {
  Clip clip = ClipRect("DrawX", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width) RowX(dst, src, clip.cols);
}

void DrawO(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape) {
  Clip clip = ClipRect("DrawO", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width) RowO(dst, src, clip.cols);
}

void DrawU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) {  // an empty band protects nothing: every pixel is replaced, zeros too
    DrawR(x, y, width, height, shape);
    return;
  }
  Clip clip = ClipRect("DrawU", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t span = static_cast<std::uint8_t>(high - low);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    RowU(dst, src, clip.cols, low, span);
}

void DrawOU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
            std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) {
    DrawO(x, y, width, height, shape);
    return;
  }
  Clip clip = ClipRect("DrawOU", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t span = static_cast<std::uint8_t>(high - low);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    RowOU(dst, src, clip.cols, low, span);
}

std::int16_t DrawRC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  Clip clip = ClipRect("DrawRC", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t collision = 0;
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    collision |= RowRC(dst, src, clip.cols);
  return collision;
}

std::int16_t DrawXC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  Clip clip = ClipRect("DrawXC", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t collision = 0;
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    collision |= RowXC(dst, src, clip.cols);
  return collision;
}

std::int16_t DrawOC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  Clip clip = ClipRect("DrawOC", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t collision = 0;
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    collision |= RowOC(dst, src, clip.cols);
  return collision;
}

std::int16_t DrawUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) return DrawRC(x, y, width, height, shape);
  Clip clip = ClipRect("DrawUC", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t span = static_cast<std::uint8_t>(high - low);
  std::uint8_t collision = 0;
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    collision |= RowUC(dst, src, clip.cols, low, span);
  return collision;
}

std::int16_t DrawOUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                     std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) return DrawOC(x, y, width, height, shape);
  Clip clip = ClipRect("DrawOUC", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
  std::uint8_t span = static_cast<std::uint8_t>(high - low);
  std::uint8_t collision = 0;
  for (int r = 0; r < clip.rows; ++r, dst += kWidth, src += width)
    collision |= RowOUC(dst, src, clip.cols, low, span);
  return collision;
}

void CopyPic(std::uint8_t* src, std::uint8_t* dst) {
  std::memmove(dst, src, static_cast<std::size_t>(kBytes));
}

// ---- Background save, erase and restore -----------------------------------------------------

void SaveBkgnd(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
               std::uint8_t* buffer) {
  Clip clip = ClipRect("SaveBkgnd", x, y, width, height);
  const std::uint8_t* src = ScreenAt(clip);
  std::uint8_t* dst = clip.rows > 0 ? buffer + clip.skipy * width + clip.skipx : buffer;
  for (int r = 0; r < clip.rows; ++r, src += kWidth, dst += width)
    std::memmove(dst, src, static_cast<std::size_t>(clip.cols));
}

void Erase(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t color) {
  Clip clip = ClipRect("Erase", x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  for (int r = 0; r < clip.rows; ++r, dst += kWidth)
    std::memset(dst, color, static_cast<std::size_t>(clip.cols));
}

void Restore(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
             std::uint8_t* picture) {
  Clip clip = ClipRect("Restore", x, y, width, height);
  std::size_t offset = static_cast<std::size_t>(clip.y * kWidth + clip.x);
  for (int r = 0; r < clip.rows; ++r, offset += kWidth)
    std::memmove(VgaScreen + offset, picture + offset, static_cast<std::size_t>(clip.cols));
}

// ---- Bitmap-font text -------------------------------------------------------------------------

void GraphCharR(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color) {
  Glyph("GraphCharR", x, y, shape, color, kModeReplace);
}

void GraphCharX(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color) {
  Glyph("GraphCharX", x, y, shape, color, kModeXor);
}

void GraphCharO(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color) {
  Glyph("GraphCharO", x, y, shape, color, kModeTransparent);
}

void GraphCharU(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color) {
  Glyph("GraphCharU", x, y, shape, color, kModeUnder);
}

void GraphStringImage(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t color,
                      std::int8_t mode) {
  if (!ValidMode(mode) || Font == nullptr) return;
  int pen = x;
  for (const std::uint8_t* c = string; *c != 0; ++c, pen += 8) {
    std::uint8_t* shape = Font + 8 * *c;
    switch (mode) {
      case kModeReplace: GraphCharR(static_cast<std::int16_t>(pen), y, shape, color); break;
      case kModeXor: GraphCharX(static_cast<std::int16_t>(pen), y, shape, color); break;
      case kModeTransparent: GraphCharO(static_cast<std::int16_t>(pen), y, shape, color); break;
      default: GraphCharU(static_cast<std::int16_t>(pen), y, shape, color); break;
    }
    if (pen > 32767 - 8) break;  // the rest of the string is far off the right edge
  }
}

void NewFont(std::uint8_t* font) {
  // One level only: a second NewFont makes the first caller's font the one OldFont goes back to.
  UserFont = const_cast<std::uint8_t*>(platform::GraphicsFont());
  Font = font;
  platform::SetGraphicsFont(font);
}

void OldFont() {
  // Without an earlier NewFont there is nothing to go back to; the current font stays.
  if (UserFont == nullptr) return;
  Font = UserFont;
  platform::SetGraphicsFont(UserFont);
}

// ---- Text through the BIOS stand-in -------------------------------------------------------------

int Getxy(std::int8_t which) {
  int column = 0;
  int row = 0;
  platform::GetCursor(&column, &row);
  // The cursor comes back as two bytes; only a lower-case y asks for the row.
  return which == 'y' ? (row & 0xFF) : (column & 0xFF);
}

void Go2xy(std::int16_t x, std::int16_t y) {
  // Only the low byte of each coordinate reaches the cursor: column 261 is column 5.
  platform::SetCursor(x & 0xFF, y & 0xFF);
}

void GraphChar(std::uint8_t value, std::uint8_t color) { platform::Teletype(value, color); }

void GraphString(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t color) {
  Go2xy(x, y);
  for (const std::uint8_t* c = string; *c != 0; ++c) GraphChar(*c, color);
}
