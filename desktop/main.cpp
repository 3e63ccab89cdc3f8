// The desktop game: the SDL back end runs NUBBO1 in a window, and the few things a family does
// around it (a voice of its own, made from its recordings and installed for the user, and the
// record of what the child practised). The options are the table kOptions below: --help prints
// it, and a new option is one line there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/answers.h"
#include "desktop/command_line.h"
#include "desktop/commands.h"
#include "desktop/menu_clicks.h"
#include "desktop/options.h"
#include "desktop/outcomes.h"
#include "desktop/parents_screen.h"
#include "desktop/practice.h"
#include "desktop/switches.h"
#include "desktop/wrap.h"
#include "files/folders.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "progress/practice.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace fs = std::filesystem;

namespace {

using namespace desktop;

// ---- Playing ----------------------------------------------------------------------------

// Options that set how the game is played, or what play is given, return this: the command
// line's command, or play, follows.
constexpr int kSettingTaken = -1;

switch_access::Settings SwitchSettings;
bool ScanSecondsGiven = false;
bool SayChoices = false;
std::string ScanWords;

bool SwitchOffGiven = false;

int SetSwitch(const Args& args) {
  // off: the keys alone, and a child's kept switch access is forgotten.
  SwitchOffGiven = args[0] == "off";
  if (SwitchOffGiven) {
    SwitchSettings.mode = switch_access::Mode::Off;
  } else if (!switch_access::ParseMode(args[0], &SwitchSettings.mode)) {
    Say("--switch takes two (Space moves on, Enter chooses), one (Space or Enter chooses) or "
        "off");
    return 2;
  }
  return kSettingTaken;
}

int SetSayChoices(const Args&) {
  SayChoices = true;
  return kSettingTaken;
}

int SetPractice(const Args& args) {
  if (!progress::ParseNumberSet(args[0], &PracticeAsked.numbers)) {
    Say("--practice takes numbers from 1 to 20, such as 6,9 or 1-5 or 11-20, or all; not '" +
        args[0] + "'");
    return 2;
  }
  PracticeAsked.numbers_given = true;
  return kSettingTaken;
}

int SetMissedFirst(const Args&) {
  PracticeAsked.missed_first = 1;
  return kSettingTaken;
}

int SetPlainDraw(const Args&) {
  PracticeAsked.missed_first = 0;
  return kSettingTaken;
}

int SetScan(const Args& args) {
  switch_access::Settings check;
  std::string why;
  if (!switch_access::ParseSettings(args[0], &check, &why)) {
    Say("--scan: " + why);
    return 2;
  }
  ScanWords = args[0];
  return kSettingTaken;
}

int SetScanSeconds(const Args& args) {
  std::string why;
  if (!switch_access::ParseScanSeconds(args[0], &SwitchSettings.scan_ms, &why)) {
    Say("--scan-seconds: " + why);
    return 2;
  }
  ScanSecondsGiven = true;
  return kSettingTaken;
}

// The folder the game reads its data from: the current one when the pictures' name is there at
// all (the launcher starts the installed game in its data folder; a pipe or a link there is then
// refused by the game, not passed over), otherwise `data` beside the program, which a build from
// source links to the source's data/ so that the built game starts from anywhere. When neither
// holds them, the current folder, and the game says what it misses.
fs::path DataFolder() {
  std::error_code error;
  fs::path here = fs::current_path(error);
  if (error || fs::symlink_status(here / "NUBBO123.SHP", error).type() != fs::file_type::not_found)
    return here;
  fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return here;
  fs::path beside = program.parent_path() / "data";
  if (!fs::is_regular_file(beside / "NUBBO123.SHP", error)) return here;
  fs::path found = fs::canonical(beside, error);
  return error ? here : found;
}

// The family voice this user installed, when there is one.
std::string InstalledVoice() {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kData);
  if (folder.path.empty()) return {};
  std::string path = folder.path + "/" + kVoiceFileName;
  std::error_code error;
  return fs::is_regular_file(path, error) ? path : std::string();
}

// What play is given besides the settings: --voice and --child, in any order.
std::string GivenVoice;
std::optional<std::string> GivenChild;

