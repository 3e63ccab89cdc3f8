// Reading and writing the picture data file and its editable art folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace shp {

using Palette = std::array<std::uint8_t, 768>;  // r, g, b per entry, 0..63

struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;               // one palette index per pixel
  std::vector<std::array<std::uint8_t, 3>> plte;  // the PNG's own palette, 8-bit
};

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, straight (not premultiplied) alpha
};

// A picture PNG larger than this is refused before it is read.
constexpr std::size_t kMaxPngBytes = 16u << 20;

// Each returns an empty string on success, else a one-line message saying what is wrong.
// Files are read only when they are regular files, and written whole or not at all, never
// through a link (files/safefile.h).
std::string ReadPng(const std::filesystem::path& path, IndexedImage& image);
// A PNG held in memory; `name` is what messages call it.
std::string ReadPngBytes(const std::vector<std::uint8_t>& bytes, const std::string& name,
                         IndexedImage& image);
std::string WritePng(const std::filesystem::path& path, const IndexedImage& image);
std::string WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image);
// An 8-bit RGBA PNG (a true-colour picture with alpha), such as the large icon's head.
std::string ReadRgbaPng(const std::filesystem::path& path, RgbaImage& image);
std::string ReadPaletteText(const std::filesystem::path& path, Palette& palette);
std::string WritePaletteText(const std::filesystem::path& path, const Palette& palette);

// The palette of picture data `data` (its first kDataSize bytes are used; shorter is refused).
std::string ReadPictureData(const std::vector<std::uint8_t>& data, const std::string& name,
                            Palette& palette);
// Each block of checked picture data as a picture with the game's palette (the palette block as
// a 16 x 16 swatch), with the name of its PNG.
std::vector<std::pair<std::string, IndexedImage>> PicturesOf(const std::vector<std::uint8_t>& data,
                                                             const Palette& palette);

std::string Unpack(const std::filesystem::path& file, const std::filesystem::path& dir);
std::string Pack(const std::filesystem::path& dir, const std::filesystem::path& file);
// Gives every picture PNG in dir the colours of dir/palette.txt, keeping its pixels.
std::string ApplyPalette(const std::filesystem::path& dir);

// 6-bit DAC intensity to an 8-bit PNG value and back; exact for every 0..63.
constexpr std::uint8_t To8(std::uint8_t v) {
  return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}
constexpr std::uint8_t To6(std::uint8_t c) {
  return static_cast<std::uint8_t>((c * 63 + 127) / 255);
}

}  // namespace shp
