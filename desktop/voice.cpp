// The family's own voice on the desktop: checked before the game hears it, installed for the
// user, removed, and made from a parent's recordings.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "files/folders.h"
#include "files/safefile.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "progress/record.h"
#include "voxfile/recording.h"
#include "voxfile/voxfile.h"
#include "desktop/commands.h"

namespace desktop {

namespace fs = std::filesystem;

void Say(const std::string& line) { std::fprintf(stderr, "nubbo123: %s\n", line.c_str()); }

namespace {


// Where a family voice is installed for this user, in the user's data folder; empty, with the
// reason in `why_none`, when the user has none.
fs::path UserVoicePath(std::string* why_none = nullptr) {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kData);
  if (why_none) *why_none = folder.why_none;
  return folder.path.empty() ? fs::path() : fs::path(folder.path) / kVoiceFileName;
}

// Why a file a user named cannot be read at all, in plain words; empty when it is a file.
// Messages call it `shown` (the name the user gave, or a recording's own name in its folder).
std::string NotAFile(const std::string& path, const char* what, std::string shown = {}) {
  if (shown.empty()) shown = "'" + path + "'";
  std::error_code code;
  fs::file_status status = fs::status(path, code);
  if (!fs::exists(status)) return shown + " does not exist";
  if (fs::is_directory(status)) return shown + " is a folder, not " + what;
  if (!fs::is_regular_file(status)) return shown + " is not a file";
  return {};
}

}  // namespace

// Reads a voice file and checks it whole; false with the reason in plain words when the game
// could not use it, and in `*detail` the checker's own first line (empty when there is none).
bool ReadVoiceFile(const std::string& path, std::vector<std::uint8_t>* file, std::string* why,
                   std::string* detail) {
  detail->clear();
  *why = NotAFile(path, "a voice file");
  if (!why->empty()) return false;
  if (!vox::ReadFile(path, file, why)) return false;
  std::string report = vox::CheckFile(*file);
  if (report.empty()) return true;
  *detail = report.substr(0, report.find('\n'));  // the first fault; voxtool check shows them all
  std::string reason;
  int clip = -1;
  if (file->empty()) {
    reason = "it is empty";
  } else if (file->size() < vox::kFileSize) {
    reason = "it is too short";
  } else if (std::sscanf(detail->c_str(), "clip %d", &clip) == 1) {
    reason = "it is damaged at clip " + std::to_string(clip);
  } else {
    reason = "it is damaged";
  }
  *why = path + " is not a Nubbo voice file (" + reason + ")";
  return false;
}

// Tells why a voice file was refused: the plain reason, then the checker's detail.
void SayRefused(const std::string& why, const std::string& detail, const char* outcome) {
  Say(why + "; " + outcome);
  if (!detail.empty()) Say("what voxtool check finds: " + detail);
}

