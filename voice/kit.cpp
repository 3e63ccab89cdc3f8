// Our sound kit and voice driver. The driver "file" is a descriptor; the card is the platform's
// audio device; a clip plays through the voice-data decoder straight from the loaded voice data.
#include "voice/kit.h"

#include <sys/stat.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/platform.h"
#include "voice/vocdecode.h"

char* voice_drv = nullptr;

namespace {

// What the driver has been told, from the BLASTER settings to the playing clip.
bool EnvAccepted = false;
bool CardStarted = false;
std::atomic<std::uint16_t>* StatusWord = nullptr;
int StatusHandle = -1;
bool DmaReady = false;
const char* VoiceMemory = nullptr;
std::size_t VoiceMemorySize = 0;

// Two decoders taken in turn: a new clip is set up in the one the playing clip does not use,
// so the audio side may go on pulling the old clip until SoundStart has replaced it.
VocDecoder Decoders[2];
int NextDecoder = 0;

// Every started clip ends exactly once; the status word falls to 0 only when the last one
// started has ended, so a late end of a replaced clip cannot clear the word of the new one.
std::mutex StatusLock;
std::uint64_t ClipsStarted = 0;
std::uint64_t ClipsEnded = 0;

int PullFirst(std::int16_t* out, int max, int* rate) {
  return VocDecode(&Decoders[0], out, max, rate);
}
int PullSecond(std::int16_t* out, int max, int* rate) {
  return VocDecode(&Decoders[1], out, max, rate);
}

void ClipEnded() {
  std::lock_guard<std::mutex> lock(StatusLock);
  ++ClipsEnded;
  if (ClipsEnded >= ClipsStarted && StatusWord) StatusWord->store(0);
}

bool Loaded(DrvDescriptor* d) {
  return voice_drv && KitReadDescriptor(reinterpret_cast<const std::uint8_t*>(voice_drv),
                                        kDrvDescriptorBytes, d);
}

std::uint32_t Read32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Stops output and clears the word, whatever was playing.
void StopOutput() {
  platform::SoundStop();
  std::lock_guard<std::mutex> lock(StatusLock);
  ClipsEnded = ClipsStarted;
  if (StatusWord) StatusWord->store(0);
}

bool Parse(const char* v, std::size_t n, int base, int* value) {
  int x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const int c = std::toupper(static_cast<unsigned char>(v[i]));
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return false;
    x = x * base + digit;
  }
  *value = x;
  return true;
}

bool OneOf(int v, std::initializer_list<int> set) {
  for (int s : set)
    if (v == s) return true;
  return false;
}

}  // namespace

bool KitReadDescriptor(const std::uint8_t* image, std::size_t size, DrvDescriptor* out) {
  if (!image || size < kDrvDescriptorBytes) return false;
  out->signature_ok = std::memcmp(image, kDrvSignature, sizeof kDrvSignature) == 0;
  out->version = Read32(image + 8);
  out->handles = static_cast<std::uint16_t>(image[12] | (image[13] << 8));
  out->memory = Read32(image + 16);
  return true;
}

