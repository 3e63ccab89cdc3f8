// The parents' screen, in the game's 320 x 200 picture with the 8 x 8 font: 40 columns of text on
// 25 rows. A child who opens it by chance meets a question only a reader answers.
#include "desktop/parents_screen.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cgraph/cgraph.h"
#include "desktop/commands.h"
#include "files/folders.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_desktop.h"
#include "progress/progress.h"
#include "progress/record.h"

extern char** environ;

namespace desktop {
namespace {

namespace sd = platform::sdl_desktop;

constexpr int kColumns = 40;
constexpr int kEsc = 27, kEnter = 13;
constexpr int kUp = sd::kExtendedKey + 72, kDown = sd::kExtendedKey + 80;
// The question goes away by itself when nobody answers it: the child plays on.
constexpr unsigned kQuestionWaitMs = 30000;
// How often the screen looks for clicks and a chooser that has ended.
constexpr unsigned kLookMs = 50;

// The screen's own colours, in the palette's first entries (the game's come back afterwards).
enum Colour : std::uint8_t {
  kBack,
  kPanel,
  kText,
  kDim,
  kGreen,
  kRed,
  kYellow,
  kChosen,
  kTitle,
  kLine
};
constexpr std::uint8_t kPalette[] = {
    6,  8,  20,  // back
    10, 14, 32,  // panel
    60, 60, 58,  // text
    36, 38, 44,  // dim
    20, 56, 24,  // green
    63, 28, 24,  // red
    63, 56, 16,  // yellow
    18, 28, 54,  // chosen line
    63, 44, 12,  // title
    30, 40, 63,  // line
};

// ---- Drawing ---------------------------------------------------------------------------------

void Text(int column, int row, const std::string& text, std::uint8_t colour) {
  std::string shown;
  for (char c : text) {
    if (column + static_cast<int>(shown.size()) >= kColumns) break;
    // Our font draws the 8-bit PC characters; anything else (a UTF-8 name) shows as '?'.
    unsigned char byte = static_cast<unsigned char>(c);
    shown += byte >= 32 && byte < 127 ? c : '?';
  }
  GraphStringImage(static_cast<std::int16_t>(column * 8), static_cast<std::int16_t>(row * 8),
                   reinterpret_cast<std::uint8_t*>(shown.data()), colour, kModeTransparent);
}

void Centred(int row, const std::string& text, std::uint8_t colour) {
  Text(std::max(0, (kColumns - static_cast<int>(text.size())) / 2), row, text, colour);
}

// The background: the screen filled, a stepped border as the game's menu has, a title bar.
void Background(const char* title) {
  platform::SetPalette(kPalette, 0, sizeof kPalette / 3);
  Font = const_cast<std::uint8_t*>(platform::DefaultFont());
  Box(0, 0, 319, 199, kBack, kModeReplace);
  // One pixel of border: the text's last row (y 192 to 198) stays whole.
  Frame(0, 0, 319, 199, kLine, kModeReplace);
  Box(1, 1, 318, 12, kPanel, kModeReplace);
  GraphStringImage(static_cast<std::int16_t>((320 - 8 * static_cast<int>(std::strlen(title))) / 2),
                   4, reinterpret_cast<std::uint8_t*>(const_cast<char*>(title)), kTitle,
                   kModeTransparent);
}

// ---- What commands say, shown on the screen
// ------------------------------------------------------

// Runs one of the program's commands with its messages caught: they are shown on the screen and
// still go to the terminal, without the program's name before each line.
std::string Said(int (*command)(const Args&), const Args& args) {
  std::fflush(stdout);
  std::fflush(stderr);
  int caught = memfd_create("nubbo123-said", MFD_CLOEXEC);
  int out = dup(1), err = dup(2);
  if (caught < 0 || out < 0 || err < 0) {
    if (caught >= 0) close(caught);
    if (out >= 0) close(out);
    if (err >= 0) close(err);
    return command(args) == 0 ? "Done." : "That did not work; the terminal says why.";
  }
  dup2(caught, 1);
  dup2(caught, 2);
  struct PutBack {
    int caught, out, err;
    ~PutBack() {
      std::fflush(stdout);
      std::fflush(stderr);
      dup2(out, 1);
      dup2(err, 2);
      close(out);
      close(err);
    }
  };
  std::string text;
  {
    PutBack put_back{caught, out, err};
    command(args);
  }
  char buffer[2048];
  ssize_t got = pread(caught, buffer, sizeof buffer, 0);
  close(caught);
  if (got > 0) {
    text.assign(buffer, static_cast<std::size_t>(got));
    [[maybe_unused]] ssize_t ignored = write(2, text.data(), text.size());
  }
  std::string plain;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.rfind("nubbo123: ", 0) == 0) line.erase(0, 10);
    if (!line.empty()) {
      line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
      plain += (plain.empty() ? "" : " ") + line + (line.back() == '.' ? "" : ".");
    }
    at = end + 1;
  }
  return plain;
}

