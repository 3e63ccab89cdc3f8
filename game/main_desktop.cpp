// The desktop game: the SDL back end runs NUBBO1 in a window.
//   nubbo123                       plays with the data files of the current folder
//   nubbo123 --voice FILE          the cat speaks with FILE (a family's own voice file)
//   nubbo123 --install-voice FILE  installs FILE as this user's voice (the launcher then uses it)
//   nubbo123 --remove-voice        removes it again: the shipped voice speaks
//   nubbo123 --progress            what the child practised, from the record of answers
//   nubbo123 --forget-progress     removes that record
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "game/nubbo1.h"
#include "platform/platform.h"
#include "progress/desktop.h"
#include "progress/progress.h"
#include "progress/record.h"
#include "voxfile/voxfile.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kVoiceFileName = "NUBBO123.VOX";

// Where a family voice is installed for this user: $XDG_DATA_HOME/nubbo123, by default
// ~/.local/share/nubbo123. Empty when neither is known.
fs::path UserVoicePath() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  fs::path base;
  if (data_home && data_home[0] == '/') {
    base = data_home;  // a relative XDG_DATA_HOME is to be ignored
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !home[0]) return {};
    base = fs::path(home) / ".local/share";
  }
  return base / "nubbo123" / kVoiceFileName;
}

// Reads a voice file and checks it whole; false with the reason when the game could not use it.
bool ReadVoiceFile(const std::string& path, std::vector<std::uint8_t>* file, std::string* why) {
  std::error_code code;
  if (fs::is_directory(path, code)) {
    *why = path + " is a folder, not a voice file";
    return false;
  }
  if (!vox::ReadFile(path, file, why)) return false;
  std::string report = vox::CheckFile(*file);
  if (report.empty()) return true;
  // The first fault says enough; the rest is voxtool list's to show.
  *why = path + " is not a voice file the cat can speak with: " + report.substr(0, report.find('\n'));
  return false;
}

int InstallVoice(const std::string& path) {
  std::vector<std::uint8_t> file;
  std::string error;
  if (!ReadVoiceFile(path, &file, &error)) {
    std::fprintf(stderr, "nubbo123: %s; nothing installed\n", error.c_str());
    return 1;
  }
  fs::path target = UserVoicePath();
  if (target.empty()) {
    std::fprintf(stderr, "nubbo123: neither XDG_DATA_HOME nor HOME is set; nothing installed\n");
    return 1;
  }
  std::error_code code;
  fs::create_directories(target.parent_path(), code);
  if (code) {
    // EEXIST here is a file, or a link that leads nowhere, where a folder should be.
    std::fprintf(stderr, "nubbo123: cannot make the folder %s: %s; nothing installed\n",
                 target.parent_path().c_str(),
                 code == std::errc::file_exists ? "something other than a folder is in the way (a "
                                                  "file, or a link that leads nowhere)"
                                                : code.message().c_str());
    return 1;
  }
  // Exactly the 220,384 bytes the game reads, written under a name of its own, flushed and
  // renamed over it: the game never sees half a file, and two installs at once never mix.
  if (!vox::WriteFile(target.string(), file, &error)) {
    std::fprintf(stderr, "nubbo123: %s; nothing installed\n", error.c_str());
    return 1;
  }
  std::printf("nubbo123: the cat now speaks with %s (installed as %s; nubbo123 --remove-voice "
              "brings back its own voice)\n", path.c_str(), target.c_str());
  return 0;
}

int RemoveVoice() {
  fs::path target = UserVoicePath();
  std::error_code code;
  if (target.empty() || !fs::exists(target, code)) {
    std::printf("nubbo123: no family voice is installed; the cat speaks with its own voice\n");
    return 0;
  }
  if (!fs::remove(target, code)) {
    std::fprintf(stderr, "nubbo123: cannot remove %s: %s\n", target.c_str(), code.message().c_str());
    return 1;
  }
  std::printf("nubbo123: removed %s; the cat speaks with its own voice again\n", target.c_str());
  return 0;
}

