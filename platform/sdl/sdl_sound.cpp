// The desktop machine's sound card: the voice driver's samples, resampled to the device's rate,
// played by SDL's audio thread with ~3 ms fades at a start, an end and a cut, the mix going out
// through the output stage (platform/common/limiter.h) last.
//
// Threads: the audio callback only pulls and resamples samples under the device lock. Every
// `ended` callback is called on the game's thread: inside SoundStart/SoundStop/SoundClose for the
// sound they cut, and at the next blocking point (getch, kbhit, delay, WaitRetrace, Idle) for a
// sound that played out or whose device went away.
#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/common/limiter.h"
#include "platform/common/machine.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_internal.h"

namespace platform::sdl {
namespace {

SDL_AudioDeviceID audio_device = 0;
int device_rate = 0;
int device_channels = 0;
int fade_length = 0;  // samples of the ~3 ms fades at start, end and cut
bool device_lost = false;

// Shared with the audio callback, under the device lock.
platform::SoundPull voice_pull = nullptr;
bool voice_active = false;
bool voice_exhausted = false;  // the source reported its end; the fifo holds the rest
bool voice_drained = false;    // the last samples went out in the previous device buffer
bool voice_finished = false;   // that buffer has been played: the sound has ended
int voice_fade_in = 0;         // samples already faded in
SDL_AudioStream* voice_stream = nullptr;
int voice_stream_rate = 0;
// The output stage, on the mix at the device's rate (the device is opened at its own rate, so
// SDL changes no rate after it): no sample reaches the speaker beyond the ceiling.
platform::PeakLimiter limiter;
std::vector<float> fifo;  // device-rate mono samples pulled ahead
std::size_t fifo_read = 0;
std::vector<float> tail;  // the faded end of a cut sound, still to be played
std::size_t tail_read = 0;

// Game thread only.
platform::SoundEnded current_ended = nullptr;
bool current_active = false;

std::size_t FifoAvailable() { return fifo.size() - fifo_read; }

void DrainStream() {
  if (voice_stream == nullptr) return;
  int bytes = SDL_AudioStreamAvailable(voice_stream);
  if (bytes <= 0) return;
  if (fifo_read > 0 && fifo_read * 2 >= fifo.size()) {
    fifo.erase(fifo.begin(), fifo.begin() + static_cast<std::ptrdiff_t>(fifo_read));
    fifo_read = 0;
  }
  std::size_t old = fifo.size();
  fifo.resize(old + static_cast<std::size_t>(bytes) / sizeof(float));
  int got = SDL_AudioStreamGet(voice_stream, fifo.data() + old, bytes);
  fifo.resize(old + static_cast<std::size_t>(std::max(got, 0)) / sizeof(float));
}

void FreeStream() {
  if (voice_stream != nullptr) SDL_FreeAudioStream(voice_stream);
  voice_stream = nullptr;
  voice_stream_rate = 0;
}

void FlushStream() {
  if (voice_stream == nullptr) return;
  SDL_AudioStreamFlush(voice_stream);
  DrainStream();
  FreeStream();
}

// Pulls and resamples until `need` device samples are waiting or the source has ended.
void FillFifo(std::size_t need) {
  // Small pieces: this SDL's audio stream drops output when given 1024 samples or more at once.
  constexpr int kPiece = 256;
  std::int16_t chunk[kPiece];
  while (voice_active && !voice_exhausted && FifoAvailable() < need) {
    int rate = 0;
    int got = voice_pull(chunk, kPiece, &rate);
    if (got <= 0) {
      FlushStream();
      voice_exhausted = true;
      // Fade out the very end so a clip that stops off zero does not click.
      std::size_t n = std::min<std::size_t>(fade_length, FifoAvailable());
      for (std::size_t i = 0; i < n; ++i) fifo[fifo.size() - 1 - i] *= static_cast<float>(i) / n;
      break;
    }
    got = std::min(got, kPiece);
    if (voice_stream == nullptr || rate != voice_stream_rate) {
      FlushStream();
      // A rate the resampler refuses leaves no stream: those samples are skipped.
      voice_stream = SDL_NewAudioStream(AUDIO_S16SYS, 1, rate, AUDIO_F32SYS, 1, device_rate);
      voice_stream_rate = rate;
    }
    if (voice_stream != nullptr) {
      SDL_AudioStreamPut(voice_stream, chunk, got * static_cast<int>(sizeof(std::int16_t)));
      DrainStream();
    }
  }
}

void SDLCALL AudioCallback(void*, Uint8* bytes, int length) {
  float* out = reinterpret_cast<float*>(bytes);
  int frames = length / static_cast<int>(sizeof(float)) / device_channels;
  // A buffer that held the sound's last samples has been played once the next one is asked for:
  // only then has the sound really ended (a buffer is about 21 ms).
  if (voice_drained) voice_finished = true;
  // Pull a fade's length beyond this buffer, so a cut can fade out real signal.
  if (voice_active && !voice_finished) FillFifo(static_cast<std::size_t>(frames + fade_length));
  for (int i = 0; i < frames; ++i) {
    float v = 0;
    if (tail_read < tail.size()) v += tail[tail_read++];
    if (voice_active && !voice_finished) {
      if (FifoAvailable() > 0) {
        float s = fifo[fifo_read++];
        if (voice_fade_in < fade_length) s *= static_cast<float>(voice_fade_in++) / fade_length;
        v += s;
      } else if (voice_exhausted) {
        voice_drained = true;
      }
    }
    v = platform::LimiterStep(&limiter, v);
    for (int c = 0; c < device_channels; ++c) out[i * device_channels + c] = v;
  }
  if (tail_read >= tail.size()) {
    tail.clear();
    tail_read = 0;
  }
}

// Cuts the current sound under the device lock; what was already pulled fades out briefly.
void CutVoiceLocked(bool fade) {
  if (!voice_active) return;
  std::vector<float> faded;
  std::size_t n = fade ? std::min<std::size_t>(fade_length, FifoAvailable()) : 0;
  for (std::size_t i = 0; i < n; ++i) {
    float gain = 1.0f - static_cast<float>(i) / n;
    if (voice_fade_in + static_cast<int>(i) < fade_length)
      gain *= static_cast<float>(voice_fade_in + static_cast<int>(i)) / fade_length;
    float older = tail_read + i < tail.size() ? tail[tail_read + i] : 0.0f;
    faded.push_back(fifo[fifo_read + i] * gain + older);
  }
  for (std::size_t i = tail_read + n; i < tail.size(); ++i) faded.push_back(tail[i]);
  tail.swap(faded);
  tail_read = 0;
  voice_active = false;
  voice_pull = nullptr;
  voice_finished = false;
  voice_drained = false;
  voice_exhausted = false;
  FreeStream();
  fifo.clear();
  fifo_read = 0;
}

// Ends the current sound at once; its `ended` is called before this returns.
void EndCurrent(bool fade) {
  if (!current_active) return;
  if (audio_device != 0) {
    SDL_LockAudioDevice(audio_device);
    CutVoiceLocked(fade);
    SDL_UnlockAudioDevice(audio_device);
  }
  current_active = false;
  platform::SoundEnded ended = current_ended;
  current_ended = nullptr;
  if (ended != nullptr) ended();
}

// ALSA's library explains a missing card in eight lines of its own on standard error, before the
// one line a parent needs. Its handler is set to silence in the same library SDL loads next.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

void QuietSoundLibraries() {
  static bool done = false;
  if (done) return;
  done = true;
  void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);  // kept loaded: SDL shares it
  if (alsa == nullptr) return;
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  auto set_handler = reinterpret_cast<int (*)(Handler)>(dlsym(alsa, "snd_lib_error_set_handler"));
  if (set_handler != nullptr) set_handler(SilentAlsaError);
}

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

void ServiceSound() {
  if (current_active && audio_device != 0) {
    SDL_LockAudioDevice(audio_device);
    bool done = voice_finished;
    if (done) CutVoiceLocked(false);
    SDL_UnlockAudioDevice(audio_device);
    if (done) {
      EndCurrent(false);
      TraceGameEvent(platform::TraceEvent::SoundIdle, nullptr, 0);
      platform::machine::Trace(platform::TraceEvent::SoundIdle, nullptr, 0);
    }
  }
  platform::machine::DeliverDeferredSoundEnds();
}

void OnAudioDeviceRemoved(const SDL_AudioDeviceEvent& event) {
  if (!event.iscapture && audio_device != 0 && event.which == audio_device) {
    device_lost = true;
    EndCurrent(false);
  }
}

bool SoundActive() { return current_active; }

void PauseSound(bool paused) {
  if (audio_device != 0 && !device_lost) SDL_PauseAudioDevice(audio_device, paused ? 1 : 0);
}

void AudioDeviceFormat(int* rate, int* channels) {
  *rate = audio_device != 0 ? device_rate : 0;
  *channels = audio_device != 0 ? device_channels : 0;
}

}  // namespace platform::sdl

