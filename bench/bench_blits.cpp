// How fast the picture blits are, next to the physical limit (a row-by-row memcpy of the same
// rectangle) and next to SDL_BlitSurface doing the same work on 8-bit indexed surfaces.
//
// Pictures: the cat-sized 150 x 166 and the digit-sized 16 x 18, each of three kinds:
//   sprite  an opaque shape with zeros around it (what the game draws),
//   random  random bytes, half of them zero, so a branchy loop would mispredict,
//   set16   sixteen different random pictures drawn in turn (the cache sees new data).
// At the end a summary gives every blit's time as a ratio to memcpy and to SDL.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "cgraph/cgraph.h"
#include "platform/platform.h"

namespace {

constexpr int kW = platform::kScreenWidth;
constexpr int kH = platform::kScreenHeight;

struct Size {
  int width, height, x, y;
};
constexpr Size kSizes[] = {{150, 166, 85, 17}, {16, 18, 134, 174}};
const char* const kKinds[] = {"sprite", "random", "set16"};

// Sixteen pictures of one kind and size (the sprite and random kinds repeat their first one).
struct PictureSet {
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<SDL_Surface*> surfaces;  // the same pictures as 8-bit surfaces
};

SDL_Palette* g_palette = nullptr;
SDL_Surface* g_screen = nullptr;  // SDL's 320 x 200 8-bit target

std::vector<std::uint8_t> MakePicture(const std::string& kind, int w, int h, std::mt19937& rng) {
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

PictureSet& Pictures(const std::string& kind, const Size& size) {
  static std::map<std::string, PictureSet> sets;
  std::string key = kind + std::to_string(size.width);
  auto it = sets.find(key);
  if (it != sets.end()) return it->second;
  PictureSet& set = sets[key];
  set.width = size.width;
  set.height = size.height;
  std::mt19937 rng(static_cast<unsigned>(size.width * 7 + kind.size()));
  int distinct = kind == "set16" ? 16 : 1;
  for (int i = 0; i < 16; ++i)
    set.pictures.push_back(i < distinct ? MakePicture(kind, size.width, size.height, rng)
                                        : set.pictures[0]);
  for (auto& pic : set.pictures) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pic.data(), size.width, size.height, 8,
                                                        size.width, SDL_PIXELFORMAT_INDEX8);
    SDL_SetSurfacePalette(s, g_palette);  // the same palette: SDL copies indices unmapped
    set.surfaces.push_back(s);
  }
  return set;
}

void FillScreen() {
  std::mt19937 rng(99);
  for (int i = 0; i < platform::kScreenBytes; ++i) VgaScreen[i] = static_cast<std::uint8_t>(rng());
  std::memcpy(g_screen->pixels, VgaScreen, platform::kScreenBytes);
}

enum class Op { Memcpy, R, X, O, OU, OC, SdlOpaque, SdlKey, SdlKeyRle };
const char* OpName(Op op) {
  switch (op) {
    case Op::Memcpy: return "memcpy";
    case Op::R: return "DrawR";
    case Op::X: return "DrawX";
    case Op::O: return "DrawO";
    case Op::OU: return "DrawOU";
    case Op::OC: return "DrawOC";
    case Op::SdlOpaque: return "SDL_opaque";
    case Op::SdlKey: return "SDL_key0";
    case Op::SdlKeyRle: return "SDL_key0_RLE";
  }
  return "?";
}

void Run(benchmark::State& state, Op op, std::string kind, Size size) {
  PictureSet& set = Pictures(kind, size);
  FillScreen();
  for (SDL_Surface* s : set.surfaces) {
    SDL_SetColorKey(s, op == Op::SdlKey || op == Op::SdlKeyRle ? SDL_TRUE : SDL_FALSE, 0);
    SDL_SetSurfaceRLE(s, op == Op::SdlKeyRle ? 1 : 0);
  }
  const int w = size.width, h = size.height, x = size.x, y = size.y;
  SDL_Rect to{x, y, w, h};
  unsigned turn = 0;
  int collision = 0;
  for (auto _ : state) {
    std::uint8_t* pic = set.pictures[turn].data();
    SDL_Surface* surface = set.surfaces[turn];
    turn = (turn + 1) & 15;
    switch (op) {
      case Op::Memcpy: {
        std::uint8_t* dst = VgaScreen + y * kW + x;
        for (int r = 0; r < h; ++r)
          std::memcpy(dst + r * kW, pic + r * w, static_cast<std::size_t>(w));
        break;
      }
      case Op::R: DrawR(x, y, w, h, pic); break;
      case Op::X: DrawX(x, y, w, h, pic); break;
      case Op::O: DrawO(x, y, w, h, pic); break;
      case Op::OU: DrawOU(x, y, w, h, pic, 16, 31); break;
      case Op::OC: collision |= DrawOC(x, y, w, h, pic); break;
      case Op::SdlOpaque:
      case Op::SdlKey:
      case Op::SdlKeyRle: {
        SDL_Rect at = to;
        SDL_BlitSurface(surface, nullptr, g_screen, &at);
        break;
      }
    }
    benchmark::DoNotOptimize(collision);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * w * h);
}

