// The cases of the blit benchmarks, shared by bench_blits (the desktop, timed by Google
// Benchmark) and bench_blits_wasm (the page's build, run by node), so both print the same table:
// the pictures, the two copies that set the limit, the blits and their goals, and the summary.
//
// The limit for a blit is the faster of two plain copies of the same rectangle, measured in the
// same run: memcpy per row with the width known only at run time (a call into the C library
// per row), and a row copy whose width is fixed when compiling (the compiler turns it into a few
// vector moves). Every blit is printed as its time over that limit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cgraph/cgraph.h"

namespace blitbench {

constexpr int kScreenWidth = 320;
constexpr int kScreenBytes = 320 * 200;

struct Size {
  int width, height, x, y;
};
// The cat-sized picture and a digit-sized one, at the places the game draws them.
inline constexpr Size kSizes[] = {{150, 166, 85, 17}, {16, 18, 134, 174}};
// sprite: an opaque shape with zeros around it (what the game draws); random: random bytes, half
// of them zero, so a branch per pixel would mispredict; set16: sixteen different random pictures
// drawn in turn, so the cache keeps seeing new data.
inline const char* const kKinds[] = {"sprite", "random", "set16"};

enum class Op {
  Memcpy,
  FixedCopy,
  FixedXor,
  R,
  X,
  O,
  U,
  OU,
  RC,
  XC,
  OC,
  UC,
  OUC,
  SdlOpaque,
  SdlKey,
  SdlKeyRle
};
inline constexpr Op kCopies[] = {Op::Memcpy, Op::FixedCopy};
// Not a limit but a yardstick: the fixed-width copy's loop reading the screen as well.
inline constexpr Op kYardsticks[] = {Op::FixedXor};
inline constexpr Op kBlits[] = {Op::R,  Op::X,  Op::O,  Op::U,  Op::OU,
                                Op::RC, Op::XC, Op::OC, Op::UC, Op::OUC};
// The band of the U forms: the colours 16 to 31 are protected.
constexpr std::uint8_t kLow = 16;
constexpr std::uint8_t kHigh = 31;

inline const char* OpName(Op op) {
  switch (op) {
    case Op::Memcpy: return "memcpy";
    case Op::FixedCopy: return "fixedcopy";
    case Op::FixedXor: return "fixedxor";
    case Op::R: return "DrawR";
    case Op::X: return "DrawX";
    case Op::O: return "DrawO";
    case Op::U: return "DrawU";
    case Op::OU: return "DrawOU";
    case Op::RC: return "DrawRC";
    case Op::XC: return "DrawXC";
    case Op::OC: return "DrawOC";
    case Op::UC: return "DrawUC";
    case Op::OUC: return "DrawOUC";
    case Op::SdlOpaque: return "SDL_opaque";
    case Op::SdlKey: return "SDL_key0";
    case Op::SdlKeyRle: return "SDL_key0_RLE";
  }
  return "?";
}

// The goal of a blit as a ratio: the replace form is a copy, at most 1.1 x the limit; the
// exclusive-or form is the yardstick's loop with nothing added, at most 1.1 x fixedxor (a copy
// cannot be its limit: reading the screen costs what fixedxor shows, beyond any blit's reach);
// the transparent, banded and collision forms read the screen too, at most 2.0 x the limit.
inline double Goal(Op op) { return op == Op::R || op == Op::X ? 1.1 : 2.0; }
inline bool GoalOnYardstick(Op op) { return op == Op::X; }

// The picture name used in benchmark names and in the summary, as "random/150x166".
inline std::string PictureName(const char* kind, const Size& size) {
  return std::string(kind) + "/" + std::to_string(size.width) + "x" + std::to_string(size.height);
}

inline std::vector<std::uint8_t> MakePicture(const std::string& kind, int w, int h,
                                             std::mt19937& rng) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t v;
      if (kind == "sprite") {
        // An ellipse filling most of the box, coloured in bands, zero outside.
        double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
        v = dx * dx + dy * dy <= 0.9 ? static_cast<std::uint8_t>(32 + (x + 3 * y) % 64) : 0;
      } else {
        v = (rng() & 1) ? 0 : static_cast<std::uint8_t>(1 + rng() % 255);
      }
      p[static_cast<std::size_t>(y) * w + x] = v;
    }
  return p;
}

