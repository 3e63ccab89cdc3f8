// The game's icon, drawn from the big cat picture of data/art: its head, cut at the neck, on a
// square. Icons up to the art's size average the art pixels each icon pixel covers, so small
// icons stay clean instead of dropping pixels; larger ones are drawn from the head drawn at four
// times the art's size (BigCatHead4x.png), so their edges are smooth instead of blocks.
#include "tools/shptool/icon.h"
#include "files/safefile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <system_error>
#include <vector>

namespace shp {
namespace {

const char* const kCatPicture = "BigCatPic.png";
// The same head drawn from the same shapes at kLargeDetail times the art's size, true colour
// with alpha, down to the neck row (data/art/draw_art.py --head-icon).
const char* const kLargeHeadPicture = "BigCatHead4x.png";
constexpr int kLargeDetail = 4;
// The body starts on this row of the big cat; the chin's outline ends just above it.
constexpr int kNeckRow = 98;
// A face pixel between the eyes: the head is everything joined to it above the neck, which
// leaves out the tail beside the cheek.
constexpr int kFaceX = 75;
constexpr int kFaceY = 45;
// The head fits a square of this many art pixels, so the 128, 256 and 512 icons are whole scales.
constexpr int kSquare = 128;
// The maskable icons' background: the palette's lightest frame colour, a clear sky blue that the
// orange cat stands out on.
constexpr int kMaskBackground = 158;
// A launcher may cut a maskable icon to any shape that keeps this circle (a fraction of the size).
constexpr double kSafeRadius = 0.4;

// Premultiplied RGBA floats, 0..1.
struct Layer {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;
};

// The head as premultiplied RGBA floats, cut to the box around its opaque pixels; with `large`,
// also the large drawing of the box and one art pixel around it (its soft edge reaches past
// the art's last drawn pixels), starting at (largeLeft, largeTop) art pixels from the box.
struct Head {
  int width = 0;
  int height = 0;
  std::vector<float> rgba;                   // premultiplied, 0..1
  std::array<std::uint8_t, 3> background{};  // kMaskBackground, 8-bit
  Layer large;
  int largeLeft = 0;
  int largeTop = 0;
};

std::string LoadHead(const std::filesystem::path& artDir, bool wantLarge, Head& head) {
  Palette palette{};
  if (std::string error = ReadPaletteText(artDir / "palette.txt", palette); !error.empty())
    return error;
  IndexedImage cat;
  if (std::string error = ReadPng(artDir / kCatPicture, cat); !error.empty()) return error;
  if (cat.width <= kFaceX || cat.height < kNeckRow)
    return std::string(kCatPicture) + ": is " + std::to_string(cat.width) + " x " +
           std::to_string(cat.height) + ", too small to hold the cat's head";
  const int width = cat.width;
  const int height = kNeckRow;
  auto at = [width](int x, int y) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
  };
  if (cat.pixels[at(kFaceX, kFaceY)] == 0)
    return std::string(kCatPicture) + ": no cat's face at (" + std::to_string(kFaceX) + ", " +
           std::to_string(kFaceY) + ")";

  // The head: the drawn pixels joined to the face side by side. The tail touches a whisker tip
  // only at a corner, so it stays out.
  std::vector<char> inHead(at(0, height), 0);
  std::vector<std::pair<int, int>> todo{{kFaceX, kFaceY}};
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    if (inHead[at(x, y)] || cat.pixels[at(x, y)] == 0) continue;
    inHead[at(x, y)] = 1;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  // The background: what is reached from the edge without crossing the head. Colour 0 inside
  // the head's outline is drawn black, not a hole.
  std::vector<char> outside(at(0, height), 0);
  for (int x = 0; x < width; ++x) todo.emplace_back(x, 0), todo.emplace_back(x, height - 1);
  for (int y = 0; y < height; ++y) todo.emplace_back(0, y), todo.emplace_back(width - 1, y);
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    if (outside[at(x, y)] || inHead[at(x, y)]) continue;
    outside[at(x, y)] = 1;
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }

