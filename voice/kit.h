// Our sound kit and voice driver: the operations the VOICE module calls to load the driver,
// hand it the card settings, set up output and play a clip from memory in the background.
// The driver file "CT-VOICE.DRV" is a small descriptor of our own (data/DRV/README.md); the
// card is the platform's audio device, fed by the voice-data decoder. Results: 0 is success.
#pragma once

#include <cstddef>
#include <cstdint>

// Entry of the loaded driver (inside the block sbkLoadDriver gave out), null when none; every
// ctvm operation goes through it.
extern char* voice_drv;

// Finds "SOUND/DRV/<name>" (when SOUND is set), else "<name>" in the current directory, and
// loads it. wEmbedBuffer 1: the block is as large as the driver asks (ctvmGetParam 6). Stores
// the block's own start in *lpRelease (release it with std::free) and returns the driver's
// entry, 16-byte aligned; null on failure, mostly after a message.
char* sbkLoadDriver(const char* szDrvName, std::uint16_t wEmbedBuffer, char** lpRelease);

// Parameters: 1 the driver's version, 6 the memory it asks for in bytes, 7 its number of
// I/O voice handles (known once initialised).
constexpr std::uint16_t kParamVersion = 1;
constexpr std::uint16_t kParamDriverSize = 6;
constexpr std::uint16_t kParamVoiceHandles = 7;
int ctvmGetParam(std::uint16_t wParam, std::uint32_t* lpdwValue);
// Takes the card settings from the text of BLASTER; nonzero when they are not valid.
int ctvmGetEnvSettings(const char* szBlasterEnv);
// Starts the card (opens the audio device); nonzero when there is none.
int ctvmInit();
// I/O parameter 1: the address of the status word (a std::atomic<std::uint16_t>) of `wHandle`.
constexpr std::uint16_t kIoParamStatusWord = 1;
int ctvmSetIOParam(std::uint16_t wHandle, std::uint16_t wParam, std::uintptr_t dwValue);
// Gives the handle its DMA buffer at address `dwAddress`, `wSize` units of 4 KB; refused when
// the window would cross a 64 KB boundary (the card's DMA cannot), or is empty or too large.
int ctvmSetDMABuffer(std::uint16_t wHandle, std::uintptr_t dwAddress, std::uint16_t wSize);
// Tells the driver where the loaded voice data lies; clips are played only from inside it, and
// never read past its end. A null block forgets it.
int ctvmSetVoiceMemory(const char* lpBlock, std::size_t dwSize);
// Speaker output on (1) or off (0).
void ctvmSetSpeaker(std::uint16_t wOnOff);
// Plays the clip at `lpBuf` on `wHandle` in the background, replacing one that still plays;
// the status word is nonzero when it returns, and 0 once the clip has ended for any reason.
// Nonzero (nothing changes) when the clip lies outside the voice memory or output is not set up.
int ctvmOutputCM(std::uint16_t wHandle, const char* lpBuf);
// Ends any output and shuts the driver down (closes the audio device).
void ctvmTerminate();

// ---- The pieces inside, for tests and fuzzing -----------------------------------------------

// The driver descriptor: the first kDrvDescriptorBytes of the driver file.
constexpr std::size_t kDrvDescriptorBytes = 20;
constexpr char kDrvSignature[8] = {'V', 'O', 'I', 'C', 'E', 'D', 'R', 'V'};
// Most a driver may ask for: the conventional memory of the machine the card sat in.
constexpr std::uint32_t kDrvMaxMemory = 640u * 1024u;
struct DrvDescriptor {
  bool signature_ok;  // a voice driver of ours
  std::uint32_t version;
  std::uint16_t handles;
  std::uint32_t memory;
};
// Reads a descriptor from `size` bytes at `image`; false when they are too few.
bool KitReadDescriptor(const std::uint8_t* image, std::size_t size, DrvDescriptor* out);

// Card settings from BLASTER; -1 in a field that was not given.
struct BlasterSettings {
  int port;      // A: base port
  int irq;       // I
  int dma;       // D: 8-bit DMA channel
  int high_dma;  // H: 16-bit DMA channel
  int type;      // T: card type
  int midi;      // P: MIDI port
  int mixer;     // M: mixer port
  int emu;       // E: synthesizer port
};
// Parses the text of BLASTER; false when it is malformed or incomplete.
bool KitParseBlaster(const char* text, BlasterSettings* out);