// Sixteen pictures of one kind and size; the sprite and random kinds repeat their first one.
inline std::vector<std::vector<std::uint8_t>> MakePictures(const std::string& kind,
                                                           const Size& size) {
  std::mt19937 rng(static_cast<unsigned>(size.width * 7 + kind.size()));
  std::vector<std::vector<std::uint8_t>> pictures;
  int distinct = kind == "set16" ? 16 : 1;
  for (int i = 0; i < 16; ++i)
    pictures.push_back(i < distinct ? MakePicture(kind, size.width, size.height, rng)
                                    : pictures[0]);
  return pictures;
}

// Random colours everywhere, so the band and the collision forms see every value.
inline void FillScreen(std::uint8_t* screen) {
  std::mt19937 rng(99);
  for (int i = 0; i < kScreenBytes; ++i) screen[i] = static_cast<std::uint8_t>(rng());
}

typedef std::uint8_t Move16 __attribute__((vector_size(16)));
typedef std::uint8_t Move32 __attribute__((vector_size(32)));

// One move of n bytes. A 32-byte one goes through a vector variable of that size, as GCC makes
// two 16-byte moves of a 32-byte memcpy even where AVX2 is enabled.
template <int n>
[[gnu::always_inline]] inline void Move(std::uint8_t* dst, const std::uint8_t* src) {
  if constexpr (n == 32) {
    Move32 a;
    __builtin_memcpy(&a, src, n);
    __builtin_memcpy(dst, &a, n);
  } else {
    __builtin_memcpy(dst, src, n);
  }
}

// The copy with the width known when compiling, as a compiler makes it of memcpy with a
// constant size: the row in whole vector moves of `move` bytes, the last one overlapping when
// the width is not a multiple. Written out, because emscripten's compiler calls its byte-wise
// memcpy for a 150-byte copy, and GCC keeps to 16-byte moves even with AVX2; so this is the
// fastest plain copy on each machine.
template <int move, int width>
[[gnu::always_inline]] inline void FixedRows(std::uint8_t* dst, const std::uint8_t* src,
                                             int height) {
  constexpr int n = width < move ? width : move;
  for (int r = 0; r < height; ++r, dst += kScreenWidth, src += width) {
#pragma GCC unroll 16
    for (int i = 0; i + n <= width; i += n) Move<n>(dst + i, src + i);
    if constexpr (width % n != 0) Move<n>(dst + width - n, src + width - n);
  }
}

// The same loop exclusive-or-ing the picture into the screen: two loads and a store for each
// vector where the copy has one load and a store. Whatever a blit that reads the screen costs
// beyond this is its own; this much is the machine's.
template <int n>
[[gnu::always_inline]] inline void XorMove(std::uint8_t* dst, const std::uint8_t* src) {
  if constexpr (n == 32) {
    Move32 a, b;
    __builtin_memcpy(&a, dst, 32);
    __builtin_memcpy(&b, src, 32);
    a ^= b;
    __builtin_memcpy(dst, &a, 32);
  } else if constexpr (n == 16) {
    Move16 a, b;
    __builtin_memcpy(&a, dst, 16);
    __builtin_memcpy(&b, src, 16);
    a ^= b;
    __builtin_memcpy(dst, &a, 16);
  } else {
    for (int k = 0; k < n; ++k) dst[k] ^= src[k];
  }
}

template <int move, int width>
[[gnu::always_inline]] inline void FixedXorRows(std::uint8_t* dst, const std::uint8_t* src,
                                                int height) {
  constexpr int n = width < move ? width : move;
  for (int r = 0; r < height; ++r, dst += kScreenWidth, src += width) {
    // The last vector is read before the others are written, as the overlap must see the
    // screen as it was.
    std::uint8_t last[n];
    std::memcpy(last, dst + width - n, n);
    XorMove<n>(last, src + width - n);
#pragma GCC unroll 16
    for (int i = 0; i + n <= width; i += n) XorMove<n>(dst + i, src + i);
    std::memcpy(dst + width - n, last, n);
  }
}

