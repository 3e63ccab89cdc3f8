// Any bytes as a picture PNG, as shptool pack reads it: a picture it accepts must have the pixels
// libpng's own decoder (the png_image API) finds in the same bytes, interlaced or not.
#include <png.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/shptool/shpfile.h"

namespace {

// Whether a chunk that changes colours on decoding (gamma, primaries, a colour profile) is there:
// the png_image API applies them, shptool keeps the palette's numbers as they are.
bool HasColourChunks(const std::uint8_t* data, std::size_t size) {
  std::size_t at = 8;
  while (at + 8 <= size) {
    const std::uint32_t length = (std::uint32_t{data[at]} << 24) |
                                 (std::uint32_t{data[at + 1]} << 16) |
                                 (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
    const char* type = reinterpret_cast<const char*>(data + at + 4);
    if (std::memcmp(type, "gAMA", 4) == 0 || std::memcmp(type, "cHRM", 4) == 0 ||
        std::memcmp(type, "iCCP", 4) == 0 || std::memcmp(type, "sRGB", 4) == 0)
      return true;
    if (std::memcmp(type, "IEND", 4) == 0 || length > size) return false;
    at += 12 + static_cast<std::size_t>(length);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  shp::IndexedImage mine;
  const std::string error = shp::ReadPngBytes(bytes, "picture.png", mine);
  if (!error.empty()) {
    if (error.find('\n') != std::string::npos) std::abort();  // one line
    return 0;
  }
  if (mine.pixels.size() !=
      static_cast<std::size_t>(mine.width) * static_cast<std::size_t>(mine.height))
    std::abort();

  png_image theirs;
  std::memset(&theirs, 0, sizeof theirs);
  theirs.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&theirs, data, size)) return 0;
  if (static_cast<int>(theirs.width) != mine.width ||
      static_cast<int>(theirs.height) != mine.height)
    std::abort();
  theirs.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(theirs));
  if (!png_image_finish_read(&theirs, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&theirs);
    return 0;  // a fault libpng finds only on this path (a late CRC, the end of the data)
  }
  if (HasColourChunks(data, size)) return 0;
  for (std::size_t i = 0; i < mine.pixels.size(); ++i) {
    const std::uint8_t* pixel = &rgba[i * 4];
    if (pixel[3] != 255) continue;  // a see-through index: png_image gives no colour to compare
    const std::size_t index = mine.pixels[i];
    if (index >= mine.plte.size()) continue;  // no colour of its own: pack refuses the picture
    for (int c = 0; c < 3; ++c)
      if (mine.plte[index][static_cast<std::size_t>(c)] != pixel[c]) std::abort();
  }
  return 0;
}
