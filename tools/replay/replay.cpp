// nubbo-replay: runs the game on the headless machine, steered by a script, and traces what it
// does on standard error.
// Usage: nubbo-replay [--dir DIR] [--time SECONDS] [--progress FILE [--child NAME]] [SCRIPT]
//
// --progress FILE appends the record of answers the desktop and the page keep (progress/): a row
// an answer, timed by the --time calendar plus the virtual clock, in the local time zone (TZ).
// --child NAME names the child in those rows (without it, the unnamed child).
//
// --practice SET asks only those numbers in exercises one and three ("6,9", "1-5"); --missed-first
// asks again sooner what the child missed (--progress FILE's earlier rows of --child count too).
// Both draw from a generator seeded with the --time calendar, so runs repeat.
//
// --switch two|one plays by switch access: the script's Space and Enter are the switches and
// reach the game only as the key of the item chosen; --scan-seconds S (0.5 to 10, default 2) is
// the one-switch scan's time on each item; --scan "WORDS" sets the others, in the words
// switch_access::ParseSettings reads ("pattern=line hold=0.3 start=press"). Its trace lines are
// described in switches.h.
//
// Script lines (blank lines and lines starting with # are skipped):
//   down K, up K  a switch (Space or Enter, with --switch) pressed, or let go, now.
//   key K...    types keys now. K is a printable character, a name (Esc, Backspace, Enter, Tab,
//               Space, Up, Down, Left, Right), or #N: N 1 to 127 is that character code, N 128 to
//               383 the extended key with scan code N - 128 (#200 is Up, #208 Down). The game reads
//               an ordinary character 128 to 255 and the extended key alike, so #N covers both.
//   wait MS     lets MS virtual milliseconds pass while the game runs.
//   sync        runs the game until it waits for a key with nothing queued.
//   again       types R: while the game waits for an answer, the question is said again.
//   answer [miss N...]  types the answer to the question now asked: the right one, or a wrong one
//               (as many digits) when the number is one of the Ns. Traced "<ms> answer <asked>".
//   snap FILE   writes the screen as a 320 x 200 indexed PNG with the current palette; a relative
//               FILE is taken from the folder the tool was started in, not the game's folder. A
//               link or anything but a regular file there is refused and left as it was.
// At the end of the script the game is ended as if its window were closed.
//
// Trace lines, one an event: "<ms> play <clip>", "<ms> idle", "<ms> key <code>", "<ms> ready",
// "<ms> exit <status>", "<ms> again" (the question said again); <ms> is the virtual time since the
// start.
#include <png.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/safefile.h"
#include "game/nubbo1.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"
#include "progress/practice.h"
#include "progress/progress.h"
#include "progress/record.h"
#include "tools/replay/switches.h"