namespace platform {

// ---- Sound --------------------------------------------------------------------------------

bool SoundOpen() {
  using namespace sdl;
  if (audio_device != 0) return !device_lost;
  QuietSoundLibraries();
  // SDL's own log is quiet too while the device is looked for: our line says what it means.
  SDL_LogOutputFunction log_output = nullptr;
  void* log_data = nullptr;
  SDL_LogGetOutputFunction(&log_output, &log_data);
  SDL_LogSetOutputFunction(SilentLog, nullptr);
  struct LogBack {
    SDL_LogOutputFunction output;
    void* data;
    ~LogBack() { SDL_LogSetOutputFunction(output, data); }
  } log_back{log_output, log_data};
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    Print("nubbo123: no sound device; playing without the cat's voice\n");
    return false;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec native{};
  want.freq = 48000;
  if (SDL_GetDefaultAudioInfo(nullptr, &native, 0) == 0 && native.freq > 0) want.freq = native.freq;
  want.format = AUDIO_F32SYS;
  want.channels = 2;
  // About 21 ms: a started clip is heard at once, and the device's thread wakes only about
  // 47 times a second while nothing plays.
  want.samples = 1024;
  want.callback = AudioCallback;
  SDL_AudioSpec have{};
  // Opened at the device's own rate and channels: SDL changes neither after our output stage,
  // so no resampling of its own can raise a peak past the limiter's ceiling.
  audio_device = SDL_OpenAudioDevice(
      nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (audio_device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // The voice driver says nothing when the card does not start; a parent should know why the
    // cat is silent.
    Print("nubbo123: no sound device; playing without the cat's voice\n");
    return false;
  }
  device_rate = have.freq;
  device_channels = std::max<int>(have.channels, 1);
  fade_length = std::max(1, device_rate * 3 / 1000);
  platform::LimiterStart(&limiter, device_rate);
  device_lost = false;
  fifo.reserve(16384);
  tail.reserve(1024);
  SDL_PauseAudioDevice(audio_device, 0);
  return true;
}

void SoundStart(SoundPull pull, SoundEnded ended, const void* tag) {
  using namespace sdl;
  EndCurrent(true);
  TraceGameEvent(platform::TraceEvent::SoundStart, tag, 0);
  platform::machine::Trace(platform::TraceEvent::SoundStart, tag, 0);
  if (audio_device == 0 || device_lost || pull == nullptr) {
    // Nothing can play it: it ends at the next blocking point.
    machine::AgainSoundStarting(pull, tag);
    machine::DeferSoundEnded(ended);
    return;
  }
  pull = machine::AgainSoundStarting(pull, tag, true);
  SDL_LockAudioDevice(audio_device);
  voice_pull = pull;
  voice_active = true;
  voice_exhausted = false;
  voice_drained = false;
  voice_finished = false;
  voice_fade_in = 0;
  FreeStream();
  fifo.clear();
  fifo_read = 0;
  SDL_UnlockAudioDevice(audio_device);
  current_ended = ended;
  current_active = true;
}

void SoundStop() { sdl::EndCurrent(true); }

void SoundClose() {
  using namespace sdl;
  EndCurrent(false);
  if (audio_device != 0) {
    SDL_CloseAudioDevice(audio_device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  audio_device = 0;
  device_lost = false;
  tail.clear();
  tail_read = 0;
  platform::machine::DeliverDeferredSoundEnds();
}

}  // namespace platform