// The game opens NUBBO123.VOX in the folder it runs in. To speak with another voice file it runs
// in a private folder of its own: links to everything in the data folder, and a copy of the
// checked voice file under the game's name (a copy, so what the game reads is what was checked).
// Returns the folder, or empty after a message when that cannot be made.
fs::path MakeVoiceFolder(const fs::path& data, const std::vector<std::uint8_t>& voice) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::error_code code;
  fs::path base = runtime && runtime[0] == '/' ? fs::path(runtime) : fs::temp_directory_path(code);
  if (code) base = "/tmp";
  std::string pattern = (base / "nubbo123-voice-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {
    std::fprintf(stderr, "nubbo123: cannot make a folder in %s: %s\n", base.c_str(),
                 std::strerror(errno));
    return {};
  }
  fs::path folder = name.data();
  for (const fs::directory_entry& entry : fs::directory_iterator(data, code)) {
    if (entry.path().filename() == kVoiceFileName) continue;
    fs::create_symlink(entry.path(), folder / entry.path().filename(), code);
    if (code) break;
  }
  std::string error;
  if (code || !vox::WriteFile((folder / kVoiceFileName).string(), voice, &error)) {
    std::fprintf(stderr, "nubbo123: cannot prepare %s: %s\n", folder.c_str(),
                 code ? code.message().c_str() : error.c_str());
    fs::remove_all(folder, code);
    return {};
  }
  return folder;
}

int Usage() {
  std::fprintf(stderr,
               "usage: nubbo123 [--voice FILE]\n"
               "       nubbo123 --install-voice FILE\n"
               "       nubbo123 --remove-voice\n"
               "       nubbo123 --progress\n"
               "       nubbo123 --forget-progress\n");
  return 2;
}

int Main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string voice_path;
  if (args.size() == 2 && args[0] == "--install-voice") return InstallVoice(args[1]);
  if (args.size() == 1 && args[0] == "--remove-voice") return RemoveVoice();
  if (args.size() == 1 && args[0] == "--progress") return progress::PrintSummary(progress::DefaultPath());
  if (args.size() == 1 && args[0] == "--forget-progress") return progress::Forget(progress::DefaultPath());
  if (args.size() == 2 && args[0] == "--voice") voice_path = args[1];
  else if (!args.empty()) return Usage();

  std::error_code error;
  fs::path here = fs::current_path(error);
  // So a child hears the cat on the first run: a usual card setting, and the driver looked for
  // under DRV/ of the data folder the game runs in (the launcher starts it there).
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (std::getenv("SOUND") == nullptr && !error) setenv("SOUND", here.c_str(), 0);

  fs::path voice_folder;
  if (!voice_path.empty()) {
    std::vector<std::uint8_t> voice;
    std::string why;
    if (error) {
      std::fprintf(stderr, "nubbo123: the current folder is gone: %s\n", error.message().c_str());
    } else if (!ReadVoiceFile(voice_path, &voice, &why)) {
      std::fprintf(stderr, "nubbo123: %s; the cat speaks with its own voice\n", why.c_str());
    } else {
      voice_folder = MakeVoiceFolder(here, voice);
      if (voice_folder.empty() || chdir(voice_folder.c_str()) != 0) {
        std::fprintf(stderr, "nubbo123: the cat speaks with its own voice\n");
        if (!voice_folder.empty()) fs::remove_all(voice_folder, error);
        voice_folder.clear();
      }
    }
  }
  progress::InstallDesktopRecorder();
  int status = platform::Run(NubboMain);
  if (!voice_folder.empty()) fs::remove_all(voice_folder, error);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  // A file that cannot be handled ends with one line, never an abort.
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "nubbo123: out of memory\n");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "nubbo123: %s\n", e.what());
  }
  return 1;
}
