// The desktop machine: SDL2 shows the frame buffer in a 4:3 window (full screen at start),
// turns key events into the BIOS key strokes of a PC, paces the retrace wait by the clock and
// plays the voice driver's samples on the sound device.
//
// Implemented: [x] the window at 4:3, full screen or not (F11, Alt+Enter), drawn only when changed
//              [x] PC key strokes: digits by key position (number row, keypad) on every
//                  layout, the layout's other characters, extended keys, Alt+keypad codes,
//                  Ctrl+letters
//              [x] the voice on the sound device, resampled, with short fades at start, end and cut
//              [x] the clock and the 70 Hz retrace wait
//              [x] a clean end on a closed window, SIGINT/SIGHUP/SIGTERM and a lost display
//              [x] the trace hook (platform::SetTraceHook)
//              [x] the number chooser (platform::SetNumberChooser)
//              [x] say it again (R while the game waits for a key; the program's click on the cat)
//              [x] hooks for a program around the game (sdl_hooks.h): strokes pushed and taken,
//                  Ctrl chords, a key-wait hook, switches with the time of each press, clicks on
//                  the window and the picture, painting over the picture, a tick at each blocking
//                  point, the sound held, the trace sink
//              [x] trace lines for a watching program (NUBBO_TRACE, sdl_trace.cpp)
// Missing:     [ ] touch: a finger on the window does nothing
//              [ ] the PC speaker and any second sound at once (one voice at a time)
//
// Its files, by subsystem: sdl_system.cpp (start and stop, signals, the event pump and the
// waits, the clock), sdl_video.cpp (the window and its picture), sdl_input.cpp (keys and the
// keyboard calls), sdl_sound.cpp (the sound device), sdl_hooks.cpp (the hooks a program sets
// around the game: where strokes, chords, switches and clicks go, the surface painted over the
// picture, the tick, the gamepads), sdl_trace.cpp (the trace lines), sdl_testing.cpp (the tests'
// look inside).
// This header is shared by those files alone: what one subsystem asks of another.
//
// Threads: everything runs on the game's thread except the audio callback, which only pulls and
// resamples samples under the device lock.
#pragma once

#include <SDL.h>

#include <cstdint>

#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "platform/sdl/sdl_testing.h"

