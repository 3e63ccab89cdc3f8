// The machine under the game: what the PC, its BIOS, its console and its sound card gave
// the four modules. One back end is linked in (sdl/, headless/, web/); the modules see only this.
// Every blocking point of the game passes through here, so a back end can present the frame,
// pump its events and (headless) advance a virtual clock in one place.
#pragma once

#include <cstdint>
#include <cstdio>

namespace platform {

// ---- Program -----------------------------------------------------------------------------

// Runs the program's main function inside the back end and returns its exit status; a close
// request (window closed, SIGINT/SIGTERM) or Exit() anywhere inside it ends the run cleanly.
int Run(int (*program)());
// Ends the program from anywhere with this exit status (the C runtime's exit).
// It unwinds to Run by throwing a type of the platform's own: game code must never `catch (...)`
// around anything that can block, or it would swallow a close request.
[[noreturn]] void Exit(int status);

// ---- Video (the VGA and the video BIOS) ---------------------------------------------------

constexpr int kScreenWidth = 320;
constexpr int kScreenHeight = 200;
constexpr int kScreenBytes = kScreenWidth * kScreenHeight;
constexpr int kGraphicsMode = 0x13;  // 320 x 200 x 256
constexpr int kTextMode = 0x03;      // the mode the program starts in

// The 64,000-byte frame buffer, one palette index a pixel; always valid, shown in graphics mode.
std::uint8_t* FrameBuffer();
// The current video mode, as the BIOS data area reports it.
int VideoMode();
// Sets a video mode: kGraphicsMode clears the frame buffer and loads the default palette;
// any other mode shows the text screen (standard output) again.
void SetVideoMode(int mode);
// Loads `count` palette entries from `rgb` (3 bytes each, intensities 0 to 63) from `first` on.
void SetPalette(const std::uint8_t* rgb, int first, int count);
// The 256 palette entries, 3 bytes each, intensities 0 to 63.
const std::uint8_t* Palette();
// Blocks until the start of the next display frame (70 a second, as on the VGA).
void WaitRetrace();

// The graphics-font vector (interrupt 43h): the 8 x 8 font the BIOS text output draws with.
const std::uint8_t* GraphicsFont();
void SetGraphicsFont(const std::uint8_t* font);
// Our own 8 x 8 font of 256 glyphs, 8 bytes each, the one the vector holds at start-up.
const std::uint8_t* DefaultFont();

// BIOS text cursor of page 0 (40 columns x 25 rows in graphics mode) and teletype output:
// draws `ch` at the cursor with the graphics font in `color` and moves the cursor on.
void GetCursor(int* column, int* row);
void SetCursor(int column, int row);
void Teletype(std::uint8_t ch, std::uint8_t color);

// ---- Text screen (the C runtime's printf to the console) -----------------------------------

// Prints `format` with its arguments on the text screen (standard output) at once, like printf.
[[gnu::format(printf, 1, 2)]] void Print(const char* format, ...);

// ---- Files (the C runtime's fopen) --------------------------------------------------------

// Opens a data file for reading ("r" or "rb") like fopen, but only a regular file: a folder, a
// pipe or a device gives null with errno set, and a pipe never blocks the open.
std::FILE* fopen(const char* name, const char* mode);
// From now on fopen(name) opens `path` instead (the desktop's family voice for "NUBBO123.VOX").
void MapFile(const char* name, const char* path);

// ---- Keyboard (the console's getch/kbhit over the BIOS key queue) --------------------------

// Blocks until a key byte is pending and returns it: an extended key gives 0, then its scan code.
int getch();
// Nonzero when a key byte is pending; never blocks (but lets the back end pump its events).
int kbhit();
// Tells the back end which key code the keyboard module just handed to the game (a KeyRead trace).
void NoteKeyRead(int code);

// ---- Trace (what the game did, for the runner's trace and the record of answers) -----------

// A sound started (`tag` its clip address), the sound ended and nothing replaced it, the keyboard
// module returned a key code (`code`). The desktop reports a start even when no device can play it.
enum class TraceEvent { SoundStart, SoundIdle, KeyRead };
using TraceHook = void (*)(TraceEvent event, std::uint32_t ms, const void* tag, int code);
// Calls `hook` on the game's thread at every such event, `ms` by Milliseconds(); null stops it.
void SetTraceHook(TraceHook hook);

// ---- Time ---------------------------------------------------------------------------------

// Milliseconds since the program started (virtual in the headless back end).
std::uint32_t Milliseconds();
// Blocks for `ms` milliseconds.
void delay(unsigned ms);
// One pass of a busy-wait loop (the wait on the voice status word): yields for a moment.
void Idle();
// The calendar time in seconds.
long time();

// ---- C runtime's random generator: 0 to 32767, seeded with the low 16 bits of `seed` -------

void srand(unsigned seed);
int rand();

// ---- The next number: the one place where an app may steer the game ------------------------

// Exercises one and three draw `drawn` (1 to `range`) with rand() as always, then ask here which
// number to ask; without a chooser the answer is `drawn`, so every run stays as it was.
int ChooseNumber(int drawn, int range);
// The app's chooser (null: none); an answer outside 1 to `range` counts as `drawn`.
using NumberChooser = int (*)(int drawn, int range);
void SetNumberChooser(NumberChooser chooser);

// ---- Say it again ---------------------------------------------------------------------------

// The key R reaches no game: while the game waits for a key it plays the clips of the current
// question again (those started since the game last emptied its key queue, up to its first key
// wait); the keys typed so far stay. Elsewhere R is dropped. That sound's SoundStart carries
// AgainTag(). A clip the game starts after it read a key, or Esc read, ends the question: the
// praise and the menu have none.
constexpr int kAgainKey = 'r';
const void* AgainTag();

// ---- Sound (the card's DAC, fed by the voice driver) ----------------------------------------

// Fetches the next mono 16-bit samples of the current sound into `out` (at most `max`) and sets
// `*rate` to their sample rate; returns how many it wrote, 0 once the sound has ended.
// Called on the audio thread (desktop) or inside the clock step (headless).
using SoundPull = int (*)(std::int16_t* out, int max, int* rate);
// Called exactly once for every started sound when it ends for any reason: played out,
// stopped, replaced by another, or the device lost. Always on the game's thread and never inside
// the SoundStart that started it: inside SoundStop/SoundClose, or inside the SoundStart that
// replaces it (before the new sound begins), or at a later blocking point (getch, kbhit, delay,
// WaitRetrace, Idle) for a sound that played out, could not play or lost its device.
using SoundEnded = void (*)();

// Opens the audio device; false when there is none.
bool SoundOpen();
// Starts a sound (replacing a playing one); `tag` identifies it in traces (the clip's address).
void SoundStart(SoundPull pull, SoundEnded ended, const void* tag);
// Stops the current sound; when it returns `pull` is no longer called.
void SoundStop();
// Stops any sound and closes the device.
void SoundClose();

}  // namespace platform
