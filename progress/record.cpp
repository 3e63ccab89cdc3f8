// Reading the record and putting it into words.
#include "progress/record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "progress/progress.h"

namespace progress {

namespace {

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
long long DaysFromCivil(int year, int month, int day) {
  // Moves January and February to the end of the year before, so a leap day is always the last day
  // of its year. Traced for 1970-01-01: year 1969, era 4, yoe 369, doy 306, doe 135080, and 4 *
  // 146097 + 135080 - 719468 gives 0.
  year -= month <= 2;
  // Division truncates toward zero, so a negative year is shifted by 399 first, which makes its
  // era round downward.
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long yoe = year - era * 400;
  // The day of a year that starts on 1 March: March gives (153 * 0 + 2) / 5 = 0, and February, the
  // year's twelfth month, gives 337.
  const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The Gregorian rule: 2024 and 2000 are leap years, but 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// A whole number of exactly `digits` digits (or 1 to `digits` when `exact` is false).
bool Number(std::string_view text, int digits, bool exact, int* value) {
  // Leading zeros are accepted ("07"), while a sign, a space or an empty text is refused.
  if (text.empty() || text.size() > static_cast<std::size_t>(digits)) return false;
  if (exact && text.size() != static_cast<std::size_t>(digits)) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // With only digits and at most four of them, the value always fits an int, so the result of
  // from_chars is not checked.
  std::from_chars(text.data(), text.data() + text.size(), *value);
  return true;
}

// YYYY-MM-DD HH:MM:SS (or with a T for the space, as older records have it) as seconds of the
// plain day count.
bool ParseTime(std::string_view text, long long* seconds) {
  // The separators sit at fixed places, so any other width or layout is refused before any digit
  // is read.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' ||
      (text[10] != ' ' && text[10] != 'T') || text[13] != ':' || text[16] != ':') {
    return false;
  }
  int year, month, day, hour, minute, second;
  if (!Number(text.substr(0, 4), 4, true, &year) || !Number(text.substr(5, 2), 2, true, &month) ||
      !Number(text.substr(8, 2), 2, true, &day) || !Number(text.substr(11, 2), 2, true, &hour) ||
      !Number(text.substr(14, 2), 2, true, &minute) ||
      !Number(text.substr(17, 2), 2, true, &second)) {
    return false;
  }
  static const int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Second 60 lets a leap second through. The day is checked against its month: 2024-02-29 passes
  // (28 + 1), and 2023-02-29 does not. Years before 1970 are refused.
  if (year < 1970 || month < 1 || month > 12 || day < 1 ||
      day > kMonthDays[month - 1] + (month == 2 && IsLeap(year)) || hour > 23 || minute > 59 ||
      second > 60) {
    return false;
  }
  *seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
  return true;
}

// An empty field is the unnamed child. Any other field must unquote the way CsvField wrote it and
// must also pass ChildNameProblem, or the whole row counts as unreadable.
bool ParseChild(std::string_view field, std::string* child) {
  child->clear();
  if (field.empty()) return true;
  return ParseCsvField(field, child) && ChildNameProblem(*child) == nullptr;
}

// One line as an answer; false for anything the game could not have written.
bool ParseLine(std::string_view line, Answer* answer) {
  // Five fields of numbers, and after them, in newer records, the child's name (which may hold
  // commas when quoted).
  std::string_view fields[5];
  // Each of the first four fields must end in a comma. The fifth field (right) may end the line,
  // as in older records, or be followed by the child's field, which takes all the rest, commas
  // inside quotes included.
  for (std::size_t count = 0; count < 5; count++) {
    std::size_t comma = line.find(',');
    if (count < 4 && comma == std::string_view::npos) return false;
    fields[count] = line.substr(0, comma);
    // After the fifth pass, `line` holds the child's field, or nothing when the line has only five
    // fields.
    line = comma == std::string_view::npos ? std::string_view{} : line.substr(comma + 1);
    if (count == 4 && comma != std::string_view::npos && !ParseChild(line, &answer->child))
      return false;
    // A five-field row belongs to the unnamed child.
    if (count == 4 && comma == std::string_view::npos) answer->child.clear();
  }
  int exercise = 0, asked = 0, typed = 0, right = 0;
  // Widths limit the ranges: the exercise is one digit from 1 to 3, asked is empty or 1 to 20, the
  // answer has one or two digits (0 to 99), and right is exactly 0 or 1.
  if (!ParseTime(fields[0], &answer->time) || !Number(fields[1], 1, true, &exercise) ||
      exercise < 1 || exercise > 3 ||
      (!fields[2].empty() && !Number(fields[2], 2, false, &asked)) ||
      (!fields[2].empty() && (asked < 1 || asked > 20)) || !Number(fields[3], 2, false, &typed) ||
      !Number(fields[4], 1, true, &right) || right > 1) {
    return false;
  }
  // The game praises exactly the answers equal to the number asked.
  if (asked != 0 && (right == 1) != (typed == asked)) return false;
  // In exercise three the number of cats is written when, and only when, the count was right.
  if (exercise == 3 && (asked != 0) != (right == 1)) return false;
  // The parsed fields are stored only once every check has passed.
  answer->exercise = exercise;
  answer->asked = asked;
  answer->answer = typed;
  answer->right = right == 1;
  return true;
}

// Indexed by the day count modulo 7, with day 0 as a Thursday: day 3 is Sunday, 4 January 1970.
const char* const kDays[] = {"Thursday", "Friday",  "Saturday", "Sunday",
                             "Monday",   "Tuesday", "Wednesday"};  // 1970-01-01 was a Thursday

// For example, 0 gives "0 times" and 3 gives "3 times".
std::string Times(int n) {
  if (n == 1) return "once";
  if (n == 2) return "twice";
  return std::to_string(n) + " times";
}

// For example, "1 minute", "2 minutes", and also "0 minutes".
std::string Plural(int n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Two answers share a session when the later one comes at most kSessionGapSeconds after the
// earlier. An answer dated up to kClockSlackSeconds earlier than the one before it, as happens
// when a clock is set back, still counts as the same session.
bool SameSession(const Answer& before, const Answer& after) {
  return after.time - before.time <= kSessionGapSeconds &&
         before.time - after.time <= kClockSlackSeconds;
}

// Whether answer `i` of exercise two asks again a step answered wrong just before.
bool AskedAgain(const std::vector<Answer>& answers, std::size_t i) {
  // A step asked again right after a miss in the same session is a second try, so
  // CountFirstAnswers leaves it out and only the first time asked counts.
  if (i == 0) return false;
  const Answer& before = answers[i - 1];
  return before.exercise == 2 && answers[i].exercise == 2 && !before.right &&
         before.asked == answers[i].asked && SameSession(before, answers[i]);
}

// Rounds toward the earlier day, so second -1 falls on day -1 and not on day 0.
long long DayOf(long long seconds) {
  return seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
}

const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};

// "Thursday", or "Thursday 18 December 2025" for a day before the last seven.
std::string DayInWords(long long day, long long today) {
  // The double modulo keeps the index between 0 and 6 for days before 1970 as well.
  std::string words = kDays[((day % 7) + 7) % 7];
  // Only the weekday for today and the six days before it. A day in the future, where the
  // difference is negative, gets the full date.
  if (today - day >= 0 && today - day < 7) return words;
  // The civil date of a day count (the inverse of DaysFromCivil).
  const long long z = day + 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long date = doy - (153 * mp + 2) / 5 + 1;
  const long long month = mp < 10 ? mp + 3 : mp - 9;
  const long long year = yoe + era * 400 + (month <= 2);
  return words + " " + std::to_string(date) + " " + kMonths[month - 1] + " " + std::to_string(year);
}

}  // namespace

// The local wall-clock time counted as plain seconds, in the same scale ParseTime gives the
// record's times, so the two compare directly. When localtime_r fails, the raw epoch seconds are
// used instead.
long long LocalNow() {
  std::time_t seconds = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return static_cast<long long>(seconds);
  return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * 86400 +
         local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

// Rows keep the order of the file. A carriage return before a newline is taken off, and blank
// lines and either header are passed over wherever they appear. Lines that do not parse, or that
// lie more than kFutureSlackSeconds after `now`, only add to `skipped`.
Record ParseRecord(std::string_view text, long long now) {
  Record record;
  record.now = now;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line == kHeader || line == kHeaderWithoutChild) continue;
    Answer answer;
    if (ParseLine(line, &answer) && answer.time - now <= kFutureSlackSeconds) {
      record.answers.push_back(answer);
    } else {
      record.skipped++;
    }
  }
  return record;
}

