// The family's own voice on the desktop: checked before the game hears it, installed for the
// user, removed, and made from a parent's recordings.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/commands.h"
#include "desktop/outcomes.h"
#include "files/folders.h"
#include "files/safefile.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "progress/record.h"
#include "voxfile/recording.h"
#include "voxfile/voxfile.h"

namespace desktop {

namespace fs = std::filesystem;

// The checker judges each clip where the game will look for it: the two tables are one.
constexpr bool SameClipTable() {
  for (int clip = 0; clip < kVoiceCount; ++clip)
    if (vox::kClipStart[clip] != static_cast<std::size_t>(kVoiceStart[clip])) return false;
  return vox::kClipCount == kVoiceCount && vox::kFileSize == static_cast<std::size_t>(kVoiceBytes);
}
static_assert(SameClipTable(), "voxfile's clip table differs from the game's");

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
  if (code == std::errc::too_many_symbolic_link_levels)
    return shown + " is a link loop: it leads back to itself";
  if (!fs::exists(status)) return shown + " does not exist";
  if (fs::is_directory(status)) return shown + " is a folder, not " + what;
  if (!fs::is_regular_file(status)) return shown + " is not a file";
  return {};
}

}  // namespace

static std::string Phrase(int clip);

bool ReadVoiceFile(const std::string& path, std::vector<std::uint8_t>* file, VoiceCheck* check) {
  *check = VoiceCheck{};
  check->why = NotAFile(path, "a voice file");
  if (!check->why.empty() || !vox::ReadFile(path, file, &check->why)) {
    check->fault = VoiceCheck::kUnusable;
    return false;
  }
  const std::vector<vox::FileFault> faults = vox::FindFaults(*file);
  if (faults.empty()) return true;
  const vox::FileFault& first = faults.front();
  const vox::SoundKind kind = vox::SniffKind(file->data(), file->size());
  check->fault = VoiceCheck::kUnusable;
  if (file->empty()) {
    check->why = path + " is not a Nubbo voice file (it is empty)";
  } else if (kind != vox::SoundKind::kUnknown) {
    check->fault = VoiceCheck::kRecording;
    check->why = path + " is " + vox::SoundKindPhrase(kind) + ", not a Nubbo voice file";
  } else if (first.kind == vox::FileFault::kShort) {
    check->why = path +
                 " is not a Nubbo voice file (it is too short: " + std::to_string(file->size()) +
                 " bytes of " + std::to_string(vox::kFileSize) + ")";
  } else if (first.kind == vox::FileFault::kTooLoud) {
    char level[200];
    std::snprintf(level, sizeof level,
                  "clip %d (\"%s\") plays at %.1f %s (%s), %.0f dB louder than the cat's own voice",
                  first.clip, Phrase(first.clip).c_str(), first.level_db, first.unit, first.measure,
                  first.level_db - first.reference_db);
    check->fault = VoiceCheck::kTooLoud;
    check->why = path + " is too loud for the game: " + level;
  } else if (first.kind == vox::FileFault::kOffset) {
    char level[160];
    std::snprintf(level, sizeof level,
                  "clip %d (\"%s\") lies off zero by %.1f dBFS and would click as it starts",
                  first.clip, Phrase(first.clip).c_str(), first.level_db);
    check->fault = VoiceCheck::kOffset;
    check->why = path + " cannot be used: " + level;
  } else {
    check->fault = VoiceCheck::kDamaged;
    check->why = path + " is not a Nubbo voice file (it is damaged at clip " +
                 std::to_string(first.clip) + ")";
    check->first_fault = first.detail;
  }
  return false;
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
      (status.permissions() & (fs::perms::owner_write | fs::perms::group_write |
                               fs::perms::others_write)) == fs::perms::none) {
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

Outcome InstallVoiceFile(const std::string& path) {
  Outcome outcome;
  outcome.status = 1;
  outcome.file = path;
  std::vector<std::uint8_t> file;
  if (!ReadVoiceFile(path, &file, &outcome.voice)) {
    outcome.code = Code::kVoiceRefused;
    return outcome;
  }
  fs::path target = UserVoicePath(&outcome.reason);
  if (target.empty()) {
    outcome.code = Code::kNoUserFolder;
    return outcome;
  }
  std::error_code code;
  // The voice is a parent's or a child's: the folder made for it is the user's alone (0700); a
  // folder that is there already is left as it is, and the file is the user's alone in any case.
  fs::create_directories(target.parent_path().parent_path(), code);
  if (!code && mkdir(target.parent_path().c_str(), 0700) != 0 && errno != EEXIST)
    code = std::error_code(errno, std::generic_category());
  if (!code && !fs::is_directory(target.parent_path(), code) && !code)
    code = std::make_error_code(std::errc::file_exists);
  if (code) {
    // EEXIST here is a file, or a link that leads nowhere, where a folder should be.
    outcome.code = Code::kCannotMakeFolder;
    outcome.target = target.parent_path().string();
    outcome.reason =
        code == std::errc::file_exists
            ? "something other than a folder is in the way (a file, or a link that leads nowhere)"
            : code.message();
    return outcome;
  }
  const mode_t mask = umask(077);  // the new file is made 0600
  const bool saved = SaveFile(target, file, &outcome.reason);
  umask(mask);
  if (!saved) {
    outcome.code = Code::kCannotWrite;
    return outcome;
  }
  outcome.status = 0;
  outcome.code = Code::kVoiceInstalled;
  outcome.target = target.string();
  return outcome;
}

Outcome RemoveVoiceFile() {
  Outcome outcome;
  outcome.code = Code::kNoVoiceInstalled;
  fs::path target = UserVoicePath();
  std::error_code code;
  if (target.empty() || !fs::exists(fs::symlink_status(target, code))) return outcome;
  outcome.target = target.string();
  if (!fs::remove(target, code)) {
    outcome.status = 1;
    outcome.code = Code::kCannotRemoveVoice;
    outcome.reason = code.message();
    return outcome;
  }
  // The folder was made for the voice; left empty, it goes too (anything else in it stays).
  fs::remove(target.parent_path(), code);
  outcome.code = Code::kVoiceRemoved;
  return outcome;
}

int InstallVoice(const Args& args) { return Tell(InstallVoiceFile(args[0])); }
int RemoveVoice(const Args&) { return Tell(RemoveVoiceFile()); }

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

// One refused take, in plain words for a parent: the file as it is named in the folder, what is
// wrong, and what to do.
static std::string Word(const vox::TakeRefusal& r) {
  const std::string& name = r.file;
  switch (r.problem) {
    case vox::TakeProblem::kNone: return name + " is fine";
    case vox::TakeProblem::kMissing: return name + " is missing: record \"" + Phrase(r.clip) + "\"";
    case vox::TakeProblem::kTwoTakes:
      return name + " and " + r.other_file + " are both recordings of \"" + Phrase(r.clip) +
             "\"; keep one";
    case vox::TakeProblem::kFolder: return name + " is a folder, not a recording";
    case vox::TakeProblem::kNotAFile: return name + " is not a file";
    case vox::TakeProblem::kLinkLoop:
      return name + " is a link loop: it leads back to itself; save the recording there again";
    case vox::TakeProblem::kLinkNowhere:
      return name + " is a link that leads nowhere; save the recording there again";
    case vox::TakeProblem::kCannotRead: return "cannot read " + name + ": " + r.system;
    case vox::TakeProblem::kEmpty: return name + " is empty";
    case vox::TakeProblem::kOtherKind:
      return name + " is " + vox::SoundKindPhrase(r.kind) + "; save it as " +
             (vox::IsCompressedWav(r.kind) ? "PCM WAV" : "WAV");
    case vox::TakeProblem::kDamagedWav: return name + " is a damaged WAV file; save it again";
    case vox::TakeProblem::kSampleFormat:
      return name + " is a WAV file of " + std::to_string(r.bits) +
             "-bit samples; save it as 16-bit PCM WAV";
    case vox::TakeProblem::kChannels:
      return name + " has " + std::to_string(r.channels) +
             " channels; save it as mono or stereo WAV";
    case vox::TakeProblem::kRate:
      return name + " was recorded at " + std::to_string(r.rate) + " samples a second; record at " +
             std::to_string(vox::kRecordingMinRate) + " to " +
             std::to_string(vox::kRecordingMaxRate);
    case vox::TakeProblem::kTooBig:
      return name + " holds " + std::to_string(r.bytes >> 20) +
             " MB of sound; a recording may hold " + std::to_string(vox::kWavMaxDataBytes >> 20) +
             " MB at most";
    case vox::TakeProblem::kTooLongFile:
      return name + " is " + std::to_string(static_cast<long>(r.seconds)) +
             " seconds long; a recording may last " + std::to_string(vox::kRecordingMaxSeconds) +
             " seconds at most, silence included";
    case vox::TakeProblem::kNoSound: return name + " holds no sound";
    case vox::TakeProblem::kSilent:
      return name + " holds only silence or noise; record \"" + Phrase(r.clip) +
             "\" again, nearer the microphone";
    case vox::TakeProblem::kTooLong:
    case vox::TakeProblem::kDoesNotFit:
      return name + " is " + Seconds(r.length_ms, true) + " seconds long; \"" + Phrase(r.clip) +
             "\" must fit in " + Seconds(r.max_ms, false) + " seconds";
    case vox::TakeProblem::kNoClip:
    case vox::TakeProblem::kInternal: break;
  }
  return "the voice could not be made from " + name + (r.system.empty() ? "" : ": " + r.system);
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
  // Told before the 28 recordings are worked on, which takes a while: a file is made there and
  // taken away again (the folder's mode alone says nothing to root, or on a read-only disk).
  std::string probe = (target_folder / ".nubbo123-XXXXXX").string();
  int probe_fd = mkstemp(probe.data());
  if (probe_fd < 0) {
    Say("cannot write in the folder '" + target_folder.string() + "': " + std::strerror(errno) +
        "; no voice file made");
    return 1;
  }
  close(probe_fd);
  unlink(probe.c_str());
  if (!MayWrite(target, &why)) {
    Say(why + "; no voice file made");
    return 1;
  }
  // Recorders and other systems write CLIP05.WAV or Clip05.wav as often as clip05.wav.
  vox::TakeFolder takes;
  if (!vox::FindTakes(folder, &takes, &why)) {
    Say("cannot read the folder '" + folder + "': " + why);
    return 1;
  }
  if (takes.found == 0) {
    Say("the folder '" + folder +
        "' holds none of the recordings clip00.wav to clip27.wav "
        "(nubbo123 --phrases lists them); no voice file made");
    return 1;
  }
  vox::VoicePacker packer;
  const std::vector<vox::TakeRefusal> refusals = vox::AddTakes(takes, &packer);
  if (!refusals.empty()) {
    for (const vox::TakeRefusal& refusal : refusals) Say(Word(refusal));
    Say("no voice file made");
    return 1;
  }
  std::vector<std::uint8_t> voice;
  if (!packer.Finish(&voice)) {
    for (const vox::TakeRefusal& refusal : packer.refusals()) Say(Word(refusal));
    Say("no voice file made");
    return 1;
  }
  if (!SaveFile(target, voice, &why)) {
    Say(why + "; no voice file made");
    return 1;
  }
  std::printf(
      "nubbo123: %s is ready: nubbo123 --voice %s plays with it, nubbo123 --install-voice "
      "%s keeps it\n",
      target.c_str(), target.c_str(), target.c_str());
  return 0;
}

}  // namespace desktop
