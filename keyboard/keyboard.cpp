// KEYBOARD: one key code per key press from the console's key bytes, the digit-picture strings,
// and the number entry field the child types answers into.
#include "keyboard/keyboard.h"

#include "cgraph/cgraph.h"
#include "platform/platform.h"

namespace {

constexpr std::int16_t kDigitWidth = 20;
constexpr std::int16_t kDigitHeight = 19;
constexpr int kDigitBytes = kDigitWidth * kDigitHeight;
constexpr std::uint8_t kCursorColor = 254;

bool IsDigit(int ch) { return ch >= '0' && ch <= '9'; }

// The bar under the cell at the pen; drawn twice with exclusive-or it leaves no trace.
void CursorBar(std::int16_t pen, std::int16_t y) {
  Box(pen, static_cast<std::int16_t>(y + kDigitHeight),
      static_cast<std::int16_t>(pen + kDigitWidth - 1),
      static_cast<std::int16_t>(y + kDigitHeight + 1), kCursorColor, kModeXor);
}

}  // namespace

int GetKey() {
  int code = platform::getch();
  // A 0 byte is always the first half of an extended key, so 0 itself is never a key code.
  if (code == 0) code = platform::getch() + 128;
  platform::NoteKeyRead(code);
  return code;
}

void ClearKey() {
  // The second byte of an extended key shows as pending once the first is read, so both go.
  while (platform::kbhit()) platform::getch();
}

void SetKeyRate(std::int8_t, std::int8_t) {
  // The typematic rate belonged to the PC keyboard; here the window system repeats held keys at
  // the user's own setting. The game never calls this.
}

void DrawString(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t* charset,
                std::int8_t mode) {
  std::int16_t pen = x;
  for (std::uint8_t* p = string; *p != 0; ++p) {
    // Only the digits have pictures; any other character leaves its cell untouched.
    if (IsDigit(*p)) {
      std::uint8_t* shape = charset + (*p - '0') * kDigitBytes;
      switch (mode) {
        case 0: DrawR(pen, y, kDigitWidth, kDigitHeight, shape); break;
        case 1: DrawX(pen, y, kDigitWidth, kDigitHeight, shape); break;
        case 2: DrawO(pen, y, kDigitWidth, kDigitHeight, shape); break;
        default: break;  // 3 is not the under mode here: nothing is drawn
      }
    }
    pen = static_cast<std::int16_t>(pen + kDigitWidth);
  }
}

int GetField(std::int16_t x, std::int16_t y, std::uint8_t* string, std::uint8_t* charset,
             std::int16_t width) {
  // A field that no digit could ever complete would wait forever and write past its buffer:
  // it gives up at once as if Esc were pressed, leaving the buffer alone.
  if (width < 1) return kKeyEsc;
  for (int i = 0; i <= width; ++i) string[i] = 0;
  std::int16_t pen = x;
  int count = 0;
  bool done = false;
  int result = 0;
  while (!done) {
    CursorBar(pen, y);
    int key = GetKey();
    CursorBar(pen, y);
    if (key == kKeyBackspace) {
      if (count > 0) {
        pen = static_cast<std::int16_t>(pen - kDigitWidth);
        Box(pen, y, static_cast<std::int16_t>(pen + kDigitWidth - 1),
            static_cast<std::int16_t>(y + kDigitHeight - 1), 0, kModeReplace);
        --count;
        string[count] = 0;
      }
    } else if (key == kKeyEsc) {
      done = true;
      result = kKeyEsc;
    } else if (IsDigit(key)) {
      if (count == width - 1) done = true;
      DrawR(pen, y, kDigitWidth, kDigitHeight, charset + (key - '0') * kDigitBytes);
      pen = static_cast<std::int16_t>(pen + kDigitWidth);
      string[count] = static_cast<std::uint8_t>(key);
      ++count;
    }
  }
  return result;
}