// BLASTER is read the way the card's own tools write it: fields of one letter and a number,
// separated by spaces or tabs, in any order. Letters and hex digits may be either case and
// extra spaces are fine (people type it by hand), but anything we cannot be sure of is
// refused rather than guessed: an unknown letter, a field given twice, a number with stray
// characters or out of the card's range, or a missing A, I or D. A (and M) is a hex port from
// the card's jumper set, I an IRQ line the card can use, D an 8-bit DMA channel 0-3, H a 16-bit
// one 5-7, T the card type 1-6, P a MIDI port and E a synthesizer port, both hex.
bool KitParseBlaster(const char* text, BlasterSettings* out) {
  BlasterSettings s{-1, -1, -1, -1, -1, -1, -1, -1};
  if (!text) return false;
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    const int letter = std::toupper(static_cast<unsigned char>(*p++));
    const char* v = p;
    while (*p && *p != ' ' && *p != '\t') ++p;
    const std::size_t n = static_cast<std::size_t>(p - v);
    if (n == 0 || n > 4) return false;
    int* field;
    int base = 10;
    switch (letter) {
      case 'A':
        field = &s.port;
        base = 16;
        break;
      case 'I': field = &s.irq; break;
      case 'D': field = &s.dma; break;
      case 'H': field = &s.high_dma; break;
      case 'T': field = &s.type; break;
      case 'P':
        field = &s.midi;
        base = 16;
        break;
      case 'M':
        field = &s.mixer;
        base = 16;
        break;
      case 'E':
        field = &s.emu;
        base = 16;
        break;
      default: return false;
    }
    int value;
    if (*field != -1 || !Parse(v, n, base, &value)) return false;
    bool ok;
    switch (letter) {
      case 'A':
      case 'M': ok = OneOf(value, {0x210, 0x220, 0x230, 0x240, 0x250, 0x260, 0x280}); break;
      case 'I': ok = OneOf(value, {2, 3, 5, 7, 9, 10, 11, 12, 15}); break;
      case 'D': ok = value <= 3; break;
      case 'H': ok = value >= 5 && value <= 7; break;
      case 'T': ok = value >= 1 && value <= 6; break;
      case 'P': ok = OneOf(value, {0x300, 0x310, 0x320, 0x330, 0x340, 0x350, 0x360}); break;
      default: ok = OneOf(value, {0x620, 0x640, 0x660, 0x680}); break;
    }
    if (!ok) return false;
    *field = value;
  }
  if (s.port == -1 || s.irq == -1 || s.dma == -1) return false;
  if (out) *out = s;
  return true;
}

char* sbkLoadDriver(const char* szDrvName, std::uint16_t wEmbedBuffer, char** lpRelease) {
  if (lpRelease) *lpRelease = nullptr;
  if (!szDrvName || !lpRelease) return nullptr;
  // Present means the name is there at all (a dangling link counts: found, but cannot open).
  struct stat st;
  std::string path;
  const char* sound = std::getenv("SOUND");
  if (sound && *sound) {
    const std::string candidate = std::string(sound) + "/DRV/" + szDrvName;
    if (lstat(candidate.c_str(), &st) == 0) path = candidate;
  }
  if (path.empty() && lstat(szDrvName, &st) == 0) path = szDrvName;
  if (path.empty()) {
    platform::Print("\nDriver file %s does not exist.", szDrvName);
    return nullptr;
  }
  // Through the platform: a pipe or a device in the driver's place is refused, never waited on.
  std::FILE* file = platform::fopen(path.c_str(), "rb");
  if (file && (fstat(fileno(file), &st) != 0 || !S_ISREG(st.st_mode))) {
    std::fclose(file);  // a directory or a device is no driver file
    file = nullptr;
  }
  if (!file) {
    platform::Print("Open %s error.\n", path.c_str());
    return nullptr;
  }
  std::uint8_t image[kDrvDescriptorBytes];
  const std::size_t got = std::fread(image, 1, sizeof image, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed || got < sizeof image) return nullptr;  // unreadable or cut short: no message

  std::uint32_t memory = kDrvDescriptorBytes;
  if (wEmbedBuffer == 1) {
    // Ask the driver itself how much room it wants, as the loader does with a real image.
    char* const loaded = voice_drv;
    voice_drv = reinterpret_cast<char*>(image);
    const int result = ctvmGetParam(kParamDriverSize, &memory);
    voice_drv = loaded;
    if (result != 0) {
      platform::Print("\nError retrieving driver size.");
      return nullptr;
    }
  }
  char* block = memory <= kDrvMaxMemory ? static_cast<char*>(std::calloc(memory + 15, 1)) : nullptr;
  if (!block) {
    platform::Print("Memory allocation error\n");
    return nullptr;
  }
  const std::uintptr_t at = (reinterpret_cast<std::uintptr_t>(block) + 15) & ~std::uintptr_t{15};
  char* entry = block + (at - reinterpret_cast<std::uintptr_t>(block));
  std::memcpy(entry, image, sizeof image);
  *lpRelease = block;
  return entry;
}

