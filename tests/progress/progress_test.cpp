// The record of answers: the tracker's reading of clips and keys, the row format, the file the
// rows go to, and the reading and wording of a record, damaged lines included.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "progress/progress.h"
#include "progress/record.h"

namespace {

namespace fs = std::filesystem;

const bool utc = [] {
  setenv("TZ", "UTC", 1);
  tzset();
  return true;
}();

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

constexpr int kKey = -2;

// Seconds of the record's day count: 2024-01-07 23:00:00, the Sunday after the rows below.
constexpr long long kNow = 19729LL * 86400 + 23 * 3600;

// One event: a clip started (or kKey, a key read) while the game showed `option` and `input`.
struct Step {
  int clip;
  int option;
  int input;
};

std::vector<std::string> Track(const std::vector<Step>& steps) {
  progress::Tracker tracker;
  std::vector<std::string> rows;
  long long now = 0;
  for (const Step& step : steps) {
    now += 1;
    if (step.clip == kKey) {
      tracker.KeyRead(now);
    } else if (auto row = tracker.ClipStarted(step.clip, {step.option, step.input}, now)) {
      rows.push_back(progress::FormatRow(*row));
    }
  }
  return rows;
}

TEST(Tracker, VerdictClipsMakeRows) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"exercise one praised: the number word asked, the last key's time",
       {{20, 1, 0}, {4, 1, 0}, {kKey, 1, 0}, {21, 1, 5}, {22, 1, 5}},
       {"1970-01-01 00:00:03,1,5,5,1,"}},
      {"exercise one corrected: 24 makes the row, the 25 after it none",
       {{20, 1, 0}, {16, 1, 0}, {kKey, 1, 0}, {kKey, 1, 0}, {24, 1, 71}, {25, 1, 71}},
       {"1970-01-01 00:00:04,1,17,71,0,"}},
      {"Esc: the next turn's prompt comes, no verdict",
       {{20, 1, 0}, {4, 1, 0}, {kKey, 1, 0}, {20, 1, 0}, {9, 1, 0}, {kKey, 1, 10}, {21, 1, 10}},
       {"1970-01-01 00:00:06,1,10,10,1,"}},
      {"exercise two: the step word after the answer, 25 corrects alone, the top praise is no row",
       {{26, 2, 0},
        {kKey, 2, 0},
        {0, 2, 4},
        {25, 2, 4},
        {kKey, 2, 1},
        {0, 2, 1},
        {21, 2, 1},
        {kKey, 2, 2},
        {1, 2, 2},
        {21, 2, 2},
        {23, 2, 2}},
       {"1970-01-01 00:00:02,2,1,4,0,", "1970-01-01 00:00:05,2,1,1,1,",
        "1970-01-01 00:00:08,2,2,2,1,"}},
      {"exercise three: the count is known only when praised",
       {{27, 3, 0}, {kKey, 3, 0}, {24, 3, 5}, {25, 3, 5}, {27, 3, 5}, {kKey, 3, 5}, {21, 3, 5}},
       {"1970-01-01 00:00:02,3,,5,0,", "1970-01-01 00:00:06,3,5,5,1,"}},
      {"exercise three after exercise one: the old number word is not its count",
       {{20, 1, 0}, {6, 1, 0}, {27, 3, 0}, {kKey, 3, 0}, {24, 3, 4}},
       {"1970-01-01 00:00:04,3,,4,0,"}},
      {"no exercise yet, or a sound that is no clip of the table",
       {{21, 0, 0}, {24, 0, 0}, {-1, 1, 0}},
       {}},
      {"a verdict with no number word heard keeps the asked number empty",
       {{kKey, 1, 3}, {24, 1, 3}},
       {"1970-01-01 00:00:01,1,,3,0,"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Track(c.steps), c.rows);
  }
}

TEST(Record, DamagedAndForeignLinesAreSkippedAndCounted) {
  const std::vector<std::string> bad = {
      "garbage",
      "time,exercise,asked",
      "2024-02-30T10:00:00,1,3,3,1",  // no such day
      "2023-02-29T10:00:00,1,3,3,1",  // no leap year
      "2024-01-01_10:00:00,1,3,3,1",  // neither the written form nor the older one
      "2024-01-01T24:00:00,1,3,3,1",
      "2024-1-01T10:00:00,1,3,3,1",
      "2024-01-01T10:00:00,4,3,3,1",  // no exercise four
      "2024-01-01T10:00:00,0,3,3,1",
      "2024-01-01T10:00:00,1,21,21,1",  // beyond the numbers asked
      "2024-01-01T10:00:00,1,0,0,0",
      "2024-01-01T10:00:00,1,3,4,1",  // praised, yet not the number asked
      "2024-01-01T10:00:00,1,3,3,0",  // corrected, yet the number asked
      "2024-01-01T10:00:00,3,,5,1",   // a right count keeps its number
      "2024-01-01T10:00:00,3,5,4,0",
      "2024-01-01T10:00:00,1,3,3,1,Leo,x",      // a seventh field: a comma in a name unquoted
      "2024-01-01T10:00:00,1,3,3,1,\"Leo",      // a quote left open
      "2024-01-01T10:00:00,1,3,3,1,\"Le\"o\"",  // a quote inside not doubled
      "2024-01-01T10:00:00,1,3,3,1,Le\"o",      // a quote in a name unquoted
      "2024-01-01T10:00:00,1,3,3,1,\"Leo\"x",   // text after the closing quote
      "2024-01-01T10:00:00,1,3,3,1,Le\to",      // a control character
      "2024-01-01T10:00:00,1,3,3,1, Leo",       // a space the game trims
      "2024-01-01T10:00:00,1,3,3,1,\xc3(",      // broken UTF-8
      "2024-01-01T10:00:00,1,3,3,1,\xc0\xaf",   // an overlong slash
      "2024-01-01T10:00:00,1,3,3,1,12345678901234567890123456789012345678901",  // 41 characters
      "2024-01-01T10:00:00,1,3,3",
      "2024-01-01T10:00:00,1,3,+3,1",
      "2024-01-01T10:00:00,1,3, 3,1",
      "2024-01-01T10:00:00,1,3,100,0",  // the field holds two digits
      "2024-01-01T10:00:00,1,3,-1,0",
      "2024-01-01T10:00:00,1,3,3,2",
      "\xff\xfe\x00\x01 binary",
      "\"2024-01-01T10:00:00\",1,3,3,1",
      std::string(100000, ','),
  };
  const std::string good =
      "2024-01-01T10:00:00,1,3,3,1\n"
      "2024-01-01T10:00:05,2,2,3,0\r\n"
      "2024-01-01T10:00:09,3,,7,0\n"
      "2024-02-29T23:59:59,3,5,5,1\n";
  for (const std::string& line : bad) {
    SCOPED_TRACE(line.substr(0, 60));
    progress::Record record =
        progress::ParseRecord(std::string(progress::kHeader) + "\n" + line + "\n" + good);
    EXPECT_EQ(record.skipped, 1);
    EXPECT_EQ(record.answers.size(), 4u);
  }
  progress::Record record = progress::ParseRecord(good + "\n\n");
  EXPECT_EQ(record.skipped, 0);
  ASSERT_EQ(record.answers.size(), 4u);
  EXPECT_EQ(record.answers[1].exercise, 2);
  EXPECT_EQ(record.answers[1].asked, 2);
  EXPECT_EQ(record.answers[1].answer, 3);
  EXPECT_FALSE(record.answers[1].right);
  EXPECT_EQ(record.answers[2].asked, 0);
}

