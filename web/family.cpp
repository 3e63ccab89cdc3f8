// The family's facts for the page's scripts, from progress/: the page hands over the text it keeps
// (the record's rows, a parent's words) and draws what comes back (progress-view.js, practice.js
// and class-view.js, once the program is running).
#include <emscripten.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "progress/practice.h"
#include "progress/record.h"

namespace {

std::string result;  // what the last call gave, read by the page before its next call

// `text` as a JSON string. The record's names are plain UTF-8 without control characters
// (ChildNameProblem), but nothing here trusts that.
void AppendJson(std::string* out, std::string_view text) {
  *out += '"';
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += static_cast<char>(c);
    } else if (c < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      *out += "\\u00";
      *out += kHex[c >> 4];
      *out += kHex[c & 15];
    } else {
      *out += static_cast<char>(c);
    }
  }
  *out += '"';
}

void AppendCounts(std::string* out, const int (&counts)[4][21]) {
  *out += '[';
  for (int e = 0; e < 4; e++) {
    *out += e > 0 ? ",[" : "[";
    for (int n = 0; n <= 20; n++) *out += (n > 0 ? "," : "") + std::to_string(counts[e][n]);
    *out += ']';
  }
  *out += ']';
}

// The days the parents' view shows the time played on.
constexpr int kDaysShown = 14;

}  // namespace

extern "C" {

// The record `text` read at `now` (seconds as progress::Answer::time counts them; an infinite
// `now` takes rows of any time), only the answers of `child` when `one_child` is set ("" the
// unnamed), as JSON: {"answers": [[time, exercise, asked, answer, right, child], ...], "skipped",
// "now", "last": the last session in words, "asked"/"right": first answers [exercise][number],
// "unknownWrong", "days": the minutes played on each of the last 14 days, oldest first}.
EMSCRIPTEN_KEEPALIVE const char* nubbo_family_record(const char* text, double now,
                                                     const char* child, int one_child) {
  // Past any time a row can hold, and still a day count a long long keeps.
  constexpr double kLatest = 1e15;
  long long read_at =
      static_cast<long long>(std::isnan(now) ? 0 : std::clamp(now, -kLatest, kLatest));
  progress::Record record = progress::ParseRecord(text != nullptr ? text : "", read_at);
  if (one_child) record = progress::OnlyChild(record, child != nullptr ? child : "");
  result = "{\"answers\":[";
  bool first = true;
  for (const progress::Answer& a : record.answers) {
    result += first ? "[" : ",[";
    first = false;
    result += std::to_string(a.time) + ',' + std::to_string(a.exercise) + ',' +
              std::to_string(a.asked) + ',' + std::to_string(a.answer) + ',' +
              (a.right ? "1," : "0,");
    AppendJson(&result, a.child);
    result += ']';
  }
  progress::Tally tally = progress::CountFirstAnswers(record);
  result +=
      "],\"skipped\":" + std::to_string(record.skipped) + ",\"now\":" + std::to_string(read_at);
  result += ",\"last\":";
  AppendJson(&result, progress::LastSession(record));
  result += ",\"asked\":";
  AppendCounts(&result, tally.asked);
  result += ",\"right\":";
  AppendCounts(&result, tally.right);
  result += ",\"unknownWrong\":" + std::to_string(tally.unknown_wrong) + ",\"days\":[";
  long long today = read_at >= 0 ? read_at / 86400 : (read_at - 86399) / 86400;
  std::vector<int> days = progress::MinutesByDay(record, today, kDaysShown);
  for (std::size_t i = 0; i < days.size(); i++)
    result += (i > 0 ? "," : "") + std::to_string(days[i]);
  result += "]}";
  return result.c_str();
}

// The lines of `text` that are rows of the record (only `child`'s when `one_child` is set), written
// anew as the game writes them, one a line: what a saved file holds.
EMSCRIPTEN_KEEPALIVE const char* nubbo_family_saved(const char* text, const char* child,
                                                    int one_child) {
  std::string name = child != nullptr ? child : "";
  result.clear();
  for (const std::string& row :
       progress::SavedRows(text != nullptr ? text : "", one_child ? &name : nullptr)) {
    result += row + '\n';
  }
  return result.c_str();
}

// The numbers a parent typed for practice ("6,9", " 1-5 ", "all") in the shortest words the game
// reads back ("1-5,9", "all"); "" when the game could not read them.
EMSCRIPTEN_KEEPALIVE const char* nubbo_family_numbers(const char* text) {
  progress::NumberSet numbers = 0;
  bool read = text != nullptr && progress::ParseNumberSet(text, &numbers);
  result = read ? progress::NumberSetText(numbers) : "";
  return result.c_str();
}

// For each child of the record `text` (in the order of their first answer), the numbers missed
// most, read at `now` (seconds as progress::Answer::time counts them), as JSON:
// [{"child": "Leo", "missed": [[number, this week, the week before], ...]}, ...]; children with
// none left out.
EMSCRIPTEN_KEEPALIVE const char* nubbo_family_missed(const char* text, double now) {
  progress::Record record =
      progress::ParseRecord(text != nullptr ? text : "", static_cast<long long>(now));
  result = "[";
  for (const std::string& child : progress::ChildrenIn(record)) {
    std::vector<progress::Missed> missed = progress::MissedMost(record, child);
    if (missed.empty()) continue;
    if (result.size() > 1) result += ',';
    result += "{\"child\":";
    AppendJson(&result, child);
    result += ",\"missed\":[";
    for (std::size_t i = 0; i < missed.size(); i++) {
      if (i > 0) result += ',';
      result += '[' + std::to_string(missed[i].number) + ',' + std::to_string(missed[i].recent) +
                ',' + std::to_string(missed[i].earlier) + ']';
    }
    result += "]}";
  }
  result += ']';
  return result.c_str();
}

}  // extern "C"
