// The desktop machine's hooks for a program around the game: what its window, keyboard, pads,
// sound and clock offer beside the platform's calls, with no SDL names. They are the machine's
// alone; what a program makes of them (a screen over the paused game, a held Ctrl+P, switch
// access) is the program's own (desktop/). The game never includes this.
//
// Every hook is called on the game's thread, at a blocking point (a pump of the window's events);
// null turns it off.
#pragma once

#include <cstdint>

namespace platform::sdl_hooks {

// ---- Keys -----------------------------------------------------------------------------------

// Queues a key stroke for the game as the keyboard would (ascii 0: an extended key with `scan`);
// false when the queue is full.
bool PushStroke(std::uint8_t ascii, std::uint8_t scan);
// Key strokes waiting for the game.
int QueuedStrokes();
// The game waits in getch for a key and none is queued: a stroke pushed now answers what it asks.
bool GameListening();

// Called each time the game waits for a key with none queued: the screen it drew is complete then.
using KeyWaitHook = void (*)();
void SetKeyWaitHook(KeyWaitHook hook);

// Every stroke the keyboard makes, before the game's queue: true takes it from the game.
using StrokeHook = bool (*)(std::uint8_t ascii, std::uint8_t scan);
void SetStrokeHook(StrokeHook hook);

// Ctrl with a letter went down (`repeat`: the held key's own repeat): true takes it from the game,
// which gets no stroke for it. With `down` false: the letter, or Ctrl (`letter` 0), was let go.
using ChordHook = bool (*)(char letter, bool down, bool repeat);
void SetChordHook(ChordHook hook);

// ---- Switches -------------------------------------------------------------------------------

// Space or Enter (the keys switch interfaces send), or a pad's button with its number.
struct SwitchPress {
  enum Source { Space, Enter, PadButton } source;
  int button;  // for PadButton
  bool down;   // pressed, or let go
};
// While set, Space, Enter and every joystick or gamepad button go to it, down and up, never to
// the game; a held key's repeats are no presses. `ms` is when the press was made, on the
// platform's clock (the event's own time: it may lie a little in the past). Set it before
// platform::Run: the pads are opened at the start, and only with it.
using SwitchHook = void (*)(const SwitchPress& press, std::uint32_t ms);
void SetSwitchHook(SwitchHook hook);

// ---- The window -----------------------------------------------------------------------------

// A surface over the window's picture, never the game's frame buffer: `fill` sets a rectangle of
// window pixels to 0xAARRGGBB, blended over the picture by its alpha. (view_x, view_y,
// view_width, view_height) is where the 320 x 200 picture lies in the window.
struct Canvas {
  int width, height;
  int view_x, view_y, view_width, view_height;
  void (*fill)(int x, int y, int w, int h, std::uint32_t argb);
};
// Paints over the window's picture each time it is drawn. While set, every change of the picture
// draws the whole window, and a strip on the right is kept beside the picture for what it paints.
using PaintHook = void (*)(const Canvas& canvas);
void SetPaintHook(PaintHook hook);
// A left click at (x, y) of the window's pixels, `canvas` as painted (its fill unset), while a
// paint hook is set: true when it fell on something painted there and was taken.
using WindowClickHook = bool (*)(const Canvas& canvas, int x, int y);
void SetWindowClickHook(WindowClickHook hook);
// A left click on the picture at (x, y) of the 320 x 200 screen (the letterbox and the scale
// taken off), when the window click hook did not take it; clicks beside the picture are not
// passed on. Returns the hook it replaces.
using ClickHook = void (*)(int x, int y);
ClickHook SetClickHook(ClickHook hook);
// The whole window is drawn again at its next frame (a wait for a key is told "ready" again).
void RedrawWindow();
// Something may have been drawn into the frame buffer: it is looked at at the next frame's time.
void PictureChanged();

// ---- Blocking points ------------------------------------------------------------------------

// Called at every blocking point with the clock; returns the time it wants to be called again
// (the window's waits end by then), or kNoTick for no time in particular.
constexpr std::uint32_t kNoTick = 0xFFFFFFFFu;
using TickHook = std::uint32_t (*)(std::uint32_t ms);
void SetTickHook(TickHook hook);
// A blocking point of the program's own: takes in the window's events (the hooks run on them)
// and shows the picture when its frame is due.
void TakeEvents();
// Sleeps until the platform's clock reaches `until_ms`, or less: until an event comes, a frame
// is due or the tick asked to be called.
void Sleep(std::uint32_t until_ms);

// ---- Sound ----------------------------------------------------------------------------------

// A started sound has not ended yet (the game's or one the program started).
bool SoundPlaying();
// Holds the sound device's playing (true) and lets it go on (false).
void PauseSound(bool paused);

// ---- The trace sink (NUBBO_TRACE, sdl_trace.cpp) --------------------------------------------

// Names a sound by its tag (the address SoundStart was given) for the "play" lines: its clip
// number, or -1 for a sound that is no clip. Null: every sound is -1.
using ClipNamer = int (*)(const void* tag);
void SetClipNamer(ClipNamer namer);
// A line of the program's own: "<ms> what" or "<ms> what value".
void TraceLine(const char* what);
void TraceLine(const char* what, long value);
// The program waits for a key with none waiting: "ready", once the window shows everything drawn
// and unless told already since the last key taken or picture sent.
void TraceReady();
// A key was taken: the next wait for a key is told again.
void TraceTaken();

}  // namespace platform::sdl_hooks