namespace platform::sdl {

// ---- System (sdl_system.cpp) -----------------------------------------------------------------

constexpr double kFrameMs = 1000.0 / 70.0;
// Waits for events last at most this long: a closed window and a signal wake them at once (see
// WaitSlice), so an idle menu need wake only twice a second. A played-out sound is handed over at
// the next wake or blocking point, which is soon enough: the game looks only in its busy wait.
constexpr Uint32 kLongestWaitMs = 500;

// Milliseconds since the program started, by the steady clock.
double NowMs();
// Takes in whatever the window system has for us and ends the run on a close request.
void Pump();
// Sleeps in short waits that wake for any event, showing the picture when its frame comes.
void WaitSlice(double until_ms);

// ---- Video (sdl_video.cpp) -------------------------------------------------------------------

// Starts SDL's video and creates the (hidden) window; false after printing why.
bool OpenWindow();
// Takes the window off the screen and destroys it.
void CloseWindow();
void ToggleFullscreen();
// The window was resized or uncovered: it is drawn whole at the next frame.
void WindowNeedsRedraw();
// Something may have been drawn: the frame buffer is compared at the next frame's time.
void PictureMayHaveChanged();
// When the next look for a changed picture is due (infinity when none is pending).
double PictureDueMs();
// Looks for a change to show once a frame's time has passed since the last look and the last
// picture sent (70 a second at most).
void ServicePresent();
// The picture's pixel (0-319, 0-199) under a point of the window; false beside the picture.
bool PictureAt(int window_x, int window_y, int* x, int* y);
// A point of the window in the surface's pixels, with where the picture lies in it and the
// surface's size; false when no window is shown.
bool SurfacePoint(int window_x, int window_y, int* x, int* y, SDL_Rect* view, int* width,
                  int* height);
// Brings the window up to date with the frame buffer now; `read` (tests) gets its pixels.
bool Present(sdl_testing::Frame* read = nullptr);
int PresentCount();
SDL_Window* GameWindow();
bool WindowShown();
bool Fullscreen();
// The window system's connection, watched in waits; -1 when there is none to watch.
int WindowSystemFd();
// Whether the video driver has events of its own to wait for (not the offscreen driver).
bool WindowSystemHasEvents();

// ---- Input (sdl_input.cpp) -------------------------------------------------------------------

// Forgets any half-typed Alt code and any text event still to be skipped.
void ResetKeys();
void OnKeyDown(const SDL_KeyboardEvent& key);
void OnKeyUp(const SDL_KeyboardEvent& key);
void OnText(const char* text);

// ---- Sound (sdl_sound.cpp) -------------------------------------------------------------------

// Game thread, at blocking points: hands over the end of a sound that has played out.
void ServiceSound();
// A sound device went away; when it is ours, the playing sound ends.
void OnAudioDeviceRemoved(const SDL_AudioDeviceEvent& event);
// Holds the device's playing while a screen lies over the game; the sound goes on after.
void PauseSound(bool paused);
// The opened device's sample rate and channel count (0 when none is open).
void AudioDeviceFormat(int* rate, int* channels);
// A started sound has not ended yet.
bool SoundActive();

// ---- Trace lines (sdl_trace.cpp) ------------------------------------------------------------

// Opens the file NUBBO_TRACE names, when it is set; closes it.
void OpenTrace();
void CloseTrace();
// A platform trace event, as the runner writes it, beside the trace hook's call.
void TraceGameEvent(platform::TraceEvent event, const void* tag, int code);
// A line of the machine's own: "<ms> what" or "<ms> what value".
void TraceLine(const char* what);
void TraceLine(const char* what, long value);
// A key is waited for with none waiting: "ready", once the window shows everything drawn and
// unless told already since the last key taken or picture sent.
void TraceWaitingForKey();
// A key was taken or a new picture sent: the next wait for a key is told again.
void TraceTaken();

// ---- The program's hooks (sdl_hooks.cpp) ---------------------------------------------------

// A key stroke the keyboard made: to the stroke hook, else into the game's queue.
void Stroke(std::uint8_t ascii, std::uint8_t scan);
// Ctrl and a letter went down: true when the chord hook took it from the game.
bool ChordDown(char letter, bool repeat);
// A letter or Ctrl (`letter` 0) was let go: the chord hook is told.
void ChordUp(char letter);
// The game waits for a key with none queued: the key-wait hook is called.
void KeyWait();
// A mouse button went down on the window: the window click hook, else the picture's.
void OnMouseDown(const SDL_MouseButtonEvent& button);
// A switch hook is set: Space, Enter and pad buttons go to it.
bool SwitchAccessOn();
// A paint hook is set: every change of the picture draws the whole window.
bool OverlaySet();
// A switch went down or up; `timestamp` the SDL event's own time (SDL_GetTicks).
void PressSwitch(const sdl_hooks::SwitchPress& press, Uint32 timestamp);
// getch waits for a key (set around its waiting loop).
void SetKeyWaiting(bool waiting);
// At every pump: the tick hook is called and says when it wants the next.
void TickHooks();
double TickDueMs();
// Paints the overlay over the window surface, after the picture has been drawn into it.
void PaintOverlay(SDL_Surface* surface, const SDL_Rect& view);
// Starts the joystick subsystem when a switch hook is set.
void StartSwitchPads();
void OnPadAdded(int device_index);
void OnPadRemoved(SDL_JoystickID id);
// Closes the pads and frees the overlay.
void StopPadsAndOverlay();

}  // namespace platform::sdl