// The voice the cat speaks with, decided here for every command line that plays: the file given
// with --voice, otherwise the family voice installed for this user, otherwise none (the game's
// own). The settings (--switch) and --child change nothing of it.
std::string VoiceToPlay() { return GivenVoice.empty() ? InstalledVoice() : GivenVoice; }

// The game in its data folder (DataFolder), speaking with VoiceToPlay(): the platform hands that
// file to the game under the game's own name, so nothing is copied and nothing is left behind.
int Play() {
  if (ScanSecondsGiven && SwitchSettings.mode != switch_access::Mode::OneSwitch) {
    Say("--scan-seconds goes with --switch one");
    return 2;
  }
  if (SayChoices && SwitchSettings.mode == switch_access::Mode::Off) {
    Say("--say-choices goes with --switch two or --switch one");
    return 2;
  }
  if (!ScanWords.empty()) {
    if (SwitchSettings.mode == switch_access::Mode::Off) {
      Say("--scan goes with --switch two or --switch one");
      return 2;
    }
    // Checked when given; --switch, --scan-seconds and --say-choices win over its words.
    switch_access::Settings given = SwitchSettings;
    std::string why;
    switch_access::ParseSettings(ScanWords, &SwitchSettings, &why);
    SwitchSettings.mode = given.mode;
    if (ScanSecondsGiven) SwitchSettings.scan_ms = given.scan_ms;
  }
  if (SayChoices) SwitchSettings.say = true;
  std::error_code error;
  const fs::path data = DataFolder();
  // So a child hears the cat on the first run: a usual card setting, and the driver looked for
  // under DRV/ of the data folder the game runs in.
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (std::getenv("SOUND") == nullptr && !data.empty()) setenv("SOUND", data.c_str(), 0);
  // The voice file's name is the user's, from the folder they started in: read before moving.
  const std::string voice = VoiceToPlay();
  if (!voice.empty()) {
    std::vector<std::uint8_t> file;
    VoiceCheck check;
    if (!ReadVoiceFile(voice, &file, &check)) {
      TellRefusedForPlay(check);
    } else {
      platform::MapFile(kVoiceFileName, fs::absolute(voice, error).c_str());
    }
  }
  if (!data.empty() && data != fs::current_path(error)) fs::current_path(data, error);
  InstallMenuClicks();
  InstallParentsKey();
  platform::sdl_hooks::SetClipNamer(progress::ClipOf);  // the trace lines name the clips
  if (SwitchSettings.mode != switch_access::Mode::Off) StartSwitchAccess(SwitchSettings);
  if (SwitchOffGiven) ForgetSwitchAccess();
  return PlayAsChild(GivenChild ? &*GivenChild : nullptr);
}

int PlayWithVoice(const Args& args) {
  GivenVoice = args[0];
  return kSettingTaken;
}
int PlayAs(const Args& args) {
  GivenChild = args[0];
  return kSettingTaken;
}

// ---- What the child practised ----------------------------------------------------------------

// With --child NAME after it: only that child's answers.
int PrintProgress(const Args& args) {
  const std::string* child = args.size() == 2 ? &args[1] : nullptr;
  int status = progress::PrintSummary(progress::DefaultPath(), child);
  if (status != 0) return status;
  // Then, for each child, the numbers missed most lately and the week before.
  progress::Record record;
  std::string why;
  if (!progress::ReadRecordFile(progress::DefaultPath(), &record, &why, progress::Folder::Private))
    return status;
  std::vector<std::string> children =
      child != nullptr ? std::vector<std::string>{*child} : progress::ChildrenIn(record);
  for (const std::string& name : children) {
    std::vector<progress::Missed> missed = progress::MissedMost(record, name);
    if (missed.empty()) continue;
    std::string line = (name.empty() ? std::string("Missed most") : name + " missed most") +
                       " (this week, the week before):";
    for (const progress::Missed& m : missed) {
      line += " " + std::to_string(m.number) + " (" + std::to_string(m.recent) + ", " +
              std::to_string(m.earlier) + ")";
    }
    std::printf("%s\n", line.c_str());
  }
  return status;
}
// Forgetting cannot be undone: on a terminal it asks first, and a script says --yes.
int ForgetProgress(const Args& args) {
  std::string path = progress::DefaultPath();
  struct stat info {};
  bool kept = !path.empty() && lstat(path.c_str(), &info) == 0;
  if (kept && args.empty()) {
    if (!isatty(STDIN_FILENO)) {
      Say("--forget-progress asks first and there is no terminal to ask on; nothing removed "
          "(nubbo123 --forget-progress --yes forgets without asking)");
      return 1;
    }
    std::fprintf(stderr, "Forget the record of answers? [y/N] ");
    std::fflush(stderr);
    char answer[64] = "";
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) std::fputc('\n', stderr);
    std::string word(answer);
    while (!word.empty() && std::isspace(static_cast<unsigned char>(word.back()))) word.pop_back();
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (word != "y" && word != "yes") {
      std::printf("nubbo123: the record of answers is kept\n");
      return 1;
    }
  }
  return Tell(ForgetAnswers(nullptr));
}
int Parents(const Args&) { return RunParentsScreen(); }

