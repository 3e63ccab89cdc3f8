// Practice that fits the child: the numbers a grown-up chose for exercises one and three, and
// "the missed ones sooner", which asks again soon what this child got wrong lately. The apps hand
// the game's draw (platform::ChooseNumber) to a Chooser; without a setting it answers the number
// drawn, so the game plays as it always did.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "progress/record.h"

namespace progress {

// The numbers 1 to 20 as bits (bit n for the number n); 0 is "all of the range".
using NumberSet = std::uint32_t;

struct Practice {
  NumberSet numbers = 0;
  bool missed_first = false;
  bool operator==(const Practice&) const = default;
};

// "6,9", "1-5", "11-20,3" (spaces allowed) into a set; false for anything else (a number
// outside 1 to 20, a range backwards, an empty list). "all" is the empty set.
bool ParseNumberSet(std::string_view text, NumberSet* numbers);
// The set in the shortest words ParseNumberSet reads back: "1-5,9"; "all" for the empty set.
std::string NumberSetText(NumberSet numbers);

// Leitner boxes: a miss puts a number in box 0, each right answer moves it one box up.
// A number never answered starts in kUnseenBox; the top box is a number known for now.
constexpr int kTopBox = 3;
constexpr int kUnseenBox = 2;

// The numbers missed most by one child, for the parents.
struct Missed {
  int number = 0;
  int recent = 0;   // misses in the last kRecentDays
  int earlier = 0;  // misses in the kRecentDays before them
};
constexpr long long kRecentDays = 7;
// The child's numbers of exercises one and three missed in the last two kRecentDays, most
// missed lately first, at most `count` of them. A wrong count of cats names no number in the
// record and is left out.
std::vector<Missed> MissedMost(const Record& record, std::string_view child, int count = 5);

class Chooser {
 public:
  Chooser(Practice practice, std::uint32_t seed) : practice_(practice), random_(seed) {}
  // What the child answered before (the record's rows of this child, oldest first).
  void Learn(const Record& record, std::string_view child);
  // The number to ask after the game drew `drawn` from 1 to `range`.
  int Choose(int drawn, int range);
  // The answer to the last number chosen: `asked` as the record names it (0 when it does not, as
  // for a wrong count of cats), and whether it was right.
  void Answered(int exercise, int asked, bool right);
  int Box(int number) const { return number >= 1 && number <= 20 ? box_[number] : kUnseenBox; }
  // How many of the last answers were right, and of how many (at most kRecentAnswers).
  static constexpr int kRecentAnswers = 20;
  double RecentRight() const;

 private:
  Practice practice_;
  std::mt19937 random_;
  int box_[21] = {kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox,
                  kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox,
                  kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox, kUnseenBox,
                  kUnseenBox, kUnseenBox, kUnseenBox};
  std::vector<bool> recent_;  // the last answers, right or not, oldest first
  int last_chosen_ = 0;
  void Note(int number, bool right);
};

}  // namespace progress
