// CGRAPH: everything draws straight into the platform's frame buffer through VgaScreen.
//
// Off-screen arguments: the game never draws outside the screen. In a checked build
// (NUBBO_CHECKED) any call that would touch a pixel outside the 320 x 200 screen stops the
// program with a message naming the call, so a caller's mistake is found where it happens.
// In a normal build such pixels are silently left out (clipped), so a bad call can never write
// outside the 64,000 bytes. Either way the test sits outside the inner loops.
#include "cgraph/cgraph.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform.h"

std::uint8_t* VgaScreen = nullptr;
std::int16_t OldMode = 0;
std::uint8_t* Font = nullptr;
std::uint8_t* UserFont = nullptr;

#if defined(__GNUC__)
#define CGRAPH_INLINE [[gnu::always_inline]] inline
#else
#define CGRAPH_INLINE inline
#endif

namespace {

constexpr int kWidth = platform::kScreenWidth;
constexpr int kHeight = platform::kScreenHeight;
constexpr int kBytes = platform::kScreenBytes;

#ifdef NUBBO_CHECKED
[[noreturn]] void OffScreen(const char* call, int x, int y, int width, int height) {
  std::fprintf(stderr,
               "CGRAPH: %s at (%d, %d) size %d x %d reaches outside the 320 x 200 screen%s\n", call,
               x, y, width, height, VgaScreen ? "" : " (graphics not open)");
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

CGRAPH_INLINE Clip ClipRect(const char* call, int x, int y, int width, int height) {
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

// ---- Row kernels of the blits ----------------------------------------------------------------
// One source for every machine: the rules are written on the compiler's generic byte vectors,
// which become SSE2 or AVX2 on x86-64 and SIMD128 in the browser (-msimd128). Each rule is a few
// lane-wise operations on 0xFF/0 masks, with no branch.
//
// On x86-64 the kernels are compiled twice, as the C library does for its memcpy: with 16-byte
// vectors for the SSE2 every x86-64 has, and with 32-byte vectors in functions built for AVX2.
// The first blit picks one set for the whole run (BlitKernels); NUBBO_BLITS=sse2 forces the
// baseline, so the benchmark and the tests can measure and check both on one machine. A flag
// and a branch choose, not a table of functions: the branch goes the same way every call.
//
// A row goes in whole vectors from its left end; its last vector is its final bytes, which
// overlap the vector before when the width is not a multiple. That last vector is read and
// worked out before anything of the row is written, so the overlapped bytes are written twice
// with the same value: every rule depends only on the picture byte and on the screen byte as it
// was before the call, and the collision OR does not mind seeing a byte twice. A row narrower
// than a vector uses a narrower one, down to single bytes below 8. Loads and stores go through
// memcpy, so rows need no alignment. The picture is never part of the screen rows being drawn.

#if defined(__x86_64__)
#define CGRAPH_AVX2_KERNELS 1
#endif

typedef std::uint8_t Bytes8 __attribute__((vector_size(8)));
typedef std::int8_t Signed8 __attribute__((vector_size(8)));
typedef std::uint8_t Bytes16 __attribute__((vector_size(16)));
typedef std::int8_t Signed16 __attribute__((vector_size(16)));
// Used only inside the functions built for AVX2.
typedef std::uint8_t Bytes32 __attribute__((vector_size(32)));
typedef std::int8_t Signed32 __attribute__((vector_size(32)));

// The signed twin of each byte vector (and of a single byte), for the band test.
template <class V>
struct SignedOf;
template <>
struct SignedOf<std::uint8_t> {
  using Type = std::int8_t;
};
template <>
struct SignedOf<Bytes8> {
  using Type = Signed8;
};
template <>
struct SignedOf<Bytes16> {
  using Type = Signed16;
};
template <>
struct SignedOf<Bytes32> {
  using Type = Signed32;
};

// The five rules, then their collision forms.
enum BlitRule {
  kRuleR,
  kRuleX,
  kRuleO,
  kRuleU,
  kRuleOU,
  kRuleRC,
  kRuleXC,
  kRuleOC,
  kRuleUC,
  kRuleOUC
};

constexpr bool Collides(int rule) { return rule >= kRuleRC; }

template <class V>
CGRAPH_INLINE V Load(const std::uint8_t* at) {
  V v;
  __builtin_memcpy(&v, at, sizeof v);
  return v;
}

template <class V>
CGRAPH_INLINE void Store(std::uint8_t* at, V v) {
  __builtin_memcpy(at, &v, sizeof v);
}

// One byte in every lane. By memset: a lane-by-lane fill stays a loop through memory in the
// browser build, a per-call cost as large as a whole digit blit.
template <class V>
CGRAPH_INLINE V Splat(std::uint8_t b) {
  if constexpr (sizeof(V) == 1) {
    return b;
  } else {
    V v;
    __builtin_memset(&v, b, sizeof v);
    return v;
  }
}

// 0xFF in the lanes where the picture byte is 0.
CGRAPH_INLINE std::uint8_t Clear(std::uint8_t s) { return s == 0 ? 0xFF : 0; }
template <class V>
CGRAPH_INLINE V Clear(V s) {
  return (V)(s == V{});
}

// The band low..high (low <= high) as one signed compare: a screen byte p is outside it when
// p - low, as an unsigned byte, exceeds high - low; flipping the top bit of both sides turns
// that into a signed compare, which every vector unit has, and p - low with its top bit flipped
// is p + (0x80 - low).
template <class V>
struct Band {
  V bias;                           // 0x80 - low in every lane
  typename SignedOf<V>::Type edge;  // (high - low) ^ 0x80 in every lane
};

template <class V>
CGRAPH_INLINE Band<V> MakeBand(std::uint8_t low, std::uint8_t span) {
  using Signed = typename SignedOf<V>::Type;
  return {Splat<V>(static_cast<std::uint8_t>(0x80 - low)),
          (Signed)Splat<V>(static_cast<std::uint8_t>(span ^ 0x80))};
}

// 0xFF in the lanes whose screen byte lies outside the band.
CGRAPH_INLINE std::uint8_t Outside(std::uint8_t p, const Band<std::uint8_t>& band) {
  return static_cast<std::int8_t>(static_cast<std::uint8_t>(p + band.bias)) > band.edge ? 0xFF : 0;
}
template <class V>
CGRAPH_INLINE V Outside(V p, const Band<V>& band) {
  using Signed = typename SignedOf<V>::Type;
  return (V)((Signed)(p + band.bias) > band.edge);
}

#if defined(__wasm_simd128__)
// 0xFF in the lanes whose screen byte lies inside the band.
CGRAPH_INLINE std::uint8_t Inside(std::uint8_t p, const Band<std::uint8_t>& band) {
  return static_cast<std::uint8_t>(~Outside(p, band));
}
template <class V>
CGRAPH_INLINE V Inside(V p, const Band<V>& band) {
  using Signed = typename SignedOf<V>::Type;
  return (V)((Signed)(p + band.bias) <= band.edge);
}
#endif

// What a rule writes over the screen bytes p from the picture bytes s; hit gathers the
// overwritten screen bytes for the collision forms. Written with & | ^ ~ only, the operations
// every compiler's vectors have (a select on vectors is not in clang's C++). Where two ways
// take the same number of operations, the one with fewer copies of a register on SSE2 (two
// operands an instruction, no blend) is used.
template <int rule, class V>
CGRAPH_INLINE V Rule(V p, V s, const Band<V>& band, V& hit) {
  if constexpr (rule == kRuleR || rule == kRuleRC) {
    if constexpr (Collides(rule)) hit |= p;
    return s;
  } else if constexpr (rule == kRuleX || rule == kRuleXC) {
    if constexpr (Collides(rule)) hit |= p;
    return p ^ s;
  } else if constexpr (rule == kRuleO || rule == kRuleOC) {
    V keep = Clear(s);
    if constexpr (Collides(rule)) hit |= p & ~keep;
    return s | (p & keep);  // s is 0 wherever p is kept
#if defined(__wasm_simd128__)
  } else if constexpr (rule == kRuleOU || rule == kRuleOUC) {
    // In the browser the mask of the bytes kept: "not equal" and "not inside" are no single
    // instruction there (the compiler turns ~(s == 0) into one that takes three), and a mask
    // and its inverse choosing between p and s is its one bitselect.
    V keep = Inside(p, band) | Clear(s);
    if constexpr (Collides(rule)) hit |= p & ~keep;
    return (p & keep) | (s & ~keep);
#endif
  } else if constexpr (rule == kRuleU || rule == kRuleOU) {
    V write = Outside(p, band);
    if constexpr (rule == kRuleOU) write &= ~Clear(s);
    return p ^ ((p ^ s) & write);
  } else {
    // The overwritten bytes once, for the collision and for the result: p with them taken
    // out, and s where it is written.
    V outside = Outside(p, band);
    V write = outside;
    if constexpr (rule == kRuleOUC) write &= ~Clear(s);
    V over = p & write;
    hit |= over;
    return (p ^ over) | (s & outside);  // s & outside is s & write: they differ only where s is 0
  }
}

// The rows of a clipped blit in vectors of V; cols is at least the size of V. Returns the OR of
// the overwritten screen bytes (collision forms).
template <int rule, class V>
CGRAPH_INLINE std::uint8_t RowsOf(std::uint8_t* dst, const std::uint8_t* src, int rows, int cols,
                                  int pitch, std::uint8_t low, std::uint8_t span) {
  constexpr int n = sizeof(V);
  const Band<V> band = MakeBand<V>(low, span);
  const int last = cols - n;  // where the row's last vector starts
  V hit{};
  for (int r = 0; r < rows; ++r, dst += kWidth, src += pitch) {
    V tail = Rule<rule>(Load<V>(dst + last), Load<V>(src + last), band, hit);
    // Four vectors a pass: the loop's own count and branch cost about as much as a plain copy's
    // work per vector, and the banded forms are held back by the number of instructions.
#pragma GCC unroll 4
    for (int i = 0; i < last; i += n)
      Store(dst + i, Rule<rule>(Load<V>(dst + i), Load<V>(src + i), band, hit));
    Store(dst + last, tail);
  }
  if constexpr (n == 1) {
    return hit;
  } else {
    std::uint8_t all = 0;
    for (int k = 0; k < n; ++k) all |= hit[k];
    return all;
  }
}

// The rows of a clipped blit in the widest vectors that fit them, up to `widest` bytes.
template <int rule, int widest>
CGRAPH_INLINE std::uint8_t Rows(std::uint8_t* dst, const std::uint8_t* src, int rows, int cols,
                                int pitch, std::uint8_t low, std::uint8_t span) {
  if (rows <= 0 || cols <= 0) return 0;
  if constexpr (widest >= 32) {
    if (cols >= 32) return RowsOf<rule, Bytes32>(dst, src, rows, cols, pitch, low, span);
  }
  if (cols >= 16) return RowsOf<rule, Bytes16>(dst, src, rows, cols, pitch, low, span);
  if (cols >= 8) return RowsOf<rule, Bytes8>(dst, src, rows, cols, pitch, low, span);
  return RowsOf<rule, std::uint8_t>(dst, src, rows, cols, pitch, low, span);
}

#ifdef CGRAPH_AVX2_KERNELS
// The AVX2 set: the same rows compiled for AVX2, 32 bytes a vector.
template <int rule>
[[gnu::target("avx2"), gnu::noinline]] std::uint8_t RowsAvx2(std::uint8_t* dst,
                                                             const std::uint8_t* src, int rows,
                                                             int cols, int pitch, std::uint8_t low,
                                                             std::uint8_t span) {
  return Rows<rule, 32>(dst, src, rows, cols, pitch, low, span);
}

// Whether the blits run the AVX2 set: the processor has AVX2 and NUBBO_BLITS does not ask for
// sse2. Anything else in NUBBO_BLITS is named on stderr and the widest set is used.
bool ChooseAvx2() {
  const char* asked = std::getenv("NUBBO_BLITS");
  bool baseline = asked != nullptr && std::strcmp(asked, "sse2") == 0;
  if (asked != nullptr && !baseline && std::strcmp(asked, "avx2") != 0)
    std::fprintf(stderr, "CGRAPH: NUBBO_BLITS=%s is neither sse2 nor avx2; ignored\n", asked);
  __builtin_cpu_init();
  return !baseline && __builtin_cpu_supports("avx2");
}

// Decided once, at the first blit, for the whole run.
CGRAPH_INLINE bool Avx2Blits() {
  static const bool avx2 = ChooseAvx2();
  return avx2;
}
#endif

// Where a clipped blit starts on the screen and in the picture.
std::uint8_t* ScreenAt(const Clip& clip) {
  return clip.rows > 0 ? VgaScreen + clip.y * kWidth + clip.x : VgaScreen;
}
const std::uint8_t* ShapeAt(const Clip& clip, const std::uint8_t* shape, int width) {
  return clip.rows > 0 ? shape + clip.skipy * width + clip.skipx : shape;
}

// A whole blit: the rectangle's rows, top to bottom; returns the OR of the pixels it overwrote.
template <int rule>
CGRAPH_INLINE std::int16_t Blit(const char* call, int x, int y, int width, int height,
                                const std::uint8_t* shape, std::uint8_t low, std::uint8_t span) {
  Clip clip = ClipRect(call, x, y, width, height);
  std::uint8_t* dst = ScreenAt(clip);
  const std::uint8_t* src = ShapeAt(clip, shape, width);
#ifdef CGRAPH_AVX2_KERNELS
  // Rows narrower than 32 bytes take the same 16-byte vectors in either set: they stay inline,
  // without the call into the AVX2 set, which a digit-sized blit would feel.
  if (clip.cols >= 32 && Avx2Blits())
    return RowsAvx2<rule>(dst, src, clip.rows, clip.cols, width, low, span);
#endif
  return Rows<rule, 16>(dst, src, clip.rows, clip.cols, width, low, span);
}

// The rule of a draw mode on one screen byte; modes outside 0 to 3 are filtered by the callers.
inline void Apply(std::uint8_t* p, std::uint8_t color, int mode) {
  switch (mode) {
    case kModeReplace: *p = color; break;
    case kModeXor: *p ^= color; break;
    case kModeTransparent:
      if (color != 0) *p = color;
      break;
    case kModeUnder:
      if (*p == 0) *p = color;
      break;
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
        case kModeXor:
          if (ink) dst[i] ^= color;
          break;
        case kModeTransparent:
          if (ink) dst[i] = color;
          break;
        default:
          if (ink && dst[i] == 0) dst[i] = color;
          break;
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
  Blit<kRuleR>("DrawR", x, y, width, height, shape, 0, 0);
}

void DrawX(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape) {
  Blit<kRuleX>("DrawX", x, y, width, height, shape, 0, 0);
}

void DrawO(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape) {
  Blit<kRuleO>("DrawO", x, y, width, height, shape, 0, 0);
}

void DrawU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) {  // a reversed band protects nothing
    DrawR(x, y, width, height, shape);
    return;
  }
  Blit<kRuleU>("DrawU", x, y, width, height, shape, low, static_cast<std::uint8_t>(high - low));
}

void DrawOU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
            std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) {  // a reversed band protects nothing
    DrawO(x, y, width, height, shape);
    return;
  }
  Blit<kRuleOU>("DrawOU", x, y, width, height, shape, low, static_cast<std::uint8_t>(high - low));
}

std::int16_t DrawRC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  return Blit<kRuleRC>("DrawRC", x, y, width, height, shape, 0, 0);
}

std::int16_t DrawXC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  return Blit<kRuleXC>("DrawXC", x, y, width, height, shape, 0, 0);
}

std::int16_t DrawOC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape) {
  return Blit<kRuleOC>("DrawOC", x, y, width, height, shape, 0, 0);
}

std::int16_t DrawUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) return DrawRC(x, y, width, height, shape);
  return Blit<kRuleUC>("DrawUC", x, y, width, height, shape, low,
                       static_cast<std::uint8_t>(high - low));
}

std::int16_t DrawOUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                     std::uint8_t* shape, std::uint8_t low, std::uint8_t high) {
  if (low > high) return DrawOC(x, y, width, height, shape);
  return Blit<kRuleOUC>("DrawOUC", x, y, width, height, shape, low,
                        static_cast<std::uint8_t>(high - low));
}

const char* BlitKernels() {
#if defined(CGRAPH_AVX2_KERNELS)
  return Avx2Blits() ? "avx2" : "sse2";
#elif defined(__wasm_simd128__)
  return "simd128";
#else
  return "generic";
#endif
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