// The shared table of names and the fields that hold them (the page's tests read it too).
struct NameField {
  std::string child;
  std::string field;  // as written at the end of the row
};
std::vector<NameField> CsvNames() {
  std::vector<NameField> names;
  std::istringstream text(ReadFile(NUBBO_CSV_NAMES));
  for (std::string line; std::getline(text, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      ADD_FAILURE() << "a line of " << NUBBO_CSV_NAMES << " without a tab: " << line;
      continue;
    }
    names.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return names;
}

TEST(Record, ChildNamesGoThroughTheCsvAndBack) {
  std::string forty_accented;
  for (int i = 0; i < 40; i++) forty_accented += "\xc3\xa9";  // 40 characters in 80 bytes
  std::vector<NameField> cases = CsvNames();
  ASSERT_GT(cases.size(), 10u);
  cases.push_back({"", ""});
  cases.push_back({"\"", "\"\"\"\""});
  cases.push_back({forty_accented, forty_accented});
  for (const NameField& c : cases) {
    SCOPED_TRACE(c.child);
    progress::Row row;
    row.time = 60;
    row.exercise = 1;
    row.asked = 3;
    row.answer = 3;
    row.right = true;
    row.child = c.child;
    const std::string line = progress::FormatRow(row);
    EXPECT_EQ(line, "1970-01-01 00:01:00,1,3,3,1," + c.field);
    // No cell a spreadsheet would run: each starts with a digit, or is quoted.
    for (std::size_t start = 0; start <= line.size();) {
      std::size_t comma = line.find(',', start);
      if (start < line.size()) {
        EXPECT_EQ(std::string("=+-@\t\r").find(line[start]), std::string::npos) << line;
      }
      if (comma == std::string::npos || line[start] == '"') break;
      start = comma + 1;
    }
    progress::Record record = progress::ParseRecord(line + "\n", kNow);
    ASSERT_EQ(record.answers.size(), 1u);
    EXPECT_EQ(record.skipped, 0);
    EXPECT_EQ(record.answers[0].child, c.child);
  }
  // Fields the game never wrote, and one from a record written before the guard, which reads
  // as it stands.
  for (const char* field : {"\"'=1\"\"", "=1,2", "\"a\"b\""}) {
    EXPECT_EQ(
        progress::ParseRecord(std::string("1970-01-01 00:01:00,1,3,3,1,") + field, kNow).skipped, 1)
        << field;
  }
  progress::Record older = progress::ParseRecord("1970-01-01 00:01:00,1,3,3,1,'Kai\n", kNow);
  ASSERT_EQ(older.answers.size(), 1u);
  EXPECT_EQ(older.answers[0].child, "'Kai");
  // Tabs and carriage returns are no names, but a field of them is guarded as well.
  EXPECT_EQ(progress::CsvField("\tx"), "\"'\tx\"");
  EXPECT_EQ(progress::CsvField("\r1"), "\"'\r1\"");
}

TEST(Record, ChildNamesTheGameRefuses) {
  struct Case {
    std::string name;
    bool fine;
  };
  const Case cases[] = {
      {"Leo", true},
      {"Mia, the elder", true},
      {"\xe5\xb0\x8f\xe6\x98\x8e", true},  // CJK
      {"\xf0\x9f\xa6\x8a Fox", true},      // an emoji: four bytes
      {std::string(40, 'a'), true},
      {std::string(41, 'a'), false},
      {"", false},
      {" Leo", false},
      {"Leo ", false},
      {"Le\no", false},
      {"Le\x7fo", false},
      {"Le\xc2\x85o", false},      // a C1 control (NEL)
      {"Le\xe2\x80\xa8o", false},  // a line separator
      {"Le\xffo", false},
      {"Le\xed\xa0\x80o", false},  // a surrogate
      {"\xe2\x82", false},         // cut short
      {std::string("Le\0o", 4), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progress::ChildNameProblem(c.name) == nullptr, c.fine);
  }
}

TEST(Record, AnOldRecordIsTheUnnamedChildsAndOneChildCanBeShown) {
  const std::string text = std::string(progress::kHeaderWithoutChild) +
                           "\n"
                           "2024-01-01 10:00:00,1,3,3,1\n"
                           "2024-01-01 10:00:05,1,4,4,1,Leo\n"
                           "2024-01-01 10:00:09,1,5,6,0,\"Mia, the elder\"\n"
                           "2024-01-01 10:00:12,1,6,6,1,\n"
                           "2024-01-01 10:00:15,1,7,7,1,Leo\n";
  progress::Record record = progress::ParseRecord(text, kNow);
  EXPECT_EQ(record.skipped, 0);
  EXPECT_EQ(progress::ChildrenIn(record), (std::vector<std::string>{"", "Leo", "Mia, the elder"}));
  struct Case {
    const char* child;
    std::vector<int> asked;
  };
  const Case cases[] = {
      {"", {3, 6}}, {"Leo", {4, 7}}, {"Mia, the elder", {5}}, {"Mia", {}}, {"leo", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    std::vector<int> asked;
    for (const progress::Answer& answer : progress::OnlyChild(record, c.child).answers)
      asked.push_back(answer.asked);
    EXPECT_EQ(asked, c.asked);
  }
}

// Rows from a start time: each "E,asked,answer,right" a `step` of seconds after the one before.
std::string Rows(const std::string& start, int step, const std::vector<std::string>& rows) {
  std::tm tm{};
  strptime(start.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
  std::time_t t = timegm(&tm);
  std::string text;
  for (const std::string& row : rows) {
    char when[32];
    std::tm at{};
    gmtime_r(&t, &at);
    std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%S", &at);
    text += std::string(when) + "," + row + "\n";
    t += step;
  }
  return text;
}

std::vector<std::string> Repeat(int times, const std::string& row) {
  return std::vector<std::string>(times, row);
}

std::vector<std::string> Climb(int top, int wrong_at = 0) {
  std::vector<std::string> rows;
  for (int step = 1; step <= top; step++) {
    if (step == wrong_at) rows.push_back("2," + std::to_string(step) + ",9,0");
    rows.push_back("2," + std::to_string(step) + "," + std::to_string(step) + ",1");
  }
  return rows;
}

TEST(Record, TheLastSessionInWords) {
  // Monday's play, then Tuesday (2 January 2024): 14 numbers read, 11 right, two climbs to 10,
  // 6 cat counts, 4 right, over 12 minutes.
  std::vector<std::string> tuesday = Repeat(11, "1,4,4,1");
  for (const std::string& row : Repeat(3, "1,6,7,0")) tuesday.push_back(row);
  for (int climb = 0; climb < 2; climb++)
    for (const std::string& row : Climb(10, climb == 0 ? 4 : 0)) tuesday.push_back(row);
  for (const std::string& row : Repeat(4, "3,5,5,1")) tuesday.push_back(row);
  for (const std::string& row : Repeat(2, "3,,2,0")) tuesday.push_back(row);
  ASSERT_EQ(tuesday.size(), 41u);
  std::string text = Rows("2024-01-01T18:00:00", 20, Repeat(5, "1,2,2,1")) +
                     Rows("2024-01-02T08:00:00", 18, tuesday);  // 40 gaps of 18 s: 12 minutes
  EXPECT_EQ(progress::LastSession(progress::ParseRecord(text, kNow)),
            "Tuesday, 12 minutes: read 14 numbers, 11 right; climbed the stairs to 10 twice; "
            "counted cats 6 times, 4 right.");

  struct Case {
    const char* name;
    std::string text;
    std::string words;
  };
  const Case cases[] = {
      {"one answer", Rows("2024-01-06T10:00:00", 1, {"1,3,3,1"}),
       "Saturday, 1 minute: read 1 number, 1 right."},
      {"a gap of 30 minutes keeps the session, 31 ends it",
       Rows("2024-01-07T10:00:00", 1800, {"1,3,3,1", "1,3,4,0"}) +
           Rows("2024-01-07T11:01:00", 60, {"3,,2,0"}),
       "Sunday, 1 minute: counted cats once, 0 right."},
      {"climbs of different heights, and Esc at step 1",
       Rows("2024-01-03T10:00:00", 10,
            [] {
              std::vector<std::string> rows = Climb(3);
              for (const std::string& row : Climb(2)) rows.push_back(row);
              for (const std::string& row : Climb(2)) rows.push_back(row);
              return rows;
            }()),
       "Wednesday, 1 minute: climbed the stairs to 3 once and to 2 twice."},
      {"stairs tried, no step climbed", Rows("2024-01-04T10:00:00", 10, {"2,1,5,0", "2,1,7,0"}),
       "Thursday, 1 minute: tried the stairs once."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(progress::LastSession(progress::ParseRecord(c.text, kNow)), c.words);
  }
  EXPECT_EQ(progress::LastSession(progress::ParseRecord("")), "");
}

// The minutes of each session go to the day it began; a session over midnight stays whole on its
// first day, a clock set back starts a new one, and days outside the window are left out.
TEST(Record, MinutesOnEachDay) {
  const long long day = 19724;  // 2024-01-02
  std::string text =
      "2023-12-01 10:00:00,1,2,2,1,\n"  // weeks before the window
      "2023-12-31 10:00:00,1,2,2,1,\n"  // day 0 of 3: one answer is a minute
      "2024-01-01 23:55:00,1,2,2,1,\n"  // over midnight: 10 minutes on the first day
      "2024-01-02 00:05:00,1,2,2,1,\n"
      "2024-01-02 09:00:00,1,2,2,1,\n"  // 3 minutes...
      "2024-01-02 09:03:00,1,2,2,1,\n"
      "2024-01-02 08:00:00,1,2,2,1,\n";  // ...then the clock set back an hour: a new one
  EXPECT_EQ(progress::MinutesByDay(progress::ParseRecord(text, day * 86400 + 43200), day, 3),
            (std::vector<int>{1, 10, 4}));
  EXPECT_EQ(progress::MinutesByDay(progress::ParseRecord("", day * 86400), day, 14),
            std::vector<int>(14, 0));
}

// A saved file holds the rows as the game writes them (an older row gets its empty child field,
// a name its quotes and guard), in their order, and none of the lines the summary leaves out.
TEST(Record, SavedRowsAreWrittenAsTheGameWritesThem) {
  const std::string text =
      "time,exercise,asked,answer,right\n"
      "2024-01-02T10:00:00,1,3,3,1\r\n"
      "2024-01-02 10:00:05,1,4,9,1,Mia\n"  // praise for a wrong number: no row
      "2024-01-02 10:00:09,2,4,4,1,\"=Leo, 2\"\n"
      "not a row\n"
      "2024-01-02 10:00:20,3,,6,0,Mia\n";
  EXPECT_EQ(progress::SavedRows(text),
            (std::vector<std::string>{"2024-01-02T10:00:00,1,3,3,1,",
                                      "2024-01-02 10:00:09,2,4,4,1,\"'=Leo, 2\"",
                                      "2024-01-02 10:00:20,3,,6,0,Mia"}));
  const std::string mia = "Mia";
  EXPECT_EQ(progress::SavedRows(text, &mia),
            (std::vector<std::string>{"2024-01-02 10:00:20,3,,6,0,Mia"}));
  const std::string unnamed;
  EXPECT_EQ(progress::SavedRows(text, &unnamed).size(), 1u);
}

TEST(Record, FirstAnswersPerNumber) {
  std::string text =
      Rows("2024-01-02T08:00:00", 5,
           {"1,4,4,1", "1,4,5,0", "2,1,1,1", "2,2,7,0", "2,2,2,1", "3,6,6,1", "3,,2,0"});
  progress::Tally tally = progress::CountFirstAnswers(progress::ParseRecord(text, kNow));
  EXPECT_EQ(tally.asked[1][4], 2);
  EXPECT_EQ(tally.right[1][4], 1);
  // Step 2 was asked again after the wrong 7: only the first time counts.
  EXPECT_EQ(tally.asked[2][2], 1);
  EXPECT_EQ(tally.right[2][2], 0);
  EXPECT_EQ(tally.asked[2][1], 1);
  EXPECT_EQ(tally.right[2][1], 1);
  EXPECT_EQ(tally.asked[3][6], 1);
  EXPECT_EQ(tally.unknown_wrong, 1);
  std::string summary = progress::SummaryText(progress::ParseRecord(text + "junk\n", kNow));
  EXPECT_NE(summary.find("Last time: Tuesday, 1 minute:"), std::string::npos) << summary;
  // The exercises by the names the manual gives them.
  EXPECT_NE(summary.find("\nRead the number: right the first time asked / times asked\n"),
            std::string::npos);
  EXPECT_NE(summary.find("\nCount the steps: right the first time asked / times asked\n"),
            std::string::npos);
  EXPECT_NE(summary.find("\nCount the cats: right counts of each number\n"), std::string::npos);
  EXPECT_NE(summary.find("and 1 wrong count"), std::string::npos) << summary;
  EXPECT_NE(summary.find("1 line of the record could not be read and was left out."),
            std::string::npos);
  EXPECT_EQ(progress::SummaryText(progress::ParseRecord("")), "No games played yet.\n");
}

class RecordFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("progress-" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path dir_;
};

TEST_F(RecordFiles, RowsAreAppendedUnderOneHeaderInPrivateFolders) {
  fs::path path = dir_ / "state/nubbo123/progress.csv";
  progress::Row row{0, 1, 5, 5, true};
  {
    progress::RecordFile file(path.string());
    file.Append(row);
  }
  {
    progress::RecordFile file(path.string());
    row.right = false;
    row.answer = 6;
    file.Append(row);
  }
  EXPECT_EQ(Read(path),
            "time,exercise,asked,answer,right,child\n1970-01-01 00:00:00,1,5,5,1,\n1970-01-01 "
            "00:00:00,1,5,6,0,\n");
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "state/nubbo123").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(RecordFiles, AFileThatCannotBeWrittenCostsOneLineOnce) {
  fs::path target = dir_ / "elsewhere.csv";
  std::ofstream(target) << "kept\n";
  fs::create_symlink(target, dir_ / "link.csv");
  fs::create_directories(dir_ / "folder.csv");
  std::ofstream(dir_ / "plain") << "";
  struct Case {
    const char* name;
    fs::path path;
    const char* why;
  };
  const Case cases[] = {
      {"a symbolic link", dir_ / "link.csv", "it is a symbolic link"},
      {"a folder", dir_ / "folder.csv", ""},
      {"under a file", dir_ / "plain/progress.csv", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    progress::RecordFile file(c.path.string());
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) file.Append(progress::Row{0, 1, 2, 2, true});
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("the record of answers is not kept: " + c.path.string()), std::string::npos)
        << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
  EXPECT_EQ(Read(target), "kept\n");
}

TEST_F(RecordFiles, ReadingTakesRegularFilesOnlyAndTheEndOfAHugeOne) {
  progress::Record record;
  std::string why;
  EXPECT_TRUE(progress::ReadRecordFile((dir_ / "missing.csv").string(), &record, &why));
  EXPECT_TRUE(record.answers.empty());

  fs::path real = dir_ / "real.csv";
  std::ofstream(real) << "2024-01-01T10:00:00,1,3,3,1\n";
  fs::create_symlink(real, dir_ / "link.csv");
  EXPECT_FALSE(progress::ReadRecordFile((dir_ / "link.csv").string(), &record, &why));
  EXPECT_EQ(why, "it is a symbolic link");
  EXPECT_FALSE(progress::ReadRecordFile(dir_.string(), &record, &why));
  EXPECT_EQ(why, "it is not a regular file");

  // 9 MB of rows: the last 8 MB are read, from the first whole line, with nothing skipped.
  const std::string line = "2024-01-01T10:00:00,1,3,3,1\n";
  {
    std::ofstream big(dir_ / "big.csv", std::ios::binary);
    for (long long written = 0; written < (9 << 20); written += static_cast<long long>(line.size()))
      big << line;
  }
  ASSERT_TRUE(progress::ReadRecordFile((dir_ / "big.csv").string(), &record, &why)) << why;
  EXPECT_EQ(record.skipped, 0);
  EXPECT_EQ(record.answers.size(),
            static_cast<std::size_t>(progress::kMaxRecordBytes / line.size()));
}

// The fixtures shared with the page's tests (web/tests/progress-summary.test.mjs): each
// fixtures/NAME.csv with NAME.expected, lines of "now", "last", "skipped", "tally exercise number
// asked right" (every cell not named is 0) and "unknown_wrong". Those in child-fixtures/, read
// only here, may name the one "child" whose summary is expected.
class Fixtures : public ::testing::TestWithParam<const char*> {};

TEST_P(Fixtures, GiveTheirSummary) {
  int seen = 0;
  const fs::path folder = fs::path(NUBBO_PROGRESS_FIXTURES).parent_path() / GetParam();
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".csv") continue;
    seen++;
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream expected(fs::path(entry.path()).replace_extension(".expected"));
    ASSERT_TRUE(expected) << "no .expected beside it";
    long long now = -1;
    std::string last;
    const std::string* child = nullptr;
    std::string child_name;
    int skipped = -1, unknown_wrong = -1;
    progress::Tally tally;
    for (std::string line; std::getline(expected, line);) {
      std::istringstream words(line);
      std::string key;
      words >> key;
      if (key == "now") {
        std::tm tm{};
        ASSERT_NE(strptime(line.c_str() + 4, "%Y-%m-%d %H:%M:%S", &tm), nullptr) << line;
        now = static_cast<long long>(timegm(&tm));
      } else if (key == "last") {
        last = line.substr(5);
      } else if (key == "child") {
        child_name = line.substr(6);
        child = &child_name;
      } else if (key == "skipped") {
        words >> skipped;
      } else if (key == "unknown_wrong") {
        words >> unknown_wrong;
      } else if (key == "tally") {
        int exercise = 0, number = 0;
        words >> exercise >> number;
        ASSERT_TRUE(exercise >= 1 && exercise <= 3 && number >= 1 && number <= 20) << line;
        words >> tally.asked[exercise][number] >> tally.right[exercise][number];
      } else {
        ASSERT_TRUE(key.empty() || key[0] == '#') << "unknown line: " << line;
      }
    }
    ASSERT_TRUE(now >= 0 && skipped >= 0 && unknown_wrong >= 0 && !last.empty())
        << "an incomplete .expected";
    progress::Record record = progress::ParseRecord(ReadFile(entry.path()), now);
    if (child != nullptr) record = progress::OnlyChild(record, *child);
    EXPECT_EQ(progress::LastSession(record), last);
    EXPECT_EQ(record.skipped, skipped);
    progress::Tally got = progress::CountFirstAnswers(record);
    EXPECT_EQ(got.unknown_wrong, unknown_wrong);
    for (int e = 1; e <= 3; e++) {
      for (int n = 1; n <= 20; n++) {
        EXPECT_EQ(got.asked[e][n], tally.asked[e][n]) << "exercise " << e << ", number " << n;
        EXPECT_EQ(got.right[e][n], tally.right[e][n]) << "exercise " << e << ", number " << n;
      }
    }
  }
  EXPECT_GT(seen, 0) << "no fixtures in " << folder;
}

INSTANTIATE_TEST_SUITE_P(Record, Fixtures, ::testing::Values("fixtures", "child-fixtures"));

TEST_F(RecordFiles, OnlyAPrivateFolderOfTheUsersOwnIsUsed) {
  fs::create_directories(dir_ / "real");
  fs::permissions(dir_ / "real", fs::perms::owner_all);
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    const char* why;
    bool needs_root;
  };
  const Case cases[] = {
      {"a symbolic link to a private folder",
       [&](const fs::path& folder) { fs::create_symlink(dir_ / "real", folder); },
       "is a symbolic link", false},
      {"a folder open to everyone",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::all);
       },
       "is open to others (mode 777, it must be 700)", false},
      {"a folder others may read",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
       },
       "is open to others (mode 755", false},
      {"another user's private folder",
       [](const fs::path& folder) {
         fs::create_directory(folder);
         fs::permissions(folder, fs::perms::owner_all);
         ASSERT_EQ(chown(folder.c_str(), 4242, 4242), 0);
       },
       "belongs to another user", true},
      {"a file where the folder should be",
       [](const fs::path& folder) { std::ofstream(folder) << ""; }, "is not a folder", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && geteuid() != 0) continue;  // only root can give a folder away
    fs::path folder = dir_ / "state" / "nubbo123";
    fs::remove_all(dir_ / "state");
    fs::create_directories(dir_ / "state");
    c.make(folder);
    std::string path = (folder / "progress.csv").string();

    progress::RecordFile file(path, progress::Folder::Private);
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; i++) file.Append(progress::Row{0, 1, 2, 2, true});
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(file.failed());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;

    progress::Record record;
    std::string why;
    EXPECT_FALSE(progress::ReadRecordFile(path, &record, &why, progress::Folder::Private));
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(progress::Forget(path), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(c.why), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(dir_ / "real"));

  // Made by the game: 0700, and used.
  std::string path = (dir_ / "fresh/state/nubbo123/progress.csv").string();
  progress::RecordFile file(path, progress::Folder::Private);
  file.Append(progress::Row{0, 1, 2, 2, true});
  EXPECT_FALSE(file.failed());
  EXPECT_EQ(fs::status(dir_ / "fresh/state/nubbo123").permissions(), fs::perms::owner_all);
  EXPECT_EQ(Read(path), "time,exercise,asked,answer,right,child\n1970-01-01 00:00:00,1,2,2,1,\n");
}

