// How fast the picture blits are, next to the fastest plain copy of the same rectangle and next
// to SDL_BlitSurface doing the same work on 8-bit indexed surfaces. The cases, the limit and the
// goals are in blit_cases.h; at the end a summary gives every blit's best time as a ratio to the
// limit and to SDL. It runs the kernels the game would run on this processor (AVX2 where it is);
// NUBBO_BLITS=sse2 in the environment forces the baseline, so both sets stay measured.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/blit_cases.h"
#include "cgraph/cgraph.h"

namespace {

using blitbench::Op;
using blitbench::Size;

// Sixteen pictures of one kind and size, and the same pictures as 8-bit SDL surfaces.
struct PictureSet {
  std::vector<std::vector<std::uint8_t>> pictures;
  std::vector<SDL_Surface*> surfaces;
};

SDL_Palette* g_palette = nullptr;
SDL_Surface* g_screen = nullptr;  // SDL's 320 x 200 8-bit target

PictureSet& Pictures(const char* kind, const Size& size) {
  static std::map<std::string, PictureSet> sets;
  std::string key = blitbench::PictureName(kind, size);
  auto it = sets.find(key);
  if (it != sets.end()) return it->second;
  PictureSet& set = sets[key];
  set.pictures = blitbench::MakePictures(kind, size);
  for (auto& pic : set.pictures) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pic.data(), size.width, size.height, 8,
                                                        size.width, SDL_PIXELFORMAT_INDEX8);
    SDL_SetSurfacePalette(s, g_palette);  // the same palette: SDL copies indices unmapped
    set.surfaces.push_back(s);
  }
  return set;
}

void Run(benchmark::State& state, Op op, const char* kind, Size size) {
  PictureSet& set = Pictures(kind, size);
  blitbench::FillScreen(VgaScreen);
  std::memcpy(g_screen->pixels, VgaScreen, blitbench::kScreenBytes);
  for (SDL_Surface* s : set.surfaces) {
    SDL_SetColorKey(s, op == Op::SdlKey || op == Op::SdlKeyRle ? SDL_TRUE : SDL_FALSE, 0);
    SDL_SetSurfaceRLE(s, op == Op::SdlKeyRle ? 1 : 0);
  }
  SDL_Rect to{size.x, size.y, size.width, size.height};
  unsigned turn = 0;
  int collision = 0;
  for (auto _ : state) {
    std::uint8_t* pic = set.pictures[turn].data();
    SDL_Surface* surface = set.surfaces[turn];
    turn = (turn + 1) & 15;
    if (op == Op::SdlOpaque || op == Op::SdlKey || op == Op::SdlKeyRle) {
      SDL_Rect at = to;
      SDL_BlitSurface(surface, nullptr, g_screen, &at);
    } else {
      collision |= blitbench::Draw(op, size, pic);
    }
    benchmark::DoNotOptimize(collision);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * size.width * size.height);
}

// Prints the usual table, then the summary of blit_cases.h from the best time of each.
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
    std::string title = std::string("Blits on the ") + BlitKernels() +
                        " kernels (chosen at run time; NUBBO_BLITS=sse2 forces the baseline), "
                        "best time of each";
    blitbench::PrintRatios(title.c_str(), [this](Op op, const std::string& picture) {
      auto it = best_.find(std::string(blitbench::OpName(op)) + "/" + picture);
      return it == best_.end() ? -1.0 : it->second;
    });
  }

 private:
  std::map<std::string, double> best_;
};

}  // namespace

int main(int argc, char** argv) {
  OpenGraph();  // the headless machine's frame buffer
  g_palette = SDL_AllocPalette(256);
  g_screen =
      SDL_CreateRGBSurfaceWithFormat(0, blitbench::kScreenWidth, 200, 8, SDL_PIXELFORMAT_INDEX8);
  if (g_palette == nullptr || g_screen == nullptr) {
    std::fprintf(stderr, "bench_blits: SDL surfaces: %s\n", SDL_GetError());
    return 1;
  }
  SDL_SetSurfacePalette(g_screen, g_palette);
  std::vector<Op> ops(std::begin(blitbench::kCopies), std::end(blitbench::kCopies));
  ops.insert(ops.end(), std::begin(blitbench::kYardsticks), std::end(blitbench::kYardsticks));
  ops.insert(ops.end(), std::begin(blitbench::kBlits), std::end(blitbench::kBlits));
  ops.insert(ops.end(), {Op::SdlOpaque, Op::SdlKey, Op::SdlKeyRle});
  for (const Size& size : blitbench::kSizes)
    for (const char* kind : blitbench::kKinds)
      for (Op op : ops) {
        std::string name =
            std::string(blitbench::OpName(op)) + "/" + blitbench::PictureName(kind, size);
        benchmark::RegisterBenchmark(name.c_str(), Run, op, kind, size);
      }
  benchmark::AddCustomContext("blit kernels", BlitKernels());
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  CloseGraph();
  return 0;
}
