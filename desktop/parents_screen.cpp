// The parents' screen, in the game's 320 x 200 picture with the 8 x 8 font (parents_look.h): whose
// answers and what they practised, the choices, and where the files live. It shows the playing
// child's answers, and forgets only theirs, unless a parent asks for every child's. What the
// choices did comes back as outcomes (outcomes.h), worded by words.cpp.
#include "desktop/parents_screen.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "cgraph/cgraph.h"
#include "desktop/commands.h"
#include "desktop/file_chooser.h"
#include "desktop/outcomes.h"
#include "desktop/parents_gate.h"
#include "desktop/parents_look.h"
#include "desktop/screen.h"
#include "desktop/wrap.h"
#include "files/folders.h"
#include "platform/platform.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace desktop {
namespace {

using namespace parents;

constexpr int kEsc = 27, kEnter = 13;
constexpr int kUp = kExtendedKey + 72, kDown = kExtendedKey + 80;
constexpr int kLeft = kExtendedKey + 75, kRight = kExtendedKey + 77;
// How often the screen looks for clicks.
constexpr unsigned kLookMs = 50;

// ---- Layout, in pixels of the 320 x 200 picture --------------------------------------------

constexpr int kTextWidth = kColumns - 2;  // a column of margin on either side
constexpr int kTop = 16;                  // under the title bar
constexpr int kLinePitch = 9;             // a line of words and a pixel between
constexpr int kMarkPitch = 10;            // a line of marks and two pixels between
constexpr int kExerciseGap = 4;           // between one exercise's marks and the next's
constexpr int kItemPitch = 10;
constexpr int kFilesPitch = 9;
constexpr int kBottom = 199;  // the border

// The choices, two to a row. Esc, in the title bar's corner, closes the screen.
struct Item {
  int key;
  const char* words;
};
constexpr Item kItems[] = {{'1', "Forget answers"},
                           {'2', "Choose a voice"},
                           {'3', "Own voice again"},
                           {'4', "Another child"}};
constexpr int kItemCount = static_cast<int>(std::size(kItems));
constexpr int kItemColumnWidth = 160;

// ---- The screen's state ----------------------------------------------------------------------

bool over_game = false;          // opened over the game (Esc's line says "Back to the game")
int click_x = -1, click_y = -1;  // a click, taken by the screen's loop
int items_top = 0;               // where the choices were last drawn

// Whose answers are shown and forgotten: a child's name, or every child's when empty.
std::optional<std::string> whose;

void OnClick(int x, int y) {
  click_x = x;
  click_y = y;
}

std::string VoicePath() {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kData);
  return folder.path.empty() ? std::string() : folder.path + "/" + kVoiceFileName;
}

// Esc's words in the title bar's right corner, and where they start.
std::string EscWords() { return over_game ? "Esc: back" : "Esc: close"; }
int EscX() { return 320 - 8 - 8 * static_cast<int>(EscWords().size()); }

// The title bar: whose answers are shown on its left, Esc on its right.
void TitleBar() {
  std::string name = whose ? *whose : std::string("every child");
  if (whose && whose->empty()) name = "no name";
  std::string title = "For parents: " + name;
  // A long name is cut as "Who is playing?" cuts it, with a dot.
  const std::size_t room = static_cast<std::size_t>(EscX() / 8 - 2);
  if (title.size() > room) title = title.substr(0, room - 1) + ".";
  Background("");
  TextAt(8, 4, title, kTitle);
  TextAt(EscX(), 4, EscWords(), kText);
}

// The record as this screen reads it, of the child shown; false with the words to show instead.
bool ReadShown(progress::Record* record, std::string* instead, std::uint8_t* colour) {
  std::string path = progress::DefaultPath(), why;
  *colour = kText;
  if (path.empty()) {
    *instead = "There is nowhere to keep a record of answers on this computer.";
    return false;
  }
  if (!progress::ReadRecordFile(path, record, &why, progress::Folder::Private)) {
    *instead = "The record cannot be read: " + why + ".";
    *colour = kRed;
    return false;
  }
  if (whose) *record = progress::OnlyChild(*record, *whose);
  if (record->answers.empty()) {
    *instead = "No games played yet.";
    return false;
  }
  return true;
}

char Mark(const progress::Tally& tally, int exercise, int n, std::uint8_t* colour) {
  int asked = tally.asked[exercise][n], right = tally.right[exercise][n];
  // A mark besides the colour, for a parent who does not tell red from green.
  if (exercise == 3) {
    *colour = right > 0 ? kGreen : kDim;
    return right > 0 ? '+' : '.';
  }
  if (asked == 0) return *colour = kDim, '.';
  if (right == asked) return *colour = kGreen, '+';
  if (right == 0) return *colour = kRed, '-';
  return *colour = kYellow, '/';
}

// Lines of words from `y` down, one pixel apart; where the next thing may go.
int Lines(int y, const std::vector<std::string>& lines, std::uint8_t colour, int pitch) {
  for (const std::string& line : lines) {
    TextAt(8, y, line, colour);
    y += pitch;
  }
  return y;
}

