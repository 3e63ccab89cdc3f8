// The desktop game: the SDL back end runs NUBBO1 in a window.
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "game/nubbo1.h"
#include "platform/platform.h"

int main() {
  // So a child hears the cat on the first run: a usual card setting, and the driver looked for
  // under DRV/ of the data folder the game runs in (the launcher starts it there).
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (std::getenv("SOUND") == nullptr) {
    std::error_code error;
    std::filesystem::path here = std::filesystem::current_path(error);
    if (!error) setenv("SOUND", here.c_str(), 0);
  }
  return platform::Run(NubboMain);
}
