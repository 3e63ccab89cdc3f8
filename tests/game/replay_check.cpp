// Runs one recorded script through nubbo-replay and compares its trace and its final screen with
// the stored expectations beside the script (<name>.trace, <name>.screen).
//   replay_check NUBBO_REPLAY DRIVER SCRIPT [--update]
// The game runs in a folder made here: fixed fixture pictures and voice clips (so that drawing
// new art or recording new voices does not change what the replays guard: the game's own
// behaviour), and DRIVER, the shipped voice driver file, under DRV/. BLASTER comes from the
// environment. The script's first line may read "# time: SECONDS" (the calendar time given to the
// game), and a following "# runner: ARGS" line gives the runner more arguments (such as
// --switch two); it must write "snap final.png". --update writes the expectations instead.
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

#include "game/nubbo1.h"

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

// Every picture a pattern of three colours from its own base, so a block drawn from the wrong
// offset, with the wrong size or flipped shows in the hash; a palette of smooth ramps.
std::vector<std::uint8_t> FixturePictures() {
  struct Block {
    int offset, width, height;
  } blocks[] = {{BigCatPic, 150, 166},  {MouthRestPic, 16, 15},   {MouthOpenPic, 16, 15},
                {MouthWrongPic, 16, 15}, {BubblePic, 66, 52},      {SmallCatPic, 16, 18},
                {MenuPicOne, 55, 42},    {MenuPicTwo, 8, 10},      {MenuPicThree, 55, 32},
                {GenderPicZero, 17, 38}, {GenderPicOne, 17, 38},   {RangePic, 17, 38},
                {TitlePic, 172, 29}};
  std::vector<std::uint8_t> data(static_cast<std::size_t>(kPictureBytes), 0);
  int base = 16;
  for (const Block& b : blocks) {
    for (int y = 0; y < b.height; y++) {
      for (int x = 0; x < b.width; x++) {
        data[b.offset + y * b.width + x] = static_cast<std::uint8_t>(base + (x + 2 * y) % 3);
      }
    }
    base += 4;
  }
  for (int d = 0; d < 10; d++) {
    for (int i = 0; i < 380; i++) data[DigitCharset + 380 * d + i] = static_cast<std::uint8_t>(100 + d + (i % 20 < 2 ? 10 : 0));
  }
  for (int i = 0; i < 256; i++) {
    data[PaletteBlock + 3 * i] = static_cast<std::uint8_t>(i % 64);
    data[PaletteBlock + 3 * i + 1] = static_cast<std::uint8_t>((i / 4) % 64);
    data[PaletteBlock + 3 * i + 2] = static_cast<std::uint8_t>(63 - i % 64);
  }
  return data;
}

// 28 clips of 8-bit samples at 10,000 a second, each filling its space: one sound block and the
// terminator, so each lasts a tenth of a millisecond per byte of its space.
std::vector<std::uint8_t> FixtureVoices() {
  std::vector<std::uint8_t> data(static_cast<std::size_t>(kVoiceBytes), 0);
  for (int i = 0; i < kVoiceCount; i++) {
    long start = kVoiceStart[i];
    long end = i + 1 < kVoiceCount ? kVoiceStart[i + 1] : kVoiceBytes;
    long samples = end - start - 7;  // block header 4, rate and packing 2, terminator 1
    long length = samples + 2;
    std::uint8_t* clip = data.data() + start;
    clip[0] = 1;
    clip[1] = static_cast<std::uint8_t>(length);
    clip[2] = static_cast<std::uint8_t>(length >> 8);
    clip[3] = static_cast<std::uint8_t>(length >> 16);
    clip[4] = 156;  // 256 - 1,000,000 / 10,000
    clip[5] = 0;    // 8-bit unsigned PCM
    for (long s = 0; s < samples; s++) clip[6 + s] = static_cast<std::uint8_t>(128 + ((s / 10) % 2 ? 40 : -40));
    clip[6 + samples] = 0;
  }
  return data;
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: replay_check NUBBO_REPLAY DRIVER SCRIPT [--update]\n");
    return 2;
  }
  fs::path replay = fs::absolute(argv[1]);
  fs::path driver = fs::absolute(argv[2]);
  fs::path script = fs::absolute(argv[3]);
  bool update = argc > 4 && std::string(argv[4]) == "--update";
  fs::path expected_trace = fs::path(script).replace_extension(".trace");
  fs::path expected_screen = fs::path(script).replace_extension(".screen");

  std::string seconds = "0";
  std::string runner_args;
  {
    std::ifstream in(script);
    std::string first;
    std::getline(in, first);
    const std::string tag = "# time: ";
    if (first.rfind(tag, 0) == 0) seconds = first.substr(tag.size());
    std::string second;
    std::getline(in, second);
    const std::string runner_tag = "# runner: ";
    if (second.rfind(runner_tag, 0) == 0) runner_args = " " + second.substr(runner_tag.size());
  }

  fs::path work = fs::temp_directory_path() /
                  ("nubbo-replay-" + script.stem().string() + "-" + std::to_string(getpid()));
  fs::remove_all(work);
  fs::path game = work / "game";
  fs::create_directories(game / "DRV");
  WriteFile(game / "NUBBO123.SHP", FixturePictures());
  WriteFile(game / "NUBBO123.VOX", FixtureVoices());
  std::error_code copy_error;
  fs::copy_file(driver, game / "DRV" / "CT-VOICE.DRV", copy_error);
  if (copy_error) {
    std::fprintf(stderr, "cannot copy the voice driver %s\n", driver.c_str());
    return 1;
  }
  setenv("SOUND", game.c_str(), 1);
  fs::path trace = work / "trace.txt";
  std::string command = "cd '" + work.string() + "' && '" + replay.string() + "' --dir '" + game.string() +
                        "' --time " + seconds + runner_args + " '" + script.string() + "' > /dev/null 2> '" +
                        trace.string() + "'";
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
