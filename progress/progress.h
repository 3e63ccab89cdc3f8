// What the child practised: a private record of every answer, kept beside the game from what the
// game already does. The game itself is not changed; the entry points (the desktop program, the
// page, the replay runner) hand the tracker the events their back end reports, and it turns the
// exercise, the clips and the answer field into one row an answer.
//
// The record is CSV (docs/data.md) with the header `time,exercise,asked,answer,right,child`:
//   time      local calendar time of the key that completed the answer, YYYY-MM-DD HH:MM:SS
//             (a space, so that spreadsheets read a date; older records have a T, still read)
//   exercise  1, 2 or 3 (Option)
//   asked     exercise one: the number the cat said; two: the step whose word it said; three: the
//             number of cats, known only when the answer was right (then the game confirms it);
//             empty where the game gives no sign of it
//   answer    the number typed, as the game read it (InputNumber)
//   right     1 when the game praised the answer, 0 when it corrected it
//   child     the name of the child who answered (ChildNameProblem), quoted by the CSV rules when
//             it holds a comma or a quote, and guarded as CsvField says when a spreadsheet would
//             take it for a formula; empty for a family that names no one. Older records
//             end at `right`: their rows are read as the one unnamed child's.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace progress {

constexpr const char* kHeader = "time,exercise,asked,answer,right,child";
// The header of records written before children had names.
constexpr const char* kHeaderWithoutChild = "time,exercise,asked,answer,right";

// A child's name is plain text of at most this many characters (UTF-8 code points).
constexpr std::size_t kMaxChildName = 40;

// Why `name` cannot be a child's name (empty, too long, a control character, broken UTF-8, blank
// at either end, a character that changes the direction of text or one that shows as nothing:
// a zero-width space, a soft hyphen, ...), or null when it can.
const char* ChildNameProblem(std::string_view name);

// Two names are one child's when they are the same text once canonically normalised ("Zoë" typed
// as one character or as e and a combining diaeresis) and without case ("mia", "MIA"): the same
// NameKey. The key is the name's canonical decomposition (NFD, marks in canonical order), in
// lowercase, a final sigma as sigma: as the page's name.normalize('NFD').toLowerCase().
std::u32string NameKey(std::string_view name);
bool SameName(std::string_view a, std::string_view b);

// A CSV field holding `text`: quoted, with its quotes doubled, when it holds a comma, a quote or a
// line break. A text a spreadsheet would run as a formula (starting with =, +, -, @, a tab or a
// carriage return) is guarded with a leading ' inside the quotes, as are texts that really start
// with ': "'=1+1", "''ok". Anything else goes as it is.
std::string CsvField(std::string_view text);
bool CsvNeedsGuard(std::string_view text);
// The text of a field CsvField wrote (its guard taken off again); false for a field it could not
// have written (a stray quote, a comma outside quotes).
bool ParseCsvField(std::string_view field, std::string* text);

struct Row {
  long long time = 0;  // calendar seconds
  int exercise = 0;    // 1 to 3
  int asked = 0;       // 0: not known
  int answer = 0;
  bool right = false;
  std::string child = {};  // empty: the unnamed child
};

// The game's shared state at the moment of an event.
struct GameState {
  int option = 0;        // the exercise running (Option)
  int input_number = 0;  // the last answer (InputNumber)
};

// The clip a back end's sound tag names: its index in the game's table Voices, -1 for none.
int ClipOf(const void* tag);

// Follows one run of the game. The answer is complete and judged when its verdict clip starts:
// the short praise (21) in every exercise; the first part of the correction (24) in exercises one
// and three, and in exercise two the reaction it plays alone (25). The asked number is the last
// number word (clips 0 to 19) heard since the turn's prompt. Esc plays neither, so gives no row.
class Tracker {
 public:
  // A key code the game read (the last one before a verdict completed the answer).
  void KeyRead(long long now);
  // A clip of the table started (-1 for a sound that is not one); a row when it is a verdict.
  std::optional<Row> ClipStarted(int clip, const GameState& state, long long now);

  // The same, from the platform's trace hook: `tag` is a started sound's address, looked up in
  // Voices, and the state is read from the game's globals.
  std::optional<Row> See(platform::TraceEvent event, const void* tag, long long now);

 private:
  int number_word_ = 0;  // 1 to 20: the last number word of this turn; 0 none
  long long key_time_ = 0;
  bool have_key_ = false;
};

// The row as a CSV line without its newline; the time in the process's local time zone (TZ).
std::string FormatRow(const Row& row);

// The record's file on the desktop: progress.csv in the user's state folder
// ($XDG_STATE_HOME/nubbo123, by default ~/.local/state/nubbo123); empty when the user has none.
std::string DefaultPath();

// Where a record file may be: anywhere it is named (the runner's file), or only in a private
// folder: a real folder, no symbolic link, owned by this user and open to no one else (0700).
enum class Folder { AsNamed, Private };

// Opens the folder of the record file `path` and gives its descriptor, and the file's name in it
// as `name`; missing folders are made 0700 when `create` is set. -1 with the reason in `why` when
// the folder is missing (errno ENOENT) or cannot be used.
int OpenRecordFolder(const std::string& path, Folder folder, bool create, std::string* name,
                     std::string* why);

// One writer at a time: the record and the children file are changed only under an advisory lock
// (flock) on the folder OpenRecordFolder opened, which every writer of either takes: appending a
// row, dropping old rows, changing the children. Readers need none (a file is appended whole
// lines or replaced whole). True when the lock is held; it goes when `folder` is closed. A
// process holds it once at a time (a second descriptor of the same folder would wait for it).
// Dropping old rows is the one change made only under it; the others go ahead without it on a
// file system that takes no lock.
bool LockFolder(int folder);

// Appends rows to a record file, a whole line or nothing: each answer's rows go in one write, and
// a write cut short by a full disk is taken back, so the file only ever ends in a whole line. The
// file is opened for each answer (a record removed while the game runs is started anew), its
// folders made 0700, the file 0600, no symbolic link followed; a new file gets the header first,
// and a line left unfinished by an older program is ended before the next row. On a full disk the
// rows wait in memory (one line on standard error) and go in with the first answer after there is
// room again, as many whole rows as find room. Any other fault costs one line on standard error,
// once; the rows after it are dropped and play goes on.
class RecordFile {
 public:
  explicit RecordFile(std::string path, Folder folder = Folder::AsNamed)
      : path_(std::move(path)), folder_(folder) {}
  // Rows still waiting for room are tried once more; those that find none are counted on
  // standard error.
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  void Append(const Row& row);
  bool failed() const { return failed_; }
  // Rows waiting for room on a full disk.
  std::size_t waiting() const { return waiting_.size(); }

  // At most this many rows wait for room; the oldest go first.
  static constexpr std::size_t kMaxWaiting = 10000;

 private:
  void Fail(const std::string& why);
  void Write();  // the waiting rows, whole, or none of them

  std::string path_;
  Folder folder_;
  std::vector<std::string> waiting_;  // whole lines, newline included
  bool failed_ = false;
  bool told_full_ = false;
};

}  // namespace progress