TEST_F(RecordFiles, ARecordForgottenWhileTheGamePlaysStartsAnew) {
  fs::path path = dir_ / "state/nubbo123/progress.csv";
  progress::RecordFile file(path.string(), progress::Folder::Private);
  file.Append(progress::Row{0, 1, 2, 2, true});
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(progress::Forget(path.string()), 0);
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("the record of answers is forgotten"), std::string::npos) << said;
  EXPECT_FALSE(fs::exists(path.parent_path())) << "the empty folder is left";
  file.Append(progress::Row{60, 3, 4, 4, true});
  EXPECT_FALSE(file.failed());
  EXPECT_EQ(Read(path), "time,exercise,asked,answer,right,child\n1970-01-01 00:01:00,3,4,4,1,\n");

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(progress::Forget(path.string()), 0);
  EXPECT_EQ(progress::Forget(path.string()), 0);
  said = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(said.find("there is no record of answers to forget"), std::string::npos) << said;

  // Something else kept in the folder stays, and so does the folder.
  file.Append(progress::Row{0, 1, 2, 2, true});
  std::ofstream(path.parent_path() / "other") << "kept";
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(progress::Forget(path.string()), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(Read(path.parent_path() / "other"), "kept");
}

TEST_F(RecordFiles, ALineLeftUnfinishedIsEndedBeforeTheNextRow) {
  fs::path path = dir_ / "progress.csv";
  std::ofstream(path, std::ios::binary)
      << "time,exercise,asked,answer,right\n2024-01-02 10:00:00,1,4,4,1\n2024-01-02 10:0";
  progress::RecordFile file(path.string());
  file.Append(progress::Row{0, 1, 2, 2, true});
  progress::Record record = progress::ParseRecord(Read(path), kNow);
  EXPECT_EQ(record.skipped, 1);
  EXPECT_EQ(record.answers.size(), 2u);
}

