// The committed picture data, its art sources and the picture-file tool.
#include "tools/shptool/shpfile.h"
#include "tools/shptool/shplayout.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <tuple>

namespace fs = std::filesystem;

namespace {

// Every test below reads the committed NUBBO123.SHP and the art folder beside it from this
// directory.
const fs::path kData = NUBBO_DATA_DIR;

// If the file cannot be opened the stream yields no characters, so the result is an empty vector
// rather than an exception. A comparison against it then fails instead of crashing the test.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Truncating matters because some tests write fewer bytes than the file held, such as half a PNG
// or a four-byte non-PNG. Without it, old bytes would remain past the new end.
void WriteAll(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Searches shp::kBlocks linearly by name. An unknown name throws, so a misspelt block fails the
// test loudly instead of silently reading some other block's bytes.
const shp::Block& BlockNamed(std::string_view name) {
  for (const shp::Block& block : shp::kBlocks)
    if (block.name == name) return block;
  throw std::runtime_error("no block " + std::string(name));
}

// The SHP file is read once for the whole suite into the static `data`, which every test here only
// reads. The helpers use `at`, so an offset past the end throws rather than reading stray memory.
class CommittedData : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { data = ReadAll(kData / "NUBBO123.SHP"); }

  // Blocks are stored row after row, so a pixel sits at offset + y * width + x. For BigCatPic, 150
  // wide, pixel (75, 80) is byte offset + 12,075.
  static std::uint8_t Pixel(std::string_view block, int x, int y) {
    const shp::Block& b = BlockNamed(block);
    return data.at(b.offset + static_cast<std::size_t>(y * b.width + x));
  }
  // Relative luminance of a palette entry, for how well two colours read on each other.
  static double Luminance(int index) {
    // Palette entries are three consecutive bytes holding 6-bit levels 0..63, so dividing by 63
    // maps them onto 0..1 before the sRGB-to-linear curve. Level 63 gives 1.0, and all three at 63
    // give luminance 1.0.
    const std::size_t at = BlockNamed("PaletteBlock").offset + 3 * static_cast<std::size_t>(index);
    double rgb[3];
    for (int i = 0; i < 3; ++i) {
      const double c = data.at(at + i) / 63.0;
      rgb[i] = c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    }
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
  }
  // Taking max over min makes the ratio independent of argument order. It ranges from 1 for equal
  // colours to 21 for white on black, since (1 + 0.05) / (0 + 0.05) = 21.
  static double Contrast(int a, int b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
  }

  static inline std::vector<std::uint8_t> data;
};

TEST_F(CommittedData, HoldsExactlyThePictureData) { EXPECT_EQ(data.size(), shp::kDataSize); }

// The size check first guarantees that every block's slice below stays inside `data`.
TEST_F(CommittedData, EveryBlockEqualsItsArtSource) {
  ASSERT_EQ(data.size(), shp::kDataSize);
  shp::Palette palette{};
  ASSERT_EQ(shp::ReadPaletteText(kData / "art" / "palette.txt", palette), "");
  for (const shp::Block& block : shp::kBlocks) {
    SCOPED_TRACE(std::string(block.name));
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(block.offset);
    const std::vector<std::uint8_t> bytes(
        first, first + static_cast<std::ptrdiff_t>(shp::BlockSize(block)));
    // A block of width 0 is the palette. It must equal palette.txt byte for byte, and every value
    // must fit in 6 bits.
    if (block.width == 0) {
      EXPECT_TRUE(std::equal(palette.begin(), palette.end(), bytes.begin()));
      for (std::uint8_t v : bytes) ASSERT_LE(v, 63);
      continue;
    }
    // Every other block has a PNG named after it. Its size and its raw colour indices must equal
    // the block exactly.
    shp::IndexedImage image;
    ASSERT_EQ(shp::ReadPng(kData / "art" / (std::string(block.name) + ".png"), image), "");
    EXPECT_EQ(image.width, block.width);
    EXPECT_EQ(image.height, block.height);
    EXPECT_EQ(image.pixels, bytes);
  }
}

// The game draws with these entries itself; a picture that used one would
// change whenever the game's colour does.
TEST_F(CommittedData, PicturesLeaveTheGameColoursAlone) {
  // There are 10 single entries plus the 20 step colours 232..251, 30 indices in all. A picture
  // pixel may use none of them.
  std::set<int> fixed{14, 32, 144, 148, 150, 152, 154, 156, 158, 254};
  for (int i = 232; i <= 251; ++i) fixed.insert(i);
  for (const shp::Block& block : shp::kBlocks) {
    if (block.width == 0) continue;
    SCOPED_TRACE(std::string(block.name));
    for (std::size_t i = 0; i < shp::BlockSize(block); ++i)
      ASSERT_EQ(fixed.count(data[block.offset + i]), 0u) << "pixel " << i;
  }
}

// The three mouths are drawn over the cat at (69, 64); their edges must match
// the fur around them or a seam shows each time the cat talks.
TEST_F(CommittedData, MouthsFitTheCatWithoutASeam) {
  // The resting mouth is a 16 x 15 copy of the cat at columns 69..84 and rows 64..78. The other
  // two mouths only have to match it on their one-pixel border; their insides may differ.
  for (int y = 0; y < 15; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(Pixel("MouthRestPic", x, y), Pixel("BigCatPic", 69 + x, 64 + y)) << x << "," << y;
  for (const char* mouth : {"MouthOpenPic", "MouthWrongPic"}) {
    SCOPED_TRACE(mouth);
    for (int y = 0; y < 15; ++y)
      for (int x = 0; x < 16; ++x)
        if (x == 0 || y == 0 || x == 15 || y == 14) {
          ASSERT_EQ(Pixel(mouth, x, y), Pixel("MouthRestPic", x, y)) << x << "," << y;
        }
  }
}

struct ContrastCase {
  const char* what;
  int colour;
  int background;
  double least;
};

TEST_F(CommittedData, TheGamesOwnColoursRead) {
  // The bubble's own colour is sampled at the top-left corner of its text area, the same spot the
  // flat-area test uses.
  const int bubble = Pixel("BubblePic", 24, 15);
  // Text-like items need a contrast of at least 7.0 against their background; frames, borders and
  // steps need 4.5.
  std::vector<ContrastCase> cases{
      {"bubble number on the bubble", 14, bubble, 7.0},
      {"credit line on black", 32, 0, 7.0},
      {"range text on black", 144, 0, 7.0},
      {"cursor on black", 254, 0, 7.0},
      {"gender frame on black", 235, 0, 4.5},
      {"innermost border on black", 158, 0, 4.5},
  };
  // Each of the 20 step colours, 232 to 251, is checked on black.
  for (int n = 0; n < 20; ++n) cases.push_back({"step colour", 232 + n, 0, 4.5});
  for (const ContrastCase& c : cases)
    EXPECT_GE(Contrast(c.colour, c.background), c.least)
        << c.what << " (colour " << c.colour << ")";
}

TEST_F(CommittedData, StepAndBorderColoursAreDistinct) {
  const std::size_t at = BlockNamed("PaletteBlock").offset;
  auto rgb = [&](int i) {
    return std::array<int, 3>{data[at + 3 * i], data[at + 3 * i + 1], data[at + 3 * i + 2]};
  };
  // The sets drop duplicates, so these sizes prove that all 20 step colours differ. They also
  // prove that the six border entries differ; those are the even indices 148 to 158.
  std::set<std::array<int, 3>> steps, border;
  for (int i = 232; i <= 251; ++i) steps.insert(rgb(i));
  for (int i = 148; i <= 158; i += 2) border.insert(rgb(i));
  EXPECT_EQ(steps.size(), 20u);
  EXPECT_EQ(border.size(), 6u);
}

struct ClearArea {
  const char* why;
  const char* block;
  int x0, y0, x1, y1;  // both corners included
};

// Where the game writes over a picture, the picture keeps the background.
TEST_F(CommittedData, AreasTheGameWritesOverStayBackground) {
  const ClearArea areas[] = {
      // The number text goes at (24, 15) to (39, 22) of the bubble: one flat colour.
      {"bubble text area", "BubblePic", 24, 15, 39, 22},
      // The range text covers rows 14 to 21 across the whole picture.
      {"range text rows", "RangePic", 0, 14, 16, 21},
      // In exercise three a second answer digit and the field's erase cover
      // the cat's four left-most columns from screen row 174 (cat row 94).
      {"answer field over the cat", "BigCatPic", 0, 94, 3, 119},
      // Digit cells are drawn side by side; ink on the edge would join them.
      {"digit left edge", "DigitCharset", 0, 0, 0, 189},
      {"digit right edge", "DigitCharset", 19, 0, 19, 189},
  };
  // Each area must be one uniform value, namely the value of its top-left pixel. All areas except
  // the bubble must be colour 0; the bubble only has to be flat, in its own colour.
  for (const ClearArea& a : areas) {
    const std::uint8_t first = Pixel(a.block, a.x0, a.y0);
    if (std::string_view(a.why) != "bubble text area") {
      EXPECT_EQ(first, 0) << a.why;
    }
    for (int y = a.y0; y <= a.y1; ++y)
      for (int x = a.x0; x <= a.x1; ++x)
        ASSERT_EQ(Pixel(a.block, x, y), first) << a.why << " " << x << "," << y;
  }
}

TEST_F(CommittedData, EveryDigitHasItsOwnPicture) {
  const std::size_t at = BlockNamed("DigitCharset").offset;
  std::set<std::vector<std::uint8_t>> seen;
  for (int d = 0; d < 10; ++d) {
    // Each digit is 380 consecutive bytes, 20 columns by 19 rows. Each must contain some non-zero
    // ink, and a set size of 10 proves no two digits are identical.
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(at + 380 * d);
    std::vector<std::uint8_t> digit(first, first + 380);
    EXPECT_TRUE(std::any_of(digit.begin(), digit.end(), [](std::uint8_t v) { return v != 0; }))
        << d;
    seen.insert(digit);
  }
  EXPECT_EQ(seen.size(), 10u);
}

// ---------------------------------------------------------------- the tool

class ShpTool : public ::testing::Test {
 protected:
  // Naming the directory after the current test keeps tests from sharing files. Removing it first
  // clears leftovers from an earlier run. Each test then starts from a freshly unpacked art
  // folder, and a failed unpack aborts the test.
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("nubbo-shptool-" +
           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    art = dir / "art";
    ASSERT_EQ(shp::Unpack(kData / "NUBBO123.SHP", art), "");
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir, art;
};

// Unpacking and packing again must reproduce the committed file exactly.
TEST_F(ShpTool, UnpackThenPackGivesTheSameBytes) {
  ASSERT_EQ(shp::Pack(art, dir / "out.shp"), "");
  EXPECT_EQ(ReadAll(dir / "out.shp"), ReadAll(kData / "NUBBO123.SHP"));
}

// An indexed PNG written by libpng itself: `depth` bits an index, Adam7 interlaced or not.
void WriteIndexedPng(const fs::path& path, const shp::IndexedImage& image, int depth,
                     bool interlaced) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // setjmp returns 0 when first called. If libpng later hits an error it jumps back here with a
  // non-zero value, and the assertion fails and leaves the function.
  ASSERT_EQ(setjmp(png_jmpbuf(png)), 0);
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), depth, PNG_COLOR_TYPE_PALETTE,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> entries;
  for (const auto& c : image.plte) entries.push_back({c[0], c[1], c[2]});
  png_set_PLTE(png, info, entries.data(), static_cast<int>(entries.size()));
  png_write_info(png, info);
  // The rows hold one byte per index; packing lets libpng squeeze each into `depth` bits. For
  // example, 13 one-bit pixels become 2 bytes.
  png_set_packing(png);  // one byte an index in, `depth` bits out
  std::vector<png_bytep> rows;
  // A copy is taken because libpng wants non-const row pointers.
  std::vector<std::uint8_t> pixels = image.pixels;
  for (int y = 0; y < image.height; ++y)
    rows.push_back(pixels.data() + static_cast<std::size_t>(y * image.width));
  png_write_image(png, rows.data());  // all seven passes when interlaced
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

TEST_F(ShpTool, InterlacedPicturesReadAsTheirPlainCopies) {
  struct Case {
    std::string name;
    int depth;
    shp::IndexedImage image;
  };
  std::vector<Case> cases;
  // The real pictures are written at 8 bits per index. The synthetic cases below cover depths 1,
  // 2, 4 and 8.
  for (const char* name : {"BigCatPic", "DigitCharset", "BubblePic"}) {
    Case c{name, 8, {}};
    ASSERT_EQ(shp::ReadPng(art / (std::string(name) + ".png"), c.image), "");
    cases.push_back(c);
  }
  // Smaller than one Adam7 block, odd sizes, and every index depth.
  for (auto [depth, width, height] :
       {std::tuple{1, 13, 9}, {2, 7, 11}, {4, 17, 5}, {8, 3, 2}, {8, 1, 1}}) {
    Case c{"pattern " + std::to_string(depth) + "-bit " + std::to_string(width) + "x" +
               std::to_string(height),
           depth,
           {}};
    c.image.width = width;
    c.image.height = height;
    // There are 2^depth palette entries. For depth 8, the products wrap modulo 256 in the cast, so
    // some entries repeat; the round trip must still keep them in order.
    for (int i = 0; i < (1 << depth); ++i)
      c.image.plte.push_back({static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 91),
                              static_cast<std::uint8_t>(i * 53)});
    // Index (x * 3 + y * 5) mod 2^depth varies along both axes. At 1 bit, pixel (1, 0) gets 3 mod
    // 2 = 1.
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        c.image.pixels.push_back(static_cast<std::uint8_t>((x * 3 + y * 5) % (1 << depth)));
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    for (bool interlaced : {false, true}) {
      SCOPED_TRACE(c.name + (interlaced ? ", interlaced" : ", plain"));
      const fs::path path = dir / "picture.png";
      WriteIndexedPng(path, c.image, c.depth, interlaced);
      shp::IndexedImage back;
      ASSERT_EQ(shp::ReadPng(path, back), "");
      EXPECT_EQ(back.width, c.image.width);
      EXPECT_EQ(back.height, c.image.height);
      EXPECT_EQ(back.plte, c.image.plte);
      EXPECT_TRUE(back.pixels == c.image.pixels) << "the pixels differ";
    }
  }

  // The whole art folder saved interlaced packs into the same picture data.
  for (const auto& entry : fs::directory_iterator(art)) {
    if (entry.path().extension() != ".png") continue;
    shp::IndexedImage image;
    ASSERT_EQ(shp::ReadPng(entry.path(), image), "");
    WriteIndexedPng(entry.path(), image, 8, true);
  }
  ASSERT_EQ(shp::Pack(art, dir / "out.shp"), "");
  EXPECT_TRUE(ReadAll(dir / "out.shp") == ReadAll(kData / "NUBBO123.SHP"));
}

// A damaged chunk length that libpng would only warn about, and then try to allocate (1.9 GB).
TEST_F(ShpTool, AChunkLongerThanTheFileIsRefusedUnread) {
  // The unmodified file must read without error first, so the later failure comes from the
  // inserted chunk alone.
  shp::IndexedImage image{2, 2, {0, 1, 1, 0}, {{0, 0, 0}, {255, 255, 255}}};
  WriteIndexedPng(dir / "small.png", image, 8, false);
  std::vector<std::uint8_t> bytes = ReadAll(dir / "small.png");
  shp::IndexedImage back;
  ASSERT_EQ(shp::ReadPngBytes(bytes, "small.png", back), "");
  const std::uint8_t chunk[] = {0x73, 0x73, 0x73, 0x73, 's', 'P', 'L', 'T', 0, 0, 0, 0};
  // The 8-byte signature plus the IHDR chunk (4 length, 4 type, 13 data, 4 CRC) ends at byte 33.
  // Read as a big-endian length, the four 0x73 bytes give 1,936,946,035.
  bytes.insert(bytes.begin() + 33, std::begin(chunk), std::end(chunk));  // after IHDR
  EXPECT_EQ(shp::ReadPngBytes(bytes, "small.png", back),
            "small.png: damaged PNG (a chunk is longer than the file)");
}

// An unpacked PNG carries all 256 entries. Each one, brought back to 6 bits, must equal
// palette.txt.
TEST_F(ShpTool, UnpackedPicturesCarryTheGamePalette) {
  shp::Palette palette{};
  ASSERT_EQ(shp::ReadPaletteText(art / "palette.txt", palette), "");
  shp::IndexedImage image;
  ASSERT_EQ(shp::ReadPng(art / "BubblePic.png", image), "");
  ASSERT_EQ(image.plte.size(), 256u);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) ASSERT_EQ(shp::To6(image.plte[i][c]), palette[3 * i + c]) << i;
}

