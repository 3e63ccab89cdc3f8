// The harnesses without libFuzzer: every seed of a corpus through LLVMFuzzerTestOneInput once, so
// the release and sanitizer test runs fail when a harness dies on its own seeds (a check that
// aborts, or a sanitizer finding in the ASan build).
//
//   fuzz_NAME_seeds FOLDER_OR_FILE...
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  std::vector<fs::path> seeds;
  for (int i = 1; i < argc; ++i) {
    std::error_code error;
    if (fs::is_directory(argv[i], error)) {
      for (const fs::directory_entry& entry : fs::directory_iterator(argv[i], error))
        if (entry.is_regular_file(error)) seeds.push_back(entry.path());
    } else if (fs::is_regular_file(argv[i], error)) {
      seeds.emplace_back(argv[i]);
    } else {
      std::fprintf(stderr, "%s: no seeds at %s\n", argv[0], argv[i]);
      return 2;
    }
  }
  if (seeds.empty()) {
    std::fprintf(stderr, "usage: %s FOLDER_OR_FILE... (with at least one seed)\n", argv[0]);
    return 2;
  }
  std::sort(seeds.begin(), seeds.end());
  for (const fs::path& seed : seeds) {
    std::ifstream in(seed, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    // Stderr: a harness may send standard output to /dev/null.
    std::fprintf(stderr, "%s\n", seed.filename().c_str());
    // An empty seed is passed as libFuzzer passes it: no bytes, a pointer that is not read.
    static const std::uint8_t kNothing = 0;
    LLVMFuzzerTestOneInput(bytes.empty() ? &kNothing : bytes.data(), bytes.size());
  }
  std::fprintf(stderr, "%zu seeds passed\n", seeds.size());
  return 0;
}
