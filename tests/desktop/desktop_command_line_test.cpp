// The desktop program's command line read as a whole (desktop/command_line.h), on a small table of
// options of each kind: the words in any order, one command at most, and a plain message for what
// cannot be run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "desktop/command_line.h"
#include "desktop/outcomes.h"
#include "desktop/wrap.h"

namespace desktop {
namespace {

int Run(const Args&) { return 0; }
int RunSetting(const Args&) { return 0; }
int RunPlay(const Args&) { return 0; }

const CommandOption kTable[] = {
    {"--voice", {"FILE"}, "", "", RunPlay},
    {"--child", {"NAME"}, "", "", RunPlay},
    {"--switch", {"two|one"}, "", "", RunSetting},
    {"--say-choices", {}, "", "", RunSetting},
    {"--progress", {}, "", "", Run, {"--child", "NAME"}},
    {"--forget-progress", {}, "", "", Run, {"--yes"}},
    {"--remove-voice", {}, "", "", Run},
    {"--make-voice", {"FOLDER", "FILE"}, "", "", Run},
};

constexpr OptionKinds kKinds = {
    [](const CommandOption& o) { return o.run == RunSetting; },
    [](const CommandOption& o) { return o.run == RunPlay; },
};

std::string Words(const std::vector<GivenOption>& given) {
  std::string text;
  for (const GivenOption& g : given) {
    text += std::string(text.empty() ? "" : " ") + g.option->name;
    for (const std::string& a : g.arguments) text += " " + a;
  }
  return text;
}

// What a command line comes to, in one line: its problem, or its parts.
std::string Sorted(const Args& words) {
  CommandLine line = ReadCommandLine(words, kTable, kKinds);
  if (!line.problem.empty()) return "problem: " + line.problem;
  std::string text = "settings: " + Words(line.settings) + " | ";
  if (line.command == nullptr) return text + "play: " + Words(line.play);
  text += "command: " + std::string(line.command->name);
  for (const std::string& a : line.command_arguments) text += " " + a;
  return text;
}

TEST(DesktopCommandLine, OptionsComeInAnyOrderWithOneCommandAtMost) {
  struct Case {
    Args words;
    std::string sorted;
  };
  const Case cases[] = {
      {{}, "settings:  | play: "},
      {{"--switch", "two"}, "settings: --switch two | play: "},
      {{"--child", "Leo", "--switch", "two"}, "settings: --switch two | play: --child Leo"},
      {{"--switch", "two", "--child", "Leo"}, "settings: --switch two | play: --child Leo"},
      {{"--child", "Leo", "--voice", "F"}, "settings:  | play: --child Leo --voice F"},
      {{"--say-choices", "--voice", "--child", "--switch", "one"},
       "settings: --say-choices --switch one | play: --voice --child"},
      // An option of play a command takes as its optional part, before or after the command.
      {{"--progress", "--child", "Leo"}, "settings:  | command: --progress --child Leo"},
      {{"--child", "Leo", "--progress"}, "settings:  | command: --progress --child Leo"},
      {{"--switch", "two", "--progress"}, "settings: --switch two | command: --progress"},
      {{"--forget-progress", "--yes"}, "settings:  | command: --forget-progress --yes"},
      {{"--yes", "--forget-progress"}, "settings:  | command: --forget-progress --yes"},
      {{"--make-voice", "takes", "--child"}, "settings:  | command: --make-voice takes --child"},
      // What cannot be run.
      {{"--progress", "--remove-voice"},
       "problem: --progress and --remove-voice are two things to do: give one of them"},
      {{"--voice", "F", "--progress"}, "problem: --voice does not go with --progress"},
      {{"--child", "Leo", "--remove-voice"}, "problem: --child does not go with --remove-voice"},
      {{"--child", "Leo", "--child", "Mia"}, "problem: --child is given twice"},
      {{"--forget-progress", "--yes", "--yes"}, "problem: --yes is given twice"},
      {{"--yes"}, "problem: --yes goes with --forget-progress"},
      {{"--child"}, "problem: --child needs NAME"},
      {{"--switch", "two", "--make-voice", "takes"}, "problem: --make-voice needs FOLDER FILE"},
      {{"--remove-voice", "x"}, "problem: too many arguments for --remove-voice"},
      {{"--child", "Leo", "Mia"}, "problem: too many arguments for --child"},
      {{"--forget-progress", "--no"}, "problem: --forget-progress takes only --yes, not '--no'"},
      {{"--progress", "Leo"}, "problem: --progress takes only --child, not 'Leo'"},
      {{"family.vox"}, "problem: unknown option 'family.vox'"},
      {{"--switch", "two", "--frobnicate"}, "problem: unknown option '--frobnicate'"},
  };
  for (const Case& c : cases) {
    std::string given;
    for (const std::string& w : c.words) given += w + " ";
    EXPECT_EQ(Sorted(c.words), c.sorted) << "nubbo123 " << given;
  }
}

// The parents' screen's messages in lines of 38: every word kept, in order, none cut but a word
// longer than a line (a path), which goes on after a slash, or where the line ends.
TEST(DesktopWrap, EveryWordKeptAndPathsCutAtSlashes) {
  struct Case {
    std::string text;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"", {}},
      {"Every child's answers are forgotten.", {"Every child's answers are forgotten."}},
      {"The cat now speaks with the family voice from /home/parent/voices/grandma.vox.",
       {"The cat now speaks with the family", "voice from", "/home/parent/voices/grandma.vox."}},
      {"Record: /home/a-rather-long-name/.local/state/nubbo123/progress.csv",
       {"Record: /home/a-rather-long-name/", ".local/state/nubbo123/progress.csv"}},
      {"Voice: /x/" + std::string(50, 'v') + ".vox",
       {"Voice: /x/", std::string(38, 'v'), std::string(12, 'v') + ".vox"}},
      {"exactly-thirty-eight-characters-long-w", {"exactly-thirty-eight-characters-long-w"}},
      {"  spaces   between  ", {"spaces between"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WrapText(c.text, 38), c.lines) << c.text;
    for (const std::string& line : WrapText(c.text, 38)) EXPECT_LE(line.size(), 38u) << line;
  }
}

// Every outcome the parents' screen can show, in whole sentences with nothing to type: no command,
// no option. The terminal's words for the same outcomes name the commands that help.
TEST(DesktopWords, TheScreenSaysNothingAParentMustType) {
  std::vector<Outcome> outcomes;
  for (int code = static_cast<int>(Code::kVoiceInstalled);
       code <= static_cast<int>(Code::kChooserFailed); ++code) {
    Outcome outcome;
    outcome.code = static_cast<Code>(code);
    outcome.file = "/home/parent/grandma.vox";
    outcome.target = "/home/parent/.local/share/nubbo123/NUBBO123.VOX";
    outcome.reason = "Permission denied";
    outcome.voice.why = "/home/parent/grandma.vox is not a Nubbo voice file (it is empty)";
    outcomes.push_back(outcome);
  }
  for (VoiceCheck::Fault fault :
       {VoiceCheck::kRecording, VoiceCheck::kTooLoud, VoiceCheck::kDamaged}) {
    Outcome refused;
    refused.code = Code::kVoiceRefused;
    refused.file = "song.mp3";
    refused.voice = {fault, "song.mp3 is an MP3 file, not a Nubbo voice file", "clip 3 ends early"};
    outcomes.push_back(refused);
  }
  Outcome leo;
  leo.code = Code::kAnswersForgotten;
  leo.every_child = false;
  leo.child = "Leo";
  leo.rows = 3;
  outcomes.push_back(leo);
  for (const Outcome& outcome : outcomes) {
    for (bool game_running : {false, true}) {
      std::string words = OnScreen(outcome, game_running);
      SCOPED_TRACE(words);
      EXPECT_FALSE(words.empty());
      EXPECT_EQ(words.find("--"), std::string::npos);
      EXPECT_EQ(words.find("nubbo123 "), std::string::npos);
      EXPECT_EQ(words.back(), '.');
      EXPECT_TRUE(words[0] >= 'A' && words[0] <= 'Z');
    }
  }
  EXPECT_EQ(OnScreen(leo, true), "Leo's answers are forgotten.");
  EXPECT_EQ(OnScreen(outcomes[outcomes.size() - 4], false).rfind("The file song.mp3 is an MP3", 0),
            0u);
}

}  // namespace
}  // namespace desktop
