// Reading the record back and putting it into words: what `nubbo123 --progress` prints.
// Damaged or foreign lines are skipped and counted, never trusted.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace progress {

struct Answer {
  long long time = 0;  // the written local time as seconds of a plain day count (no time zone)
  int exercise = 0;
  int asked = 0;  // 0: not known
  int answer = 0;
  bool right = false;
};

struct Record {
  std::vector<Answer> answers;  // in the order of time (a clock set back keeps file order)
  int skipped = 0;              // lines that are not rows of the record
};

// At most this much of the file is read: its end, from the first whole line.
constexpr long long kMaxRecordBytes = 8 << 20;

// Parses the text of a record; the header line and blank lines are not counted as skipped.
Record ParseRecord(std::string_view text);

// A session is a run of answers with no gap of more than this between two of them.
constexpr long long kSessionGapSeconds = 30 * 60;

// The last session in words: "Tuesday, 12 minutes: read 14 numbers, 11 right; climbed the stairs
// to 10 twice; counted cats 6 times, 4 right." Its length runs from the first answer to the last,
// at least a minute. Empty without answers.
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

// The whole summary for the terminal: the last session in words, then a table per exercise.
std::string SummaryText(const Record& record);

// Reads a record file (a regular file, no link followed, its last kMaxRecordBytes).
// False with the reason when it exists but cannot be read; a missing file is an empty record.
bool ReadRecordFile(const std::string& path, Record* record, std::string* why);

// `nubbo123 --progress`: prints the summary of the file at `path` (or "No games played yet.").
// Returns the exit status: 0, also without a record; 1 when the file cannot be read.
int PrintSummary(const std::string& path);
// `nubbo123 --forget-progress`: removes the record. Returns the exit status.
int Forget(const std::string& path);

}  // namespace progress
