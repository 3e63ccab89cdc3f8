// A stand-in for the few machine calls the drawing library uses, for building its tests before
// the headless back end exists. Same behaviour where the tests look: a zeroed frame buffer in
// graphics mode, a 6-bit palette store, the font vector and a 40 x 25 teletype cursor.
#include <cstring>

#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace {
std::uint8_t frame[platform::kScreenBytes];
std::uint8_t palette[768];
int mode = platform::kTextMode;
const std::uint8_t* font = nullptr;
int cursor_column = 0;
int cursor_row = 0;
}  // namespace

namespace platform {
std::uint8_t* FrameBuffer() { return frame; }
int VideoMode() { return mode; }
void SetVideoMode(int m) {
  mode = m;
  if (m == kGraphicsMode) std::memset(frame, 0, sizeof frame);
}
void SetPalette(const std::uint8_t* rgb, int first, int count) {
  std::memcpy(palette + 3 * first, rgb, 3 * static_cast<std::size_t>(count));
}
const std::uint8_t* Palette() { return palette; }
void WaitRetrace() {}
const std::uint8_t* GraphicsFont() { return font ? font : DefaultFont(); }
void SetGraphicsFont(const std::uint8_t* f) { font = f; }
void GetCursor(int* column, int* row) {
  *column = cursor_column;
  *row = cursor_row;
}
void SetCursor(int column, int row) {
  cursor_column = column;
  cursor_row = row;
}
void Teletype(std::uint8_t ch, std::uint8_t color) {
  const std::uint8_t* glyph = GraphicsFont() + 8 * ch;
  if (cursor_column < 40 && cursor_row < 25)
    for (int r = 0; r < 8; ++r)
      for (int c = 0; c < 8; ++c)
        if (glyph[r] & (0x80 >> c))
          frame[(cursor_row * 8 + r) * kScreenWidth + cursor_column * 8 + c] = color;
  ++cursor_column;
}
}  // namespace platform

namespace headless {
void Reset() {
  std::memset(frame, 0, sizeof frame);
  std::memset(palette, 0, sizeof palette);
  mode = platform::kTextMode;
  font = nullptr;
  cursor_column = cursor_row = 0;
}
}  // namespace headless
