// What the desktop's commands did, as facts: a status, a code and the figures. They print nothing;
// words.cpp alone turns an outcome into words, for the terminal and for the parents' screen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace desktop {

// A voice file as the checker found it.
struct VoiceCheck {
  enum Fault {
    kFine,
    kUnusable,   // not a file, unreadable, empty, too short: `why` says which
    kRecording,  // a recording handed over where a voice file was meant
    kTooLoud,    // louder than the cat's own voice
    kOffset,     // a clip that lies off zero and would click as it starts
    kDamaged,    // a clip that does not hold together: `first_fault` says where
  };
  Fault fault = kFine;
  std::string why;          // the plain reason, naming the file as the user named it
  std::string first_fault;  // kDamaged: the checker's first fault, with what to do about it
};

// Reads a voice file and checks it whole; false, with what is wrong in `*check`, when the game
// could not use it.
bool ReadVoiceFile(const std::string& path, std::vector<std::uint8_t>* file, VoiceCheck* check);

enum class Code {
  kVoiceInstalled,     // file: as chosen, target: where it is kept
  kVoiceRefused,       // voice: why; nothing installed
  kNoUserFolder,       // reason: why there is none
  kCannotMakeFolder,   // target: the folder, reason
  kCannotWrite,        // reason (names the file)
  kVoiceRemoved,       // target
  kNoVoiceInstalled,   //
  kCannotRemoveVoice,  // target, reason
  kAnswersForgotten,   // target: the record; child: whose, all when `every_child`; rows
  kNoAnswersToForget,  // child, every_child
  kNowhereToKeep,      // neither HOME nor XDG_STATE_HOME
  kCannotForget,       // target, reason
  kNoFileChooser,      // the desktop has no file chooser to choose a voice with
  kNothingChosen,      // the chooser was closed without a choice
  kChooserFailed,      // reason
};

struct Outcome {
  int status = 0;  // the program's exit status: 0 done (or nothing to do), 1 not done
  Code code = Code::kVoiceInstalled;
  std::string file;
  std::string target;
  std::string reason;
  VoiceCheck voice;
  bool every_child = true;
  std::string child;  // empty with every_child false: the unnamed child
  int rows = 0;
};

// The commands. The voice kept for this user (--install-voice, --remove-voice, and the parents'
// screen's choices), and forgetting the record of answers: every child's, or one child's rows.
Outcome InstallVoiceFile(const std::string& path);
Outcome RemoveVoiceFile();
Outcome ForgetAnswers(const std::string* child);

// ---- words.cpp ------------------------------------------------------------------------------

// Prints the outcome for the terminal (what was done on standard output, what went wrong on
// standard error, each line after the program's name); its exit status.
int Tell(const Outcome& outcome);
// A voice file refused where the game was to play with it: on standard error, and the game goes
// on with the cat's own voice.
void TellRefusedForPlay(const VoiceCheck& check);
// The outcome in sentences for a parent on the game's screen: nothing to type, and no file path
// beyond the one the sentence is about. `game_running`: the screen is open over the game.
std::string OnScreen(const Outcome& outcome, bool game_running);

}  // namespace desktop