namespace {

// The reason at the end of a voxfile error ("cannot create X: Permission denied"), without the
// file it names.
std::string ReasonOnly(const std::string& error) {
  std::size_t colon = error.rfind(": ");
  return colon == std::string::npos ? "the disk may be full" : error.substr(colon + 2);
}

// Whether a file the user asked for may be written at `target`: a new name, or a plain file the
// user may change. False with the reason in plain words.
bool MayWrite(const fs::path& target, std::string* why) {
  std::error_code code;
  fs::file_status status = fs::symlink_status(target, code);
  if (!fs::exists(status)) return true;
  if (fs::is_directory(status)) {
    *why = "'" + target.string() + "' is a folder";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    *why = "'" + target.string() + "' is not a plain file; it was not replaced";
    return false;
  }
  // A rename would replace even a read-only file, whose owner made it read-only to keep it (and
  // root may write anything, so the mode itself counts too).
  if (access(target.c_str(), W_OK) != 0 ||
      (status.permissions() & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
          fs::perms::none) {
    *why = "'" + target.string() + "' is read-only; it was not replaced";
    return false;
  }
  return true;
}

// Writes a file the user asked for: whole or not at all (a file of its own, flushed and renamed
// over the old one, never through a link), and never over a file that is not ours to replace.
// False with the reason in plain words.
bool SaveFile(const fs::path& target, const std::vector<std::uint8_t>& data, std::string* why) {
  if (!MayWrite(target, why)) return false;
  std::string error;
  if (!vox::WriteFile(target.string(), data, &error)) {
    *why = "cannot write '" + target.string() + "': " + ReasonOnly(error);
    return false;
  }
  return true;
}
}  // namespace

// ---- The user's installed voice --------------------------------------------------------------

int InstallVoice(const Args& args) {
  const std::string& path = args[0];
  std::vector<std::uint8_t> file;
  std::string error, detail;
  if (!ReadVoiceFile(path, &file, &error, &detail)) {
    SayRefused(error, detail, "nothing installed");
    return 1;
  }
  std::string why_none;
  fs::path target = UserVoicePath(&why_none);
  if (target.empty()) {
    Say(why_none + "; nothing installed");
    return 1;
  }
  std::error_code code;
  fs::create_directories(target.parent_path(), code);
  if (code) {
    // EEXIST here is a file, or a link that leads nowhere, where a folder should be.
    Say("cannot make the folder " + target.parent_path().string() + ": " +
        (code == std::errc::file_exists
             ? "something other than a folder is in the way (a file, or a link that leads nowhere)"
             : code.message()) +
        "; nothing installed");
    return 1;
  }
  if (!SaveFile(target, file, &error)) {
    Say(error + "; nothing installed");
    return 1;
  }
  std::printf("nubbo123: the cat now speaks with %s (installed as %s; nubbo123 --remove-voice "
              "brings back its own voice)\n", path.c_str(), target.c_str());
  return 0;
}

int RemoveVoice(const Args&) {
  fs::path target = UserVoicePath();
  std::error_code code;
  if (target.empty() || !fs::exists(fs::symlink_status(target, code))) {
    std::printf("nubbo123: no family voice is installed; the cat speaks with its own voice\n");
    return 0;
  }
  if (!fs::remove(target, code)) {
    Say("cannot remove " + target.string() + ": " + code.message());
    return 1;
  }
  // The folder was made for the voice; left empty, it goes too (anything else in it stays).
  fs::remove(target.parent_path(), code);
  std::printf("nubbo123: removed %s; the cat speaks with its own voice again\n", target.c_str());
  return 0;
}

// ---- Making a voice from recordings ----------------------------------------------------------

// "Six." as a parent reads it in a sentence: "Six".
static std::string Phrase(int clip) {
  std::string text = vox::PhraseText(clip);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Seconds to one decimal, rounded up or down, so that a length over a limit never prints equal.
static std::string Seconds(int ms, bool up) {
  double tenths = up ? std::ceil(ms / 100.0) : std::floor(ms / 100.0);
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", tenths / 10.0);
  return text;
}

int ListPhrases(const Args&) {
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    std::printf("%s  up to %s s  \"%s\"\n", vox::ClipFileName(clip).c_str(),
                Seconds(vox::MaxTrimmedMs(clip), false).c_str(), vox::PhraseText(clip));
  }
  return 0;
}

// What kind of file this is when it is not a WAV file we can read; empty when it may be one.
static std::string SoundFileKind(const std::vector<std::uint8_t>& d) {
  auto starts = [&](std::size_t at, const char* magic) {
    std::size_t n = std::strlen(magic);
    return d.size() >= at + n && std::memcmp(d.data() + at, magic, n) == 0;
  };
  if (starts(0, "ID3") || (d.size() >= 2 && d[0] == 0xFF && (d[1] & 0xE0) == 0xE0)) return "an MP3 file";
  if (starts(0, "OggS")) return "an Ogg file";
  if (starts(0, "fLaC")) return "a FLAC file";
  if (starts(4, "ftyp")) return "an M4A file";
  if (starts(0, "FORM")) return "an AIFF file";
  if (starts(0, "RIFF") && starts(8, "WAVE")) {
    // The format tag of the first format chunk: WAV files can hold compressed sound too.
    for (std::size_t pos = 12; pos + 10 <= d.size();) {
      std::uint32_t length = d[pos + 4] | d[pos + 5] << 8 | d[pos + 6] << 16 |
                             static_cast<std::uint32_t>(d[pos + 7]) << 24;
      if (std::memcmp(d.data() + pos, "fmt ", 4) == 0) {
        int tag = d[pos + 8] | d[pos + 9] << 8;
        if (tag == 6) return "an A-law WAV file";
        if (tag == 7) return "a \xC2\xB5-law WAV file";
        if (tag == 0x55) return "an MP3 file inside a WAV file";
        if (tag != 1 && tag != 3 && tag != 0xFFFE) return "a compressed WAV file";
        return {};
      }
      if (length > d.size()) break;
      pos += 8 + length + (length & 1);
    }
    return {};
  }
  return "not a sound file we know";
}

// The recording of `clip` in `path` (named `name` in messages) added to the packer; false with
// the reason in plain words.
static bool AddRecording(vox::VoicePacker* packer, int clip, const fs::path& path, const std::string& name,
                  std::string* why) {
  std::string error = NotAFile(path.string(), "a recording", name);
  if (!error.empty()) {
    *why = error;
    return false;
  }
  // Its first bytes tell what kind of file it is; the sound itself is read only once the WAV
  // header has been checked (its length and size bounded).
  std::vector<std::uint8_t> head;
  if (!files::ReadRegularFile(path.string(), 4096, &head, &error)) {
    *why = "cannot read " + name + ": " + ReasonOnly(error);
    return false;
  }
  if (head.empty()) {
    *why = name + " is empty";
    return false;
  }
  std::string kind = SoundFileKind(head);
  if (!kind.empty()) {
    *why = name + " is " + kind + "; save it as " + (kind.find("WAV") != std::string::npos ? "PCM WAV" : "WAV");
    return false;
  }
  vox::Recording recording;
  if (!vox::ReadRecording(path.string(), &recording, &error)) {
    std::string reason = ReasonOnly(error);
    if (reason.find("may last") != std::string::npos || reason.find("a WAV file of") == 0) {
      *why = name + " is " + reason;  // "75.0 s long; a recording may last 60 s at most"
    } else if (reason.find("may hold") != std::string::npos) {
      *why = name + " holds " + reason;  // "80 MB of sound; a recording may hold 64 MB at most"
    } else {
      *why = name + " is a damaged WAV file; save it again";
    }
    return false;
  }
  if (recording.samples.empty()) {
    *why = name + " holds no sound";
    return false;
  }
  if (recording.rate < vox::kRecordingMinRate || recording.rate > vox::kRecordingMaxRate) {
    *why = name + " was recorded at " + std::to_string(recording.rate) + " samples a second; record at " +
           std::to_string(vox::kRecordingMinRate) + " to " + std::to_string(vox::kRecordingMaxRate);
    return false;
  }
  if (recording.samples.size() > static_cast<std::size_t>(recording.rate) * vox::kRecordingMaxSeconds) {
    *why = name + " is " + std::to_string(recording.samples.size() / recording.rate) +
           " seconds long; a recording may last " + std::to_string(vox::kRecordingMaxSeconds) +
           " seconds at most, silence included";
    return false;
  }
  // Its length as the packer measures it: the speech, without the silence around it.
  vox::Shaped shaped;
  std::vector<double> samples(recording.samples.begin(), recording.samples.end());
  if (vox::Shape(samples, recording.rate, vox::RecordingSettings(), &shaped) == vox::ShapeResult::kOk) {
    int ms = static_cast<int>(shaped.samples.size() * 1000 / shaped.rate);
    if (ms > vox::MaxTrimmedMs(clip)) {
      *why = name + " is " + Seconds(ms, true) + " seconds long; \"" + Phrase(clip) + "\" must fit in " +
             Seconds(vox::MaxTrimmedMs(clip), false) + " seconds";
      return false;
    }
  }
  if (!packer->Add(clip, recording)) {
    error = packer->error();
    if (error.find("silence") != std::string::npos) {
      *why = name + " holds only silence or noise; record \"" + Phrase(clip) + "\" again, nearer the microphone";
    } else {
      *why = error;  // never expected: the checks above are the packer's
    }
    return false;
  }
  return true;
}

int MakeVoice(const Args& args) {
  const std::string& folder = args[0];
  const fs::path target = args[1];
  std::error_code code;
  fs::file_status status = fs::status(folder, code);
  if (!fs::exists(status)) {
    Say("the folder '" + folder + "' does not exist");
    return 1;
  }
  if (!fs::is_directory(status)) {
    Say("'" + folder + "' is not a folder; name the folder that holds the recordings");
    return 1;
  }
  fs::path target_folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string why;
  if (!fs::is_directory(target_folder, code)) {
    Say("the folder '" + target_folder.string() + "' does not exist; no voice file made");
    return 1;
  }
  if (!MayWrite(target, &why)) {  // told before the recordings are worked on
    Say(why + "; no voice file made");
    return 1;
  }
  // Recorders and other systems write CLIP05.WAV or Clip05.wav as often as clip05.wav.
  std::map<std::string, fs::path> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, code)) {
    std::string name = entry.path().filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    files.emplace(name, entry.path());
  }
  if (code) {
    Say("cannot read the folder '" + folder + "': " + code.message());
    return 1;
  }
  std::vector<std::string> problems;
  int found = 0;
  vox::VoicePacker packer;
  for (int clip = 0; clip < vox::kClipCount; ++clip) {
    auto file = files.find(vox::ClipFileName(clip));
    if (file == files.end()) {
      problems.push_back(vox::ClipFileName(clip) + " is missing: record \"" + Phrase(clip) + "\"");
      continue;
    }
    ++found;
    why.clear();
    if (!AddRecording(&packer, clip, file->second, file->second.filename().string(), &why)) {
      problems.push_back(why);
    }
  }
  if (found == 0) {
    Say("the folder '" + folder + "' holds none of the recordings clip00.wav to clip27.wav "
        "(nubbo123 --phrases lists them); no voice file made");
    return 1;
  }
  if (!problems.empty()) {
    for (const std::string& problem : problems) Say(problem);
    Say("no voice file made");
    return 1;
  }
  std::vector<std::uint8_t> voice;
  if (!packer.Finish(&voice)) {
    Say(packer.error() + "; no voice file made");
    return 1;
  }
  if (!SaveFile(target, voice, &why)) {
    Say(why + "; no voice file made");
    return 1;
  }
  std::printf("nubbo123: %s is ready: nubbo123 --voice %s plays with it, nubbo123 --install-voice "
              "%s keeps it\n", target.c_str(), target.c_str(), target.c_str());
  return 0;
}

}  // namespace desktop