// A disk that fills up during play: a small tmpfs of this test's own (in a mount namespace, so
// nothing shows outside), and a file size limit, which cuts writes short the same way; each run
// where the machine allows it. Rows that find no room wait and go in once there is room, the
// file never holds a partial line, and "Last time" always reads what the file holds.
TEST_F(RecordFiles, AFullDiskLosesNoRowAndLeavesNoPartialLine) {
  struct Disk {
    const char* name;
    std::function<bool(const fs::path& folder)> prepare;  // false: not possible here
    std::function<void(const fs::path& folder)> fill;
    std::function<void(const fs::path& folder)> free;
  };
  const Disk disks[] = {
      {"a full tmpfs",
       [](const fs::path& folder) {
         return unshare(CLONE_NEWNS) == 0 &&
                mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                mount("nubbo-test", folder.c_str(), "tmpfs", 0, "size=16k,mode=700") == 0;
       },
       [](const fs::path& folder) {
         // Everything left goes to another file; the record's last page keeps some room.
         int filler = open((folder / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
         std::vector<char> block(4096, 'x');
         while (write(filler, block.data(), block.size()) > 0) {
         }
         close(filler);
       },
       [](const fs::path& folder) { fs::remove(folder / "filler"); }},
      {"a file size limit", [](const fs::path&) { return signal(SIGXFSZ, SIG_IGN) != SIG_ERR; },
       [](const fs::path&) {
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = 700;
         ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
       },
       [](const fs::path&) {
         rlimit limit{};
         getrlimit(RLIMIT_FSIZE, &limit);
         limit.rlim_cur = limit.rlim_max;
         setrlimit(RLIMIT_FSIZE, &limit);
       }},
  };
  // 2024-01-02 08:00, a Tuesday; rows 10 s apart.
  constexpr long long kStart = 19724LL * 86400 + 8 * 3600;
  int ran = 0;
  for (const Disk& disk : disks) {
    SCOPED_TRACE(disk.name);
    fs::path folder = dir_ / disk.name;
    fs::path path = folder / "nubbo123/progress.csv";
    fs::create_directories(folder);
    if (!disk.prepare(folder)) continue;
    ran++;
    progress::RecordFile file(path.string(), progress::Folder::Private);
    file.Append(progress::Row{kStart - 86400, 3, 5, 5, true});  // Monday's session
    disk.fill(folder);

    ::testing::internal::CaptureStderr();
    int appended = 0;
    auto append = [&] {
      file.Append(progress::Row{kStart + 10 * appended, 1, 4, 4, true});
      appended++;
    };
    while (file.waiting() == 0 && appended < 2000) append();
    for (int i = 0; i < 3; i++) append();
    std::string said = ::testing::internal::GetCapturedStderr();
    ASSERT_GT(file.waiting(), 0u) << "the disk never filled";
    EXPECT_FALSE(file.failed());
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("no room for the record of answers in " + path.string()), std::string::npos)
        << said;

    std::string text = Read(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    progress::Record record = progress::ParseRecord(text, kStart + 86400);
    EXPECT_EQ(record.skipped, 0);
    int written = appended - static_cast<int>(file.waiting());
    EXPECT_EQ(record.answers.size(), static_cast<std::size_t>(1 + written));
    EXPECT_NE(progress::LastSession(record).find("Tuesday, "), std::string::npos);
    EXPECT_NE(
        progress::LastSession(record).find(": read " + std::to_string(written) + " numbers, " +
                                           std::to_string(written) + " right."),
        std::string::npos)
        << progress::LastSession(record);

    // A game that ends before there is room says how many answers it could not keep.
    ::testing::internal::CaptureStderr();
    {
      progress::RecordFile other(path.string(), progress::Folder::Private);
      other.Append(progress::Row{kStart, 1, 4, 4, true});
    }
    said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(
        said.find("1 answer of the record of answers could not be kept: there was no room in"),
        std::string::npos)
        << said;

    disk.free(folder);
    append();
    EXPECT_EQ(file.waiting(), 0u);
    EXPECT_FALSE(file.failed());
    record = progress::ParseRecord(Read(path), kStart + 86400);
    EXPECT_EQ(record.skipped, 0);
    ASSERT_EQ(record.answers.size(), static_cast<std::size_t>(1 + appended));
    for (int i = 0; i < appended; i++) EXPECT_EQ(record.answers[1 + i].time, kStart + 10 * i) << i;
    EXPECT_NE(progress::LastSession(record).find(": read " + std::to_string(appended) + " numbers"),
              std::string::npos);
    umount2(folder.c_str(), MNT_DETACH);
  }
  if (ran == 0) GTEST_SKIP() << "neither a tmpfs nor a file size limit could be set up here";
}

// When some room comes back but not enough for every waiting row, as many whole rows as fit go
// in, oldest first, and the rest wait for more: on a 16 KiB tmpfs, 8 KiB freed with more than
// that waiting.
TEST_F(RecordFiles, WaitingRowsGoInAsRoomComesBack) {
  fs::path folder = dir_ / "small";
  fs::create_directories(folder);
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("nubbo-test", folder.c_str(), "tmpfs", 0, "size=16k,mode=700") != 0) {
    GTEST_SKIP() << "no tmpfs of the test's own here";
  }
  const fs::path path = folder / "nubbo123/progress.csv";
  constexpr long long kStart = 19724LL * 86400 + 8 * 3600;
  int appended = 0;
  ::testing::internal::CaptureStderr();
  {
    progress::RecordFile file(path.string(), progress::Folder::Private);
    auto append = [&] {
      file.Append(progress::Row{kStart + appended, 1, 4, 4, true, "Mia"});
      appended++;
    };
    append();
    const fs::path filler = folder / "filler";
    int fd = open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    std::vector<char> block(4096, 'x');
    while (write(fd, block.data(), block.size()) > 0) {
    }
    while (file.waiting() == 0 && appended < 2000) append();
    while (file.waiting() * 35 < 9000) append();  // more than the room to come
    const std::size_t waiting = file.waiting();
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(fs::file_size(filler)) - 8192), 0);
    append();
    EXPECT_LT(file.waiting(), waiting) << "8 KiB of room wrote none of the waiting rows";
    EXPECT_GT(file.waiting(), 0u);
    std::string text = Read(path);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    progress::Record record = progress::ParseRecord(text, kStart + 86400);
    EXPECT_EQ(record.skipped, 0);
    ASSERT_EQ(record.answers.size(), static_cast<std::size_t>(appended) - file.waiting());
    for (std::size_t i = 0; i < record.answers.size(); i++)
      EXPECT_EQ(record.answers[i].time, kStart + static_cast<long long>(i));
    // The rest go in when the game ends, once there is room.
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
  }
  std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.find("could not be kept"), std::string::npos) << said;
  progress::Record record = progress::ParseRecord(Read(path), kStart + 86400);
  EXPECT_EQ(record.skipped, 0);
  ASSERT_EQ(record.answers.size(), static_cast<std::size_t>(appended));
  for (int i = 0; i < appended; i++) EXPECT_EQ(record.answers[i].time, kStart + i);
  umount2(folder.c_str(), MNT_DETACH);
}

