// The one place where the desktop's outcomes (outcomes.h) become words: lines for the terminal,
// which may name the commands that help, and sentences for a parent on the parents' screen, who
// has no terminal and types nothing.
#include <cctype>
#include <cstdio>
#include <string>

#include "desktop/commands.h"
#include "desktop/outcomes.h"

namespace desktop {

namespace {

// What to know about a refused voice file beyond its reason, for the terminal; empty for nothing.
std::string TerminalDetail(const VoiceCheck& check) {
  // Only four faults carry a hint. kFine and kUnusable fall through to the empty string, which
  // callers test to decide whether a second terminal line is printed at all.
  switch (check.fault) {
    case VoiceCheck::kRecording:
      return "a family voice is made from 28 recordings with nubbo123 --make-voice FOLDER FILE";
    case VoiceCheck::kTooLoud:
      return "a voice made with nubbo123 --make-voice is evened out to the cat's loudness";
    case VoiceCheck::kOffset: return "a voice made with nubbo123 --make-voice has no such offset";
    case VoiceCheck::kDamaged:
      return "the first fault: " + check.first_fault +
             "; ask for the file again, or make the voice again with nubbo123 --make-voice";
    case VoiceCheck::kFine:
    case VoiceCheck::kUnusable: break;
  }
  return {};
}

// The same for the screen, without a command to type.
std::string ScreenDetail(const VoiceCheck& check) {
  switch (check.fault) {
    case VoiceCheck::kRecording:
      return "A family voice is made from 28 recordings; the manual says how.";
    case VoiceCheck::kTooLoud:
      return "A voice the game makes from recordings is evened out to the cat's loudness.";
    case VoiceCheck::kOffset: return "A voice the game makes from recordings has no such offset.";
    case VoiceCheck::kDamaged: return "Ask for the file again, or make the voice again.";
    case VoiceCheck::kFine:
    case VoiceCheck::kUnusable: break;
  }
  return {};
}

// A clause as a sentence: capital first, a full stop at the end.
std::string Sentence(std::string text) {
  if (text.empty()) return text;
  // Only an ASCII lowercase first letter is raised, so a clause opening with a quote, digit or
  // capital stays as it is. A clause already ending in a full stop gains no second one: "cannot
  // read x" becomes "Cannot read x.".
  if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(std::toupper(text[0]));
  if (text.back() != '.') text += '.';
  return text;
}

std::string Whose(const Outcome& outcome) {
  // every_child wins over any name. Otherwise an empty name gets the description, and a name "Ana"
  // gives "Ana's answers".
  if (outcome.every_child) return "every child's answers";
  return outcome.child.empty() ? "the answers of the child without a name"
                               : outcome.child + "'s answers";
}

void Line(std::FILE* to, const std::string& text) {
  std::fprintf(to, "nubbo123: %s\n", text.c_str());
}

}  // namespace

void Say(const std::string& line) { Line(stderr, line); }

// Successes and harmless no-ops go to stdout and failures to stderr. o.status is handed back
// untouched, so the caller can exit with it.
int Tell(const Outcome& o) {
  switch (o.code) {
    case Code::kVoiceInstalled:
      Line(stdout, "the cat now speaks with " + o.file + " (installed as " + o.target +
                       "; nubbo123 --remove-voice brings back its own voice)");
      break;
    case Code::kVoiceRefused:
      Line(stderr, o.voice.why + "; nothing installed");
      // The hint line follows the reason only when the fault has one; for kDamaged it names the
      // first fault found and the command to remake the voice.
      if (!TerminalDetail(o.voice).empty()) Line(stderr, TerminalDetail(o.voice));
      break;
    case Code::kNoUserFolder: Line(stderr, o.reason + "; nothing installed"); break;
    case Code::kCannotMakeFolder:
      Line(stderr, "cannot make the folder " + o.target + ": " + o.reason + "; nothing installed");
      break;
    case Code::kCannotWrite: Line(stderr, o.reason + "; nothing installed"); break;
    case Code::kVoiceRemoved:
      Line(stdout, "removed " + o.target + "; the cat speaks with its own voice again");
      break;
    case Code::kNoVoiceInstalled:
      Line(stdout, "no family voice is installed; the cat speaks with its own voice");
      break;
    case Code::kCannotRemoveVoice:
      Line(stderr, "cannot remove " + o.target + ": " + o.reason);
      break;
    case Code::kAnswersForgotten:
      // Forgetting every child removes the whole record, so only its path is named. One child's
      // removal is counted: three rows of "Ana" give "Ana's answers are forgotten (3 removed from"
      // followed by the record's path.
      if (o.every_child) {
        Line(stdout, "the record of answers is forgotten (" + o.target + " removed)");
      } else {
        Line(stdout, Whose(o) + " are forgotten (" + std::to_string(o.rows) + " removed from " +
                         o.target + ")");
      }
      break;
    case Code::kNoAnswersToForget:
      Line(stdout, o.every_child ? "there is no record of answers to forget"
                                 : "there are none of " + Whose(o) + " to forget");
      break;
    case Code::kNowhereToKeep:
      // Fixed text: neither o.reason nor o.target is used for this code.
      Line(stdout,
           "there is no record of answers to forget (neither HOME nor XDG_STATE_HOME is set)");
      break;
    case Code::kCannotForget: Line(stderr, "cannot remove " + o.target + ": " + o.reason); break;
    case Code::kNoFileChooser:
      Line(stderr,
           "no file chooser (zenity) is installed: nubbo123 --install-voice FILE keeps a "
           "voice file");
      break;
    case Code::kNothingChosen: Line(stdout, "no file was chosen; the voice stays as it was"); break;
    case Code::kChooserFailed:
      Line(stderr, "the file chooser could not be started: " + o.reason);
      break;
  }
  // stdout is flushed so its line is out before the caller goes on; stderr is not fully buffered,
  // so its lines need no flush.
  std::fflush(stdout);
  return o.status;
}

// For a voice refused at play, the reason ends by saying the cat keeps its own voice rather than
// that nothing was installed. The hint line follows the same rule as in Tell.
void TellRefusedForPlay(const VoiceCheck& check) {
  Line(stderr, check.why + "; the cat speaks with its own voice");
  if (!TerminalDetail(check).empty()) Line(stderr, TerminalDetail(check));
}

std::string OnScreen(const Outcome& o, bool game_running) {
  switch (o.code) {
    case Code::kVoiceInstalled:
      // With file "grandma.wav" and the game running, the second sentence about the next start is
      // added; with the game not running it is left out.
      return "The cat now speaks with the family voice from " + o.file + "." +
             (game_running ? " It is heard from the next start of the game." : "");
    case Code::kVoiceRefused: {
      std::string detail = ScreenDetail(o.voice);
      // A sentence that would start with the file's name starts with what it is, and the name
      // keeps its case.
      std::string why = o.voice.why;
      // rfind at position 0 only tests whether why starts with the name, bare or after a quote.
      // With file "clip.wav", "clip.wav is too loud" becomes "The file clip.wav is too loud",
      // which Sentence leaves as it is apart from the closing stop.
      if (!o.file.empty() && (why.rfind(o.file, 0) == 0 || why.rfind("'" + o.file, 0) == 0))
        why = "The file " + why;
      return Sentence(why) + (detail.empty() ? "" : " " + detail) + " The voice stays as it was.";
    }
    case Code::kNoUserFolder: return Sentence(o.reason) + " The voice could not be kept.";
    case Code::kCannotMakeFolder:
      // The reason goes in mid-sentence as it is, not through Sentence; only a full stop is added.
      return "The folder " + o.target + " could not be made: " + o.reason +
             ". The voice stays as it was.";
    case Code::kCannotWrite: return Sentence(o.reason) + " The voice stays as it was.";
    case Code::kVoiceRemoved: return "The cat speaks with its own voice again.";
    case Code::kNoVoiceInstalled: return "No family voice is kept: the cat speaks with its own.";
    case Code::kCannotRemoveVoice:
      return "The family voice could not be removed: " + o.reason + ".";
    // Sentence raises the first letter, so a child's name written in lower case also starts the
    // sentence with a capital.
    case Code::kAnswersForgotten: return Sentence(Whose(o) + " are forgotten");
    case Code::kNoAnswersToForget: return Sentence("there are none of " + Whose(o) + " to forget");
    case Code::kNowhereToKeep: return "There is no record of answers on this computer.";
    case Code::kCannotForget:
      return "The record could not be changed: " + o.reason + ". It is kept as it was.";
    case Code::kNoFileChooser:
      return "This computer has no file chooser (the program zenity) to choose a voice with; the "
             "manual says how to keep a family voice without it.";
    case Code::kNothingChosen: return "No file was chosen; the voice stays as it was.";
    case Code::kChooserFailed: return "The file chooser could not be started: " + o.reason + ".";
  }
  // Reached only when the code matches no case above, giving the screen an empty string.
  return {};
}

}  // namespace desktop