// Index days - 1 is `today`. Each session's length is rounded to the nearest minute, with a
// minimum of 1: 89 s gives 1 and 90 s gives 2. The whole session goes to the day of its first
// answer, even when it runs past midnight. Sessions outside the window are ignored, and a negative
// `days` gives an empty vector.
std::vector<int> MinutesByDay(const Record& record, long long today, int days) {
  std::vector<int> minutes(static_cast<std::size_t>(std::max(days, 0)), 0);
  const std::vector<Answer>& all = record.answers;
  for (std::size_t first = 0; first < all.size();) {
    std::size_t last = first;
    while (last + 1 < all.size() && SameSession(all[last], all[last + 1])) last++;
    long long at = days - 1 - (today - DayOf(all[first].time));
    if (at >= 0 && at < days) {
      minutes[static_cast<std::size_t>(at)] +=
          static_cast<int>(std::max<long long>(1, (all[last].time - all[first].time + 30) / 60));
    }
    first = last + 1;
  }
  return minutes;
}

// Readable rows (headers and broken lines are not) are written again in six fields, filtered to
// one child when `child` is given. A row from an older record gets the child's field it lacked.
std::vector<std::string> SavedRows(std::string_view text, const std::string* child) {
  std::vector<std::string> rows;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    Answer answer;
    if (!ParseLine(line, &answer) || (child != nullptr && answer.child != *child)) continue;
    // The five fields before the child's, as written (a row's first fields hold no quote).
    std::size_t fields = 0;
    // Stops at the fifth comma. A five-field line has none there, so the whole line is kept.
    for (int commas = 0; fields < line.size(); fields++) {
      if (line[fields] == ',' && ++commas == 5) break;
    }
    // The name is written again through CsvField, so its quotes and guard come out as a new row's
    // would.
    rows.push_back(std::string(line.substr(0, fields)) + "," + CsvField(answer.child));
  }
  return rows;
}

