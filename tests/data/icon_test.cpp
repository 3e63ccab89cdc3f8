// The game's icons drawn from the cat picture: sizes and files, sharp pixels at the art's size,
// large icons drawn at their size in the same place, the maskable icons' safe circle, colour 0
// inside the head, and art that cannot make an icon.
#include "tools/shptool/icon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

const fs::path kArt = fs::path(NUBBO_DATA_DIR) / "art";

struct Rgba {
  int r, g, b, a;
  bool operator==(const Rgba&) const = default;
};

Rgba At(const shp::RgbaImage& image, int x, int y) {
  const std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

shp::RgbaImage Draw(const fs::path& art, int size, bool maskable) {
  shp::RgbaImage icon;
  const std::string error = shp::DrawIcon(art, size, maskable, icon);
  EXPECT_EQ(error, "");
  return icon;
}

// A copy of the art folder to damage.
fs::path CopyOfArt(const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("nubbo-icon-test-" + name + "-" + std::to_string(getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  for (const char* file : {"BigCatPic.png", "BigCatHead4x.png", "palette.txt"})
    fs::copy_file(kArt / file, dir / file);
  return dir;
}

TEST(Icon, EverySizeIsTheHeadOnATransparentSquare) {
  for (int size : shp::kIconSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const shp::RgbaImage icon = Draw(kArt, size, false);
    ASSERT_EQ(icon.width, size);
    ASSERT_EQ(icon.height, size);
    for (auto [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
      EXPECT_EQ(At(icon, x, y).a, 0) << "corner " << x << ", " << y;
    EXPECT_EQ(At(icon, size / 2, size / 2).a, 255);
    // The head fills the square's width, not a small patch of it.
    int left = size, right = -1;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x)
        if (At(icon, x, y).a > 0) left = std::min(left, x), right = std::max(right, x);
    EXPECT_GE(right - left + 1, size * 9 / 10);
  }
}

// At 128 one art pixel is one icon pixel, sharp.
TEST(Icon, TheArtSizeKeepsEveryArtPixelSharp) {
  const shp::RgbaImage one = Draw(kArt, 128, false);
  for (std::size_t i = 3; i < one.rgba.size(); i += 4)
    ASSERT_TRUE(one.rgba[i] == 0 || one.rgba[i] == 255) << "half-transparent pixel at 1:1";
}

// 256 and 512 are drawn at their size: soft edges rather than the art's pixels repeated as
// blocks, yet the same head in the same place, so that averaged down to 128 they match it.
TEST(Icon, LargeIconsAreDrawnAtTheirSizeInTheSamePlace) {
  const shp::RgbaImage one = Draw(kArt, 128, false);
  for (int factor : {2, 4}) {
    SCOPED_TRACE("size " + std::to_string(128 * factor));
    const shp::RgbaImage big = Draw(kArt, 128 * factor, false);
    int blocksWithDetail = 0, soft = 0;
    double alphaDifference = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 128; ++x) {
        bool uniform = true;
        double alpha = 0;
        for (int dy = 0; dy < factor; ++dy)
          for (int dx = 0; dx < factor; ++dx) {
            const Rgba pixel = At(big, x * factor + dx, y * factor + dy);
            uniform = uniform && pixel == At(big, x * factor, y * factor);
            alpha += pixel.a;
            soft += pixel.a > 0 && pixel.a < 255;
          }
        blocksWithDetail += !uniform;
        alphaDifference += std::abs(alpha / (factor * factor) - At(one, x, y).a);
      }
    // The outline alone crosses hundreds of blocks; an enlarged art pixel never shows detail.
    EXPECT_GT(blocksWithDetail, 1000);
    EXPECT_GT(soft, 128 * factor);
    // Shifted by one art pixel, the outline alone would differ by far more on average.
    EXPECT_LT(alphaDifference / (128 * 128), 3.5);
  }
}

// A launcher may cut the maskable icon to any shape holding the middle circle of 80%: the whole
// head must lie inside it, on an opaque background, and still be large.
TEST(Icon, MaskableIconsKeepTheHeadInsideTheSafeCircle) {
  for (int size : shp::kMaskableIconSizes) {
    SCOPED_TRACE("size " + std::to_string(size));
    const shp::RgbaImage icon = Draw(kArt, size, true);
    const Rgba background = At(icon, 0, 0);
    int left = size, right = -1;
    for (int y = 0; y < size; ++y)
      for (int x = 0; x < size; ++x) {
        const Rgba pixel = At(icon, x, y);
        ASSERT_EQ(pixel.a, 255) << "at " << x << ", " << y;
        if (pixel == background) continue;
        left = std::min(left, x), right = std::max(right, x);
        const double dx = x + 0.5 - size / 2.0, dy = y + 0.5 - size / 2.0;
        ASSERT_LE(std::hypot(dx, dy), 0.4 * size)
            << "head pixel outside the circle at " << x << ", " << y;
      }
    EXPECT_GE(right - left + 1, size / 2);
  }
}

// Colour 0 is the background only outside the head's outline; drawn inside it, it is black.
TEST(Icon, ColourZeroInsideTheHeadStaysBlack) {
  const fs::path art = CopyOfArt("hole");
  shp::IndexedImage cat;
  ASSERT_EQ(shp::ReadPng(art / "BigCatPic.png", cat), "");
  cat.pixels[static_cast<std::size_t>(60) * cat.width + 80] = 0;  // on the cat's muzzle
  ASSERT_EQ(shp::WritePng(art / "BigCatPic.png", cat), "");

  const shp::RgbaImage before = Draw(kArt, 128, false);
  const shp::RgbaImage after = Draw(art, 128, false);
  int changed = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x)
      if (At(before, x, y) != At(after, x, y)) {
        ++changed;
        EXPECT_EQ(At(after, x, y), (Rgba{0, 0, 0, 255})) << "at " << x << ", " << y;
      }
  EXPECT_EQ(changed, 1);
  fs::remove_all(art);
}

TEST(Icon, WritesEveryFileOfTheIconSet) {
  const fs::path out =
      fs::temp_directory_path() / ("nubbo-icon-test-set-" + std::to_string(getpid()));
  fs::remove_all(out);
  ASSERT_EQ(shp::WriteIcons(kArt, out / "icons"), "");
  std::vector<std::pair<std::string, int>> expected;
  for (int size : shp::kIconSizes)
    expected.emplace_back("nubbo123-" + std::to_string(size) + ".png", size);
  for (int size : shp::kMaskableIconSizes)
    expected.emplace_back("nubbo123-maskable-" + std::to_string(size) + ".png", size);
  for (const auto& [name, size] : expected) {
    std::ifstream in(out / "icons" / name, std::ios::binary);
    ASSERT_TRUE(in) << name;
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GT(bytes.size(), 24u) << name;
    const auto be32 = [&](int at) {
      return bytes[at] << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
    };
    EXPECT_EQ(be32(16), size) << name;  // IHDR width and height
    EXPECT_EQ(be32(20), size) << name;
    EXPECT_EQ(bytes[25], 6) << name << " is not RGBA";
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "icons"), fs::directory_iterator()),
            static_cast<std::ptrdiff_t>(expected.size()));
  fs::remove_all(out);
}