namespace {

constexpr int kScriptError = 2;

enum class Mode { Reading, Waiting, Syncing };

std::istream* Script = nullptr;
int LineNumber = 0;
Mode State = Mode::Reading;
std::uint32_t WaitUntil = 0;
bool ScriptFailed = false;
std::filesystem::path StartDir;
long Calendar = 0;
progress::Tracker Tracker;
std::unique_ptr<progress::RecordFile> Record;
std::string Child;
std::unique_ptr<progress::Chooser> Practice;  // with --practice or --missed-first
int Asked = 0;                                // the number of the question now asked (1 to 20)

int ChooseNumber(int drawn, int range) {
  Asked = Practice ? Practice->Choose(drawn, range) : drawn;
  return Asked;
}

void Trace(std::uint32_t ms, const char* what, long value, bool with_value) {
  if (with_value) {
    std::fprintf(stderr, "%u %s %ld\n", static_cast<unsigned>(ms), what, value);
  } else {
    std::fprintf(stderr, "%u %s\n", static_cast<unsigned>(ms), what);
  }
  std::fflush(stderr);
}

void OnEvent(platform::TraceEvent event, std::uint32_t ms, const void* tag, int code) {
  if (Record || Practice) {
    std::optional<progress::Row> row = Tracker.See(event, tag, Calendar + ms / 1000);
    if (row) {
      row->child = Child;
      if (Record) Record->Append(*row);
      if (Practice) Practice->Answered(row->exercise, row->asked, row->right);
    }
  }
  switch (event) {
    case platform::TraceEvent::SoundStart:
      if (tag == platform::AgainTag()) {
        Trace(ms, "again", 0, false);
      } else {
        Trace(ms, "play", progress::ClipOf(tag), true);
      }
      break;
    case platform::TraceEvent::SoundIdle: Trace(ms, "idle", 0, false); break;
    case platform::TraceEvent::KeyRead: Trace(ms, "key", code, true); break;
  }
}

[[noreturn]] void BadLine(const std::string& line, const std::string& why) {
  std::fprintf(stderr, "nubbo-replay: script line %d: %s: %s\n", LineNumber, why.c_str(),
               line.c_str());
  std::fflush(stderr);
  ScriptFailed = true;
  platform::Exit(kScriptError);
}

bool ParseNumber(const std::string& text, long* value) {
  const char* first = text.data();
  const char* last = first + text.size();
  auto [end, error] = std::from_chars(first, last, *value);
  return error == std::errc() && end == last && !text.empty();
}

// PC scan codes of the main block, for keys typed as their character.
int ScanOf(char ch) {
  static const char* const kRows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./"};
  static const int kFirst[] = {2, 16, 30, 44};
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (int row = 0; row < 4; row++) {
    const char* at = std::strchr(kRows[row], lower);
    if (at != nullptr) return kFirst[row] + static_cast<int>(at - kRows[row]);
  }
  return 0;
}

bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (std::size_t i = 0; i < a.size(); i++) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// A key token as (character code, scan code); false when it names no key.
bool ParseKey(const std::string& token, int* ascii, int* scan) {
  struct Named {
    const char* name;
    int ascii;
    int scan;
  };
  static const Named kNames[] = {{"Esc", 27, 1},  {"Backspace", 8, 14}, {"Enter", 13, 28},
                                 {"Tab", 9, 15},  {"Space", 32, 57},    {"Up", 0, 72},
                                 {"Down", 0, 80}, {"Left", 0, 75},      {"Right", 0, 77}};
  if (token.size() == 1 && std::isprint(static_cast<unsigned char>(token[0]))) {
    *ascii = static_cast<unsigned char>(token[0]);
    *scan = ScanOf(token[0]);
    return true;
  }
  for (const Named& named : kNames) {
    if (SameName(token, named.name)) {
      *ascii = named.ascii;
      *scan = named.scan;
      return true;
    }
  }
  long code = 0;
  if (token.size() > 1 && token[0] == '#' && ParseNumber(token.substr(1), &code)) {
    if (code >= 1 && code <= 127) {
      *ascii = static_cast<int>(code);
      *scan = 0;
      return true;
    }
    if (code >= 128 && code <= 383) {
      *ascii = 0;
      *scan = static_cast<int>(code - 128);
      return true;
    }
  }
  return false;
}

// Encodes the screen as a PNG into `file`.
bool EncodePng(std::FILE* file) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, platform::kScreenWidth, platform::kScreenHeight, 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colors[256];
  const std::uint8_t* rgb = platform::Palette();
  for (int i = 0; i < 256; i++) {
    colors[i].red = static_cast<png_byte>((rgb[3 * i] & 63) * 255 / 63);
    colors[i].green = static_cast<png_byte>((rgb[3 * i + 1] & 63) * 255 / 63);
    colors[i].blue = static_cast<png_byte>((rgb[3 * i + 2] & 63) * 255 / 63);
  }
  png_set_PLTE(png, info, colors, 256);
  png_write_info(png, info);
  std::uint8_t* screen = platform::FrameBuffer();
  for (int y = 0; y < platform::kScreenHeight; y++) {
    png_write_row(png, screen + y * platform::kScreenWidth);
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes the screen as `path`, a whole PNG or nothing; the message of a failure, or "". It goes
// through the safe writer, as every writer of ours: never through a link, never into anything but
// a regular file.
std::string WritePng(const std::filesystem::path& path) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return "cannot write " + path.string() + ": out of memory";
  bool encoded = EncodePng(memory);
  encoded = std::fclose(memory) == 0 && encoded;  // the close settles buffer and size
  std::string error;
  if (!encoded) {
    error = "cannot write " + path.string() + ": the picture could not be encoded";
  } else {
    files::WriteFileAtomic(path.string(), buffer, size, &error);  // its message names the file
  }
  std::free(buffer);
  return error;
}

// The script's wake time, and the clock stopped at the scanner's next step when that comes first.
std::uint32_t ScriptWake = headless::kNever;
void WakeAt(std::uint32_t ms) {
  ScriptWake = ms;
  std::uint32_t scan = replay_switches::NextMove();
  headless::WakeAt(scan < ms ? scan : ms);
}

// Steers the game from the script at every point where it blocks.
void Drive(headless::Block where) {
  std::uint32_t now = platform::Milliseconds();
  if (State == Mode::Waiting) {
    if (now < WaitUntil) {
      WakeAt(WaitUntil);
      return;
    }
    State = Mode::Reading;
  }
  if (State == Mode::Syncing) {
    if (where != headless::Block::KeyWait) {
      WakeAt(headless::kNever);
      return;
    }
    Trace(now, "ready", 0, false);
    State = Mode::Reading;
  }
  WakeAt(headless::kNever);

  bool typed = false;  // keys typed in this call have not reached the game yet
  std::string line;
  while (std::getline(*Script, line)) {
    LineNumber++;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string command;
    if (!(words >> command) || command[0] == '#') continue;

    if (command == "key") {
      std::string token;
      std::vector<std::pair<int, int>> keys;
      while (words >> token) {
        int ascii = 0, scan = 0;
        if (!ParseKey(token, &ascii, &scan)) BadLine(line, "unknown key \"" + token + "\"");
        keys.emplace_back(ascii, scan);
      }
      if (keys.empty()) BadLine(line, "key needs at least one key");
      for (auto [ascii, scan] : keys) {
        if (!replay_switches::TakeKey(ascii, scan, now, replay_switches::Edge::Both)) {
          headless::TypeKeyAt(now, ascii, scan);
        }
      }
      typed = true;
    } else if (command == "down" || command == "up") {
      std::string token, extra;
      int ascii = 0, scan = 0;
      if (!(words >> token) || (words >> extra) || !ParseKey(token, &ascii, &scan) ||
          !replay_switches::TakeKey(
              ascii, scan, now,
              command == "down" ? replay_switches::Edge::Down : replay_switches::Edge::Up)) {
        BadLine(line, command + " needs one switch (Space or Enter) and --switch");
      }
      typed = true;
    } else if (command == "again" || command == "answer") {
      std::string digits;
      if (command == "again") {
        std::string extra;
        if (words >> extra) BadLine(line, "again takes nothing");
        digits = "r";
      } else {
        std::string token;
        if (words >> token && token != "miss") BadLine(line, "answer takes: miss N...");
        bool miss = false;
        long n = 0;
        while (words >> token) {
          if (!ParseNumber(token, &n) || n < 1 || n > 20) BadLine(line, "miss takes 1 to 20");
          if (n == Asked) miss = true;
        }
        if (Asked == 0) BadLine(line, "no number has been asked yet");
        int typed = miss ? (Asked < 10 ? Asked % 9 + 1 : (Asked == 20 ? 19 : Asked + 1)) : Asked;
        Trace(now, "answer", Asked, true);
        digits = std::to_string(typed);
      }
      for (char ch : digits) {
        int scan = ScanOf(ch);
        if (!replay_switches::TakeKey(ch, scan, now, replay_switches::Edge::Both))
          headless::TypeKeyAt(now, ch, scan);
      }
      typed = true;
    } else if (command == "wait") {
      std::string text, extra;
      long ms = 0;
      if (!(words >> text) || !ParseNumber(text, &ms) || ms < 0 || ms > 100000000 ||
          (words >> extra)) {
        BadLine(line, "wait needs one number of milliseconds");
      }
      if (ms == 0) continue;
      WaitUntil = now + static_cast<std::uint32_t>(ms);
      State = Mode::Waiting;
      WakeAt(WaitUntil);
      return;
    } else if (command == "sync") {
      std::string extra;
      if (words >> extra) BadLine(line, "sync takes nothing");
      if (where == headless::Block::KeyWait && !typed) {
        Trace(now, "ready", 0, false);
        continue;
      }
      State = Mode::Syncing;
      return;
    } else if (command == "snap") {
      std::string rest;
      std::getline(words >> std::ws, rest);
      if (rest.empty()) BadLine(line, "snap needs a file name");
      std::filesystem::path path(rest);
      if (path.is_relative()) path = StartDir / path;
      std::string error = WritePng(path);
      if (!error.empty()) BadLine(line, error);
    } else {
      BadLine(line, "unknown command \"" + command + "\"");
    }
  }
  // The end of the script closes the window.
  platform::Exit(0);
}

// With switch access the scanner looks at the screen and the clock first, and its next step
// keeps the clock stopping for it.
void DriveWithSwitches(headless::Block where) {
  replay_switches::Look(platform::Milliseconds(), where);
  Drive(where);
  WakeAt(ScriptWake);
}

int Usage() {
  std::fprintf(stderr,
               "usage: nubbo-replay [--dir DIR] [--time SECONDS] [--progress FILE [--child NAME]]\n"
               "                    [--practice SET] [--missed-first]\n"
               "                    [--switch two|one [--scan-seconds S] [--scan WORDS]]\n"
               "                    [SCRIPT]\n");
  return kScriptError;
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = NUBBO_REPLAY_DATA_DIR;
  long seconds = 0;
  std::string script_name = "-";
  std::string progress_name;
  bool have_script = false;
  switch_access::Settings switches;
  bool scan_seconds_given = false;
  progress::Practice practice;
  bool practising = false;
  std::string scan_words;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    if (arg == "--dir" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--time" && i + 1 < argc) {
      if (!ParseNumber(argv[++i], &seconds)) {
        std::fprintf(stderr, "nubbo-replay: --time needs a whole number of seconds\n");
        return kScriptError;
      }
    } else if (arg == "--progress" && i + 1 < argc) {
      progress_name = argv[++i];
    } else if (arg == "--practice" && i + 1 < argc) {
      if (!progress::ParseNumberSet(argv[++i], &practice.numbers)) {
        std::fprintf(stderr, "nubbo-replay: --practice takes numbers 1 to 20: 6,9 or 1-5\n");
        return kScriptError;
      }
      practising = true;
    } else if (arg == "--missed-first") {
      practice.missed_first = true;
      practising = true;
    } else if (arg == "--switch" && i + 1 < argc) {
      if (!switch_access::ParseMode(argv[++i], &switches.mode)) {
        std::fprintf(stderr, "nubbo-replay: --switch takes two or one\n");
        return kScriptError;
      }
    } else if (arg == "--scan-seconds" && i + 1 < argc) {
      std::string why;
      if (!switch_access::ParseScanSeconds(argv[++i], &switches.scan_ms, &why)) {
        std::fprintf(stderr, "nubbo-replay: --scan-seconds: %s\n", why.c_str());
        return kScriptError;
      }
      scan_seconds_given = true;
    } else if (arg == "--scan" && i + 1 < argc) {
      scan_words = argv[++i];
    } else if (arg == "--child" && i + 1 < argc) {
      Child = argv[++i];
      if (const char* problem = progress::ChildNameProblem(Child)) {
        std::fprintf(stderr, "nubbo-replay: --child cannot name '%s': %s\n", Child.c_str(),
                     problem);
        return kScriptError;
      }
    } else if ((arg.empty() || arg[0] != '-' || arg == "-") && !have_script) {
      script_name = arg;
      have_script = true;
    } else {
      return Usage();
    }
  }