int ctvmGetParam(std::uint16_t wParam, std::uint32_t* lpdwValue) {
  DrvDescriptor d;
  if (!lpdwValue || !Loaded(&d)) return 1;
  switch (wParam) {
    case kParamVersion:
      if (!d.signature_ok) return 1;
      *lpdwValue = d.version;
      return 0;
    case kParamDriverSize:
      // The size word sits where the loader finds it in any image; less than the descriptor
      // itself is no answer.
      if (d.memory < kDrvDescriptorBytes) return 1;
      *lpdwValue = d.memory;
      return 0;
    case kParamVoiceHandles:
      if (!d.signature_ok || !CardStarted) return 1;
      *lpdwValue = d.handles;
      return 0;
    default: return 1;
  }
}

int ctvmGetEnvSettings(const char* szBlasterEnv) {
  DrvDescriptor d;
  EnvAccepted = Loaded(&d) && d.signature_ok && KitParseBlaster(szBlasterEnv, nullptr);
  return EnvAccepted ? 0 : 1;
}

int ctvmInit() {
  DrvDescriptor d;
  if (!Loaded(&d) || !d.signature_ok || !EnvAccepted) return 1;
  if (!CardStarted) CardStarted = platform::SoundOpen();
  return CardStarted ? 0 : 1;
}

int ctvmSetIOParam(std::uint16_t wHandle, std::uint16_t wParam, std::uintptr_t dwValue) {
  std::uint32_t handles = 0;
  if (ctvmGetParam(kParamVoiceHandles, &handles) != 0 || wHandle >= handles) return 1;
  if (wParam != kIoParamStatusWord || dwValue == 0) return 1;
  std::lock_guard<std::mutex> lock(StatusLock);
  StatusWord = reinterpret_cast<std::atomic<std::uint16_t>*>(dwValue);
  StatusHandle = wHandle;
  return 0;
}

int ctvmSetDMABuffer(std::uint16_t wHandle, std::uintptr_t dwAddress, std::uint16_t wSize) {
  if (!CardStarted || wHandle != StatusHandle || dwAddress == 0) return 1;
  if (wSize == 0 || wSize > 16) return 1;
  const std::uintptr_t last = dwAddress + wSize * std::uintptr_t{4096} - 1;
  // The card's DMA controller counts within one 64 KB page.
  if ((dwAddress >> 16) != (last >> 16)) return 1;
  DmaReady = true;
  return 0;
}

int ctvmSetVoiceMemory(const char* lpBlock, std::size_t dwSize) {
  if (VoiceMemory && CardStarted) StopOutput();  // the old memory may be going away
  VoiceMemory = lpBlock && dwSize ? lpBlock : nullptr;
  VoiceMemorySize = VoiceMemory ? dwSize : 0;
  return 0;
}

void ctvmSetSpeaker(std::uint16_t) {
  // The platform's device has no separate speaker switch; output is always heard.
}

int ctvmOutputCM(std::uint16_t wHandle, const char* lpBuf) {
  if (!CardStarted || !DmaReady || !StatusWord || wHandle != StatusHandle) return 1;
  if (!VoiceMemory || !lpBuf) return 1;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(lpBuf);
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(VoiceMemory);
  if (at < begin || at - begin >= VoiceMemorySize) return 1;
  // A playing clip is replaced by SoundStart; its end then does not clear the word (see ClipEnded).
  const int slot = NextDecoder;
  NextDecoder = 1 - slot;
  VocStart(&Decoders[slot], reinterpret_cast<const std::uint8_t*>(lpBuf),
           VoiceMemorySize - (at - begin));
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    ++ClipsStarted;
    StatusWord->store(1);
  }
  platform::SoundStart(slot == 0 ? PullFirst : PullSecond, ClipEnded, lpBuf);
  return 0;
}

void ctvmTerminate() {
  if (CardStarted) {
    StopOutput();
    platform::SoundClose();
  }
  {
    std::lock_guard<std::mutex> lock(StatusLock);
    ClipsEnded = ClipsStarted;
    if (StatusWord) StatusWord->store(0);
    StatusWord = nullptr;
    StatusHandle = -1;
  }
  CardStarted = false;
  EnvAccepted = false;
  DmaReady = false;
  VoiceMemory = nullptr;
  VoiceMemorySize = 0;
  voice_drv = nullptr;
}
