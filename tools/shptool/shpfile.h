// Reading and writing the picture data file and its editable art folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace shp {

using Palette = std::array<std::uint8_t, 768>;  // r, g, b per entry, 0..63

struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;              // one palette index per pixel
    std::vector<std::array<std::uint8_t, 3>> plte;  // the PNG's own palette, 8-bit
};

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;  // 4 bytes a pixel, straight (not premultiplied) alpha
};

// Each returns an empty string on success, else a one-line message saying what is wrong.
std::string ReadPng(const std::filesystem::path& path, IndexedImage& image);
std::string WritePng(const std::filesystem::path& path, const IndexedImage& image);
std::string WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image);
std::string ReadPaletteText(const std::filesystem::path& path, Palette& palette);
std::string WritePaletteText(const std::filesystem::path& path, const Palette& palette);

std::string Unpack(const std::filesystem::path& file, const std::filesystem::path& dir);
std::string Pack(const std::filesystem::path& dir, const std::filesystem::path& file);
// Gives every picture PNG in dir the colours of dir/palette.txt, keeping its pixels.
std::string ApplyPalette(const std::filesystem::path& dir);

// 6-bit DAC intensity to an 8-bit PNG value and back; exact for every 0..63.
constexpr std::uint8_t To8(std::uint8_t v) { return static_cast<std::uint8_t>((v * 255 + 31) / 63); }
constexpr std::uint8_t To6(std::uint8_t c) { return static_cast<std::uint8_t>((c * 63 + 127) / 255); }

}  // namespace shp