  int left = width, right = -1, top = height, bottom = -1;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      if (!outside[at(x, y)]) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
  head.width = right - left + 1;
  head.height = bottom - top + 1;
  if (head.width > kSquare || head.height > kSquare)
    return std::string(kCatPicture) + ": the head is " + std::to_string(head.width) + " x " +
           std::to_string(head.height) + ", larger than the icon's " + std::to_string(kSquare) +
           " square";
  head.rgba.assign(static_cast<std::size_t>(head.width) * head.height * 4, 0.0f);
  for (int y = 0; y < head.height; ++y)
    for (int x = 0; x < head.width; ++x) {
      const std::size_t source = at(left + x, top + y);
      if (outside[source]) continue;
      const std::uint8_t index = cat.pixels[source];
      float* pixel = &head.rgba[(static_cast<std::size_t>(y) * head.width + x) * 4];
      for (int c = 0; c < 3; ++c) pixel[c] = To8(palette[3 * index + c]) / 255.0f;
      pixel[3] = 1.0f;
    }
  for (int c = 0; c < 3; ++c) head.background[c] = To8(palette[3 * kMaskBackground + c]);
  if (!wantLarge) return {};

  RgbaImage large;
  if (std::string error = ReadRgbaPng(artDir / kLargeHeadPicture, large); !error.empty())
    return error;
  if (large.width != width * kLargeDetail || large.height != height * kLargeDetail)
    return std::string(kLargeHeadPicture) + ": is " + std::to_string(large.width) + " x " +
           std::to_string(large.height) + ", not " + std::to_string(width * kLargeDetail) + " x " +
           std::to_string(height * kLargeDetail) + " (the head of " + kCatPicture + " at " +
           std::to_string(kLargeDetail) + " times its size)";
  const int x0 = std::max(0, left - 1), x1 = std::min(width - 1, right + 1);
  const int y0 = std::max(0, top - 1), y1 = std::min(height - 1, bottom + 1);
  head.largeLeft = x0 - left;
  head.largeTop = y0 - top;
  head.large.width = (x1 - x0 + 1) * kLargeDetail;
  head.large.height = (y1 - y0 + 1) * kLargeDetail;
  head.large.rgba.assign(static_cast<std::size_t>(head.large.width) * head.large.height * 4, 0.0f);
  for (int y = 0; y < head.large.height; ++y)
    for (int x = 0; x < head.large.width; ++x) {
      const std::uint8_t* source =
          &large.rgba[(static_cast<std::size_t>(y0 * kLargeDetail + y) * large.width +
                       x0 * kLargeDetail + x) *
                      4];
      float* pixel = &head.large.rgba[(static_cast<std::size_t>(y) * head.large.width + x) * 4];
      const float alpha = source[3] / 255.0f;
      for (int c = 0; c < 3; ++c) pixel[c] = source[c] / 255.0f * alpha;
      pixel[3] = alpha;
    }
  return {};
}

// A layer scaled by `scale` with its top left corner at (left, top) of a size x size square:
// each icon pixel takes the layer's pixels it covers, weighted by the area covered. Premultiplied.
std::vector<float> Place(const Layer& head, int size, double scale, double left, double top) {
  std::vector<float> out(static_cast<std::size_t>(size) * size * 4, 0.0f);
  for (int ty = 0; ty < size; ++ty) {
    const double y0 = (ty - top) / scale, y1 = (ty + 1 - top) / scale;
    const int firstY = std::max(0, static_cast<int>(std::floor(y0)));
    const int lastY = std::min(head.height - 1, static_cast<int>(std::ceil(y1)) - 1);
    for (int tx = 0; tx < size; ++tx) {
      const double x0 = (tx - left) / scale, x1 = (tx + 1 - left) / scale;
      const int firstX = std::max(0, static_cast<int>(std::floor(x0)));
      const int lastX = std::min(head.width - 1, static_cast<int>(std::ceil(x1)) - 1);
      double sum[4] = {};
      for (int sy = firstY; sy <= lastY; ++sy) {
        const double coverY = std::min<double>(sy + 1, y1) - std::max<double>(sy, y0);
        if (coverY <= 0) continue;
        for (int sx = firstX; sx <= lastX; ++sx) {
          const double coverX = std::min<double>(sx + 1, x1) - std::max<double>(sx, x0);
          if (coverX <= 0) continue;
          const double weight = coverX * coverY * scale * scale;
          const float* pixel = &head.rgba[(static_cast<std::size_t>(sy) * head.width + sx) * 4];
          for (int c = 0; c < 4; ++c) sum[c] += pixel[c] * weight;
        }
      }
      float* target = &out[(static_cast<std::size_t>(ty) * size + tx) * 4];
      for (int c = 0; c < 4; ++c) target[c] = static_cast<float>(std::min(1.0, sum[c]));
    }
  }
  return out;
}

std::uint8_t Byte(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
}