// The last session is found by walking back from the newest answer while SameSession links each
// answer to the one after it. The result reads like "Thursday, 12 minutes: read 10 numbers, 8
// right; climbed the stairs to 5 twice; counted cats 3 times, 2 right."
std::string LastSession(const Record& record) {
  const std::vector<Answer>& all = record.answers;
  if (all.empty()) return {};
  std::size_t first = all.size() - 1;
  while (first > 0 && SameSession(all[first - 1], all[first])) first--;
  long long start = all[first].time;
  long long span = all.back().time - start;
  int minutes = static_cast<int>(std::max<long long>(1, (span + 30) / 60));
  std::string text = DayInWords(DayOf(start), DayOf(record.now)) + ", " +
                     Plural(minutes, "minute", "minutes") + ":";

  int read = 0, read_right = 0, counted = 0, counted_right = 0;
  // Sorted by highest step first, so the text names the best climb first.
  std::map<int, int, std::greater<int>> climbs;  // highest step reached -> how many climbs
  int height = -1;  // the climb under way: highest step answered right (-1: none under way)
  for (std::size_t i = first; i < all.size(); i++) {
    const Answer& a = all[i];
    if (a.exercise == 1) {
      read++;
      read_right += a.right;
    } else if (a.exercise == 3) {
      counted++;
      counted_right += a.right;
    }
    // A climb goes on while each answer is for the step above the highest reached; anything
    // else (another exercise, step 1 again after Esc) starts a new one.
    bool continues = a.exercise == 2 && height >= 0 && a.asked == height + 1;
    if (a.exercise == 2 && !continues) {
      if (height >= 0) climbs[height]++;
      // A new climb starts with no step right yet. The line below raises it if this answer is
      // right.
      height = 0;
    }
    if (a.exercise != 2 && height >= 0) {
      climbs[height]++;
      height = -1;
    }
    if (a.exercise == 2 && a.right && a.asked > height) height = a.asked;
  }
  // The climb still under way when the session ends is counted as well.
  if (height >= 0) climbs[height]++;

  std::vector<std::string> parts;
  if (read > 0)
    parts.push_back("read " + Plural(read, "number", "numbers") + ", " +
                    std::to_string(read_right) + " right");
  if (!climbs.empty()) {
    std::string stairs;
    int tries_without_a_step = 0;
    // Climbs that reached no step (key 0) are told only when no climb reached any step. {3: 1, 0:
    // 2} reads "climbed the stairs to 3 once", and {0: 2} reads "tried the stairs twice".
    for (auto [reached, times] : climbs) {
      if (reached == 0) {
        tries_without_a_step = times;
        continue;
      }
      stairs += (stairs.empty() ? "climbed the stairs to " : " and to ") + std::to_string(reached) +
                " " + Times(times);
    }
    if (stairs.empty()) stairs = "tried the stairs " + Times(tries_without_a_step);
    parts.push_back(stairs);
  }
  if (counted > 0)
    parts.push_back("counted cats " + Times(counted) + ", " + std::to_string(counted_right) +
                    " right");
  // The first part follows the colon after a space, and each later part follows "; ".
  for (std::size_t i = 0; i < parts.size(); i++) text += (i == 0 ? " " : "; ") + parts[i];
  return text + ".";
}