// The summary between `top` and `bottom`: the last session in words, then each exercise's numbers
// 1 to 20 in two lines of marks beside its name, then what the marks mean. Gives how many lines
// of the record could not be read.
int DrawRecord(int top, int bottom) {
  progress::Record record;
  std::string instead;
  std::uint8_t colour;
  if (!ReadShown(&record, &instead, &colour)) {
    Lines(top, WrapText(instead, kTextWidth), colour, kLinePitch);
    return record.skipped;
  }
  progress::Tally tally = progress::CountFirstAnswers(record);
  static const char* const kNames[] = {"", "Read", "Steps", "Cats"};
  std::vector<std::string> notes;
  if (tally.unknown_wrong > 0) {
    notes =
        WrapText("Cats: " + std::to_string(tally.unknown_wrong) + " more wrong, number unknown.",
                 kTextWidth);
  }
  const int marks_height = 3 * (kMarkPitch + 8) + 2 * kExerciseGap + 2 + kLinePitch;
  // The last session takes the room the marks leave; it is the summary in words, and the marks
  // below say the same number by number, so its end gives way first.
  std::vector<std::string> last =
      WrapText("Last time: " + progress::LastSession(record), kTextWidth);
  const int room =
      (bottom - top - marks_height - static_cast<int>(notes.size()) * kLinePitch - 2) / kLinePitch;
  if (static_cast<int>(last.size()) > room)
    last.resize(static_cast<std::size_t>(std::max(room, 0)));
  int y = Lines(top, last, kText, kLinePitch) + 2;
  for (int exercise = 1; exercise <= 3; ++exercise) {
    TextAt(8, y, kNames[exercise], kTitle);
    for (int n = 1; n <= 20; ++n) {
      int line_y = y + (n > 10 ? kMarkPitch : 0);
      int x = 56 + ((n - 1) % 10) * 26;
      char number[4];
      std::snprintf(number, sizeof number, "%2d", n);
      std::uint8_t mark_colour = kDim;
      char mark[2] = {Mark(tally, exercise, n, &mark_colour), 0};
      TextAt(x, line_y, number, kText);
      TextAt(x + 16, line_y, mark, mark_colour);
    }
    y += kMarkPitch + 8 + kExerciseGap;
  }
  y = Lines(y - kExerciseGap + 2, notes, kDim, kLinePitch);
  TextAt(8, y, "+ right / some right - wrong . not yet", kDim);
  return record.skipped;
}

// Where the files live, always on the screen's last lines.
std::vector<std::string> FilesLines(int skipped) {
  std::string record = progress::DefaultPath();
  std::string voice = VoicePath();
  bool has_voice = !voice.empty() && access(voice.c_str(), F_OK) == 0;
  std::string unread = skipped == 0 ? std::string()
                                    : " (" + std::to_string(skipped) +
                                          (skipped == 1 ? " line" : " lines") + " unreadable)";
  std::vector<std::string> lines =
      WrapText("Record: " + (record.empty() ? std::string("none") : record) + unread, kTextWidth);
  for (const std::string& line :
       WrapText("Voice: " + (has_voice ? voice : std::string("the cat's own")), kTextWidth))
    lines.push_back(line);
  return lines;
}

void DrawScreen(int chosen, const std::string& message) {
  TitleBar();
  // Files at the foot, the choices above them, the record (or the last choice's words) above.
  std::vector<std::string> files;
  {
    // The unreadable lines are counted in the whole record, whoever is shown.
    progress::Record whole;
    std::string why, path = progress::DefaultPath();
    if (!path.empty()) progress::ReadRecordFile(path, &whole, &why, progress::Folder::Private);
    files = FilesLines(whole.skipped);
  }
  const int files_top = kBottom - static_cast<int>(files.size()) * kFilesPitch;
  items_top = files_top - 3 - (kItemCount / 2) * kItemPitch;
  Lines(files_top, files, kDim, kFilesPitch);
  for (int i = 0; i < kItemCount; ++i) {
    int x = (i % 2) * kItemColumnWidth, y = items_top + (i / 2) * kItemPitch;
    if (i == chosen)
      Box(static_cast<std::int16_t>(x + 4), static_cast<std::int16_t>(y - 1),
          static_cast<std::int16_t>(x + kItemColumnWidth - 5), static_cast<std::int16_t>(y + 8),
          kChosen, kModeReplace);
    TextAt(x + 8, y, std::string(1, static_cast<char>(kItems[i].key)), kTitle);
    TextAt(x + 24, y, kItems[i].words, kText);
  }
  if (message.empty()) {
    DrawRecord(kTop, items_top - 3);
    return;
  }
  // The words of the last choice, whole, where the record was: the next key brings it back.
  std::vector<std::string> lines = WrapText(message, kTextWidth);
  int pitch = kTop + static_cast<int>(lines.size()) * kLinePitch <= items_top - 3 ? kLinePitch : 8;
  Lines(kTop + 4, lines, kYellow, pitch);
}

