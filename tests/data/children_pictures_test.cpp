// The children's pictures: the PNGs the page shows and the pixels the desktop builds in are the
// same pictures in the game palette, one for each animal the children file can name.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "progress/children.h"
#include "tools/shptool/shpfile.h"

namespace {

#include "data/art/children/children.inc"

constexpr int kSize = NUBBO_CHILD_PICTURE_SIZE;
struct Built {
  const char* name;
  std::uint8_t pixels[kSize * kSize];
};
constexpr std::uint8_t kBuiltPalette[256 * 3] = {NUBBO_CHILD_PALETTE};
constexpr Built kBuilt[] = {NUBBO_CHILD_ANIMALS};

const std::filesystem::path kArt = std::filesystem::path(NUBBO_DATA_DIR) / "art";

TEST(ChildrenPictures, ThePagesPngsAreTheDesktopsPixels) {
  ASSERT_EQ(std::size(kBuilt), std::size(progress::kAnimals));
  for (std::size_t i = 0; i < std::size(kBuilt); i++) {
    SCOPED_TRACE(kBuilt[i].name);
    EXPECT_EQ(std::string_view(kBuilt[i].name), progress::kAnimals[i]);
    shp::IndexedImage image;
    ASSERT_EQ(shp::ReadPng(kArt / "children" / (std::string(kBuilt[i].name) + ".png"), image), "");
    ASSERT_EQ(image.width, kSize);
    ASSERT_EQ(image.height, kSize);
    EXPECT_TRUE(std::equal(image.pixels.begin(), image.pixels.end(), kBuilt[i].pixels));
    // Drawn on the black of the screen: the corners are the background, the middle is not.
    EXPECT_EQ(kBuilt[i].pixels[0], 0);
    EXPECT_EQ(kBuilt[i].pixels[kSize * kSize - 1], 0);
    EXPECT_NE(kBuilt[i].pixels[kSize * kSize / 2 + kSize / 2], 0);
  }
}

TEST(ChildrenPictures, TheirPaletteIsTheGames) {
  shp::Palette palette;
  ASSERT_EQ(shp::ReadPaletteText(kArt / "palette.txt", palette), "");
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), kBuiltPalette));
}

}  // namespace
