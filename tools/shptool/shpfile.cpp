// Unpacking the picture data file into editable PNGs and packing them back.
#include "tools/shptool/shpfile.h"

#include "files/safefile.h"
#include "tools/shptool/shplayout.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <system_error>

namespace shp {
namespace {

// The file name inside the unpack folder, also used to head every palette message whatever full
// path was read.
const char* const kPaletteFile = "palette.txt";

std::string Num(std::size_t value) { return std::to_string(value); }

// Gives an image of the given size with no pixels yet, whose PNG palette holds all 256 game
// colours widened by To8; the Palette keeps three bytes per index, so index i's red, green and
// blue sit at 3*i, 3*i+1 and 3*i+2.
IndexedImage WithPalette(const Palette& palette, int width, int height) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  for (int i = 0; i < 256; ++i)
    image.plte.push_back({To8(palette[3 * i]), To8(palette[3 * i + 1]), To8(palette[3 * i + 2])});
  return image;
}

// A picture may carry any PNG palette as long as every index it uses shows the
// game's colour for that index; otherwise what the artist saw is not what the game shows.
std::string CheckColours(const std::string& name, const IndexedImage& image,
                         const Palette& palette) {
  // Only the indices the pixels actually use are checked; a byte index cannot pass 255, so the
  // table needs no bounds test.
  bool used[256] = {};
  for (std::uint8_t index : image.pixels) used[index] = true;
  for (int i = 0; i < 256; ++i) {
    if (!used[i]) continue;
    // For example, a pixel of index 200 in a PNG whose palette has 16 entries is refused here.
    if (static_cast<std::size_t>(i) >= image.plte.size())
      return name + ": uses colour " + Num(i) + ", which is not in its palette (" +
             Num(image.plte.size()) + " entries)";
    const auto& c = image.plte[i];
    const std::uint8_t r = palette[3 * i], g = palette[3 * i + 1], b = palette[3 * i + 2];
    // The PNG colour is narrowed with To6 before comparing, so any 8-bit value that To6 maps onto
    // the game's 6-bit value passes.
    if (To6(c[0]) != r || To6(c[1]) != g || To6(c[2]) != b) {
      std::ostringstream out;
      out << name << ": colour " << i << " is (" << int(c[0]) << ',' << int(c[1]) << ','
          << int(c[2]) << ") in the PNG but the game palette has " << int(r) << ' ' << int(g) << ' '
          << int(b) << " (0..63); the colours are not in the palette";
      return out.str();
    }
  }
  return {};
}

}  // namespace

// Each line is "index r g b", with '#' starting a comment; every index 0..255 must appear exactly
// once with values 0..63. The first bad line ends the read with its line number, and entries
// already stored stay in `palette`.
std::string ReadPaletteText(const std::filesystem::path& path, Palette& palette) {
  // A palette of 256 lines is a few kilobytes; more is not one.
  constexpr std::size_t kMaxBytes = 1u << 20;
  std::vector<std::uint8_t> bytes;
  std::string error;
  std::uint64_t size = 0;
  if (!files::ReadRegularFile(path.string(), kMaxBytes, &bytes, &error, &size)) return error;
  // `size` is the file's real size, so a file over the bound is refused rather than read in part.
  if (size > kMaxBytes)
    return std::string(kPaletteFile) + ": " + Num(size) + " bytes, too big for a palette";
  std::istringstream in(std::string(bytes.begin(), bytes.end()));
  bool seen[256] = {};
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Cutting at '#' lets a line such as "12 1 2 3 # sky" read as four fields.
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream fields(line);
    long index, r, g, b;
    // Any line whose first field does not read as an integer is skipped this way, not only blank
    // ones.
    if (!(fields >> index)) continue;  // blank or comment line
    std::string rest;
    // Reading into `rest` catches a fifth field, so "5 1 2 3 4" is refused.
    if (!(fields >> r >> g >> b) || (fields >> rest))
      return std::string(kPaletteFile) + " line " + Num(number) + ": expected 'index r g b'";
    if (index < 0 || index > 255)
      return std::string(kPaletteFile) + " line " + Num(number) + ": index " +
             std::to_string(index) + " is outside 0..255";
    if (r < 0 || r > 63 || g < 0 || g > 63 || b < 0 || b > 63)
      return std::string(kPaletteFile) + " line " + Num(number) + ": colour " +
             std::to_string(index) + " has a value outside 0..63";
    if (seen[index])
      return std::string(kPaletteFile) + " line " + Num(number) + ": colour " +
             std::to_string(index) + " is given twice";
    seen[index] = true;
    palette[3 * index] = static_cast<std::uint8_t>(r);
    palette[3 * index + 1] = static_cast<std::uint8_t>(g);
    palette[3 * index + 2] = static_cast<std::uint8_t>(b);
  }
  // Checked only after all lines are read, so the message names the lowest missing index.
  for (int i = 0; i < 256; ++i)
    if (!seen[i]) return std::string(kPaletteFile) + ": colour " + Num(i) + " is missing";
  return {};
}

// Writes the same "index r g b" lines that ReadPaletteText reads, so an unpacked folder packs back
// without editing.
std::string WritePaletteText(const std::filesystem::path& path, const Palette& palette) {
  std::ostringstream out;
  out << "# The game palette: index red green blue, each 0..63 (6-bit).\n";
  for (int i = 0; i < 256; ++i)
    out << i << ' ' << int(palette[3 * i]) << ' ' << int(palette[3 * i + 1]) << ' '
        << int(palette[3 * i + 2]) << '\n';
  const std::string text = out.str();
  std::string error;
  if (!files::WriteFileAtomic(path.string(), text.data(), text.size(), &error)) return error;
  return {};
}