  if (scan_seconds_given && switches.mode != switch_access::Mode::OneSwitch) {
    std::fprintf(stderr, "nubbo-replay: --scan-seconds goes with --switch one\n");
    return kScriptError;
  }
  if (!scan_words.empty()) {
    std::string why;
    switch_access::Mode mode = switches.mode;
    if (mode == switch_access::Mode::Off) {
      std::fprintf(stderr, "nubbo-replay: --scan goes with --switch two or one\n");
      return kScriptError;
    }
    if (!switch_access::ParseSettings(scan_words, &switches, &why)) {
      std::fprintf(stderr, "nubbo-replay: --scan: %s\n", why.c_str());
      return kScriptError;
    }
    switches.mode = mode;  // --switch says which
  }
  if (switches.mode != switch_access::Mode::Off) replay_switches::Start(switches);

  std::error_code error;
  StartDir = std::filesystem::current_path(error);
  Calendar = seconds;
  if (!Child.empty() && progress_name.empty()) {
    std::fprintf(stderr,
                 "nubbo-replay: --child names the child of --progress FILE's rows: give both\n");
    return kScriptError;
  }
  if (!progress_name.empty()) {
    std::filesystem::path path(progress_name);
    if (path.is_relative()) path = StartDir / path;
    Record = std::make_unique<progress::RecordFile>(path.string());
  }
  if (practising) {
    Practice = std::make_unique<progress::Chooser>(practice, static_cast<std::uint32_t>(seconds));
    if (!progress_name.empty()) {
      std::filesystem::path path(progress_name);
      if (path.is_relative()) path = StartDir / path;
      progress::Record earlier;
      std::string why;
      if (!progress::ReadRecordFile(path.string(), &earlier, &why)) {
        std::fprintf(stderr, "nubbo-replay: %s\n", why.c_str());
        return kScriptError;
      }
      Practice->Learn(earlier, Child);
    }
  }
  std::ifstream file;
  if (script_name != "-") {
    file.open(script_name);
    if (!file) {
      std::fprintf(stderr, "nubbo-replay: cannot read script %s\n", script_name.c_str());
      return kScriptError;
    }
    Script = &file;
  } else {
    Script = &std::cin;
  }
  if (chdir(dir.c_str()) != 0) {
    std::fprintf(stderr, "nubbo-replay: cannot enter %s: %s\n", dir.c_str(), std::strerror(errno));
    return kScriptError;
  }

  headless::Reset();
  headless::SetCalendarTime(seconds);
  platform::SetTraceHook(OnEvent);
  platform::SetNumberChooser(ChooseNumber);
  headless::SetDriver(replay_switches::On() ? DriveWithSwitches : Drive);
  int status = platform::Run(NubboMain);
  std::fflush(stdout);
  if (ScriptFailed) return kScriptError;
  Trace(platform::Milliseconds(), "exit", status, true);
  return status;
}