// Answers with no asked number are left out of the table. In exercise three ParseLine makes such
// an answer a wrong count, so those are counted apart.
Tally CountFirstAnswers(const Record& record) {
  Tally tally;
  const std::vector<Answer>& all = record.answers;
  for (std::size_t i = 0; i < all.size(); i++) {
    const Answer& a = all[i];
    if (a.asked == 0) {
      if (a.exercise == 3) tally.unknown_wrong++;
      continue;
    }
    if (AskedAgain(all, i)) continue;
    tally.asked[a.exercise][a.asked]++;
    tally.right[a.exercise][a.asked] += a.right;
  }
  return tally;
}

// Each exercise is shown as two rows of ten numbers. "-" marks a number never asked, which keeps
// it apart from 0 right. Exercise three has no "asked" line, because its wrong counts name no
// number.
std::string SummaryText(const Record& record) {
  std::string text;
  if (record.answers.empty()) {
    text = "No games played yet.\n";
  } else {
    text = "Last time: " + LastSession(record) + "\n";
    Tally tally = CountFirstAnswers(record);
    static const char* const kTitles[] = {"", "Read the number", "Count the steps",
                                          "Count the cats"};
    for (int exercise = 1; exercise <= 3; exercise++) {
      text += "\n" + std::string(kTitles[exercise]) +
              (exercise == 3 ? ": right counts of each number\n"
                             : ": right the first time asked / times asked\n");
      for (int half = 0; half < 2; half++) {
        char cell[16];
        std::string numbers = "  number", right = "  right ", asked = "  asked ";
        for (int n = 1 + 10 * half; n <= 10 + 10 * half; n++) {
          // Five-wide cells line up under the eight-character labels of the rows.
          std::snprintf(cell, sizeof cell, "%5d", n);
          numbers += cell;
          bool seen = tally.asked[exercise][n] > 0;
          if (seen) {
            std::snprintf(cell, sizeof cell, "%5d", tally.right[exercise][n]);
          } else {
            std::snprintf(cell, sizeof cell, "%5s", "-");
          }
          right += cell;
          std::snprintf(cell, sizeof cell, "%5d", tally.asked[exercise][n]);
          asked += cell;
        }
        text += numbers + "\n" + right + "\n";
        if (exercise != 3) text += asked + "\n";
      }
      if (exercise == 3 && tally.unknown_wrong > 0) {
        text += "  and " + Plural(tally.unknown_wrong, "wrong count", "wrong counts") +
                " (the number of cats is kept only when the count is right)\n";
      }
    }
  }
  // The note on unreadable lines is given even when no answer could be read.
  if (record.skipped > 0) {
    text += "\n" + Plural(record.skipped, "line", "lines") +
            " of the record could not be read and " + (record.skipped == 1 ? "was" : "were") +
            " left out.\n";
  }
  return text;
}