int ForgetRecord(const Args&) { return progress::Forget(progress::DefaultPath()); }

// ---- The family voice chosen with the desktop's file chooser ---------------------------------

// Asks the desktop's file chooser (zenity) for a voice file while the game's window stays alive.
// False with a message when there is no chooser or nothing was chosen.
bool ChooseFile(std::string* path, std::string* message) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    *message = std::string("No file chooser could be started: ") + std::strerror(errno) + ".";
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"zenity",
                        "--file-selection",
                        "--title=Nubbo 123: a family voice",
                        "--file-filter=Voice files (*.vox *.VOX) | *.vox *.VOX",
                        "--file-filter=All files | *",
                        nullptr};
  pid_t pid = -1;
  int spawned = posix_spawnp(&pid, "zenity", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned != 0) {
    close(pipe_fds[0]);
    *message =
        "No file chooser (zenity) is installed. From a terminal: nubbo123 --install-voice FILE.";
    return false;
  }
  // A window closed while the chooser is open ends the program from inside the wait below: the
  // chooser goes with it.
  struct Chooser {
    pid_t pid;
    bool ended = false;
    ~Chooser() {
      if (ended) return;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  } chooser{pid};
  std::string chosen;
  int status = 0;
  for (;;) {
    sd::ReadScreenKey(kLookMs);  // keeps the window drawn; keys meanwhile belong to the chooser
    pollfd ready{pipe_fds[0], POLLIN, 0};
    while (poll(&ready, 1, 0) > 0) {
      char buffer[512];
      ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      if (chosen.size() < 8192) chosen.append(buffer, static_cast<std::size_t>(got));
    }
    if (waitpid(pid, &status, WNOHANG) == pid) {
      chooser.ended = true;
      break;
    }
  }
  close(pipe_fds[0]);
  while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || chosen.empty()) {
    *message = "No file was chosen; the voice stays as it was.";
    return false;
  }
  *path = chosen;
  return true;
}

// ---- The screen ---------------------------------------------------------------------------------

struct Item {
  char key;
  const char* words;
};
constexpr Item kItems[] = {
    {'1', "Forget the record"}, {'2', "Choose a family voice"}, {'3', "Remove the family voice"}};
constexpr int kItemRow = 16;  // the first item's row; Esc's line follows the items
constexpr int kCloseItem = 3;
constexpr int kFilesRow = 20;  // where the files live, or what the last choice did

bool over_game = false;  // opened over the game (its line says "Back to the game")
int clicked_row = -1;    // a click's row, taken by the screen's loop

void OnClick(int, int y) { clicked_row = y / 8; }