TEST(Summary, WithNowhereToKeepARecordItSaysSo) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(progress::PrintSummary(""), 0);
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(
      said,
      "There is nowhere to keep a record of answers: neither HOME nor XDG_STATE_HOME is set.\n");
}

}  // namespace

namespace {

// Rows older than the kept time leave the record; everything else stays byte for byte, and a
// record the game may not use is left as it is.
TEST_F(RecordFiles, OldRowsAreDroppedAndNothingElse) {
  const fs::path folder = dir_ / "nubbo123";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path path = folder / "progress.csv";
  // 2024-01-01 00:00:00 in the record's day count.
  const long long cut = 19723LL * 86400;
  const std::string kept =
      "time,exercise,asked,answer,right,child\n"
      "2024-01-01 00:00:00,1,3,3,1,Leo\r\n"
      "not a row, kept for a person to look at\n"
      "2025-06-01T10:00:00,2,1,1,1\n"
      "2024-03-01 10:00:00,3,,5,0,\"Mia, the elder\"";  // no newline at the end
  const std::string old = "2023-12-31 23:59:59,1,4,4,1,Leo\n2020-05-05 05:05:05,1,4,4,1\n";
  struct Case {
    const char* name;
    std::string text;
    int dropped;
    std::string after;
  };
  const Case cases[] = {
      {"old rows among the others",
       "time,exercise,asked,answer,right,child\n" + old + kept.substr(39), 2, kept},
      {"nothing old: the file is not written", kept, 0, kept},
      {"only the header", "time,exercise,asked,answer,right\n", 0,
       "time,exercise,asked,answer,right\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
    std::string why;
    EXPECT_EQ(progress::DropRowsBefore(path.string(), cut, &why), c.dropped) << why;
    EXPECT_EQ(Read(path), c.after);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    if (c.dropped > 0) {
      EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
      << "a new file is left";

  std::string why;
  fs::remove(path);
  EXPECT_EQ(progress::DropRowsBefore(path.string(), cut, &why), 0)
      << "a missing record is nothing to drop";
  const fs::path elsewhere = dir_ / "elsewhere.csv";
  std::ofstream(elsewhere) << old;
  fs::create_symlink(elsewhere, path);
  EXPECT_EQ(progress::DropRowsBefore(path.string(), cut, &why), -1);
  EXPECT_EQ(why, "it is a symbolic link");
  EXPECT_EQ(Read(elsewhere), old);
  fs::remove(path);
  std::ofstream(path) << old;
  fs::permissions(folder, fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(progress::DropRowsBefore(path.string(), cut, &why), -1);
  EXPECT_NE(why.find("is open to others"), std::string::npos) << why;
  EXPECT_EQ(Read(path), old);
}

// Dropping old rows while another game appends loses none of the new ones: one process appends
// 3,000 rows while another keeps adding an old row and dropping it again; and two games append at
// once. Every new row is in the file once, whole.
TEST_F(RecordFiles, PruningAndAppendingAtOnceLoseNoRow) {
  constexpr int kRows = 3000;
  const fs::path folder = dir_ / "nubbo123";
  const fs::path path = folder / "progress.csv";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  // 2024-01-02 08:00 and a year before: the old rows to drop.
  constexpr long long kStart = 19724LL * 86400 + 8 * 3600;
  constexpr long long kOld = kStart - 366 * 86400;
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  auto appender = [&](int first, int step) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    progress::RecordFile file(path.string(), progress::Folder::Private);
    for (int i = first; i < kRows; i += step) file.Append(progress::Row{kStart + i, 1, 4, 4, true});
    _exit(file.failed() || file.waiting() != 0 ? 1 : 0);
  };
  // The pruner runs until the appenders are done (its pipe closed), and prunes at least a few
  // times while they append.
  pid_t pruner = fork();
  ASSERT_GE(pruner, 0);
  if (pruner == 0) {
    close(pipe_fds[1]);
    fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
    progress::RecordFile old(path.string(), progress::Folder::Private);
    int pruned = 0;
    char byte;
    while (read(pipe_fds[0], &byte, 1) < 0 || pruned < 5) {
      old.Append(progress::Row{kOld, 1, 4, 4, true});
      std::string why;
      if (progress::DropRowsBefore(path.string(), kStart, &why) < 0) _exit(2);
      pruned++;
    }
    _exit(0);
  }
  close(pipe_fds[0]);
  std::vector<pid_t> appenders = {appender(0, 1)};
  int status = 0;
  ASSERT_EQ(waitpid(appenders[0], &status, 0), appenders[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(pipe_fds[1]);
  ASSERT_EQ(waitpid(pruner, &status, 0), pruner);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  auto count_new = [&] {
    progress::Record record = progress::ParseRecord(Read(path), kStart + 86400);
    EXPECT_EQ(record.skipped, 0);
    std::vector<int> seen(kRows, 0);
    for (const progress::Answer& answer : record.answers) {
      if (answer.time >= kStart) seen[answer.time - kStart]++;
    }
    int lost = 0;
    for (int i = 0; i < kRows; i++) {
      EXPECT_LE(seen[i], 1) << "row " << i << " twice";
      lost += seen[i] == 0;
    }
    return lost;
  };
  EXPECT_EQ(count_new(), 0) << "rows lost while old ones were dropped";

  // Two games appending at once, the rows of each interleaved.
  fs::remove(path);
  appenders = {appender(0, 2), appender(1, 2)};
  for (pid_t pid : appenders) {
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(count_new(), 0) << "rows lost by two games at once";
  EXPECT_EQ(Read(path).rfind("time,exercise", 0), 0u);
}

// One child's rows leave the record ("forget Leo's answers"), found by the name as the record
// writes it (quoted when it holds a comma); the others' rows, the unnamed child's and the lines
// that are no rows stay byte for byte.
TEST_F(RecordFiles, OneChildsRowsAreDroppedAndNothingElse) {
  const fs::path folder = dir_ / "nubbo123";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
  const fs::path path = folder / "progress.csv";
  const std::string header = "time,exercise,asked,answer,right,child\n";
  const std::string leo = "2024-01-01 00:00:00,1,3,3,1,Leo\n";
  const std::string mia = "2024-01-01 00:00:05,1,4,4,1,\"Mia, the elder\"\n";
  const std::string unnamed = "2024-01-01 00:00:09,2,1,1,1\n";
  const std::string other = "not a row, Leo\n";
  struct Case {
    std::string child;
    int dropped;
    std::string after;
  };
  const Case cases[] = {
      {"Leo", 2, header + mia + unnamed + other},
      {"Mia, the elder", 1, header + leo + unnamed + other + leo},
      {"", 1, header + leo + mia + other + leo},
      {"leo", 0, header + leo + mia + unnamed + other + leo},  // another name, not Leo's
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.child);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << header << leo << mia << unnamed << other << leo;
    std::string why;
    EXPECT_EQ(progress::DropRowsOf(path.string(), c.child, &why), c.dropped) << why;
    EXPECT_EQ(Read(path), c.after);
  }
}

}  // namespace
