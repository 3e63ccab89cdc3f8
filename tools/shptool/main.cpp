// shptool: turns the picture data file into editable PNGs and back.
#include "tools/shptool/icon.h"
#include "tools/shptool/shpfile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>

namespace {

// Run picks the command by argv[1] together with the exact argument count, so a known command
// given the wrong number of arguments falls through to the usage text; each command returns an
// empty string on success, giving exit code 0, and otherwise its message goes to stderr after
// "shptool:" with exit code 1.
int Run(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) {
    const std::string error = shp::Unpack(argv[2], argv[3]);
    if (error.empty()) return 0;
    std::fprintf(stderr, "shptool: %s\n", error.c_str());
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "pack") == 0) {
    const std::string error = shp::Pack(argv[2], argv[3]);
    if (error.empty()) return 0;
    std::fprintf(stderr, "shptool: %s\n", error.c_str());
    return 1;
  }
  if (argc == 3 && std::strcmp(argv[1], "palette") == 0) {
    const std::string error = shp::ApplyPalette(argv[2]);
    if (error.empty()) return 0;
    std::fprintf(stderr, "shptool: %s\n", error.c_str());
    return 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "icons") == 0) {
    const std::string error = shp::WriteIcons(argv[2], argv[3]);
    if (error.empty()) return 0;
    std::fprintf(stderr, "shptool: %s\n", error.c_str());
    return 1;
  }
  if (argc == 5 && std::strcmp(argv[1], "icon-header") == 0) {
    // std::atoi yields 0 for a SIZE that does not read as a number, and that 0 is passed on as the
    // size.
    const std::string error = shp::WriteIconHeader(argv[2], std::atoi(argv[3]), argv[4]);
    if (error.empty()) return 0;
    std::fprintf(stderr, "shptool: %s\n", error.c_str());
    return 1;
  }
  std::fprintf(
      stderr,
      "usage: shptool unpack FILE DIR   write one PNG per block and palette.txt into DIR\n"
      "       shptool pack DIR FILE     build FILE from the PNGs and palette.txt in DIR\n"
      "       shptool palette DIR       give every PNG in DIR the colours of DIR/palette.txt\n"
      "       shptool icons DIR OUT     write the game's icons, drawn from DIR's cat, into OUT\n"
      "       shptool icon-header DIR SIZE FILE   the SIZE icon as a C++ header of RGBA bytes\n");
  // Exit code 2 marks a usage error, apart from the 1 of a failed command.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Whatever a file holds, the tool ends with one line, never an abort.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    // bad_alloc derives from std::exception, so it must be caught first to get its own plain
    // message instead of the library's what() text.
    std::fprintf(stderr, "shptool: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "shptool: %s\n", e.what());
  }
  // Reached only after one of the catches has printed its line.
  return 1;
}
