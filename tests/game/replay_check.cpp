// Runs one recorded script through nubbo-replay and compares its trace and its final screen with
// the stored expectations beside the script (<name>.trace, <name>.screen).
//   replay_check NUBBO_REPLAY SCRIPT [--update]
// The script's first line may read "# time: SECONDS" (the calendar time given to the game) and
// its last command must be "snap final.png". --update writes the expectations instead.
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// FNV-1a over the 64,000 palette indices and the 256 palette colours of a PNG snapshot.
bool ScreenHash(const fs::path& path, std::string* hash) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  if (image.width != 320 || image.height != 200 || (image.format & PNG_FORMAT_FLAG_COLORMAP) == 0) {
    png_image_free(&image);
    return false;
  }
  image.format = PNG_FORMAT_RGB_COLORMAP;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  std::vector<std::uint8_t> colormap(PNG_IMAGE_COLORMAP_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, colormap.data())) return false;
  std::uint64_t h = 0xcbf29ce484222325ull;
  auto mix = [&](std::uint8_t byte) { h = (h ^ byte) * 0x100000001b3ull; };
  for (std::uint8_t p : pixels) mix(p);
  for (std::uint8_t c : colormap) mix(c);
  char text[32];
  std::snprintf(text, sizeof text, "%016llx\n", static_cast<unsigned long long>(h));
  *hash = text;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: replay_check NUBBO_REPLAY SCRIPT [--update]\n");
    return 2;
  }
  fs::path replay = fs::absolute(argv[1]);
  fs::path script = fs::absolute(argv[2]);
  bool update = argc > 3 && std::string(argv[3]) == "--update";
  fs::path expected_trace = fs::path(script).replace_extension(".trace");
  fs::path expected_screen = fs::path(script).replace_extension(".screen");

  std::string seconds = "0";
  {
    std::ifstream in(script);
    std::string first;
    std::getline(in, first);
    const std::string tag = "# time: ";
    if (first.rfind(tag, 0) == 0) seconds = first.substr(tag.size());
  }

  fs::path work = fs::temp_directory_path() /
                  ("nubbo-replay-" + script.stem().string() + "-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::create_directories(work);
  fs::path trace = work / "trace.txt";
  std::string command = "cd '" + work.string() + "' && '" + replay.string() + "' --time " + seconds +
                        " '" + script.string() + "' > /dev/null 2> '" + trace.string() + "'";
  int status = std::system(command.c_str());
  if (status == -1) {
    std::fprintf(stderr, "cannot run %s\n", replay.c_str());
    return 1;
  }
  std::string got_trace = ReadText(trace);
  std::string got_screen;
  if (!ScreenHash(work / "final.png", &got_screen)) {
    std::fprintf(stderr, "no readable final.png from %s; its trace:\n%s", script.c_str(), got_trace.c_str());
    return 1;
  }
  fs::remove_all(work);

  if (update) {
    std::ofstream(expected_trace, std::ios::binary) << got_trace;
    std::ofstream(expected_screen, std::ios::binary) << got_screen;
    std::printf("wrote %s and %s\n", expected_trace.c_str(), expected_screen.c_str());
    return 0;
  }
  int failures = 0;
  std::string want_trace = ReadText(expected_trace);
  if (got_trace != want_trace) {
    std::fprintf(stderr, "trace differs from %s\n--- expected\n%s--- got\n%s", expected_trace.c_str(),
                 want_trace.c_str(), got_trace.c_str());
    failures++;
  }
  std::string want_screen = ReadText(expected_screen);
  if (got_screen != want_screen) {
    std::fprintf(stderr, "final screen hash %s differs from %s: %s", got_screen.c_str(),
                 expected_screen.c_str(), want_screen.c_str());
    failures++;
  }
  return failures == 0 ? 0 : 1;
}
