// Running the built voxtool from a test, and scratch folders for its files.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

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
