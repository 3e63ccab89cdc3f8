// The start-up bench's floor (web/bench/startup-bench.sh builds it): the smallest Emscripten program
// that does what the game must before its menu shows: its page fetches the two data files into
// the program's file system, and main reads them and fills the 320 x 200 canvas.
#include <emscripten.h>

#include <cstdio>

namespace {

long FileSize(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  long size = std::ftell(file);
  std::fclose(file);
  return size;
}

}  // namespace

int main() {
  long bytes = FileSize("/data/NUBBO123.SHP") + FileSize("/data/NUBBO123.VOX");
  // clang-format off
  EM_ASM({
    var context = document.getElementById('screen').getContext('2d');
    context.fillStyle = $0 > 0 ? '#2050a0' : '#a02020';
    context.fillRect(0, 0, 320, 200);
  }, bytes);
  // clang-format on
  return 0;
}
