// The children who play on this device, each with a picture and the choices they made in the
// menu last time, and how long their record is kept: one small text file beside the record,
// $XDG_STATE_HOME/nubbo123/children.txt (0600 in the record's private folder), written whole or
// not at all. A family that names no one has the one unnamed player, whose choices are kept too.
//
//   # comment lines and blank lines are skipped
//   keep 1y                       3m, 1y or always: rows older than that leave the record
//   player 10 boy                 the unnamed player's range (10 or 20) and girl or boy
//   child owl 20 girl Mia         a child: picture, range, girl or boy, then the name to the end
//   practice 6,9 missed Mia       a child's practice: the numbers (or all), plain or missed (the
//                                 missed ones sooner), the name (none: the unnamed player)
//
// A line that is none of these is skipped and named; the rest of the file still counts.
#pragma once

#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "progress/practice.h"

namespace progress {

// The animals a child's picture is chosen from, in the order the pickers offer them.
constexpr std::string_view kAnimals[] = {"owl",  "fox", "bear",  "rabbit", "frog",
                                         "duck", "pig", "mouse", "lion",   "elephant"};
constexpr int kAnimalCount = static_cast<int>(std::size(kAnimals));

constexpr std::size_t kMaxChildren = 8;

// What the menu shows: the game starts at 1-20 and the girl.
struct Choices {
  int range = 20;    // 10 or 20
  bool boy = false;  // which praise the cat gives
  bool operator==(const Choices&) const = default;
};

struct Child {
  std::string name;
  int picture = 0;  // an index into kAnimals
  Choices choices;
  Practice practice = {};
  // The child's switch access settings, as the words the scanner reads ("mode=two speed=2 ...");
  // empty when they have none. In the file, a line "scan WORDS" after the child's line.
  std::string switches;
};

// Whether `words` may be kept as a child's switch settings: up to 400 characters of lower-case
// letters, digits, '.', '=' and single spaces. (What they mean is the scanner's to check.)
bool SwitchWordsFit(std::string_view words);

// How long answers stay in the record.
enum class Keep { ThreeMonths, OneYear, Always };
constexpr long long kDaySeconds = 24 * 60 * 60;
// Each period with its word in the file (and the page's choice) and its days, 0 for always.
struct KeepPeriod {
  Keep keep;
  const char* word;
  int days;
};
constexpr KeepPeriod kKeepPeriods[] = {
    {Keep::ThreeMonths, "3m", 92}, {Keep::OneYear, "1y", 366}, {Keep::Always, "always", 0}};
// Seconds a row is kept, or 0 for always.
long long KeptSeconds(Keep keep);
// "3m", "1y", "always" and back (ParseKeep: false for any other word).
const char* KeepWord(Keep keep);
bool ParseKeep(std::string_view word, Keep* keep);

struct Children {
  std::vector<Child> children;  // at most kMaxChildren, no two names the same (SameName)
  Choices unnamed;              // the player when no child is named
  Practice unnamed_practice;
  Keep keep = Keep::OneYear;

  // The child of that name (as SameName compares names), or null.
  Child* Find(std::string_view name);
  // The choices of `name`'s child, or of the unnamed player for an empty name.
  Choices* ChoicesOf(std::string_view name);
  // The practice of `name`'s child, or of the unnamed player for an empty name; null: no child.
  Practice* PracticeOf(std::string_view name);
};

// The file's text read into `children`; the lines that could not be read are skipped, and the
// first of them named in `problem` ("line 3: ..."), which is empty when there were none.
Children ParseChildren(std::string_view text, std::string* problem);
std::string FormatChildren(const Children& children);

// $XDG_STATE_HOME/nubbo123/children.txt; empty when there is no state folder.
std::string ChildrenPath();

// At most this much of a children file is read; a larger one is damaged.
constexpr long long kMaxChildrenFileBytes = 16 * 1024;

// Reads the file at `path` (a regular file in the private folder, no link followed). A missing
// file is no children and no problem. `problem` names what was wrong with a damaged file (then
// `children` holds what could be read); false when it could not be read at all (`children` the
// defaults, the reason in `problem`).
bool ReadChildrenFile(const std::string& path, Children* children, std::string* problem);

// Writes the file whole or not at all: a new file beside it, flushed, renamed over it, through no
// link; the folder made 0700 when missing, the file 0600. With `keep_damaged` the old file is kept
// first as children.txt.damaged, or .damaged.1, .damaged.2, ... when that is taken (so that no
// line of it the parent might want is lost, and an earlier kept copy is never written over). False
// with the reason in `why`.
bool WriteChildrenFile(const std::string& path, const Children& children, bool keep_damaged,
                       std::string* why);

enum class ChildrenChange { kWritten, kUnchanged, kFailed };

// Changes the children file as it is on the disk now, under the lock: reads it, lets `change`
// alter what was read (false: nothing to write), and writes it back whole, keeping a damaged file
// aside first. So a game that runs beside another adds, renames or chooses into what the other
// wrote, never writing back a copy of its own from before. `children` is what the file holds
// afterwards (or would hold, when writing failed). kFailed with the reason in `why` when the file
// cannot be read (then it is never written over) or written.
ChildrenChange ChangeChildrenFile(const std::string& path,
                                  const std::function<bool(Children*)>& change, Children* children,
                                  std::string* why);

// A new child's picture: the first animal no child has yet (the first when all are).
int FreePicture(const Children& children);

}  // namespace progress