TEST(ShpLevels, SixBitValuesSurviveTheTripThroughEightBits) {
  // Going up to 8 bits and back down must be lossless for every 6-bit level from 0 to 63.
  for (int v = 0; v < 64; ++v) EXPECT_EQ(shp::To6(shp::To8(static_cast<std::uint8_t>(v))), v);
}

struct Damage {
  const char* name;
  std::function<void(const fs::path& art)> apply;
  const char* message;  // part of what pack must say
};

// Rewrites the line whose first number equals `index`; lines starting with '#' are never matched.
// An empty replacement drops the line. A replacement containing "\n" yields two lines: the
// duplicate case keeps colour 9 but repeats colour 3.
void EditPaletteLine(const fs::path& file, int index, const std::string& replacement) {
  std::ifstream in(file);
  std::string text, line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int first = -1;
    if (line[0] != '#' && (fields >> first) && first == index) line = replacement;
    if (!line.empty() || first != index) text += line + "\n";
  }
  in.close();
  std::ofstream(file, std::ios::trunc) << text;
}

// Reads, changes and rewrites a picture. A failed read or write ends only this helper, through the
// assertion.
void Repaint(const fs::path& png, const std::function<void(shp::IndexedImage&)>& change) {
  shp::IndexedImage image;
  ASSERT_EQ(shp::ReadPng(png, image), "");
  change(image);
  ASSERT_EQ(shp::WritePng(png, image), "");
}