// The next key, or a click on a choice as its key; 0 when neither came for a while.
int NextKey() {
  int key = ReadScreenKey(kLookMs);
  if (key != 0) return key;
  int x = click_x, y = click_y;
  click_x = click_y = -1;
  if (y >= 0 && y <= 12 && x >= EscX() - 4) return kEsc;
  if (y < items_top - 1 || x < 0) return 0;
  int row = (y - items_top + 1) / kItemPitch, column = x / kItemColumnWidth;
  int i = row * 2 + column;
  return i >= 0 && i < kItemCount ? kItems[i].key : 0;
}

// The children whose answers the screen can show in turn: the playing child first, then every
// child's together, then each child the record names.
std::vector<std::optional<std::string>> Choices() {
  std::vector<std::optional<std::string>> choices;
  if (const std::string* playing = PlayingChild()) choices.push_back(*playing);
  choices.push_back(std::nullopt);
  progress::Record record;
  std::string why, path = progress::DefaultPath();
  if (!path.empty() && progress::ReadRecordFile(path, &record, &why, progress::Folder::Private)) {
    for (const std::string& name : progress::ChildrenIn(record)) {
      if (std::find(choices.begin(), choices.end(), std::optional(name)) == choices.end())
        choices.push_back(name);
    }
  }
  return choices;
}

void NextChild() {
  std::vector<std::optional<std::string>> choices = Choices();
  auto at = std::find(choices.begin(), choices.end(), whose);
  whose = at == choices.end() || at + 1 == choices.end() ? choices.front() : *(at + 1);
}

std::string ChooseVoice() {
  std::string path;
  Outcome outcome;
  outcome.status = 1;
  switch (ChooseVoiceFile(&path)) {
    case Chosen::kFile: return OnScreen(InstallVoiceFile(path), over_game);
    case Chosen::kNothing: outcome.code = Code::kNothingChosen; break;
    case Chosen::kNoChooser: outcome.code = Code::kNoFileChooser; break;
    case Chosen::kCannotAsk:
      outcome.code = Code::kChooserFailed;
      outcome.reason = path;
      break;
  }
  return OnScreen(outcome, over_game);
}

std::string ForgetQuestion() {
  std::string whose_answers = !whose           ? "every child's answers"
                              : whose->empty() ? "the answers of the child without a name"
                                               : *whose + "'s answers";
  return "Forget " + whose_answers + "? Press 1 again to forget them; any other key keeps them.";
}

void ParentsScreen() {
  whose = std::nullopt;
  if (const std::string* playing = PlayingChild()) whose = *playing;
  int chosen = 0;
  std::string message;
  bool asked_to_forget = false;
  DrawScreen(chosen, message);
  for (;;) {
    int key = NextKey();
    if (key == 0) continue;
    if (key == kUp || key == kDown || key == kLeft || key == kRight) {
      int step = key == kUp ? -2 : key == kDown ? 2 : key == kLeft ? -1 : 1;
      chosen = (chosen + step + kItemCount) % kItemCount;
      asked_to_forget = false;
      message.clear();
      DrawScreen(chosen, message);
      continue;
    }
    if (key == kEnter) key = kItems[chosen].key;
    if (key == kEsc) return;
    if (asked_to_forget) {
      // The second key of "Forget answers": the same key again forgets, any other keeps them.
      asked_to_forget = false;
      const std::string* child = whose ? &*whose : nullptr;
      message = key == '1' ? OnScreen(ForgetAnswers(child), over_game) : "The answers are kept.";
    } else if (key == '1') {
      chosen = 0;
      asked_to_forget = true;
      message = ForgetQuestion();
    } else if (key == '2') {
      chosen = 1;
      message = "Choose a voice file in the window that opens...";
      DrawScreen(chosen, message);
      message = ChooseVoice();
    } else if (key == '3') {
      chosen = 2;
      message = OnScreen(RemoveVoiceFile(), over_game);
    } else if (key == '4') {
      chosen = 3;
      NextChild();
      message.clear();
    } else {
      continue;
    }
    DrawScreen(chosen, message);
  }
}

void ParentsOverGame() {
  // The screen draws with our own font; the game's choice of font comes back with its picture.
  struct FontBack {
    std::uint8_t* font = Font;
    ~FontBack() { Font = font; }
  } font_back;
  if (!GateOpens()) return;
  over_game = true;
  click_x = click_y = -1;
  platform::sdl_hooks::SetClickHook(OnClick);
  ParentsScreen();
}

int ParentsProgram() {
  OpenGraph();
  over_game = false;
  RunScreen(ParentsScreen, OnClick);
  CloseGraph();
  return 0;
}

}  // namespace

int RunParentsScreen() { return platform::Run(ParentsProgram); }

void InstallParentsKey() { SetHeldKeyScreen(ParentsOverGame); }

}  // namespace desktop