// The largest scale at which every head pixel lies inside the maskable icon's safe circle, as a
// whole number where one fits, so the art pixels stay sharp.
double MaskableScale(const Head& head, int size) {
  double farthest = 0;  // from the head's middle, in art pixels, over the corners of its pixels
  for (int y = 0; y < head.height; ++y)
    for (int x = 0; x < head.width; ++x) {
      if (head.rgba[(static_cast<std::size_t>(y) * head.width + x) * 4 + 3] == 0) continue;
      for (int cy = y; cy <= y + 1; ++cy)
        for (int cx = x; cx <= x + 1; ++cx)
          farthest = std::max(farthest, std::hypot(cx - head.width / 2.0, cy - head.height / 2.0));
    }
  const double fits = kSafeRadius * size / farthest;
  return fits >= 1 ? std::floor(fits) : fits;
}

}  // namespace

std::string DrawIcon(const std::filesystem::path& artDir, int size, bool maskable,
                     RgbaImage& icon) {
  if (size < 8 || size > 4096)
    return "icon size " + std::to_string(size) + " is not between 8 and 4096";
  Head head;
  // Only icons larger than the art need its large drawing.
  if (std::string error = LoadHead(artDir, size > kSquare, head); !error.empty()) return error;

  double scale, left, top;
  if (maskable) {
    scale = MaskableScale(head, size);
    left = (size - head.width * scale) / 2;
    top = (size - head.height * scale) / 2;
    if (scale == std::floor(scale)) left = std::floor(left), top = std::floor(top);
  } else {
    // The head sits in the middle of its square, in whole art pixels.
    scale = static_cast<double>(size) / kSquare;
    left = (kSquare - head.width) / 2 * scale;
    top = (kSquare - head.height) / 2 * scale;
  }
  // Where an icon pixel is smaller than an art pixel, the large drawing gives its detail.
  const std::vector<float> placed =
      scale > 1 && !head.large.rgba.empty()
          ? Place(head.large, size, scale / kLargeDetail, left + head.largeLeft * scale,
                  top + head.largeTop * scale)
          : Place(Layer{head.width, head.height, head.rgba}, size, scale, left, top);

  icon.width = icon.height = size;
  icon.rgba.assign(static_cast<std::size_t>(size) * size * 4, 0);
  for (std::size_t i = 0; i < icon.rgba.size(); i += 4) {
    const float alpha = placed[i + 3];
    if (maskable) {
      for (int c = 0; c < 3; ++c)
        icon.rgba[i + c] = Byte(placed[i + c] + head.background[c] / 255.0 * (1 - alpha));
      icon.rgba[i + 3] = 255;
    } else if (alpha > 0) {
      for (int c = 0; c < 3; ++c) icon.rgba[i + c] = Byte(placed[i + c] / alpha);
      icon.rgba[i + 3] = Byte(alpha);
    }
  }
  return {};
}

std::string WriteIcons(const std::filesystem::path& artDir, const std::filesystem::path& outDir) {
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  if (ec) return outDir.string() + ": cannot create the folder (" + ec.message() + ")";
  for (int maskable = 0; maskable <= 1; ++maskable) {
    const auto& sizes =
        maskable ? std::vector<int>(std::begin(kMaskableIconSizes), std::end(kMaskableIconSizes))
                 : std::vector<int>(std::begin(kIconSizes), std::end(kIconSizes));
    for (int size : sizes) {
      RgbaImage icon;
      if (std::string error = DrawIcon(artDir, size, maskable, icon); !error.empty()) return error;
      const std::string name =
          std::string("nubbo123-") + (maskable ? "maskable-" : "") + std::to_string(size) + ".png";
      if (std::string error = WriteRgbaPng(outDir / name, icon); !error.empty()) return error;
    }
  }
  return {};
}

std::string WriteIconHeader(const std::filesystem::path& artDir, int size,
                            const std::filesystem::path& header) {
  RgbaImage icon;
  if (std::string error = DrawIcon(artDir, size, false, icon); !error.empty()) return error;
  std::ostringstream out;
  out << "// The game's icon for a window, " << size << " x " << size
      << " RGBA, made by shptool icon-header from the big cat picture. Not edited by hand.\n"
         "#pragma once\n\n"
         "namespace nubbo_icon {\n\n"
         "inline constexpr int kSize = "
      << size
      << ";\n"
         "inline constexpr unsigned char kRgba[] = {";
  for (std::size_t i = 0; i < icon.rgba.size(); ++i)
    out << (i % 16 == 0 ? "\n    " : " ") << int(icon.rgba[i]) << ',';
  out << "\n};\n\n}  // namespace nubbo_icon\n";
  const std::string text = out.str();
  std::string error;
  if (!files::WriteFileAtomic(header.string(), text.data(), text.size(), &error)) return error;
  return {};
}

}  // namespace shp
