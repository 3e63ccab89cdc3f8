// Any bytes as the picture data file, as shptool unpack reads it: the size and palette checks,
// then every block as a PNG (in memory), which must read back with the same pixels and colours.
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/shptool/shpfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  shp::Palette palette{};
  const std::string error = shp::ReadPictureData(bytes, "NUBBO123.SHP", palette);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos) std::abort();  // one line
    return 0;
  }
  for (const auto& [name, picture] : shp::PicturesOf(bytes, palette)) {
    // Through a file, as unpack writes it and pack reads it back.
    const std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") +
                             "/fuzz_shpfile." + std::to_string(static_cast<long>(getpid())) +
                             ".png";
    if (!shp::WritePng(path, picture).empty()) std::abort();
    shp::IndexedImage back;
    const std::string read = shp::ReadPng(path, back);
    std::remove(path.c_str());
    if (!read.empty() || back.width != picture.width || back.height != picture.height ||
        back.pixels != picture.pixels || back.plte != picture.plte)
      std::abort();
  }
  return 0;
}
