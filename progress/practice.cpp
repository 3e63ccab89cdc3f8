#include "progress/practice.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace progress {
namespace {

bool ParseSmall(std::string_view text, int* value) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || text.size() > 2) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return error == std::errc() && end == text.data() + text.size() && *value >= 1 && *value <= 20;
}

bool InSet(NumberSet numbers, int n) { return (numbers >> n) & 1u; }

}  // namespace

bool ParseNumberSet(std::string_view text, NumberSet* numbers) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text == "all") {
    *numbers = 0;
    return true;
  }
  NumberSet set = 0;
  while (true) {
    std::size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    std::size_t dash = item.find('-');
    int first = 0, last = 0;
    if (dash == std::string_view::npos) {
      if (!ParseSmall(item, &first)) return false;
      last = first;
    } else if (!ParseSmall(item.substr(0, dash), &first) ||
               !ParseSmall(item.substr(dash + 1), &last) || last < first) {
      return false;
    }
    for (int n = first; n <= last; n++) set |= 1u << n;
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  *numbers = set;
  return true;
}

std::string NumberSetText(NumberSet numbers) {
  if (numbers == 0) return "all";
  std::string text;
  for (int n = 1; n <= 20; n++) {
    if (!InSet(numbers, n)) continue;
    int last = n;
    while (last < 20 && InSet(numbers, last + 1)) last++;
    if (!text.empty()) text += ',';
    text += std::to_string(n);
    if (last > n) text += (last == n + 1 ? "," : "-") + std::to_string(last);
    n = last;
  }
  return text;
}

std::vector<Missed> MissedMost(const Record& record, std::string_view child, int count) {
  Missed all[21];
  const long long recent_from = record.now - kRecentDays * 24 * 60 * 60;
  const long long earlier_from = recent_from - kRecentDays * 24 * 60 * 60;
  for (const Answer& answer : record.answers) {
    if (answer.child != child || answer.right || answer.asked < 1 || answer.asked > 20) continue;
    if (answer.exercise != 1 && answer.exercise != 3) continue;
    if (answer.time > recent_from) {
      all[answer.asked].recent++;
    } else if (answer.time > earlier_from) {
      all[answer.asked].earlier++;
    }
  }
  std::vector<Missed> missed;
  for (int n = 1; n <= 20; n++) {
    all[n].number = n;
    if (all[n].recent > 0 || all[n].earlier > 0) missed.push_back(all[n]);
  }
  std::stable_sort(missed.begin(), missed.end(), [](const Missed& a, const Missed& b) {
    return a.recent != b.recent ? a.recent > b.recent : a.earlier > b.earlier;
  });
  if (missed.size() > static_cast<std::size_t>(std::max(count, 0))) missed.resize(count);
  return missed;
}

void Chooser::Note(int number, bool right) {
  if (number >= 1 && number <= 20) box_[number] = right ? std::min(box_[number] + 1, kTopBox) : 0;
  recent_.push_back(right);
  if (recent_.size() > kRecentAnswers) recent_.erase(recent_.begin());
}

void Chooser::Learn(const Record& record, std::string_view child) {
  for (const Answer& answer : record.answers) {
    if (answer.child != child || (answer.exercise != 1 && answer.exercise != 3)) continue;
    // A wrong count of cats names no number; it still counts towards how hard the play is.
    if (answer.asked == 0) {
      recent_.push_back(answer.right);
      if (recent_.size() > kRecentAnswers) recent_.erase(recent_.begin());
      continue;
    }
    Note(answer.asked, answer.right);
  }
}

double Chooser::RecentRight() const {
  if (recent_.empty()) return 1.0;
  return static_cast<double>(std::count(recent_.begin(), recent_.end(), true)) /
         static_cast<double>(recent_.size());
}

int Chooser::Choose(int drawn, int range) {
  std::vector<int> candidates;
  for (int n = 1; n <= range && n <= 20; n++) {
    if (practice_.numbers == 0 || InSet(practice_.numbers, n)) candidates.push_back(n);
  }
  // A set with nothing inside the menu's range (11-20 while it shows 1-10) asks the whole range.
  if (candidates.empty()) {
    for (int n = 1; n <= range && n <= 20; n++) candidates.push_back(n);
  }
  bool drawn_in = std::find(candidates.begin(), candidates.end(), drawn) != candidates.end();
  std::vector<double> weights;
  if (practice_.missed_first) {
    // Each box down weighs `base` times more. Missed numbers come back sooner while the child
    // gets about three in four right; when fewer are right the known ones come more often
    // (a gentler base), when nearly all are, the missed ones more.
    double right = RecentRight();
    double base = right >= 0.9 ? 3.0 : right >= 0.75 ? 2.0 : right >= 0.5 ? 1.5 : 1.2;
    for (int n : candidates) weights.push_back(std::pow(base, kTopBox - Box(n)));
  } else {
    weights.assign(candidates.size(), 1.0);
  }
  // Equal weights are the plain spread: the number drawn stands, as without any practice.
  bool even =
      std::all_of(weights.begin(), weights.end(), [&](double w) { return w == weights[0]; });
  int chosen = drawn;
  if (!(even && drawn_in)) {
    // Our own pick from the generator's bits, so that a seed gives the same numbers everywhere.
    double total = 0;
    for (double w : weights) total += w;
    double at = static_cast<double>(random_()) / 4294967296.0 * total;
    std::size_t i = 0;
    while (i + 1 < weights.size() && at >= weights[i]) at -= weights[i++];
    chosen = candidates[i];
  }
  last_chosen_ = chosen;
  return chosen;
}

void Chooser::Answered(int exercise, int asked, bool right) {
  if (exercise != 1 && exercise != 3) return;
  Note(asked != 0 ? asked : last_chosen_, right);
}

}  // namespace progress
