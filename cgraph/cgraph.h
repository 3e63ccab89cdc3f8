// CGRAPH: the 320 x 200 x 256 screen, its palette and retrace, pixels, lines, frames and boxes
// in four draw modes, the picture blits, background save/erase/restore, and the 8 x 8 font text.
// Callers keep every pixel on the screen: a checked build stops at a call that does not, a
// normal build leaves the off-screen pixels out.
#pragma once

#include <cstdint>

// Draw modes of Plot, HLine, VLine, Line, Frame, Box and GraphStringImage.
constexpr std::int8_t kModeReplace = 0;
constexpr std::int8_t kModeXor = 1;
constexpr std::int8_t kModeTransparent = 2;
constexpr std::int8_t kModeUnder = 3;

extern std::uint8_t* VgaScreen;  // the frame buffer, 64,000 bytes, set by OpenGraph
extern std::int16_t OldMode;     // the video mode found by OpenGraph, restored by CloseGraph
extern std::uint8_t* Font;       // the current 8 x 8 font, 256 glyphs of 8 bytes
extern std::uint8_t* UserFont;   // the font vector as NewFont found it, for OldFont

// Screen, video mode, palette and retrace.
void OpenGraph();
void CloseGraph();
void VBlank();
void NewPalette(std::uint8_t* pal, std::int16_t start, std::int16_t total);
void ClearScreen(std::uint8_t color);
std::uint8_t Peek(std::int16_t x, std::int16_t y);

// Pixels, lines, frames and boxes.
void Plot(std::int16_t x, std::int16_t y, std::uint8_t color, std::int8_t mode);
void HLine(std::int16_t x1, std::int16_t x2, std::int16_t y, std::uint8_t color, std::int8_t mode);
void VLine(std::int16_t x, std::int16_t y1, std::int16_t y2, std::uint8_t color, std::int8_t mode);
void Line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
          std::int8_t mode);
void Frame(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
           std::int8_t mode);
void Box(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, std::uint8_t color,
         std::int8_t mode);

// Picture blits: R replace, X exclusive-or, O transparent on 0, U under the band low..high;
// the C forms return the OR of every screen pixel they overwrote.
void DrawR(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape);
void DrawX(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape);
void DrawO(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape);
void DrawU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t* shape, std::uint8_t low, std::uint8_t high);
void DrawOU(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
            std::uint8_t* shape, std::uint8_t low, std::uint8_t high);
std::int16_t DrawRC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape);
std::int16_t DrawXC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape);
std::int16_t DrawOC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape);
std::int16_t DrawUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                    std::uint8_t* shape, std::uint8_t low, std::uint8_t high);
std::int16_t DrawOUC(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
                     std::uint8_t* shape, std::uint8_t low, std::uint8_t high);
void CopyPic(std::uint8_t* src, std::uint8_t* dst);
// The vectors the blits run on, chosen at the first blit: "avx2" or "sse2" on x86-64 (the
// environment's NUBBO_BLITS=sse2 forces the baseline), "simd128" in the browser, else "generic".
const char* BlitKernels();

// Background save, erase and restore.
void SaveBkgnd(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
               std::uint8_t* buffer);
void Erase(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
           std::uint8_t color);
void Restore(std::int16_t x, std::int16_t y, std::int16_t width, std::int16_t height,
             std::uint8_t* picture);

// Bitmap-font text.
void GraphCharR(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color);
void GraphCharX(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color);
void GraphCharO(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color);
void GraphCharU(std::int16_t x, std::int16_t y, std::uint8_t* shape, std::uint8_t color);
void GraphStringImage(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t color,
                      std::int8_t mode);
void NewFont(std::uint8_t* font);
void OldFont();

// Text through the BIOS stand-in, at its text cursor, with the installed font.
int Getxy(std::int8_t which);
void Go2xy(std::int16_t x, std::int16_t y);
void GraphChar(std::uint8_t value, std::uint8_t color);
void GraphString(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t color);
