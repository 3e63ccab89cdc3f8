// Practice: the number sets a grown-up types, the chooser's draw, the practice lines of the
// children file, and the numbers a child missed most.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "progress/children.h"
#include "progress/practice.h"
#include "progress/record.h"

namespace {

using progress::NumberSet;

// Builds a NumberSet as a bitmask with bit n set for each n, so Of({6, 9}) is 64 + 512 = 576; the
// callers here pass only numbers from 1 to 20.
NumberSet Of(std::initializer_list<int> numbers) {
  NumberSet set = 0;
  for (int n : numbers) set |= 1u << n;
  return set;
}

TEST(NumberSet, ReadsListsAndRangesAndRefusesTheRest) {
  struct Case {
    const char* text;
    bool ok;
    NumberSet set;
    const char* written;  // NumberSetText of the set
  };
  // Written forms are sorted, with runs of consecutive numbers shown as ranges, so "11-20,3" comes
  // back as "3,11-20"; "all" parses to the empty set 0.
  const Case cases[] = {
      {"6,9", true, Of({6, 9}), "6,9"},
      {" 1-5 ", true, Of({1, 2, 3, 4, 5}), "1-5"},
      {"11-20,3", true, Of({3, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}), "3,11-20"},
      {"7, 8", true, Of({7, 8}), "7,8"},
      {"5-5", true, Of({5}), "5"},
      {"all", true, 0, "all"},
      {"1-20", true, Of({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
       "1-20"},
      {"0", false, 0, ""},
      {"21", false, 0, ""},
      {"9-6", false, 0, ""},
      {"6,,9", false, 0, ""},
      {"6,", false, 0, ""},
      {"", false, 0, ""},
      {"-3", false, 0, ""},
      {"1-", false, 0, ""},
      {"six", false, 0, ""},
      {"007", false, 0, ""},
      {"4294967302", false, 0, ""},
  };
  for (const Case& c : cases) {
    // The seed value is not an answer in any accepted case, so a parse that reports success
    // without writing the set fails the check below.
    NumberSet set = 12345;
    EXPECT_EQ(progress::ParseNumberSet(c.text, &set), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(set, c.set) << c.text;
    EXPECT_EQ(progress::NumberSetText(set), c.written) << c.text;
  }
}

TEST(Chooser, WithoutASettingTheNumberDrawnStands) {
  // With an empty setting and seed 1, every draw from 1 to 20 comes back unchanged.
  progress::Chooser chooser({}, 1);
  for (int drawn = 1; drawn <= 20; drawn++) EXPECT_EQ(chooser.Choose(drawn, 20), drawn);
}

TEST(Chooser, ASetAsksItsNumbersInsideTheRangeAndKeepsADrawnOne) {
  progress::Chooser chooser({Of({6, 9, 15}), false}, 3);
  std::map<int, int> spread;
  // Draws cycle through 1..10, and only 6 and 9 come back, each more than 100 times of 300, so
  // numbers of the set outside 1..max are never asked.
  for (int i = 0; i < 300; i++) spread[chooser.Choose(i % 10 + 1, 10)]++;
  EXPECT_EQ(spread.size(), 2u);  // 15 lies outside 1-10
  EXPECT_GT(spread[6], 100);
  EXPECT_GT(spread[9], 100);
  // A draw that is already in the set is returned as it is.
  EXPECT_EQ(chooser.Choose(9, 10), 9);
  progress::Chooser outside({Of({15}), false}, 3);
  EXPECT_EQ(outside.Choose(4, 10), 4);  // nothing of the set in 1-10: the range, as drawn
}

TEST(Chooser, AMissGoesToTheFirstBoxAndRightAnswersClimb) {
  // The setting {0, true} means all numbers with missed numbers first; an unanswered number
  // reports kUnseenBox.
  progress::Chooser chooser({0, true}, 9);
  EXPECT_EQ(chooser.Box(7), progress::kUnseenBox);
  chooser.Choose(7, 20);
  // An exercise-3 answer carries asked 0, so the miss is charged to the number the chooser last
  // chose, 7, which drops it to box 0.
  chooser.Answered(3, 0, false);  // a wrong count of cats: the number chosen is the one missed
  EXPECT_EQ(chooser.Box(7), 0);
  // Each right exercise-1 answer lifts 7 one box, stopping at kTopBox.
  for (int i = 1; i <= 4; i++) {
    chooser.Answered(1, 7, true);
    EXPECT_EQ(chooser.Box(7), std::min(i, progress::kTopBox));
  }
  chooser.Answered(2, 7, false);  // the staircase is no practice of numbers
  EXPECT_EQ(chooser.Box(7), progress::kTopBox);
}

TEST(Chooser, LearnsOnlyItsChildsRowsFromTheRecord) {
  // The second argument is the parse's "now", set 4,000,000,000 seconds after the now that a parse
  // at 0 reports.
  progress::Record record = progress::ParseRecord(
      "time,exercise,asked,answer,right,child\n"
      "2026-01-05 10:00:00,1,7,8,0,Mia\n"
      "2026-01-05 10:01:00,1,8,8,1,Leo\n"
      "2026-01-05 10:02:00,3,12,12,1,Mia\n",
      progress::ParseRecord("", 0).now + 4000000000LL);
  progress::Chooser chooser({0, true}, 1);
  // Only Mia's rows count: her miss of 7 gives box 0, Leo's 8 stays unseen, and her right count of
  // 12 puts it in the top box.
  chooser.Learn(record, "Mia");
  EXPECT_EQ(chooser.Box(7), 0);
  EXPECT_EQ(chooser.Box(8), progress::kUnseenBox);
  EXPECT_EQ(chooser.Box(12), progress::kTopBox);
}

TEST(ChildrenFile, PracticeLinesAreReadWrittenAndRefused) {
  std::string problem;
  // A practice line's name is the rest of the line, spaces included; with no name it sets the
  // unnamed child's practice, read back through PracticeOf("").
  progress::Children children = progress::ParseChildren(
      "child owl 20 girl Mia\n"
      "child fox 10 boy Leo Junior\n"
      "practice 6,9 missed Mia\n"
      "practice all missed\n"
      "practice 1-5 plain Leo Junior\n",
      &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(children.PracticeOf("Mia")->numbers, Of({6, 9}));
  EXPECT_TRUE(children.PracticeOf("Mia")->missed_first);
  EXPECT_EQ(children.PracticeOf("")->numbers, 0u);
  EXPECT_TRUE(children.PracticeOf("")->missed_first);
  EXPECT_FALSE(children.PracticeOf("Leo Junior")->missed_first);
  EXPECT_EQ(children.PracticeOf("Nobody"), nullptr);
  // Formatting and parsing again must give equal settings for every child.
  progress::Children again = progress::ParseChildren(progress::FormatChildren(children), &problem);
  EXPECT_EQ(problem, "");
  EXPECT_EQ(*again.PracticeOf("Mia"), *children.PracticeOf("Mia"));
  EXPECT_EQ(*again.PracticeOf("Leo Junior"), *children.PracticeOf("Leo Junior"));
  EXPECT_EQ(*again.PracticeOf(""), *children.PracticeOf(""));
  // A child without a practice setting writes no practice line.
  progress::Children plain = progress::ParseChildren("child owl 20 girl Mia\n", &problem);
  EXPECT_EQ(progress::FormatChildren(plain).find("practice"), std::string::npos);

  struct Bad {
    const char* line;
    const char* problem;
  };
  const Bad bad[] = {
      {"practice 6,9 missed Tom", "line 2: practice names no child above it"},
      {"practice 0 plain Mia", "line 2: practice is: practice NUMBERS|all plain|missed NAME"},
      {"practice 6,9 often Mia", "line 2: practice is: practice NUMBERS|all plain|missed NAME"},
      {"practice", "line 2: practice is: practice NUMBERS|all plain|missed NAME"},
  };
  for (const Bad& b : bad) {
    progress::Children read =
        progress::ParseChildren(std::string("child owl 20 girl Mia\n") + b.line + "\n", &problem);
    EXPECT_EQ(problem, b.problem) << b.line;
    EXPECT_EQ(*read.PracticeOf("Mia"), progress::Practice{}) << b.line;
  }
}

TEST(MissedMost, ListsAChildsMostMissedNumbersThisWeekAndTheWeekBefore) {
  // Relative to a now of 2026-03-11, the 03-09 and 03-10 rows count as recent and the 03-01 and
  // 03-02 rows as earlier; right answers and Leo's row are not counted.
  const char* text =
      "time,exercise,asked,answer,right,child\n"
      "2026-03-01 10:00:00,1,9,6,0,Mia\n"  // the week before
      "2026-03-02 10:00:00,1,9,6,0,Mia\n"
      "2026-03-02 10:01:00,1,6,9,0,Mia\n"
      "2026-03-09 10:00:00,1,6,9,0,Mia\n"  // this week
      "2026-03-10 10:00:00,1,6,9,0,Mia\n"
      "2026-03-10 10:01:00,1,13,31,0,Mia\n"
      "2026-03-10 10:02:00,1,9,9,1,Mia\n"
      "2026-03-10 10:03:00,2,4,5,0,Mia\n"  // the staircase is left out
      "2026-03-10 10:04:00,3,0,5,0,Mia\n"  // a wrong count names no number
      "2026-03-10 10:05:00,1,12,21,0,Leo\n"
      "2026-01-01 10:05:00,1,17,71,0,Mia\n";  // too old to count
  // The now comes from a parsed one-row record, so it matches the record's own reading of the
  // timestamp.
  progress::Record now = progress::ParseRecord(
      "time,exercise,asked,answer,right,child\n"
      "2026-03-11 12:00:00,1,1,1,1,Mia\n");
  progress::Record record = progress::ParseRecord(text, now.answers[0].time);
  std::vector<progress::Missed> missed = progress::MissedMost(record, "Mia");
  ASSERT_EQ(missed.size(), 3u);
  // The order follows recent misses first: 6 (2 recent, 1 earlier), then 13 (1, 0), then 9 (0, 2).
  EXPECT_EQ(missed[0].number, 6);
  EXPECT_EQ(missed[0].recent, 2);
  EXPECT_EQ(missed[0].earlier, 1);
  EXPECT_EQ(missed[1].number, 13);
  EXPECT_EQ(missed[1].recent, 1);
  EXPECT_EQ(missed[2].number, 9);
  EXPECT_EQ(missed[2].recent, 0);
  EXPECT_EQ(missed[2].earlier, 2);
  // The third argument caps the list at that many numbers.
  EXPECT_EQ(progress::MissedMost(record, "Mia", 1).size(), 1u);
  EXPECT_TRUE(progress::MissedMost(record, "Nobody").empty());
}

}  // namespace