TEST_F(ShpTool, PackNamesWhatIsWrong) {
  const Damage cases[] = {
      {"palette entry missing",
       [](const fs::path& a) { EditPaletteLine(a / "palette.txt", 255, ""); },
       "colour 255 is missing"},
      {"palette value too big",
       [](const fs::path& a) { EditPaletteLine(a / "palette.txt", 7, "7 64 0 0"); },
       "outside 0..63"},
      {"palette entry twice",
       [](const fs::path& a) { EditPaletteLine(a / "palette.txt", 9, "9 1 1 1\n3 1 1 1"); },
       "colour 3 is given twice"},
      {"picture too small",
       [](const fs::path& a) {
         Repaint(a / "BigCatPic.png", [](shp::IndexedImage& im) {
           // Resizing the pixel buffer to 150 * 165 keeps the image consistent, so the size check
           // is the only thing that fails.
           im.height = 165;
           im.pixels.resize(150 * 165);
         });
       },
       "BigCatPic.png: wrong size 150x165, BigCatPic must be 150x166"},
      {"colour changed in the PNG palette",
       [](const fs::path& a) {
         Repaint(a / "SmallCatPic.png", [](shp::IndexedImage& im) {
           // Recolours the PNG palette entry used by the first pixel, so the PNG no longer agrees
           // with palette.txt.
           im.plte[im.pixels[0] == 0 ? 0 : im.pixels[0]] = {1, 200, 3};
         });
       },
       "SmallCatPic.png: colour"},
      {"picture not indexed",
       [](const fs::path& a) {
         // The right size, but greyscale, as a paint program might save it.
         png_image image{};
         // The size is correct (17 x 38), so the greyscale colour type is the only fault.
         image.version = PNG_IMAGE_VERSION;
         image.width = 17;
         image.height = 38;
         image.format = PNG_FORMAT_GRAY;
         const std::vector<std::uint8_t> grey(17 * 38, 128);
         ASSERT_TRUE(png_image_write_to_file(&image, (a / "RangePic.png").string().c_str(), 0,
                                             grey.data(), 0, nullptr));
       },
       "RangePic.png: is not an indexed-colour PNG"},
      {"picture cut short",
       [](const fs::path& a) {
         // Cutting the file in half keeps the signature but loses image data and the end chunk.
         auto bytes = ReadAll(a / "TitlePic.png");
         bytes.resize(bytes.size() / 2);
         WriteAll(a / "TitlePic.png", bytes);
       },
       "TitlePic.png: damaged PNG"},
      {"not a PNG at all",
       [](const fs::path& a) {
         WriteAll(a / "BubblePic.png", {'G', 'I', 'F', '8'});
       },
       "BubblePic.png: is not a PNG file"},
      {"picture missing", [](const fs::path& a) { fs::remove(a / "GenderPicOne.png"); },
       "GenderPicOne.png: No such file"},
  };
  // Each case restores a freshly unpacked art folder, so the damage from one case never leaks into
  // the next.
  for (const Damage& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(art);
    ASSERT_EQ(shp::Unpack(kData / "NUBBO123.SHP", art), "");
    c.apply(art);
    const fs::path out = dir / "out.shp";
    // Deleting any earlier output first means the existence check below tests only this pack.
    fs::remove(out);
    const std::string message = shp::Pack(art, out);
    EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
    EXPECT_FALSE(fs::exists(out)) << "a failed pack must not leave a file";
  }
}

