// 8-bit indexed PNG reading and writing with libpng, and RGBA for the icons.
#include "tools/shptool/shpfile.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "files/safefile.h"

namespace shp {
namespace {

struct PngError {
  std::jmp_buf jump;
  char message[256];
  std::vector<png_bytep> rows;  // the picture's rows while it is read
};

void OnError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  std::longjmp(error->jump, 1);
}

void OnWarning(png_structp, png_const_charp) {}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Everything that changes after setjmp lives in `image` or `error`, outside this
// frame, so nothing is left indeterminate when libpng jumps back on an error.
bool ReadWithLibpng(std::FILE* file, png_structp png, png_infop info, IndexedImage& image,
                    PngError& error, std::string& what) {
  if (setjmp(error.jump)) return false;
  png_init_io(png, file);
  png_set_user_limits(png, 4096, 4096);  // sizes beyond any picture of the game: refused early
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE) {
    what = "is not an indexed-colour PNG (save it with the game palette, 8-bit indexed)";
    return false;
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
    what = "has an unreasonable size";
    return false;
  }
  png_colorp entries = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &entries, &count);
  image.plte.clear();
  for (int i = 0; i < count; ++i)
    image.plte.push_back({entries[i].red, entries[i].green, entries[i].blue});
  png_set_packing(png);  // 1, 2 and 4-bit indices become one byte each
  // An interlaced picture comes in seven passes; libpng puts each pass's pixels in place.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  image.pixels.assign(
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height), 0);
  error.rows.resize(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y)
    error.rows[static_cast<std::size_t>(y)] =
        image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width);
  png_read_image(png, error.rows.data());
  png_read_end(png, nullptr);
  return true;
}

bool ReadRgbaWithLibpng(std::FILE* file, png_structp png, png_infop info, RgbaImage& image,
                        PngError& error, std::string& what) {
  if (setjmp(error.jump)) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_RGB_ALPHA ||
      png_get_bit_depth(png, info) != 8) {
    what = "is not an 8-bit RGBA PNG";
    return false;
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  if (image.width <= 0 || image.height <= 0 || image.width > 4096 || image.height > 4096) {
    what = "has an unreasonable size";
    return false;
  }
  if (png_get_interlace_type(png, info) != PNG_INTERLACE_NONE) {
    what = "is interlaced (save it without interlacing)";
    return false;
  }
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  image.rgba.assign(row * static_cast<std::size_t>(image.height), 0);
  for (int y = 0; y < image.height; ++y)
    png_read_row(png, image.rgba.data() + static_cast<std::size_t>(y) * row, nullptr);
  png_read_end(png, nullptr);
  return true;
}

bool WriteWithLibpng(std::FILE* file, png_structp png, png_infop info, const IndexedImage& image,
                     PngError& error) {
  if (setjmp(error.jump)) return false;
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  int count = static_cast<int>(image.plte.size());
  for (int i = 0; i < count; ++i)
    entries[i] = {image.plte[i][0], image.plte[i][1], image.plte[i][2]};
  png_set_PLTE(png, info, entries, count);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.pixels.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
  png_write_end(png, nullptr);
  return true;
}

bool WriteRgbaWithLibpng(std::FILE* file, png_structp png, png_infop info, const RgbaImage& image,
                         PngError& error) {
  if (setjmp(error.jump)) return false;
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), 8, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.rgba.data() +
                           static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) * 4);
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

namespace {

// Whether every chunk's length fits in the bytes left. libpng only warns about a long ancillary
// chunk, and then asks for the memory anyway: a damaged length would cost gigabytes.
bool ChunksFit(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 8;
  while (at + 8 <= bytes.size()) {
    const std::size_t length = (std::size_t{bytes[at]} << 24) | (std::size_t{bytes[at + 1]} << 16) |
                               (std::size_t{bytes[at + 2]} << 8) | bytes[at + 3];
    if (length > bytes.size() - at - 8) return false;
    if (std::memcmp(&bytes[at + 4], "IEND", 4) == 0) return true;
    at += 12 + length;
  }
  return true;  // a file cut short: libpng names it
}

}  // namespace