TEST(Icon, ArtThatCannotMakeAnIconGetsAMessage) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& art);
    const char* message;
  };
  const Case cases[] = {
      {"no cat picture", [](const fs::path& art) { fs::remove(art / "BigCatPic.png"); },
       "BigCatPic.png: No such file or directory"},
      {"no palette", [](const fs::path& art) { fs::remove(art / "palette.txt"); },
       "palette.txt: No such file or directory"},
      {"a small picture",
       [](const fs::path& art) {
         shp::IndexedImage small{
             16, 18, std::vector<std::uint8_t>(16 * 18, 1), {{0, 0, 0}, {255, 255, 255}}};
         ASSERT_EQ(shp::WritePng(art / "BigCatPic.png", small), "");
       },
       "BigCatPic.png: is 16 x 18, too small to hold the cat's head"},
      {"no face",
       [](const fs::path& art) {
         shp::IndexedImage blank{150, 166, std::vector<std::uint8_t>(150 * 166, 0), {{0, 0, 0}}};
         ASSERT_EQ(shp::WritePng(art / "BigCatPic.png", blank), "");
       },
       "BigCatPic.png: no cat's face at (75, 45)"},
      {"a head too large",
       [](const fs::path& art) {
         shp::IndexedImage full{
             150, 166, std::vector<std::uint8_t>(150 * 166, 1), {{0, 0, 0}, {255, 255, 255}}};
         ASSERT_EQ(shp::WritePng(art / "BigCatPic.png", full), "");
       },
       "BigCatPic.png: the head is 150 x 98, larger than the icon's 128 square"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path art = CopyOfArt("bad");
    c.damage(art);
    shp::RgbaImage icon;
    // The message may name the file with its folder.
    const auto endsWith = [](const std::string& text, const std::string& end) {
      return text.size() >= end.size() &&
             text.compare(text.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_PRED2(endsWith, shp::DrawIcon(art, 64, false, icon), c.message);
    EXPECT_PRED2(endsWith, shp::WriteIcons(art, art / "icons"), c.message);
    fs::remove_all(art);
  }
  shp::RgbaImage icon;
  EXPECT_EQ(shp::DrawIcon(kArt, 0, false, icon), "icon size 0 is not between 8 and 4096");
}

// The large drawing of the head is read only for icons larger than the art, and must be the
// big cat's head at four times its size.
TEST(Icon, ALargeHeadThatCannotBeUsedGetsAMessage) {
  struct Case {
    const char* name;
    void (*damage)(const fs::path& art);
    const char* message;
  };
  const Case cases[] = {
      {"no large head", [](const fs::path& art) { fs::remove(art / "BigCatHead4x.png"); },
       "BigCatHead4x.png: No such file or directory"},
      {"the art's size",
       [](const fs::path& art) {
         ASSERT_EQ(shp::WriteRgbaPng(art / "BigCatHead4x.png", Draw(art, 128, false)), "");
       },
       "BigCatHead4x.png: is 128 x 128, not 600 x 392 (the head of BigCatPic.png at 4 times its "
       "size)"},
      {"indexed colours",
       [](const fs::path& art) {
         fs::copy_file(art / "BigCatPic.png", art / "BigCatHead4x.png",
                       fs::copy_options::overwrite_existing);
       },
       "BigCatHead4x.png: is not an 8-bit RGBA PNG"},
      {"not a PNG",
       [](const fs::path& art) { std::ofstream(art / "BigCatHead4x.png") << "a head"; },
       "BigCatHead4x.png: is not a PNG file"},
  };
  const auto endsWith = [](const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path art = CopyOfArt("large");
    c.damage(art);
    shp::RgbaImage icon;
    EXPECT_PRED2(endsWith, shp::DrawIcon(art, 512, false, icon), c.message);
    EXPECT_PRED2(endsWith, shp::WriteIcons(art, art / "icons"), c.message);
    EXPECT_EQ(shp::DrawIcon(art, 128, false, icon), "") << "the art's size needs no large head";
    fs::remove_all(art);
  }
}

}  // namespace
