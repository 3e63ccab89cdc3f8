// The parts of the PC the game talked to through its BIOS and C runtime, kept in memory and
// shared by every back end: the type-ahead key queue, the video mode, the palette registers,
// the graphics-font vector, the text cursor with its teletype output, the C runtime's random
// generator, the program run with its exit, and the trace hook.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Exit unwinds to Run with this. It is deliberately not derived from std::exception, and the
// game code must never `catch (...)` around a blocking call, or a close request (window closed,
// Ctrl+C, the headless driver ending a run) would be swallowed there.
struct ExitRequest {
  int status;
};

bool running = false;

// The BIOS keeps strokes in a ring; one slot stays free, hence 15 of 16.
struct Stroke {
  std::uint8_t ascii;
  std::uint8_t scan;
};
Stroke key_ring[machine::kKeyQueueSize];
int key_head = 0;
int key_count = 0;
int half_read_scan = -1;  // scan code still owed by getch after it handed out the 0 byte

std::uint8_t frame_buffer[kScreenBytes];
std::uint8_t palette[256 * 3];
int video_mode = kTextMode;
const std::uint8_t* graphics_font = nullptr;
int cursor_column = 0;
// Something is printed on the text screen's last line with no line feed after it yet.
bool text_line_open = false;
int cursor_row = 0;
std::uint32_t random_state = 1;

constexpr int kCellColumns = 40;  // 8 x 8 cells on 320 x 200
constexpr int kCellRows = 25;

// A VGA-like start-up palette of our own: the 16 text colours, a 16-step grey ramp, then nine
// rings of 24 hues (three brightnesses times three saturations), the last 8 entries black.
void LoadDefaultPalette() {
  std::memset(palette, 0, sizeof palette);
  for (int i = 0; i < 16; ++i) {
    int bright = (i & 8) ? 21 : 0;
    std::uint8_t* rgb = palette + i * 3;
    rgb[0] = static_cast<std::uint8_t>(((i & 4) ? 42 : 0) + bright);
    rgb[1] = static_cast<std::uint8_t>(((i & 2) ? 42 : 0) + bright);
    rgb[2] = static_cast<std::uint8_t>(((i & 1) ? 42 : 0) + bright);
  }
  palette[6 * 3 + 1] = 21;  // colour 6 is brown, not dark yellow, as on the PC
  for (int i = 0; i < 16; ++i) {
    std::uint8_t grey = static_cast<std::uint8_t>(i * 63 / 15);
    std::memset(palette + (16 + i) * 3, grey, 3);
  }
  const int brightness[3] = {63, 28, 16};
  const int floor_part[3] = {0, 2, 3};  // quarters of the brightness the weakest channel keeps
  int entry = 32;
  for (int b = 0; b < 3; ++b) {
    for (int s = 0; s < 3; ++s) {
      int high = brightness[b];
      int low = high * floor_part[s] / 4;
      for (int hue = 0; hue < 24; ++hue, ++entry) {
        // Six sectors of four steps around the wheel: one channel rises or falls per sector.
        int sector = hue / 4;
        int ramp = low + (high - low) * (hue % 4) / 4;
        int fall = high - (ramp - low);
        int r, g, bl;
        switch (sector) {
          case 0:
            r = high;
            g = ramp;
            bl = low;
            break;
          case 1:
            r = fall;
            g = high;
            bl = low;
            break;
          case 2:
            r = low;
            g = high;
            bl = ramp;
            break;
          case 3:
            r = low;
            g = fall;
            bl = high;
            break;
          case 4:
            r = ramp;
            g = low;
            bl = high;
            break;
          default:
            r = high;
            g = low;
            bl = fall;
            break;
        }
        palette[entry * 3] = static_cast<std::uint8_t>(r);
        palette[entry * 3 + 1] = static_cast<std::uint8_t>(g);
        palette[entry * 3 + 2] = static_cast<std::uint8_t>(bl);
      }
    }
  }
}

