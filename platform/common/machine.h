// Inside the platform layer only: the pieces of the BIOS stand-in that every back end shares,
// and the few calls the shared code makes into whichever back end is linked.
#pragma once

#include <cstdint>

#include "platform/platform.h"

namespace platform::machine {

// ---- Key queue: the BIOS type-ahead buffer of 15 strokes ----------------------------------

constexpr int kKeyQueueSize = 15;

// Queues one stroke (ascii 0 = extended key, then `scan` is what getch hands out second).
// Returns false and drops the stroke when the queue is full, as the BIOS did (it beeped).
bool PushKey(std::uint8_t ascii, std::uint8_t scan);
// Whether getch has a byte to hand out without waiting (a queued stroke or the second half of
// an extended one already started).
bool KeyBytePending();
// The next key byte; only call when KeyBytePending().
int PopKeyByte();
// Number of whole strokes waiting in the queue (not counting a half-read extended key).
int QueuedStrokes();

// ---- Sounds that nothing could play -------------------------------------------------------

// Keeps the `ended` of a sound that could not play, to be called at the next blocking point
// (never inside the SoundStart that started it).
void DeferSoundEnded(SoundEnded ended);
// Calls every kept `ended`, oldest first; back ends call it at their blocking points.
void DeliverDeferredSoundEnds();

// ---- Trace --------------------------------------------------------------------------------

// Hands an event to the hook set by SetTraceHook, if any, with the back end's Milliseconds().
void Trace(TraceEvent event, const void* tag, int code);

// ---- Machine state ----------------------------------------------------------------------

// Power-on state: text mode, zeroed frame buffer and palette, empty key queue, default font
// vector, cursor at the top left, random generator seeded with 1, no deferred sound ends.
void ResetMachine();

// ---- Calls into the back end ----------------------------------------------------------------

// Brings the back end up at the start of Run; false (after printing why) makes Run return 1.
bool BackendStart();
// Shuts the back end down at the end of Run, whichever way the program ended.
void BackendStop();
// Told after every video mode change (the desktop shows or hides its window).
void BackendVideoModeChanged(int mode);

}  // namespace platform::machine
