// NUBBO1: the talking cat. The mouth moves for a time the caller chooses, about one movement a
// syllable; it is not tied to the sound, and the callers wait for the clip afterwards.
#include "cgraph/cgraph.h"
#include "game/nubbo1.h"
#include "platform/platform.h"

// Exercise one has the whole cat at (71, 0), exercise three its top at (170, 80); the mouth is
// at (69, 64) inside the picture in both.
static std::int16_t MouthX() { return Option == 1 ? 140 : 239; }
static std::int16_t MouthY() { return Option == 1 ? 64 : 144; }

void Talk(std::int16_t syllables, std::int16_t pause) {
  platform::delay(100);
  for (std::int16_t flaps = 0; flaps < syllables; flaps++) {
    DrawR(MouthX(), MouthY(), 16, 15, Nubbo + MouthOpenPic);
    platform::delay(static_cast<unsigned>(pause));
    DrawR(MouthX(), MouthY(), 16, 15, Nubbo + MouthRestPic);
    platform::delay(static_cast<unsigned>(pause));
  }
}

void Bubble(std::uint8_t* number) {
  DrawR(0, 13, 66, 52, Nubbo + BubblePic);
  GraphStringImage(24, 28, number, 14, kModeTransparent);
}

void GoodGirl() {
  Say(kClipShortPraise);
  Talk(1, 200);
  WaitVoice();
  Say(kClipPraiseGirl + Gender);
  Talk(2, 170);
  platform::delay(300);
  WaitVoice();
}

void Oops() {
  Say(kClipWrongFirst);
  platform::delay(100);
  DrawR(MouthX(), MouthY(), 16, 15, Nubbo + MouthWrongPic);
  platform::delay(300);
  WaitVoice();
  DrawR(MouthX(), MouthY(), 16, 15, Nubbo + MouthRestPic);
  Say(kClipWrongSecond);
  platform::delay(50);
  Talk(3, 160);
  platform::delay(300);
  WaitVoice();
}