void ScrollGraphicsUp() {
  constexpr int kRowBytes = kScreenWidth * 8;
  std::memmove(frame_buffer, frame_buffer + kRowBytes, kScreenBytes - kRowBytes);
  std::memset(frame_buffer + kScreenBytes - kRowBytes, 0, kRowBytes);
}

void NextLine() {
  if (++cursor_row >= kCellRows) {
    cursor_row = kCellRows - 1;
    ScrollGraphicsUp();
  }
}

void DrawGlyph(std::uint8_t ch, std::uint8_t color) {
  const std::uint8_t* glyph = GraphicsFont() + ch * 8;
  std::uint8_t* cell = frame_buffer + cursor_row * 8 * kScreenWidth + cursor_column * 8;
  // The whole cell is written: clear bits become colour 0, so a character overwrites the last.
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      cell[y * kScreenWidth + x] = (glyph[y] & (0x80 >> x)) ? color : 0;
    }
  }
}

}  // namespace

// ---- Program -----------------------------------------------------------------------------

int Run(int (*program)()) {
  if (!machine::BackendStart()) return 1;
  running = true;
  int status = 0;
  try {
    status = program();
  } catch (const ExitRequest& request) {
    status = request.status;
  } catch (...) {
    running = false;
    machine::BackendStop();
    throw;
  }
  running = false;
  machine::BackendStop();
  return status;
}

void Exit(int status) {
  if (!running) std::exit(status);  // called outside Run: behave like the C runtime's exit
  throw ExitRequest{status};
}

// ---- Video -------------------------------------------------------------------------------

std::uint8_t* FrameBuffer() { return frame_buffer; }

int VideoMode() { return video_mode; }

void SetVideoMode(int mode) {
  // As the video BIOS: bit 7 asks to keep the display memory, the mode is the low 7 bits.
  bool keep_memory = (mode & 0x80) != 0;
  const bool leaving_graphics = video_mode == kGraphicsMode && (mode & 0x7F) != kGraphicsMode;
  video_mode = mode & 0x7F;
  // Setting a text mode gave the PC a fresh screen; here the terminal keeps its lines, so a
  // message printed after the switch at least starts on a line of its own.
  if (leaving_graphics && text_line_open) {
    std::fputc('\n', stdout);
    std::fflush(stdout);
    text_line_open = false;
  }
  if (video_mode == kGraphicsMode) {
    if (!keep_memory) std::memset(frame_buffer, 0, sizeof frame_buffer);
    LoadDefaultPalette();
  }
  cursor_column = 0;
  cursor_row = 0;
  machine::BackendVideoModeChanged(video_mode);
}

void SetPalette(const std::uint8_t* rgb, int first, int count) {
  // Entries past 255 do not exist; the DAC keeps only 6 bits of each intensity.
  if (rgb == nullptr || first < 0 || first > 255 || count <= 0) return;
  count = std::min(count, 256 - first);
  for (int i = 0; i < count * 3; ++i) palette[first * 3 + i] = rgb[i] & 63;
}

const std::uint8_t* Palette() { return palette; }

const std::uint8_t* GraphicsFont() {
  if (graphics_font == nullptr) graphics_font = DefaultFont();
  return graphics_font;
}

void SetGraphicsFont(const std::uint8_t* font) { graphics_font = font; }

// ---- Text screen -------------------------------------------------------------------------

void Print(const char* format, ...) {
  char text[4096];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (length <= 0) return;
  std::fputs(text, stdout);
  std::fflush(stdout);
  // A message longer than the buffer was cut; what counts is how the printed part ends.
  const std::size_t shown =
      std::min<std::size_t>(static_cast<std::size_t>(length), sizeof text - 1);
  text_line_open = text[shown - 1] != '\n';
}

// ---- Text cursor and teletype ------------------------------------------------------------

void GetCursor(int* column, int* row) {
  if (column != nullptr) *column = cursor_column;
  if (row != nullptr) *row = cursor_row;
}

