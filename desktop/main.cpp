// The desktop game: the SDL back end runs NUBBO1 in a window, and the few things a family does
// around it (a voice of its own, made from its recordings and installed for the user, and the
// record of what the child practised). The options are the table kOptions below: --help prints
// it, and a new option is one line there.
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#include "desktop/commands.h"
#include "desktop/menu_clicks.h"
#include "desktop/options.h"
#include "desktop/parents_screen.h"
#include "desktop/recorder.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace fs = std::filesystem;

namespace {

using namespace desktop;

// ---- Playing ----------------------------------------------------------------------------

// The game in the current folder (the launcher starts it in the data folder), speaking with
// `voice` when one is given: the platform hands that file to the game under the game's own name,
// so nothing is copied and nothing is left behind.
int Play(const std::string& voice) {
  std::error_code error;
  fs::path here = fs::current_path(error);
  // So a child hears the cat on the first run: a usual card setting, and the driver looked for
  // under DRV/ of the data folder the game runs in.
  setenv("BLASTER", "A220 I5 D1 H5 T6", 0);
  if (std::getenv("SOUND") == nullptr && !error) setenv("SOUND", here.c_str(), 0);
  if (!voice.empty()) {
    std::vector<std::uint8_t> file;
    std::string why, detail;
    if (!ReadVoiceFile(voice, &file, &why, &detail)) {
      SayRefused(why, detail, "the cat speaks with its own voice");
    } else {
      platform::MapFile(kVoiceFileName, fs::absolute(voice, error).c_str());
    }
  }
  progress::InstallDesktopRecorder();
  InstallMenuClicks();
  InstallParentsKey();
  return platform::Run(NubboMain);
}

int PlayWithVoice(const Args& args) { return Play(args[0]); }

// ---- What the child practised ----------------------------------------------------------------

int PrintProgress(const Args&) { return progress::PrintSummary(progress::DefaultPath()); }
// Forgetting cannot be undone: on a terminal it asks first, and a script says --yes.
int ForgetProgress(const Args& args) {
  if (!args.empty() && args[0] != "--yes") {
    Say("--forget-progress takes only --yes, not '" + args[0] + "'");
    return 2;
  }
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
  return progress::Forget(path);
}
int Parents(const Args&) { return RunParentsScreen(); }

// ---- Options -------------------------------------------------------------------------------

int Help(const Args&);
int Version(const Args&) {
  std::printf("nubbo123 %s\n", NUBBO_VERSION);
  return 0;
}

int PrintManual(const Args& args);

const CommandOption kOptions[] = {
    {"--voice", {"FILE"}, "play with the voice file FILE instead of the cat's own",
     "The cat speaks with _FILE_ instead of its own voice. A file that is not a voice file is named "
     "with the reason, and the cat keeps its own voice.",
     PlayWithVoice},
    {"--install-voice", {"FILE"}, "keep the voice file FILE: nubbo123 then always plays with it",
     "Checks _FILE_ and keeps it as this user's voice: from then on *nubbo123* without options "
     "speaks with it.",
     InstallVoice},
    {"--remove-voice", {}, "remove the kept voice file: the cat speaks with its own voice again",
     "Removes that voice; the cat speaks with its own voice again.", RemoveVoice},
    {"--phrases", {}, "list the 28 phrases to record, their file names and longest lengths",
     "Lists the 28 phrases, the file each recording goes into (_clip00.wav_ to _clip27.wav_) and "
     "the longest each may last.",
     ListPhrases},
    {"--make-voice", {"FOLDER", "FILE"}, "make the voice file FILE from the recordings in FOLDER",
     "Packs the recordings in _FOLDER_ into the voice file _FILE_. A recording that is missing, too "
     "long, silent or not a WAV file is named with what to do about it, and nothing is written; an "
     "existing read-only _FILE_ is never replaced.",
     MakeVoice},
    {"--progress", {}, "show what the child practised, from the record of answers",
     "Prints what the child practised: the last session in words (a session ends after 30 minutes "
     "without an answer), then for each exercise the numbers 1 to 20 with how often each was "
     "answered right the first time it was asked in a turn, and how often it was asked. Prints "
     "\"No games played yet.\" when there is no record. Lines of the record that cannot be read "
     "are left out and counted.",
     PrintProgress},
    {"--forget-progress", {"[--yes]"}, "remove the record of answers (asks first, unless --yes)",
     "Removes the record of answers. On a terminal it asks first; *--yes* removes it without asking, "
     "and without a terminal nothing is removed unless *--yes* is given.",
     ForgetProgress},
    {"--parents", {}, "open the parents' screen: the record and the family voice",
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
  return text;
}

int Help(const Args&) {
  std::printf("Nubbo 123, a counting game for young children with a talking cat.\n\n"
              "usage: nubbo123 [OPTION]\n\n"
              "  %-25s  %s\n", "(no option)", "play (with the kept voice file, if there is one)");
  for (const CommandOption& option : kOptions) {
    if (option.help) std::printf("  %-25s  %s\n", Synopsis(option).c_str(), option.help);
  }
  std::printf("\nIn the game: 1, 2 and 3 start an exercise, Esc goes back and leaves, and F11\n"
              "switches between full screen and a window. Ctrl+P held for two seconds opens the\n"
              "parents' screen. More in the manual page nubbo123(6).\n");
  return 0;
}

int PrintManual(const Args& args) {
  if (!PrintManualSection(args[0], kOptions, PlayWithVoice)) {
    Say("--help-man prints the manual's 'synopsis' or 'options', not '" + args[0] + "'");
    return 2;
  }
  return 0;
}

int Usage(const std::string& problem) {
  Say(problem);
  std::fprintf(stderr, "usage: nubbo123 [--voice FILE]\n");
  for (const CommandOption& option : kOptions) {
    if (option.help && option.run != PlayWithVoice) std::fprintf(stderr, "       nubbo123 %s\n", Synopsis(option).c_str());
  }
  return 2;
}

int Main(int argc, char** argv) {
  Args args(argv + 1, argv + argc);
  if (args.empty()) return Play("");
  for (const CommandOption& option : kOptions) {
    if (args[0] != option.name) continue;
    // An argument in brackets may be left out.
    std::size_t needed = 0;
    for (const char* argument : option.arguments) needed += argument[0] != '[';
    if (args.size() - 1 < needed || args.size() - 1 > option.arguments.size()) {
      return Usage(args.size() - 1 < needed
                       ? std::string(option.name) + " needs " + Synopsis(option).substr(std::strlen(option.name) + 1)
                       : "too many arguments for " + std::string(option.name));
    }
    return option.run(Args(args.begin() + 1, args.end()));
  }
  return Usage("unknown option '" + args[0] + "'");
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