// ---- Options -------------------------------------------------------------------------------

int Help(const Args&);
int Version(const Args&) {
  std::printf("nubbo123 %s\n", NUBBO_VERSION);
  return 0;
}

int PrintManual(const Args& args);

// Settings go with play or with a command, and show in the manual as play's options.
bool IsSetting(const CommandOption& option) {
  return option.run == SetSwitch || option.run == SetScanSeconds || option.run == SetSayChoices ||
         option.run == SetPractice || option.run == SetMissedFirst || option.run == SetPlainDraw ||
         option.run == SetScan;
}
// What play is given (--voice, --child): with play only, or as a command's optional part.
bool IsPlayOption(const CommandOption& option) {
  return option.run == PlayWithVoice || option.run == PlayAs;
}

const CommandOption kOptions[] = {
    {"--voice",
     {"FILE"},
     "play with the voice file FILE instead of the cat's own",
     "The cat speaks with _FILE_ instead of its own voice. A file that is not a voice file is "
     "named with the reason, and the cat keeps its own voice.",
     PlayWithVoice},
    {"--install-voice",
     {"FILE"},
     "keep the voice file FILE: nubbo123 then always plays with it",
     "Checks _FILE_ and keeps it as this user's voice: from then on the cat speaks with it "
     "whenever the game is played, whatever the other options, unless *--voice* names another "
     "file.",
     InstallVoice},
    {"--remove-voice",
     {},
     "remove the kept voice file: the cat speaks with its own voice again",
     "Removes that voice; the cat speaks with its own voice again.",
     RemoveVoice},
    {"--phrases",
     {},
     "list the 28 phrases to record, their file names and longest lengths",
     "Lists the 28 phrases, the file each recording goes into (_clip00.wav_ to _clip27.wav_) and "
     "the longest each may last.",
     ListPhrases},
    {"--make-voice",
     {"FOLDER", "FILE"},
     "make the voice file FILE from the recordings in FOLDER",
     "Packs the recordings in _FOLDER_ into the voice file _FILE_. A recording that is missing, "
     "too long, silent or not a WAV file is named with what to do about it, and nothing is "
     "written; an existing read-only _FILE_ is never replaced.",
     MakeVoice},
    {"--switch",
     {"two|one|off"},
     "play by switches: two (Space moves on, Enter chooses) or one; off: by the keys",
     "Plays by switches, for a child who cannot press the keys: a thick frame shows one choice "
     "at a time (in the menu its pictures; in an exercise a keypad in a strip beside the picture: "
     "1 to 0, a house for the way home, an arrow to take back the last digit and a mouth to hear "
     "the question again), and choosing it types that key. By default the frame goes over groups "
     "first (a column of the keypad, a row of the menu), then the items of the group chosen. "
     "While the cat speaks, praises or climbs the frame turns grey: a press then does nothing. "
     "With *two*, Space or a gamepad's other buttons move the frame on and Enter or a gamepad's "
     "first button chooses. With *one*, the frame moves by itself once the cat has asked, and any "
     "switch chooses; after three rounds without a choice it rests until the next press. A "
     "switch's press within 0.3 seconds of its last one counts once. The other keys work as ever. "
     "A child who played by switches keeps them (see *--child*) until *--switch off*.",
     SetSwitch},
    {"--scan-seconds",
     {"S"},
     "with --switch one: seconds on each choice, 0.5 to 10 (2)",
     "With *--switch one*: how long the frame stays on each choice, from 0.5 to 10 seconds (2 "
     "when not given).",
     SetScanSeconds},
    {"--scan",
     {"WORDS"},
     "with --switch: the scan's other settings, as name=value words",
     "With *--switch*: the scan's settings as words _name=value_, such as "
     "\"pattern=line hold=0.3\". *speed* (0.5 to 10 seconds, 2), *first* (extra seconds on the "
     "first choice of a round, 0 to 5, 1), *hold* (seconds a switch must be held before it counts, "
     "0 to 2, 0), *guard* (seconds after a switch's press in which it does not count again, 0 to "
     "2, 0.3), *pause* (seconds after a choice in which nothing counts, 0 to 5, 0.5), *rounds* "
     "(rounds without a choice before the scan rests, 1 to 10, 3), *pattern* (groups or line), "
     "*start* (question: the scan starts when the cat has asked; press: at the first press), "
     "*step* (yes: with one switch each press moves the frame on and staying still for the scan "
     "time chooses), *say* (yes: each choice is said), *colour* (yellow, white, cyan, magenta, "
     "green) and *width* (1 to 4, 2) of the frame.",
     SetScan},
    {"--say-choices",
     {},
     "with --switch: each choice is said as it is framed",
     "With *--switch*: each choice is said as the frame reaches it, in a quieter, higher voice "
     "than the cat's questions: the digits and the exercises with the cat's numbers, the range as "
     "\"ten\" or \"twenty\", the others with a short tone of their own; never over the cat's "
     "own words.",
     SetSayChoices},
    {"--practice",
     {"SET"},
     "exercises one and three ask only these numbers (6,9 or 1-5 or all)",
     "Exercises one and three ask only the numbers of _SET_, kept for the child who plays (with "
     "*--child*, or the one picked) until changed: numbers and ranges from 1 to 20 with commas, "
     "such as 6,9 or 1-5 or 11-20, and *all* for the whole range again. Numbers above the menu's "
     "range are not asked; a set with none inside it asks the whole range.",
     SetPractice},
    {"--missed-first",
     {},
     "ask again sooner the numbers this child missed lately",
     "Exercises one and three ask again sooner the numbers this child got wrong lately (from the "
     "record of answers and this game), and less often those answered right several times in a "
     "row, so that about three answers in four are right; with *--practice*, within its set. "
     "Kept for the child until *--plain-draw*. A child who gets everything right sees the usual "
     "random numbers again.",
     SetMissedFirst},
    {"--plain-draw",
     {},
     "numbers at random again, as without --missed-first",
     "Turns *--missed-first* off for the child who plays: the numbers come at random again (from "
     "the practice set, if one is kept).",
     SetPlainDraw},
    {"--child",
     {"NAME"},
     "play as the child NAME, with their choices and their record",
     "Plays as the child _NAME_: their answers go into the record under their name, and the range "
     "and the girl or boy they chose in the menu come back the next time. A name not seen before "
     "adds the child, with an animal picture of their own (up to 8 children). Without *--child*, "
     "two or more children first see \"Who is playing?\", their pictures with the keys 1 to 8: a "
     "child's number, the arrows and Enter, or a click on a picture or a name takes one, and Esc "
     "leaves.",
     PlayAs},
    {"--children",
     {},
     "list the children who play here, their pictures and choices",
     "Lists the children, each with their picture, range and girl or boy, and how long the "
     "record keeps answers.",
     ListChildren},
    {"--progress",
     {},
     "show what the child practised, from the record of answers",
     "Prints what the child practised: the last session in words (a session ends after 30 minutes "
     "without an answer), then for each exercise the numbers 1 to 20 with how often each was "
     "answered right the first time it was asked in a turn, and how often it was asked. With "
     "*--child* _NAME_, only that child's answers. Prints \"No games played yet.\" when there is "
     "no record. Lines of the record that cannot be read are left out and counted.",
     PrintProgress,
     {"--child", "NAME"}},
    {"--keep-record",
     {"WHEN"},
     "keep answers for 3m (3 months), 1y (a year, at first) or always",
     "Sets how long the record keeps answers: _3m_ for 3 months, _1y_ for a year (as at first) or "
     "_always_. Older answers leave the record at once and whenever the game starts.",
     KeepRecord},
    {"--forget-progress",
     {},
     "remove the record of answers (asks first, unless --yes)",
     "Removes the record of answers. On a terminal it asks first; *--yes* removes it without "
     "asking, and without a terminal nothing is removed unless *--yes* is given.",
     ForgetProgress,
     {"--yes"}},
    {"--parents",
     {},
     "open the parents' screen: the record and the family voice",
     "Opens the parents' screen in the game's window: what the child practised, forgetting the "
     "record, choosing or removing the family voice, and where these files live. In the game, "
     "Ctrl+P held for two seconds and a question only a reader answers open it too.",
     Parents},
    {"--help", {}, "show this help", "Lists the options, one line each.", Help},
    {"--version", {}, "show the version", "Prints the version.", Version},
    // The manual page's SYNOPSIS or OPTIONS, from this table; the build puts them into the page.
    {"--help-man", {"SECTION"}, nullptr, nullptr, PrintManual},
};