// Prints the usual table, then every blit's time against memcpy and against SDL.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      double ns = run.GetAdjustedRealTime();
      auto [it, fresh] = best_.emplace(run.benchmark_name(), ns);
      if (!fresh) it->second = std::min(it->second, ns);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nRatios (best time of each; memcpy = the physical limit; goal in brackets)\n");
    std::printf("%-16s %-7s %10s %9s %14s\n", "picture", "blit", "ns", "/memcpy", "/SDL (no RLE)");
    bool all_met = true;
    for (const Size& size : kSizes)
      for (const char* kind : kKinds) {
        std::string tail = std::string("/") + kind + "/" + std::to_string(size.width) + "x" +
                           std::to_string(size.height);
        double limit = Time(Op::Memcpy, tail);
        if (limit <= 0) continue;
        for (Op op : {Op::R, Op::X, Op::O, Op::OU, Op::OC}) {
          double ns = Time(op, tail);
          if (ns <= 0) continue;
          Op sdl_op = op == Op::R ? Op::SdlOpaque : Op::SdlKey;
          double sdl = op == Op::X ? 0 : Time(sdl_op, tail);
          double goal = op == Op::R || op == Op::X ? 1.2 : 2.5;
          // DrawR and SDL's opaque blit both come down to the C library's memcpy per row; 5% is
          // the run-to-run noise of such equal work.
          bool met = ns / limit <= goal && (sdl <= 0 || ns <= sdl * 1.05);
          all_met = all_met && met;
          char vs_sdl[32] = "-";
          if (sdl > 0) std::snprintf(vs_sdl, sizeof vs_sdl, "%.2f", ns / sdl);
          std::printf("%-16s %-7s %10.1f %5.2f [%.1f] %9s%s\n", (tail.substr(1)).c_str(),
                      OpName(op), ns, ns / limit, goal, vs_sdl, met ? "" : "   <-- goal missed");
        }
        double rle = Time(Op::SdlKeyRle, tail);
        double key = Time(Op::SdlKey, tail);
        if (rle > 0 && key > 0)
          std::printf("%-16s %-7s %10.1f %5.2f       (SDL colour key with RLE; without: %.1f ns)\n",
                      tail.substr(1).c_str(), "SDL-RLE", rle, rle / limit, key);
      }
    std::printf("%s\n", all_met ? "All goals met." : "Some goals missed (marked above).");
  }

 private:
  double Time(Op op, const std::string& tail) const {
    auto it = best_.find(std::string(OpName(op)) + tail);
    return it == best_.end() ? -1 : it->second;
  }
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  OpenGraph();  // the headless machine's frame buffer
  g_palette = SDL_AllocPalette(256);
  g_screen = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 8, SDL_PIXELFORMAT_INDEX8);
  if (g_palette == nullptr || g_screen == nullptr) {
    std::fprintf(stderr, "bench_blits: SDL surfaces: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetSurfacePalette(g_screen, g_palette);
  for (const Size& size : kSizes)
    for (const char* kind : kKinds)
      for (Op op : {Op::Memcpy, Op::R, Op::X, Op::O, Op::OU, Op::OC, Op::SdlOpaque, Op::SdlKey,
                    Op::SdlKeyRle}) {
        std::string name = std::string(OpName(op)) + "/" + kind + "/" + std::to_string(size.width) +
                           "x" + std::to_string(size.height);
        benchmark::RegisterBenchmark(name.c_str(), Run, op, std::string(kind), size);
      }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  CloseGraph();
  return 0;
}