// Every benchmarked width has its own compiled copy.
template <int move>
[[gnu::always_inline]] inline void FixedCopyOf(std::uint8_t* dst, const std::uint8_t* src,
                                               int width, int height) {
  switch (width) {
    case 150: FixedRows<move, 150>(dst, src, height); break;
    case 16: FixedRows<move, 16>(dst, src, height); break;
    default:
      std::fprintf(stderr, "blit benchmark: no fixed-width copy for width %d\n", width);
      std::abort();
  }
}

template <int move>
[[gnu::always_inline]] inline void FixedXorOf(std::uint8_t* dst, const std::uint8_t* src, int width,
                                              int height) {
  switch (width) {
    case 150: FixedXorRows<move, 150>(dst, src, height); break;
    case 16: FixedXorRows<move, 16>(dst, src, height); break;
    default:
      std::fprintf(stderr, "blit benchmark: no fixed-width loop for width %d\n", width);
      std::abort();
  }
}

// On x86-64 the copies move vectors as wide as the blits' kernels do: 32 bytes beside the AVX2
// set, 16 beside the SSE2 one, so either set is measured against the fastest copy it could be.
#if defined(__x86_64__)
[[gnu::target("avx2")]] inline void FixedCopy32(std::uint8_t* dst, const std::uint8_t* src,
                                                int width, int height) {
  FixedCopyOf<32>(dst, src, width, height);
}
[[gnu::target("avx2")]] inline void FixedXor32(std::uint8_t* dst, const std::uint8_t* src,
                                               int width, int height) {
  FixedXorOf<32>(dst, src, width, height);
}
inline bool WideCopies() {
  static const bool wide = std::strcmp(BlitKernels(), "avx2") == 0;
  return wide;
}
#endif

inline void FixedCopy(std::uint8_t* dst, const std::uint8_t* src, int width, int height) {
#if defined(__x86_64__)
  if (WideCopies()) return FixedCopy32(dst, src, width, height);
#endif
  FixedCopyOf<16>(dst, src, width, height);
}

inline void FixedXor(std::uint8_t* dst, const std::uint8_t* src, int width, int height) {
#if defined(__x86_64__)
  if (WideCopies()) return FixedXor32(dst, src, width, height);
#endif
  FixedXorOf<16>(dst, src, width, height);
}

// The copy with the width known only at run time: the C library's memcpy per row.
inline void MemcpyRows(std::uint8_t* dst, const std::uint8_t* src, int width, int height) {
  for (int r = 0; r < height; ++r, dst += kScreenWidth, src += width)
    std::memcpy(dst, src, static_cast<std::size_t>(width));
}

// One call of a copy or a blit (not the SDL ones); returns the collision value, if any.
[[gnu::always_inline]] inline int Draw(Op op, const Size& size, std::uint8_t* pic) {
  const int w = size.width, h = size.height, x = size.x, y = size.y;
  std::uint8_t* at = VgaScreen + y * kScreenWidth + x;
  switch (op) {
    case Op::Memcpy: MemcpyRows(at, pic, w, h); return 0;
    case Op::FixedCopy: FixedCopy(at, pic, w, h); return 0;
    case Op::FixedXor: FixedXor(at, pic, w, h); return 0;
    case Op::R: DrawR(x, y, w, h, pic); return 0;
    case Op::X: DrawX(x, y, w, h, pic); return 0;
    case Op::O: DrawO(x, y, w, h, pic); return 0;
    case Op::U: DrawU(x, y, w, h, pic, kLow, kHigh); return 0;
    case Op::OU: DrawOU(x, y, w, h, pic, kLow, kHigh); return 0;
    case Op::RC: return DrawRC(x, y, w, h, pic);
    case Op::XC: return DrawXC(x, y, w, h, pic);
    case Op::OC: return DrawOC(x, y, w, h, pic);
    case Op::UC: return DrawUC(x, y, w, h, pic, kLow, kHigh);
    case Op::OUC: return DrawOUC(x, y, w, h, pic, kLow, kHigh);
    default: return 0;
  }
}

