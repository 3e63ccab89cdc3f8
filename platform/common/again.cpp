// Say it again: the platform sees every clip and every key wait, so it can tell the question a
// turn asked (the clips from the game's emptying of its key queue to its first key wait) and say
// it again on request, without the game knowing. The clips' samples are copied as they are
// pulled (on the desktop's audio thread, hence the lock) and played back as one sound of their
// own, whose end the game never waits for.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/common/machine.h"
#include "platform/platform.h"

namespace platform {
namespace {

// Room for the longest question many times over (a clip is cut at 10 s of sound).
constexpr std::size_t kMaxKeptSamples = 30 * 48000;

struct Piece {
  std::vector<std::int16_t> samples;
  int rate = 0;
};

struct Clip {
  std::vector<Piece> pieces;  // runs of one rate
};

std::mutex lock;          // the clips, written by the pull on the audio thread
std::vector<Clip> clips;  // the current question's clips, in the order said
std::size_t kept = 0;     // samples in `clips`
bool gathering = false;   // a turn began and its first key wait has not come yet
bool pulling = false;     // a gathered clip is still being pulled (the desktop pulls as it plays)
SoundPull source = nullptr;  // the game's pull behind TeePull
bool waiting = false;        // getch blocks
bool asked = false;          // R came during this key wait

// Replay position: clip, piece and sample.
std::vector<Clip> replay;
std::size_t at_clip = 0, at_piece = 0, at_sample = 0;

const char again_tag = 0;

int TeePull(std::int16_t* out, int max, int* rate) {
  int got = source(out, max, rate);
  std::lock_guard<std::mutex> hold(lock);
  if (got <= 0) {
    pulling = false;
    return got;
  }
  if (clips.empty() || kept + static_cast<std::size_t>(got) > kMaxKeptSamples) return got;
  std::vector<Piece>& pieces = clips.back().pieces;
  if (pieces.empty() || pieces.back().rate != *rate) pieces.push_back(Piece{{}, *rate});
  pieces.back().samples.insert(pieces.back().samples.end(), out, out + got);
  kept += static_cast<std::size_t>(got);
  return got;
}

// The copy of the question, piece by piece, each with its own rate.
int ReplayPull(std::int16_t* out, int max, int* rate) {
  while (at_clip < replay.size()) {
    const std::vector<Piece>& pieces = replay[at_clip].pieces;
    if (at_piece >= pieces.size()) {
      ++at_clip;
      at_piece = at_sample = 0;
      continue;
    }
    const Piece& piece = pieces[at_piece];
    if (at_sample >= piece.samples.size()) {
      ++at_piece;
      at_sample = 0;
      continue;
    }
    std::size_t n =
        std::min<std::size_t>(static_cast<std::size_t>(max), piece.samples.size() - at_sample);
    std::memcpy(out, piece.samples.data() + at_sample, n * sizeof(std::int16_t));
    at_sample += n;
    *rate = piece.rate;
    return static_cast<int>(n);
  }
  return 0;
}

}  // namespace

const void* AgainTag() { return &again_tag; }

namespace machine {

void AgainSawKbhit() {
  std::lock_guard<std::mutex> hold(lock);
  if (gathering) return;
  clips.clear();
  kept = 0;
  gathering = true;
}

void AgainSawKeyRead(int code) {
  std::lock_guard<std::mutex> hold(lock);
  gathering = false;
  if (code == 27) {
    clips.clear();
    kept = 0;
  }
}

SoundPull AgainSoundStarting(SoundPull pull, const void* tag, bool as_it_plays) {
  std::lock_guard<std::mutex> hold(lock);
  pulling = false;  // the sound before, if any, is cut and no longer pulled
  if (tag == AgainTag()) return pull;
  // The game is held in its key wait, so this sound is the program's own (switch access saying
  // the choice it frames): no part of the question, and no sign that the question is over.
  if (waiting) return pull;
  if (!gathering) {
    // The answer is being judged (praise, correction, the staircase's last step): the question
    // is over until the next turn empties the key queue.
    clips.clear();
    kept = 0;
    return pull;
  }
  if (pull == nullptr) return pull;
  clips.push_back(Clip{});
  source = pull;
  pulling = as_it_plays;
  return TeePull;
}

bool AgainTakesStroke(std::uint8_t ascii) {
  if (ascii != kAgainKey && ascii != kAgainKey - 'a' + 'A') return false;
  if (waiting) asked = true;
  return true;
}

AgainKeyWait::AgainKeyWait() {
  std::lock_guard<std::mutex> hold(lock);
  gathering = false;
  waiting = true;
  asked = false;
}

AgainKeyWait::~AgainKeyWait() {
  waiting = false;
  asked = false;
}

void AgainKeyWait::Poll() {
  if (!asked) return;
  {
    std::lock_guard<std::mutex> hold(lock);
    // A clip the desktop still pulls as it plays (the number word) is said out first.
    if (pulling) return;
    asked = false;
    if (clips.empty()) return;
  }
  SoundStop();  // the last replay is no longer pulled once this returns
  {
    std::lock_guard<std::mutex> hold(lock);
    replay = clips;
  }
  at_clip = at_piece = at_sample = 0;
  SoundStart(ReplayPull, nullptr, AgainTag());
}

void AgainReset() {
  std::lock_guard<std::mutex> hold(lock);
  clips.clear();
  kept = 0;
  gathering = pulling = waiting = asked = false;
  source = nullptr;
}

}  // namespace machine
}  // namespace platform