void SetCursor(int column, int row) {
  // The BIOS keeps the position in two bytes.
  cursor_column = column & 0xFF;
  cursor_row = row & 0xFF;
}

void Teletype(std::uint8_t ch, std::uint8_t color) {
  if (video_mode != kGraphicsMode) {
    // The text screen is the terminal.
    std::fputc(ch, stdout);
    std::fflush(stdout);
    text_line_open = ch != '\n';
    return;
  }
  // A cursor set beyond the screen is brought back onto it before anything is drawn.
  if (cursor_row >= kCellRows) cursor_row = kCellRows - 1;
  if (cursor_column >= kCellColumns) {
    cursor_column = 0;
    NextLine();
  }
  switch (ch) {
    case '\r': cursor_column = 0; return;
    case '\n': NextLine(); return;
    case '\b':
      if (cursor_column > 0) --cursor_column;
      return;
    case '\a': return;  // no speaker to beep with
    default: break;
  }
  DrawGlyph(ch, color);
  if (++cursor_column >= kCellColumns) {
    cursor_column = 0;
    NextLine();
  }
}

// ---- Random generator --------------------------------------------------------------------

void srand(unsigned seed) { random_state = seed & 0xFFFFu; }

int rand() {
  random_state = random_state * 1103515245u + 12345u;
  return static_cast<int>((random_state >> 16) & 0x7FFF);
}

// ---- Shared machine pieces ------------------------------------------------------------------

namespace machine {

bool PushKey(std::uint8_t ascii, std::uint8_t scan) {
  if (AgainTakesStroke(ascii)) return true;
  if (key_count >= kKeyQueueSize) return false;
  key_ring[(key_head + key_count) % kKeyQueueSize] = Stroke{ascii, scan};
  ++key_count;
  return true;
}

bool KeyBytePending() { return half_read_scan >= 0 || key_count > 0; }

int PopKeyByte() {
  if (half_read_scan >= 0) {
    int scan = half_read_scan;
    half_read_scan = -1;
    return scan;
  }
  if (key_count == 0) return 0;
  Stroke stroke = key_ring[key_head];
  key_head = (key_head + 1) % kKeyQueueSize;
  --key_count;
  // The runtime takes the stroke out of the queue at once and owes the scan code.
  if (stroke.ascii == 0) half_read_scan = stroke.scan;
  return stroke.ascii;
}

int QueuedStrokes() { return key_count; }

std::vector<SoundEnded> deferred_sound_ends;

void DeferSoundEnded(SoundEnded ended) { deferred_sound_ends.push_back(ended); }

void DeliverDeferredSoundEnds() {
  while (!deferred_sound_ends.empty()) {
    SoundEnded ended = deferred_sound_ends.front();
    deferred_sound_ends.erase(deferred_sound_ends.begin());
    if (ended != nullptr) ended();
  }
}

TraceHook trace_hook = nullptr;

void Trace(TraceEvent event, const void* tag, int code) {
  if (trace_hook != nullptr) trace_hook(event, Milliseconds(), tag, code);
}

void ResetMachine() {
  deferred_sound_ends.clear();
  key_head = 0;
  key_count = 0;
  half_read_scan = -1;
  std::memset(frame_buffer, 0, sizeof frame_buffer);
  std::memset(palette, 0, sizeof palette);
  video_mode = kTextMode;
  graphics_font = nullptr;
  cursor_column = 0;
  cursor_row = 0;
  text_line_open = false;
  random_state = 1;
  AgainReset();
}

}  // namespace machine

void SetTraceHook(TraceHook hook) { machine::trace_hook = hook; }

namespace {
NumberChooser number_chooser = nullptr;
}  // namespace

int ChooseNumber(int drawn, int range) {
  if (number_chooser == nullptr) return drawn;
  int chosen = number_chooser(drawn, range);
  return chosen >= 1 && chosen <= range ? chosen : drawn;
}

void SetNumberChooser(NumberChooser chooser) { number_chooser = chooser; }

}  // namespace platform