// Nanoseconds per call of an operation on a picture, or a negative number when not measured.
using TimeOf = std::function<double(Op op, const std::string& picture)>;

// The summary: for every picture the two copies, the limit and every blit's ratio to it, with
// its goal, and (when SDL ran) the ratio to SDL's blit of the same kind. Goals hold for the
// cat-sized picture; the digit-sized one is shown for what it costs, as there a blit's call and
// clipping outweigh its 288 bytes. Returns whether every goal was met.
inline bool PrintRatios(const char* title, const TimeOf& time) {
  std::printf("\n%s\n", title);
  std::printf(
      "Ratio = time / limit; limit = the faster of memcpy per row (width known at run time)\n"
      "and a row copy with the width fixed when compiling; goal in brackets, on the limit\n"
      "except DrawX's, which is on fixedxor.\n");
  std::printf("%-16s %-10s %9s %6s %7s %8s\n", "picture", "blit", "ns", "ratio", "[goal]", "/SDL");
  bool all_met = true;
  bool any = false;
  for (const Size& size : kSizes)
    for (const char* kind : kKinds) {
      std::string picture = PictureName(kind, size);
      double memcpy_ns = time(Op::Memcpy, picture), fixed_ns = time(Op::FixedCopy, picture);
      if (memcpy_ns <= 0 || fixed_ns <= 0) continue;
      double limit = memcpy_ns < fixed_ns ? memcpy_ns : fixed_ns;
      bool goals = size.width == kSizes[0].width;
      for (Op op : kCopies)
        std::printf("%-16s %-10s %9.1f %6.2f\n", picture.c_str(), OpName(op), time(op, picture),
                    time(op, picture) / limit);
      for (Op op : kYardsticks)
        if (time(op, picture) > 0)
          std::printf("%-16s %-10s %9.1f %6.2f          (the copy's loop reading the screen too)\n",
                      picture.c_str(), OpName(op), time(op, picture), time(op, picture) / limit);
      double xor_ns = time(Op::FixedXor, picture);
      for (Op op : kBlits) {
        double ns = time(op, picture);
        if (ns <= 0) continue;
        any = true;
        double ratio = ns / limit;
        // DrawX's goal is on fixedxor; without it measured (a filtered run), on the limit.
        bool on_xor = GoalOnYardstick(op) && xor_ns > 0;
        double judged = on_xor ? ns / xor_ns : ratio;
        bool met = !goals || judged <= Goal(op);
        all_met = all_met && met;
        Op sdl_op = op == Op::R || op == Op::RC ? Op::SdlOpaque : Op::SdlKey;
        bool keyed = op == Op::O || op == Op::OU || op == Op::OC || op == Op::OUC;
        double sdl = op == Op::R || op == Op::RC || keyed ? time(sdl_op, picture) : -1;
        char goal[16] = "";
        if (goals) std::snprintf(goal, sizeof goal, "[%.1f]", Goal(op));
        char vs_sdl[16] = "-";
        if (sdl > 0) std::snprintf(vs_sdl, sizeof vs_sdl, "%.2f", ns / sdl);
        char vs_xor[40] = "";
        if (on_xor)
          std::snprintf(vs_xor, sizeof vs_xor, "   %.2f x fixedxor%s", judged,
                        goals ? ", its goal's base" : "");
        std::printf("%-16s %-10s %9.1f %6.2f %7s %8s%s%s\n", picture.c_str(), OpName(op), ns, ratio,
                    goal, vs_sdl, vs_xor, met ? "" : "   <-- goal missed");
      }
      double key = time(Op::SdlKey, picture), rle = time(Op::SdlKeyRle, picture);
      if (key > 0 && rle > 0)
        std::printf(
            "%-16s %-10s %9.1f %6.2f          (SDL colour key 0 with RLE; without: %.1f ns)\n",
            picture.c_str(), "SDL-RLE", rle, rle / limit, key);
    }
  if (!any) {
    std::printf("No blit was measured.\n");
    return false;
  }
  std::printf("%s\n", all_met ? "All goals met." : "Some goals missed (marked above).");
  return all_met;
}

}  // namespace blitbench