std::string VoicePath() {
  files::UserFolder folder = files::FindUserFolder(files::UserBase::kData);
  return folder.path.empty() ? std::string() : folder.path + "/" + kVoiceFileName;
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

// Draws the record's summary; gives how many lines of it could not be read.
int DrawRecord() {
  std::string path = progress::DefaultPath();
  progress::Record record;
  std::string why;
  int row = 2;
  if (path.empty()) {
    for (const std::string& line :
         WrapText("There is nowhere to keep a record of answers: neither HOME nor "
                  "XDG_STATE_HOME is set.",
                  kColumns - 2))
      Text(1, row++, line, kText);
    return 0;
  }
  if (!progress::ReadRecordFile(path, &record, &why, progress::Folder::Private)) {
    for (const std::string& line :
         WrapText("The record cannot be read: " + why + ".", kColumns - 2))
      Text(1, row++, line, kRed);
    return 0;
  }
  if (record.answers.empty()) {
    Text(1, row, "No games played yet.", kText);
    return record.skipped;
  }
  std::vector<std::string> last =
      WrapText("Last time: " + progress::LastSession(record), kColumns - 2);
  for (std::size_t i = 0; i < last.size() && i < 4; ++i) Text(1, row++, last[i], kText);
  progress::Tally tally = progress::CountFirstAnswers(record);
  static const char* const kTitles[] = {"", "Read the number", "Count the steps", "Count the cats"};
  row = 6;
  for (int exercise = 1; exercise <= 3; ++exercise, row += 3) {
    std::string title = kTitles[exercise];
    if (exercise == 3 && tally.unknown_wrong > 0) {
      title += " (and " + std::to_string(tally.unknown_wrong) + " wrong)";
    }
    Text(1, row, title, kTitle);
    for (int n = 1; n <= 20; ++n) {
      int line = row + 1 + (n - 1) / 10;
      int x = 16 + ((n - 1) % 10) * 29;
      char number[4];
      std::snprintf(number, sizeof number, "%2d", n);
      std::uint8_t colour = kDim;
      char mark[2] = {Mark(tally, exercise, n, &colour), 0};
      GraphStringImage(static_cast<std::int16_t>(x), static_cast<std::int16_t>(line * 8),
                       reinterpret_cast<std::uint8_t*>(number), kText, kModeTransparent);
      GraphStringImage(static_cast<std::int16_t>(x + 16), static_cast<std::int16_t>(line * 8),
                       reinterpret_cast<std::uint8_t*>(mark), colour, kModeTransparent);
    }
  }
  Text(1, 15, "+ right / some right - wrong . not yet", kDim);
  return record.skipped;
}

void DrawScreen(int chosen, const std::string& message) {
  Background("For parents");
  int skipped = DrawRecord();
  for (int i = 0; i <= kCloseItem; ++i) {
    int row = kItemRow + i;
    if (i == chosen)
      Box(8, static_cast<std::int16_t>(row * 8), 311, static_cast<std::int16_t>(row * 8 + 7),
          kChosen, kModeReplace);
    if (i < kCloseItem) {
      Text(2, row, std::string(1, kItems[i].key), kTitle);
      Text(5, row, kItems[i].words, kText);
    } else {
      Text(2, row, "Esc", kTitle);
      Text(6, row, over_game ? "Back to the game" : "Close", kText);
    }
  }
  std::vector<std::string> lines;
  if (!message.empty()) {
    lines = WrapText(message, kColumns - 2);
  } else {
    std::string record = progress::DefaultPath();
    std::string voice = VoicePath();
    bool has_voice = !voice.empty() && access(voice.c_str(), F_OK) == 0;
    std::string unread = skipped == 0
                             ? std::string()
                             : " (" + std::to_string(skipped) +
                                   (skipped == 1 ? " line" : " lines") + " unreadable, left out)";
    for (const std::string& line : WrapText(
             "Record: " + (record.empty() ? std::string("none") : record) + unread, kColumns - 2))
      lines.push_back(line);
    for (const std::string& line :
         WrapText("Voice: " + (has_voice ? voice : std::string("the cat's own")), kColumns - 2))
      lines.push_back(line);
  }
  for (std::size_t i = 0; i < lines.size() && kFilesRow + static_cast<int>(i) < 25; ++i) {
    Text(1, kFilesRow + static_cast<int>(i), lines[i], message.empty() ? kDim : kYellow);
  }
}

// The next key, or a click on one of the items as its key; 0 when neither came for a while.
int NextKey() {
  int key = sd::ReadScreenKey(kLookMs);
  if (key != 0) return key;
  int row = clicked_row;
  clicked_row = -1;
  if (row >= kItemRow && row < kItemRow + kCloseItem) return kItems[row - kItemRow].key;
  if (row == kItemRow + kCloseItem) return kEsc;
  return 0;
}

std::string ChooseVoice() {
  std::string path, message;
  if (!ChooseFile(&path, &message)) return message;
  std::string said = Said(InstallVoice, {path});
  // The game reads its voice once, at its start.
  if (over_game) said += " It is heard from the next start of the game.";
  return said;
}

void ParentsScreen() {
  int chosen = 0;
  std::string message;
  bool asked_to_forget = false;
  DrawScreen(chosen, message);
  for (;;) {
    int key = NextKey();
    if (key == 0) continue;
    if (key == kUp || key == kDown) {
      chosen = (chosen + (key == kUp ? kCloseItem : 1)) % (kCloseItem + 1);
      asked_to_forget = false;
      message.clear();
      DrawScreen(chosen, message);
      continue;
    }
    if (key == kEnter) key = chosen == kCloseItem ? kEsc : kItems[chosen].key;
    if (key == kEsc) return;
    if (asked_to_forget) {
      // The second key of "Forget the record": the same key again forgets, any other keeps it.
      asked_to_forget = false;
      message = key == '1' ? Said(ForgetRecord, {}) : "The record is kept.";
    } else if (key == '1') {
      chosen = 0;
      asked_to_forget = true;
      message = "Forget every answer kept? Press 1 again to forget it; any other key keeps it.";
    } else if (key == '2') {
      chosen = 1;
      message = "Choose a voice file in the window that opens...";
      DrawScreen(chosen, message);
      message = ChooseVoice();
    } else if (key == '3') {
      chosen = 2;
      message = Said(RemoveVoice, {});
    } else {
      continue;
    }
    DrawScreen(chosen, message);
  }
}

// ---- The question before the screen, over the game --------------------------------------------

const char* const kNumberWords[] = {"zero", "one", "two",   "three", "four",
                                    "five", "six", "seven", "eight", "nine"};

// Three number words in letters; true when their digits were typed. A wrong digit, Esc, or no
// answer for a while goes back to the game.
bool ParentAnswers() {
  std::random_device seed;  // not the game's own random numbers: its turns stay as they would be
  std::mt19937 pick(seed());
  int digits[3];
  for (int& digit : digits) digit = static_cast<int>(pick() % 10);
  // The tests name the three digits (NUBBO_PARENTS_QUESTION=714); the question is asked all the
  // same.
  const char* fixed = std::getenv("NUBBO_PARENTS_QUESTION");
  if (fixed != nullptr && std::strlen(fixed) == 3 &&
      std::isdigit(static_cast<unsigned char>(fixed[0])) &&
      std::isdigit(static_cast<unsigned char>(fixed[1])) &&
      std::isdigit(static_cast<unsigned char>(fixed[2]))) {
    for (int i = 0; i < 3; ++i) digits[i] = fixed[i] - '0';
  }
  std::string question = std::string("Type ") + kNumberWords[digits[0]] + ", " +
                         kNumberWords[digits[1]] + ", " + kNumberWords[digits[2]];
  for (int typed = 0; typed <= 3; ++typed) {
    Background("For parents");
    Centred(8, question, kText);
    std::string shown;
    for (int i = 0; i < 3; ++i)
      shown += i < typed ? std::string(1, static_cast<char>('0' + digits[i])) + " " : "_ ";
    Centred(11, shown, kTitle);
    Centred(22, "Esc: back to the game", kDim);
    if (typed == 3) return true;
    int key = sd::ReadScreenKey(kQuestionWaitMs);
    if (key != '0' + digits[typed]) return false;
  }
  return true;
}

void ParentsOverGame() {
  // The screen draws with our own font; the game's choice of font comes back with its picture.
  struct FontBack {
    std::uint8_t* font = Font;
    ~FontBack() { Font = font; }
  } font_back;
  if (!ParentAnswers()) return;
  over_game = true;
  clicked_row = -1;
  sd::SetClickHook(OnClick);
  ParentsScreen();
}

int ParentsProgram() {
  OpenGraph();
  over_game = false;
  sd::RunScreen(ParentsScreen, OnClick);
  CloseGraph();
  return 0;
}

}  // namespace

std::vector<std::string> WrapText(const std::string& text, std::size_t columns) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    std::string word = text.substr(at, end - at);
    at = end + 1;
    if (word.empty()) continue;
    if (!line.empty() && line.size() + 1 + word.size() > columns) {
      lines.push_back(line);
      line.clear();
    }
    while (word.size() > columns) {
      // A word longer than a line (a long path): cut where the line ends.
      std::size_t room = line.empty() ? columns : columns - line.size() - 1;
      if (room == 0 || line.size() + 1 >= columns) {
        lines.push_back(line);
        line.clear();
        room = columns;
      }
      line += (line.empty() ? "" : " ") + word.substr(0, room);
      word.erase(0, room);
      lines.push_back(line);
      line.clear();
    }
    if (!word.empty()) line += (line.empty() ? "" : " ") + word;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int RunParentsScreen() { return platform::Run(ParentsProgram); }

void InstallParentsKey() { sd::SetHeldKeyScreen(ParentsOverGame); }

}  // namespace desktop
