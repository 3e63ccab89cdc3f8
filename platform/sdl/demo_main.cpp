// A look at the desktop back end by hand: all 256 default colours, a frame, a line of text, and
// every key's bytes written as they come. Esc ends it; F11 or Alt+Enter switch full screen.
#include <cstdio>
#include <cstring>

#include "platform/platform.h"

namespace {

void Write(const char* text, std::uint8_t color) {
  for (const char* p = text; *p != 0; ++p) platform::Teletype(static_cast<std::uint8_t>(*p), color);
}

int Demo() {
  platform::SetVideoMode(platform::kGraphicsMode);
  std::uint8_t* fb = platform::FrameBuffer();
  // A 16 x 16 grid of the palette in the middle, a white frame round the screen.
  for (int y = 0; y < platform::kScreenHeight; ++y) {
    for (int x = 0; x < platform::kScreenWidth; ++x) {
      std::uint8_t c = 0;
      if (x == 0 || y == 0 || x == platform::kScreenWidth - 1 || y == platform::kScreenHeight - 1) {
        c = 15;
      } else if (x >= 96 && x < 224 && y >= 40 && y < 168) {
        c = static_cast<std::uint8_t>(((y - 40) / 8) * 16 + (x - 96) / 8);
      } else if ((x / 4 + y / 4) % 2 == 0 && y > 180) {
        c = 7;  // a fine checker to see the scaling is sharp
      }
      fb[y * platform::kScreenWidth + x] = c;
    }
  }
  platform::SetCursor(1, 1);
  Write("Platform demo: press keys, Esc ends", 14);
  int line = 22;
  for (;;) {
    platform::WaitRetrace();
    int first = platform::getch();
    char text[48];
    if (first == 0) {
      int scan = platform::getch();
      std::snprintf(text, sizeof text, "key 0 %3d                ", scan);
    } else {
      std::snprintf(text, sizeof text, "key %3d '%c'              ", first,
                    first >= 32 ? first : '?');
    }
    platform::SetCursor(1, line);
    Write(text, 11);
    if (first == 27) break;
  }
  platform::SetVideoMode(platform::kTextMode);
  std::printf("demo ended\n");
  return 0;
}

}  // namespace

int main() { return platform::Run(Demo); }
