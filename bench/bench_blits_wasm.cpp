// The blit benchmark for the page's build of the drawing library (WebAssembly SIMD), run by node
// through web/bench/bench.sh. Same pictures, copies, goals and summary as bench_blits (blit_cases.h);
// the timing is its own, as Google Benchmark has no browser build here: every copy and blit is
// timed in batches of about a millisecond, all of them in turn, round after round, and the
// summary takes the best batch of each.
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/blit_cases.h"
#include "cgraph/cgraph.h"

namespace {

using blitbench::Op;
using blitbench::Size;

constexpr int kRounds = 25;

volatile int g_collisions;  // keeps the collision values alive

// The size as the program sees it at run time, so the memcpy copy's width stays unknown to the
// compiler, as it is for the blits.
Size AtRunTime(const Size& size) {
  static volatile int fields[4];
  fields[0] = size.width;
  fields[1] = size.height;
  fields[2] = size.x;
  fields[3] = size.y;
  return {fields[0], fields[1], fields[2], fields[3]};
}

// Nanoseconds per call over one batch of `calls` calls, the sixteen pictures in turn.
double TimeBatch(Op op, const Size& size, std::vector<std::vector<std::uint8_t>>& pictures,
                 int calls, int& collision) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < calls; ++i) {
    collision |= blitbench::Draw(op, size, pictures[i & 15].data());
    __asm__ volatile("" ::: "memory");
  }
  auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / calls;
}

}  // namespace

int main() {
  OpenGraph();  // the headless machine's frame buffer
  std::vector<Op> ops(std::begin(blitbench::kCopies), std::end(blitbench::kCopies));
  ops.insert(ops.end(), std::begin(blitbench::kYardsticks), std::end(blitbench::kYardsticks));
  ops.insert(ops.end(), std::begin(blitbench::kBlits), std::end(blitbench::kBlits));
  std::map<std::string, std::vector<std::vector<std::uint8_t>>> pictures;
  for (const Size& size : blitbench::kSizes)
    for (const char* kind : blitbench::kKinds)
      pictures[blitbench::PictureName(kind, size)] = blitbench::MakePictures(kind, size);

  std::map<std::string, double> best;
  int collision = 0;
  std::printf("bench_blits_wasm: %d rounds of every copy and blit on every picture...\n", kRounds);
  std::fflush(stdout);
  for (int round = 0; round < kRounds; ++round)
    for (const Size& fixed : blitbench::kSizes) {
      Size size = AtRunTime(fixed);
      // About a millisecond a batch: 40 million bytes at some 40 bytes a nanosecond.
      int calls = 40000000 / (size.width * size.height) + 1;
      for (const char* kind : blitbench::kKinds) {
        std::string picture = blitbench::PictureName(kind, size);
        blitbench::FillScreen(VgaScreen);
        for (Op op : ops) {
          double ns = TimeBatch(op, size, pictures[picture], calls, collision);
          std::string name = std::string(blitbench::OpName(op)) + "/" + picture;
          auto [it, fresh] = best.emplace(name, ns);
          if (!fresh && ns < it->second) it->second = ns;
        }
      }
    }
  blitbench::PrintRatios("Blits built for WebAssembly SIMD (the page's build), best batch of each",
                         [&best](Op op, const std::string& picture) {
                           auto it = best.find(std::string(blitbench::OpName(op)) + "/" + picture);
                           return it == best.end() ? -1.0 : it->second;
                         });
  g_collisions = collision;
  CloseGraph();
  return 0;
}
