// Any bytes as the driver file: the loader and the driver's parameters must never crash, and
// a loaded driver's block must be as large as the driver asked.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "voice/kit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = [] {
    char tmpl[] = "/tmp/fuzz_drvdesc.XXXXXX";
    const char* made = mkdtemp(tmpl);
    if (!made) std::abort();
    // The driver is looked for under SOUND, so the fuzzer's own directory stays untouched.
    const std::string drv = std::string(made) + "/DRV";
    if (mkdir(drv.c_str(), 0700) != 0) std::abort();
    setenv("SOUND", made, 1);
    // Gone again when the run ends (libFuzzer's own end and the seed runs both exit).
    static std::string folder = made;
    std::atexit([] {
      std::remove((folder + "/DRV/CT-VOICE.DRV").c_str());
      rmdir((folder + "/DRV").c_str());
      rmdir(folder.c_str());
    });
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();  // the loader's messages
    return drv + "/CT-VOICE.DRV";
  }();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);

  char* origin = nullptr;
  voice_drv = sbkLoadDriver("CT-VOICE.DRV", 1, &origin);
  if (voice_drv) {
    std::uint32_t value = 0;
    if (ctvmGetParam(kParamDriverSize, &value) != 0 || value > kDrvMaxMemory) std::abort();
    // Touch the whole block the driver asked for: it must all be there.
    volatile char sum = 0;
    for (std::uint32_t i = 0; i < value; ++i) sum = sum + voice_drv[i];
    ctvmGetParam(kParamVersion, &value);
    ctvmGetEnvSettings("A220 I5 D1");
    ctvmGetParam(kParamVoiceHandles, &value);
    ctvmTerminate();
  } else if (origin) {
    std::abort();  // nothing to release after a failed load
  }
  std::free(origin);
  voice_drv = nullptr;

  DrvDescriptor d;
  KitReadDescriptor(data, size, &d);
  return 0;
}
