// Shared by the voice data tests: running the built voxtool, scratch folders for its files, and
// decoding a clip the way the game does.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "voice/vocdecode.h"

// Runs voxtool (VOXTOOL_PATH, set by the build) with `args`; returns what it printed on both
// streams and sets `*status` to its exit status (-1 when it did not exit normally).
inline std::string RunTool(const std::string& args, int* status) {
  std::string command = std::string(VOXTOOL_PATH) + " " + args + " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return output;
}

// A fresh, empty folder for one test, named after the test and this process.
inline std::filesystem::path TempDir(const std::string& name) {
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("voxtest-" + name + "-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Everything the decoder gives for one clip, and its rate.
inline std::vector<std::int16_t> Decode(const std::uint8_t* clip, std::size_t size, int* rate) {
  VocDecoder d;
  VocStart(&d, clip, size);
  std::vector<std::int16_t> out;
  std::int16_t chunk[1000];
  int n;
  *rate = 0;
  while ((n = VocDecode(&d, chunk, 1000, rate)) > 0) out.insert(out.end(), chunk, chunk + n);
  return out;
}

inline std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& clip, int* rate) {
  return Decode(clip.data(), clip.size(), rate);
}
