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

// ---- Say it again (again.cpp): every back end calls these -----------------------------------

// In kbhit: the first call after a key wait starts gathering a new question's clips.
void AgainSawKbhit();
// In NoteKeyRead: the question is asked (Esc forgets it).
void AgainSawKeyRead(int code);
// In SoundStart, after the old sound is cut and before `pull` is first called, also for a sound
// that cannot play: gives the pull to use, which keeps a copy of a question clip's samples.
// `as_it_plays`: the pull is called while the sound plays (a replay waits for its end), not at
// once inside SoundStart.
SoundPull AgainSoundStarting(SoundPull pull, const void* tag, bool as_it_plays = false);
// Whether PushKey takes the stroke as a request to say the question again (it is not queued).
bool AgainTakesStroke(std::uint8_t ascii);
// Held by getch while it blocks: R is a request only then, and the clips said so far are the
// question. Poll() at every pass starts the question again when asked.
class AgainKeyWait {
 public:
  AgainKeyWait();
  ~AgainKeyWait();
  AgainKeyWait(const AgainKeyWait&) = delete;
  AgainKeyWait& operator=(const AgainKeyWait&) = delete;
  void Poll();
};
// Forgets the question and any request (ResetMachine).
void AgainReset();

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
