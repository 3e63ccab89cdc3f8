// What the desktop program adds around the game in its window, beside the platform's calls: clicks
// on the picture, key strokes of its own, a hook when the game waits for a key, and a screen of
// its own shown over the paused game. Only desktop/ includes this; the game never does.
#pragma once

#include <cstdint>

namespace platform::sdl_desktop {

// Called on the game's thread each time the game waits for a key with none queued: the screen it
// drew is complete then (the first time, the menu). Null stops it.
using KeyWaitHook = void (*)();
void SetKeyWaitHook(KeyWaitHook hook);

// A left click on the picture at (x, y) of the 320 x 200 screen, the letterbox and the scale taken
// off; clicks beside the picture are not passed on. Called on the game's thread at a blocking
// point. Null stops it.
using ClickHook = void (*)(int x, int y);
void SetClickHook(ClickHook hook);

// Queues a key stroke for the game as the keyboard would (ascii 0: an extended key with `scan`);
// false when the queue is full.
bool PushStroke(std::uint8_t ascii, std::uint8_t scan);
// Key strokes waiting for the game.
int QueuedStrokes();

// How long Ctrl+P must be held before the screen set below runs: no child presses that by chance.
constexpr double kHoldMs = 2000;
// Runs `screen` over the paused game once Ctrl+P has been held kHoldMs; null stops it. Ctrl+P
// itself is no key for the game while a screen is set.
using Screen = void (*)();
void SetHeldKeyScreen(Screen screen);

// Runs `screen` now (the held key runs it this way): the sound is paused, the game's waiting keys,
// picture, palette, font and cursor are put aside, keys typed meanwhile go to ReadScreenKey and
// clicks to `clicks` (null: none); all of it comes back as it was when `screen` returns. The game's
// clock runs on: a wait of the game that ended meanwhile ends when the screen closes.
void RunScreen(Screen screen, ClickHook clicks);

// Names a sound by its tag (the address SoundStart was given) for the trace lines that NUBBO_TRACE
// asks for: its clip number, or -1 for a sound that is no clip. Null: every sound is -1.
using ClipNamer = int (*)(const void* tag);
void SetClipNamer(ClipNamer namer);

// Inside RunScreen: the next key typed, waiting at most `wait_ms` while the window is kept up to
// date; 0 when none came. An extended key (arrows, F-keys) is kExtendedKey + its scan code.
constexpr int kExtendedKey = 0x100;
int ReadScreenKey(unsigned wait_ms);

}  // namespace platform::sdl_desktop
