// Reading the record back and putting it into words: what `nubbo123 --progress` prints.
// Damaged or foreign lines are skipped and counted, never trusted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "progress/progress.h"

namespace progress {

struct Answer {
  long long time = 0;  // the written local time as seconds of a plain day count (no time zone)
  int exercise = 0;
  int asked = 0;  // 0: not known
  int answer = 0;
  bool right = false;
  std::string child;  // empty: the unnamed child (and every row of a record older than names)
};

struct Record {
  std::vector<Answer> answers;  // in the order written: a clock that was wrong moves no row
  int skipped = 0;              // lines that are not rows of the record, rows from the future too
  long long now = 0;            // the wall clock when it was read, as `Answer::time` counts
};

// The wall clock in local time, counted as `Answer::time` counts the written times.
long long LocalNow();

// At most this much of the file is read: its end, from the first whole line.
constexpr long long kMaxRecordBytes = 8 << 20;

// A row dated more than this after the time it is read was written by a wrong clock.
constexpr long long kFutureSlackSeconds = 24 * 60 * 60;

// Parses the text of a record read at `now`; the header line and blank lines are not counted as
// skipped, rows more than kFutureSlackSeconds ahead of `now` are.
Record ParseRecord(std::string_view text, long long now = LocalNow());

// A session is a run of answers with no gap of more than this between two of them, and no step
// back in time of more than kClockSlackSeconds (a clock set back starts a new one).
constexpr long long kSessionGapSeconds = 30 * 60;
constexpr long long kClockSlackSeconds = 60;

// The last session in words: "Tuesday, 12 minutes: read 14 numbers, 11 right; climbed the stairs
// to 10 twice; counted cats 6 times, 4 right." Its length runs from the first answer to the last,
// at least a minute. A session older than the last seven days (by `record.now`) gives its date
// too: "Thursday 18 December 2025". Empty without answers.
std::string LastSession(const Record& record);

// For each exercise and number 1 to 20: how often the number was asked the first time in a turn,
// and how often that first answer was right. In exercise two a step asked again after a wrong
// answer is not a first time. In exercise three the number of cats is kept only when the count
// was right, so its wrong counts are only counted (`unknown_wrong`).
struct Tally {
  int asked[4][21] = {};
  int right[4][21] = {};
  int unknown_wrong = 0;
};
Tally CountFirstAnswers(const Record& record);

// The minutes played on each of `days` days up to `today` (a day number: Answer::time / 86400),
// oldest first: each session's minutes counted on the day it began, as LastSession counts them.
std::vector<int> MinutesByDay(const Record& record, long long today, int days);

// The lines of `text` that are rows of the record (whatever their time), written anew as the game
// writes them: the child field as CsvField gives it, an empty one added to a row of an older
// record. The lines ParseRecord skips are left out; with `child`, the other children's rows too.
// What a saved file of the record holds.
std::vector<std::string> SavedRows(std::string_view text, const std::string* child = nullptr);

// The whole summary for the terminal: the last session in words, then a table per exercise.
std::string SummaryText(const Record& record);

// Reads a record file (a regular file, no link followed, its last kMaxRecordBytes) in a folder
// as `folder` asks (progress.h). False with the reason when it exists but cannot be read; a
// missing file (or folder) is an empty record.
bool ReadRecordFile(const std::string& path, Record* record, std::string* why,
                    Folder folder = Folder::AsNamed);

// The answers of one child (empty: the unnamed child), with the record's skipped count and time.
Record OnlyChild(const Record& record, std::string_view child);
// The children the record names, in the order of their first answer ("" for the unnamed one).
std::vector<std::string> ChildrenIn(const Record& record);

// Removes from the record file at `path` (in the private folder) the rows written before `before`
// (as `Answer::time` counts); the file is written anew whole, or left as it was. Lines that are not
// rows stay. Returns how many rows went, or -1 with the reason in `why`; a missing file is 0.
// A file larger than kMaxPruneBytes is left as it is (0).
constexpr long long kMaxPruneBytes = 4 * kMaxRecordBytes;
int DropRowsBefore(const std::string& path, long long before, std::string* why);
// The same for the rows of one child (empty: the unnamed child), as "forget Leo's answers" asks.
int DropRowsOf(const std::string& path, std::string_view child, std::string* why);
// Removes the record file at `path` (in the private folder), and its folder when that is left
// empty: 1 when it was removed, 0 when there was none (or `path` is empty), -1 with the reason in
// `why` when it could not be removed.
int RemoveRecord(const std::string& path, std::string* why);

// `nubbo123 --progress`: prints the summary of the user's record at `path` (or "No games played
// yet."; an empty path: there is nowhere to keep one), of one child's answers when `child` is
// given. Returns the exit status: 0, also without a record; 1 when the file cannot be read.
int PrintSummary(const std::string& path, const std::string* child = nullptr);
// `nubbo123 --forget-progress`: removes the user's record, and its folder when that is left
// empty. Returns the exit status: 0 when nothing of it is left, 1 when it could not be removed.
int Forget(const std::string& path);

}  // namespace progress