namespace {

// Has libpng read the PNG in `bytes` with `read(file, png, info, error, what)`; returns the
// message of a failure (`name` first), or an empty string.
template <class Read>
std::string ReadWithLibpngFrom(const std::vector<std::uint8_t>& bytes, const std::string& name,
                               Read read) {
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return name + ": is not a PNG file";
  if (!ChunksFit(bytes)) return name + ": damaged PNG (a chunk is longer than the file)";
  File file(fmemopen(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), "rb"));
  if (!file) return name + ": out of memory";
  PngError error{};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return name + ": out of memory";
  }
  std::string what;
  const bool ok = read(file.get(), png, info, error, what);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok) return {};
  if (!what.empty()) return name + ": " + what;
  return name + ": damaged PNG (" + error.message + ")";
}

// The bytes of the picture file at `path`, bounded; the message of a failure, or an empty string.
std::string ReadPngFile(const std::filesystem::path& path, std::vector<std::uint8_t>* bytes) {
  std::string error;
  std::uint64_t size = 0;
  if (!files::ReadRegularFile(path.string(), kMaxPngBytes, bytes, &error, &size)) return error;
  if (size > kMaxPngBytes) {
    return path.filename().string() + ": " + std::to_string(size) +
           " bytes, too big for a picture of the game";
  }
  return {};
}

}  // namespace

std::string ReadPngBytes(const std::vector<std::uint8_t>& bytes, const std::string& name,
                         IndexedImage& image) {
  return ReadWithLibpngFrom(
      bytes, name,
      [&](std::FILE* file, png_structp png, png_infop info, PngError& error, std::string& what) {
        return ReadWithLibpng(file, png, info, image, error, what);
      });
}

std::string ReadPng(const std::filesystem::path& path, IndexedImage& image) {
  std::vector<std::uint8_t> bytes;
  std::string error = ReadPngFile(path, &bytes);
  return error.empty() ? ReadPngBytes(bytes, path.filename().string(), image) : error;
}

std::string ReadRgbaPng(const std::filesystem::path& path, RgbaImage& image) {
  std::vector<std::uint8_t> bytes;
  std::string error = ReadPngFile(path, &bytes);
  if (!error.empty()) return error;
  return ReadWithLibpngFrom(
      bytes, path.filename().string(),
      [&](std::FILE* file, png_structp png, png_infop info, PngError& error, std::string& what) {
        return ReadRgbaWithLibpng(file, png, info, image, error, what);
      });
}

namespace {

// Has libpng write a PNG into memory with `write(file, png, info, error)`, then writes it as
// `name` whole; returns the message of a failure, or an empty string.
template <class Write>
std::string WriteWithLibpngTo(const std::string& name, Write write) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::string message;
  {
    File file(open_memstream(&buffer, &size));
    if (!file) return name + ": out of memory";
    PngError error{};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
      png_destroy_write_struct(&png, nullptr);
      message = name + ": out of memory";
    } else {
      const bool ok = write(file.get(), png, info, error);
      png_destroy_write_struct(&png, &info);
      if (!ok) message = name + ": writing failed (" + error.message + ")";
    }
  }  // closing the stream settles buffer and size
  if (message.empty())
    files::WriteFileAtomic(name, buffer, size, &message);  // its message names the file
  std::free(buffer);
  return message;
}

}  // namespace

std::string WritePng(const std::filesystem::path& path, const IndexedImage& image) {
  const std::string name = path.string();
  if (image.plte.empty() || image.plte.size() > 256)
    return name + ": needs 1 to 256 palette entries";
  return WriteWithLibpngTo(name,
                           [&](std::FILE* file, png_structp png, png_infop info, PngError& error) {
                             return WriteWithLibpng(file, png, info, image, error);
                           });
}

std::string WriteRgbaPng(const std::filesystem::path& path, const RgbaImage& image) {
  const std::string name = path.string();
  if (image.width <= 0 || image.height <= 0 ||
      image.rgba.size() !=
          static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
    return name + ": the image has no pixels or the wrong number of them";
  return WriteWithLibpngTo(name,
                           [&](std::FILE* file, png_structp png, png_infop info, PngError& error) {
                             return WriteRgbaWithLibpng(file, png, info, image, error);
                           });
}

}  // namespace shp