std::string Synopsis(const CommandOption& option) {
  std::string text = option.name;
  for (const char* argument : option.arguments) text += std::string(" ") + argument;
  if (!option.optional.empty()) {
    text += " [";
    for (std::size_t i = 0; i < option.optional.size(); i++)
      text += (i ? " " : "") + std::string(option.optional[i]);
    text += "]";
  }
  return text;
}

int Help(const Args&) {
  std::printf(
      "Nubbo 123, a counting game for young children with a talking cat.\n\n"
      "usage: nubbo123 [OPTION]...\n\n"
      "  %-26s  %s\n",
      "(no command)", "play (with the kept voice file, if there is one)");
  for (const CommandOption& option : kOptions) {
    if (option.help) std::printf("  %-26s  %s\n", Synopsis(option).c_str(), option.help);
  }
  // The options of play, named from the table.
  std::vector<std::string> play;
  for (const CommandOption& option : kOptions) {
    if (option.help && (IsSetting(option) || IsPlayOption(option))) play.push_back(option.name);
  }
  std::string words = "The options may come in any order: ";
  for (std::size_t i = 0; i < play.size(); ++i)
    words += play[i] + (i + 2 < play.size() ? ", " : i + 1 < play.size() ? " and " : "");
  words += " go with play; each of the others does one thing, with what its line shows.";
  std::printf("\n");
  for (const std::string& line : WrapText(words, 80)) std::printf("%s\n", line.c_str());
  std::printf(
      "\nIn the game: 1, 2 and 3 start an exercise, Esc goes back and leaves, and F11\n"
      "switches between full screen and a window. Ctrl+P held for two seconds opens the\n"
      "parents' screen. More in the manual page nubbo123(6).\n");
  return 0;
}

