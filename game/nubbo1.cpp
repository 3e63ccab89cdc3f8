// NUBBO1: start-up, the menu loop, shut-down, the picture loader and the clip table.
#include "game/nubbo1.h"

#include <cstdio>
#include <cstdlib>

#include "cgraph/cgraph.h"
#include "keyboard/keyboard.h"
#include "platform/platform.h"
#include "voice/voice.h"

std::int16_t Gender;
std::int16_t Range;
std::int16_t Option;
std::int16_t Blaster;
std::uint8_t* Voices[kVoiceCount];
std::int16_t InputNumber;
std::uint8_t Input[3];
std::uint8_t* Nubbo;

void Say(int clip) {
  if (Blaster) PlayVoice(reinterpret_cast<char*>(Voices[clip]));
}

void WaitVoice() {
  while (wVoiceStatus != 0) platform::Idle();
}

void InitVoices() {
  // Without a loaded voice file there is nothing to point into; the table stays null and is
  // never read, because no clip starts while Blaster is 0.
  Voices[0] = reinterpret_cast<std::uint8_t*>(lpVoiceBuffer);
  for (int i = 1; i < kVoiceCount; i++) {
    Voices[i] = Voices[0] != nullptr ? Voices[0] + kVoiceStart[i] : nullptr;
  }
}

// A fatal start-up error: back to the text screen, say why, end with status 1.
[[noreturn]] static void ImageFailure(const char* message) {
  CloseGraph();
  std::free(Nubbo);
  Nubbo = nullptr;
  // Voice output is already open here; close it so no clip outlives the program.
  if (Blaster) {
    CloseVoice();
    Blaster = 0;
  }
  platform::Print("%s", message);
  platform::Exit(1);
}

void LoadImage() {
  Nubbo = static_cast<std::uint8_t*>(std::malloc(kPictureBytes));
  if (Nubbo == nullptr) {
    ImageFailure("Not enough memory to allocate image buffer\n");
  }
  // Through the platform: only a regular file is opened, so a pipe in its place cannot hang the
  // start.
  std::FILE* file = platform::fopen("NUBBO123.SHP", "rb");
  if (file == nullptr) {
    ImageFailure("Can't open image file for reading\n");
  }
  std::size_t got = std::fread(Nubbo, 1, kPictureBytes, file);
  std::fclose(file);
  // The first release drew with whatever the block held past a short file's end; a cut-off
  // file is refused instead, so a damaged install shows a reason rather than garbage.
  if (got != static_cast<std::size_t>(kPictureBytes)) {
    ImageFailure("Image file NUBBO123.SHP is too short: it must hold at least 44984 bytes\n");
  }
}

int NubboMain() {
  // The globals start as zero each time the game starts, also when a host runs it again. An
  // earlier run cut off by a close request left its picture block and voice output behind.
  std::free(Nubbo);
  if (Blaster) CloseVoice();
  Gender = 0;
  Range = 0;
  Option = 0;
  Blaster = 0;
  for (std::uint8_t*& voice : Voices) voice = nullptr;
  InputNumber = 0;
  Input[0] = Input[1] = Input[2] = 0;
  Nubbo = nullptr;

  OpenGraph();
  Blaster = static_cast<std::int16_t>(OpenVoice("NUBBO123.VOX"));
  InitVoices();
  LoadImage();
  NewPalette(Nubbo + PaletteBlock, 0, 256);
  ClearKey();
  platform::srand(static_cast<unsigned>(platform::time()) & 0xFFFFu);
  Range = 20;
  Gender = 0;

  int done = 0;
  while (done == 0) {
    VBlank();
    DrawMenu();
    int key = GetKey();
    switch (key) {
      case kKeyEsc: done = 1; break;
      case '1':
        Option = 1;
        PartOne();
        break;
      case '2':
        Option = 2;
        PartTwo();
        break;
      case '3':
        Option = 3;
        PartThree();
        break;
      case kKeyUp:  // Alt with 2, 0, 0 on the keypad gives the same code and acts the same
        Range = 20;
        break;
      case kKeyDown: Range = 10; break;
      case kKeyLeft: Gender = 0; break;
      case kKeyRight: Gender = 1; break;
      default: break;
    }
  }

  std::free(Nubbo);
  Nubbo = nullptr;
  if (Blaster) CloseVoice();
  Blaster = 0;
  CloseGraph();
  return 0;
}