// A missing folder or missing file is not a fault: the result is true with an empty record.
bool ReadRecordFile(const std::string& path, Record* record, std::string* why, Folder folder) {
  *record = Record{};
  std::string name;
  int folder_fd = OpenRecordFolder(path, folder, false, &name, why);
  if (folder_fd < 0) return errno == ENOENT;
  // O_NOFOLLOW makes a symbolic link fail with ELOOP. O_NONBLOCK keeps the open from waiting on a
  // FIFO, which fstat then refuses as not a regular file.
  int fd = openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  // Saved here because close may change errno.
  int error = errno;
  close(folder_fd);
  if (fd < 0) {
    if (error == ENOENT) return true;
    *why = error == ELOOP ? "it is a symbolic link" : std::strerror(error);
    return false;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    *why = "it is not a regular file";
    return false;
  }
  // Only the last kMaxRecordBytes of the file are read, starting at offset `from`.
  off_t from = std::max<off_t>(0, info.st_size - kMaxRecordBytes);
  std::string text(static_cast<std::size_t>(info.st_size - from), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    // Interrupted reads are retried. An error or an early end stops the loop, and the text is cut
    // to what was read.
    ssize_t n = pread(fd, text.data() + got, text.size() - got, from + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  text.resize(got);
  // A cut made in the middle of a line starts at the next whole one.
  if (from > 0) text.erase(0, std::min(text.size(), text.find('\n') + 1));
  *record = ParseRecord(text);
  return true;
}

// Names are compared byte for byte, not by NameKey. The skipped count and `now` are carried over
// unchanged.
Record OnlyChild(const Record& record, std::string_view child) {
  Record theirs;
  theirs.skipped = record.skipped;
  theirs.now = record.now;
  for (const Answer& answer : record.answers) {
    if (answer.child == child) theirs.answers.push_back(answer);
  }
  return theirs;
}

// Names appear in the order first seen, each once. The unnamed child shows up as an empty string.
std::vector<std::string> ChildrenIn(const Record& record) {
  std::vector<std::string> names;
  for (const Answer& answer : record.answers) {
    if (std::find(names.begin(), names.end(), answer.child) == names.end())
      names.push_back(answer.child);
  }
  return names;
}

namespace {

// Removes from the record file the rows `drop` takes, as DropRowsBefore says.
template <typename Drop>
int DropRowsWhere(const std::string& path, Drop drop, std::string* why) {
  // Returns the number of rows dropped. It returns 0 when there is no folder, no file or nothing
  // to drop, and -1 with `why` for any other fault.
  std::string name;
  int folder = OpenRecordFolder(path, Folder::Private, false, &name, why);
  if (folder < 0) return errno == ENOENT ? 0 : -1;
  // Held until the shorter file is in place: a game appending meanwhile waits, then appends to it.
  if (!LockFolder(folder)) {
    *why = std::string("cannot lock its folder: ") + std::strerror(errno);
    close(folder);
    return -1;
  }
  int fd = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  // A file over kMaxPruneBytes is left whole and not reported as a fault.
  if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxPruneBytes) {
    int error = errno;
    bool missing = fd < 0 && error == ENOENT;
    if (fd >= 0) close(fd);
    close(folder);
    // A missing file, or a regular file that is too large, is not a fault.
    if (missing || (fd >= 0 && S_ISREG(info.st_mode))) return 0;
    *why = fd < 0 ? (error == ELOOP ? "it is a symbolic link" : std::strerror(error))
                  : "it is not a regular file";
    return -1;
  }
  std::string text(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = pread(fd, text.data() + got, text.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  // A short read writes nothing back, so no row is lost through a cut record.
  if (got != text.size()) {
    close(folder);
    *why = "it could not be read whole";
    return -1;
  }
  std::string kept;
  int dropped = 0;
  std::string_view rest = text;
  // Each line keeps its own line ending, so a kept row is copied byte for byte. Headers,
  // unreadable lines and a final line without a newline are kept as they are.
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    std::string_view bare = line;
    while (!bare.empty() && (bare.back() == '\n' || bare.back() == '\r')) bare.remove_suffix(1);
    Answer answer;
    if (ParseLine(bare, &answer) && drop(answer)) {
      dropped++;
    } else {
      kept += line;
    }
  }
  // With nothing to drop, the file is left untouched.
  if (dropped == 0) {
    close(folder);
    return 0;
  }
  // The shorter record goes in as a new file renamed over the old one: whole, or not at all.
  std::string temp = "." + name + "." + std::to_string(getpid()) + ".new";
  int out =
      openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    *why = std::strerror(errno);
    close(folder);
    return -1;
  }
  std::size_t done = 0;
  while (done < kept.size()) {
    ssize_t n = write(out, kept.data() + done, kept.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  // fsync comes before the rename so the new content is on disk before it replaces the old. A
  // write that returned 0 leaves errno unset, and is then reported as ENOSPC.
  bool whole = done == kept.size() && fsync(out) == 0;
  int error = whole ? 0 : (errno != 0 ? errno : ENOSPC);
  close(out);
  if (whole && renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
    whole = false;
    error = errno;
  }
  if (!whole) {
    // On any fault the temporary file is removed and the old record stays as it was.
    unlinkat(folder, temp.c_str(), 0);
    close(folder);
    *why = std::strerror(error);
    return -1;
  }
  close(folder);
  return dropped;
}

}  // namespace

// `before` is on the same plain-seconds scale ParseTime gives the rows.
int DropRowsBefore(const std::string& path, long long before, std::string* why) {
  return DropRowsWhere(
      path, [before](const Answer& answer) { return answer.time < before; }, why);
}

// Only rows whose name equals `child` byte for byte are dropped.
int DropRowsOf(const std::string& path, std::string_view child, std::string* why) {
  return DropRowsWhere(
      path, [child](const Answer& answer) { return answer.child == child; }, why);
}

// Returns the exit status: 1 when the record cannot be read, and 0 otherwise.
int PrintSummary(const std::string& path, const std::string* child) {
  if (path.empty()) {
    std::fputs(
        "There is nowhere to keep a record of answers: neither HOME nor XDG_STATE_HOME is set.\n",
        stdout);
    return 0;
  }
  Record record;
  std::string why;
  // Folder::Private here, so the record is read only from a folder of this user's that no one else
  // can open.
  if (!ReadRecordFile(path, &record, &why, Folder::Private)) {
    std::fprintf(stderr, "nubbo123: cannot read the record %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  if (child != nullptr) {
    record = OnlyChild(record, *child);
    if (record.answers.empty()) {
      std::printf("No games played yet by %s.\n", child->c_str());
      return 0;
    }
    std::printf("%s\n", child->c_str());
  }
  std::fputs(SummaryText(record).c_str(), stdout);
  if (child == nullptr) {
    // Everyone's answers together: say whose they are, and how to see one child's alone.
    std::vector<std::string> names = ChildrenIn(record);
    // The unnamed child is left out of the list of names.
    names.erase(std::remove(names.begin(), names.end(), std::string()), names.end());
    if (!names.empty()) {
      std::string list;
      for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
      std::printf(
          "\nThese are the answers of every child together (%s); nubbo123 --progress --child NAME\n"
          "shows one child's.\n",
          list.c_str());
    }
  }
  return 0;
}

// Returns 1 when the record was removed, 0 when there was none, and -1 with `why` on a fault.
int RemoveRecord(const std::string& path, std::string* why) {
  if (path.empty()) return 0;
  std::string name;
  int folder = OpenRecordFolder(path, Folder::Private, false, &name, why);
  if (folder < 0) return errno == ENOENT ? 0 : -1;
  // The result of LockFolder is not checked, so the file is removed even where no lock could be
  // taken.
  LockFolder(folder);  // not while a game appends a row (it starts the record anew after)
  bool removed = unlinkat(folder, name.c_str(), 0) == 0;
  int error = errno;
  close(folder);
  if (!removed && error != ENOENT) {
    *why = std::strerror(error);
    return -1;
  }
  // The folder goes too when nothing else is kept in it.
  std::string folder_path = path.substr(0, path.rfind('/'));
  if (!folder_path.empty()) rmdir(folder_path.c_str());
  return removed ? 1 : 0;
}

// Reports the outcome and returns the exit status: 1 only when removal failed.
int Forget(const std::string& path) {
  if (path.empty()) {
    std::puts(
        "nubbo123: there is no record of answers to forget (neither HOME nor XDG_STATE_HOME is "
        "set)");
    return 0;
  }
  std::string why;
  int removed = RemoveRecord(path, &why);
  if (removed < 0) {
    std::fprintf(stderr, "nubbo123: cannot remove %s: %s\n", path.c_str(), why.c_str());
    return 1;
  }
  if (removed == 0) {
    std::puts("nubbo123: there is no record of answers to forget");
    return 0;
  }
  std::printf("nubbo123: the record of answers is forgotten (%s removed)\n", path.c_str());
  return 0;
}

}  // namespace progress
