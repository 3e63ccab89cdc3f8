// The tracker fed from the platform's trace hook: the clip's address looked up in Voices, the state
// read from the game's globals. Kept apart so the rest of the library links without the game.
#include "game/nubbo1.h"
#include "progress/progress.h"

namespace progress {

int ClipOf(const void* tag) {
  int clip = -1;
  for (int i = 0; i < kVoiceCount; i++) {
    if (Voices[i] != nullptr && Voices[i] == tag) clip = i;
  }
  return clip;
}

std::optional<Row> Tracker::See(platform::TraceEvent event, const void* tag, long long now) {
  switch (event) {
    case platform::TraceEvent::KeyRead: KeyRead(now); return std::nullopt;
    case platform::TraceEvent::SoundIdle: return std::nullopt;
    case platform::TraceEvent::SoundStart:
      return ClipStarted(ClipOf(tag), GameState{Option, InputNumber}, now);
  }
  return std::nullopt;
}

}  // namespace progress
