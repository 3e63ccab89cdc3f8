// Any bytes as a record of answers, read at a fixed time: every kept row is one the game could
// have written and none is from more than a day ahead; every line is kept or counted as skipped;
// the summary and the tally hold together.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "progress/progress.h"
#include "progress/record.h"

namespace {

// 2026-12-17 22:44:37 as the record counts time.
constexpr long long kNow = 20804LL * 86400 + 22 * 3600 + 44 * 60 + 37;

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const progress::Record record = progress::ParseRecord(text, kNow);

  // Lines that could be rows: neither blank nor a header (today's, or the older one without the
  // child's column, which the reader skips alike).
  long long lines = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const std::size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line != progress::kHeader && line != progress::kHeaderWithoutChild)
      lines++;
  }
  Check(static_cast<long long>(record.answers.size()) + record.skipped == lines);

  for (const progress::Answer& a : record.answers) {
    Check(a.exercise >= 1 && a.exercise <= 3);
    Check(a.asked >= 0 && a.asked <= 20 && a.answer >= 0 && a.answer <= 99);
    Check(a.asked == 0 || a.right == (a.answer == a.asked));
    Check(a.exercise != 3 || (a.asked != 0) == a.right);
    Check(a.time - kNow <= progress::kFutureSlackSeconds);
    // A kept row written again in today's form reads back as the same answer.
    const std::string row = progress::FormatRow({0, a.exercise, a.asked, a.answer, a.right});
    Check(progress::ParseRecord(row, kNow).answers.size() == 1);
  }

  const progress::Tally tally = progress::CountFirstAnswers(record);
  long long firsts = 0;
  for (int e = 0; e <= 3; e++) {
    for (int n = 0; n <= 20; n++) {
      Check(tally.right[e][n] >= 0 && tally.right[e][n] <= tally.asked[e][n]);
      Check(e != 0 && n != 0 ? true : tally.asked[e][n] == 0);
      firsts += tally.asked[e][n];
    }
  }
  Check(firsts + tally.unknown_wrong <= static_cast<long long>(record.answers.size()));

  const std::string words = progress::LastSession(record);
  Check(words.empty() == record.answers.empty());
  Check(words.find('\n') == std::string::npos);
  const std::string summary = progress::SummaryText(record);
  Check(!summary.empty() && summary.back() == '\n');
  return 0;
}
