// The game's icon: the cat's head from the big cat picture, for the page, the desktop entry and
// the window.
#pragma once

#include "tools/shptool/shpfile.h"

#include <filesystem>
#include <string>

namespace shp {

// The sizes written by WriteIcons: nubbo123-N.png for each of kIconSizes and
// nubbo123-maskable-N.png for each of kMaskableIconSizes.
inline constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 192, 256, 512};
inline constexpr int kMaskableIconSizes[] = {192, 512};

// The head on a transparent square (`maskable` false), or on a solid background with the head
// inside the middle 80% circle that a launcher's mask always keeps (`maskable` true).
// Each returns an empty string on success, else a one-line message saying what is wrong.
std::string DrawIcon(const std::filesystem::path& artDir, int size, bool maskable, RgbaImage& icon);
std::string WriteIcons(const std::filesystem::path& artDir, const std::filesystem::path& outDir);
// A C++ header holding the icon of `size` as RGBA bytes, for a program's window.
std::string WriteIconHeader(const std::filesystem::path& artDir, int size,
                            const std::filesystem::path& header);

}  // namespace shp
