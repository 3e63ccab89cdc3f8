// Our own 8 x 8 font, the one the graphics-font vector holds at start-up. The glyphs are drawn
// by hand in font8x8.txt; the compiler turns that drawing into the 2,048-byte table, so the
// drawing is the only copy of the font and a damaged drawing stops the build.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

namespace {

constexpr char kDrawing[] =
#include "platform/common/font8x8.txt"
    ;

struct Parsed {
  std::array<std::uint8_t, 2048> table{};
  int glyphs = 0;      // glyphs read, in order from code 0
  int error_line = 0;  // first line that breaks the format, 0 if none
};

constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A glyph row: exactly eight of '.' and '#'.
constexpr bool IsRow(const char* text, std::size_t begin, std::size_t end) {
  if (end - begin != 8) return false;
  for (std::size_t i = begin; i < end; ++i)
    if (text[i] != '.' && text[i] != '#') return false;
  return true;
}

// Each glyph: "@XX label", XX its code in hex, in order, then exactly eight rows. Every other
// line is a note, except that a stray row outside a glyph is an error (a glyph with nine rows).
constexpr Parsed Parse(const char* text, std::size_t size) {
  Parsed out;
  int line = 0;
  int rows_left = 0;  // rows still owed by the glyph being read
  std::size_t pos = 0;
  while (pos < size) {
    std::size_t end = pos;
    while (end < size && text[end] != '\n') ++end;
    ++line;
    std::size_t stop = end;
    if (stop > pos && text[stop - 1] == '\r') --stop;
    if (rows_left > 0) {
      if (!IsRow(text, pos, stop)) {
        out.error_line = line;
        return out;
      }
      std::uint8_t bits = 0;
      for (std::size_t i = 0; i < 8; ++i)
        if (text[pos + i] == '#') bits = static_cast<std::uint8_t>(bits | (0x80 >> i));
      out.table[static_cast<std::size_t>(out.glyphs * 8 + (8 - rows_left))] = bits;
      if (--rows_left == 0) ++out.glyphs;
    } else if (stop > pos && text[pos] == '@') {
      int hi = stop - pos >= 3 ? HexDigit(text[pos + 1]) : -1;
      int lo = stop - pos >= 3 ? HexDigit(text[pos + 2]) : -1;
      bool ends = stop - pos == 3 || text[pos + 3] == ' ';
      if (hi < 0 || lo < 0 || !ends || hi * 16 + lo != out.glyphs || out.glyphs == 256) {
        out.error_line = line;
        return out;
      }
      rows_left = 8;
    } else if (IsRow(text, pos, stop)) {
      out.error_line = line;
      return out;
    }
    pos = end + 1;
  }
  if (rows_left > 0) out.error_line = line;
  return out;
}

constexpr Parsed kFont = Parse(kDrawing, sizeof kDrawing - 1);
static_assert(kFont.error_line == 0, "font8x8.txt: a glyph is out of order or not 8 rows of 8");
static_assert(kFont.glyphs == 256, "font8x8.txt: the font needs all 256 glyphs, 00 to FF");

}  // namespace

const std::uint8_t* platform::DefaultFont() { return kFont.table.data(); }