int PrintManual(const Args& args) {
  if (!PrintManualSection(args[0], kOptions, {IsSetting, IsPlayOption})) {
    Say("--help-man prints the manual's 'synopsis' or 'options', not '" + args[0] + "'");
    return 2;
  }
  return 0;
}

int Usage(const std::string& problem) {
  Say(problem);
  std::string play;
  for (const CommandOption& option : kOptions) {
    if (option.help && (IsSetting(option) || IsPlayOption(option)))
      play += " [" + Synopsis(option) + "]";
  }
  std::fprintf(stderr, "usage: nubbo123%s\n", play.c_str());
  for (const CommandOption& option : kOptions) {
    if (option.help && !IsSetting(option) && !IsPlayOption(option))
      std::fprintf(stderr, "       nubbo123 %s\n", Synopsis(option).c_str());
  }
  return 2;
}

// The words in any order: the settings are taken first, then the one command runs, or play.
int Main(int argc, char** argv) {
  CommandLine line =
      ReadCommandLine(Args(argv + 1, argv + argc), kOptions, {IsSetting, IsPlayOption});
  if (!line.problem.empty()) return Usage(line.problem);
  for (const GivenOption& given : line.settings) {
    int status = given.option->run(given.arguments);
    if (status != kSettingTaken) return status;
  }
  if (line.command != nullptr) return line.command->run(line.command_arguments);
  for (const GivenOption& given : line.play) given.option->run(given.arguments);
  return Play();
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