std::string ReadPictureData(const std::vector<std::uint8_t>& data, const std::string& name,
                            Palette& palette) {
  // The palette block is read from inside the first kDataSize bytes, so the data must be at least
  // that long.
  if (data.size() < kDataSize)
    return name + ": too short, " + Num(data.size()) + " bytes where the picture data needs " +
           Num(kDataSize);
  const Block& paletteBlock = kBlocks[4];
  for (std::size_t i = 0; i < kPaletteSize; ++i) {
    palette[i] = data[paletteBlock.offset + i];
    // The byte number i is reported as colour i / 3; byte 7, for instance, is the green of colour
    // 2.
    if (palette[i] > 63)
      return name + ": damaged palette, colour " + Num(i / 3) + " has the value " +
             Num(palette[i]) + " above 63";
  }
  return {};
}

// The swatch comes first, then one picture per block with a nonzero width, its pixels copied
// straight from the data at the block's offset; the data must be at least kDataSize bytes, which
// ReadPictureData has checked.
std::vector<std::pair<std::string, IndexedImage>> PicturesOf(const std::vector<std::uint8_t>& data,
                                                             const Palette& palette) {
  std::vector<std::pair<std::string, IndexedImage>> pictures;
  // A 16x16 swatch of the palette for looking at; packing reads palette.txt.
  IndexedImage swatch = WithPalette(palette, 16, 16);
  for (int i = 0; i < 256; ++i) swatch.pixels.push_back(static_cast<std::uint8_t>(i));
  pictures.emplace_back("PaletteBlock.png", std::move(swatch));
  for (const Block& block : kBlocks) {
    // A zero width marks the palette block, which has no picture of its own.
    if (block.width == 0) continue;
    IndexedImage image = WithPalette(palette, block.width, block.height);
    const auto first = data.begin() + static_cast<std::ptrdiff_t>(block.offset);
    image.pixels.assign(first, first + static_cast<std::ptrdiff_t>(BlockSize(block)));
    pictures.emplace_back(std::string(block.name) + ".png", std::move(image));
  }
  return pictures;
}

std::string Unpack(const std::filesystem::path& file, const std::filesystem::path& dir) {
  const std::string name = file.filename().string();
  std::vector<std::uint8_t> data;
  std::string error;
  // Only the fixed-size block the game reads; the rest of a longer file is never read.
  if (!files::ReadRegularFile(file.string(), kDataSize, &data, &error)) return error;
  Palette palette{};
  if (std::string fault = ReadPictureData(data, name, palette); !fault.empty()) return fault;

  std::error_code ec;
  // The error_code form does not throw, and a folder that already exists is not an error.
  std::filesystem::create_directories(dir, ec);
  if (ec) return dir.string() + ": cannot create the folder (" + ec.message() + ")";
  if (std::string fault = WritePaletteText(dir / kPaletteFile, palette); !fault.empty())
    return fault;
  // Files are written in order, so a failure stops with the earlier ones already on disk.
  for (const auto& [png, image] : PicturesOf(data, palette))
    if (std::string fault = WritePng(dir / png, image); !fault.empty()) return fault;
  return {};
}

// Every block picture is rewritten with the colours of palette.txt while its indices stay as they
// are; the PNG named after the zero-width block is recoloured only if it exists.
std::string ApplyPalette(const std::filesystem::path& dir) {
  Palette palette{};
  if (std::string error = ReadPaletteText(dir / kPaletteFile, palette); !error.empty())
    return error;
  for (const Block& block : kBlocks) {
    const std::filesystem::path png = dir / (std::string(block.name) + ".png");
    IndexedImage image;
    if (block.width == 0) {
      std::error_code ec;
      if (!std::filesystem::exists(png, ec)) continue;  // the swatch is optional
    }
    if (std::string error = ReadPng(png, image); !error.empty()) return error;
    IndexedImage recoloured = WithPalette(palette, image.width, image.height);
    recoloured.pixels = std::move(image.pixels);
    if (std::string error = WritePng(png, recoloured); !error.empty()) return error;
  }
  return {};
}

// The palette block is filled from palette.txt, never from the swatch PNG; each picture must have
// exactly its block's size and pass CheckColours, and bytes no block covers stay zero.
std::string Pack(const std::filesystem::path& dir, const std::filesystem::path& file) {
  Palette palette{};
  if (std::string error = ReadPaletteText(dir / kPaletteFile, palette); !error.empty())
    return error;

  std::vector<std::uint8_t> data(kDataSize, 0);
  for (const Block& block : kBlocks) {
    if (block.width == 0) {
      std::copy(palette.begin(), palette.end(),
                data.begin() + static_cast<std::ptrdiff_t>(block.offset));
      continue;
    }
    const std::string png = std::string(block.name) + ".png";
    IndexedImage image;
    if (std::string error = ReadPng(dir / png, image); !error.empty()) return error;
    // A picture of any other size is refused rather than cropped or padded.
    if (image.width != block.width || image.height != block.height)
      return png + ": wrong size " + Num(image.width) + "x" + Num(image.height) + ", " +
             std::string(block.name) + " must be " + Num(block.width) + "x" + Num(block.height);
    if (std::string error = CheckColours(png, image, palette); !error.empty()) return error;
    std::copy(image.pixels.begin(), image.pixels.end(),
              data.begin() + static_cast<std::ptrdiff_t>(block.offset));
  }

  // Written whole or not at all: a failed pack never leaves half a file.
  std::string error;
  if (!files::WriteFileAtomic(file.string(), data.data(), data.size(), &error)) return error;
  return {};
}

}  // namespace shp