TEST_F(ShpTool, UnpackNamesWhatIsWrong) {
  auto bytes = ReadAll(kData / "NUBBO123.SHP");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> file;
    const char* message;
  };
  // The committed file is kDataSize bytes, 44,984, so dropping one byte gives the 44,983 named in
  // the expected message.
  ASSERT_EQ(bytes.size(), shp::kDataSize);
  const std::vector<std::uint8_t> shortFile(bytes.begin(), bytes.begin() + shp::kDataSize - 1);
  auto badPalette = bytes;
  // This sets the green level of colour 17 to 64, one above the 6-bit maximum.
  badPalette[BlockNamed("PaletteBlock").offset + 3 * 17 + 1] = 64;
  const Case cases[] = {
      {"one byte short", shortFile, "too short, 44983 bytes where the picture data needs 44984"},
      {"empty", {}, "too short, 0 bytes"},
      {"palette value above 63", badPalette, "damaged palette, colour 17 has the value 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "in.shp", c.file);
    const std::string message = shp::Unpack(dir / "in.shp", dir / "unpacked");
    EXPECT_NE(message.find(c.message), std::string::npos) << "got: " << message;
  }
  EXPECT_NE(shp::Unpack(dir / "absent.shp", dir / "unpacked").find("cannot open"),
            std::string::npos);
}

// A new colour in palette.txt reaches the pictures only through "shptool palette";
// until then pack refuses, since the PNGs no longer show what the game would.
TEST_F(ShpTool, ChangedPaletteIsAppliedToThePictures) {
  // This is the cat's index at (75, 80). Asserting it is non-zero keeps the edit away from colour
  // 0.
  const std::uint8_t used =
      ReadAll(kData / "NUBBO123.SHP")[BlockNamed("BigCatPic").offset + 80 * 150 + 75];
  ASSERT_NE(used, 0);
  EditPaletteLine(art / "palette.txt", used, std::to_string(used) + " 1 2 3");
  EXPECT_NE(shp::Pack(art, dir / "out.shp").find("BigCatPic.png: colour " + std::to_string(used)),
            std::string::npos);
  // Pack must refuse until the palette is applied. Afterwards, the output equals the committed
  // file except for colour `used`'s three palette bytes.
  ASSERT_EQ(shp::ApplyPalette(art), "");
  ASSERT_EQ(shp::Pack(art, dir / "out.shp"), "");
  auto expected = ReadAll(kData / "NUBBO123.SHP");
  const std::size_t at = BlockNamed("PaletteBlock").offset + 3 * static_cast<std::size_t>(used);
  expected[at] = 1;
  expected[at + 1] = 2;
  expected[at + 2] = 3;
  EXPECT_EQ(ReadAll(dir / "out.shp"), expected);
}

// The game reads only the first 44,984 bytes, so the tool takes a longer file too.
TEST_F(ShpTool, UnpackAcceptsBytesBehindThePictureData) {
  // The three extra bytes must be ignored by unpack. The repacked file must equal the first
  // kDataSize bytes.
  auto bytes = ReadAll(kData / "NUBBO123.SHP");
  bytes.insert(bytes.end(), {1, 2, 3});
  WriteAll(dir / "long.shp", bytes);
  ASSERT_EQ(shp::Unpack(dir / "long.shp", dir / "again"), "");
  ASSERT_EQ(shp::Pack(dir / "again", dir / "out.shp"), "");
  bytes.resize(shp::kDataSize);
  EXPECT_EQ(ReadAll(dir / "out.shp"), bytes);
}

}  // namespace
