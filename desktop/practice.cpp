// The desktop's practice: a chooser fed by the child's earlier answers and by each answer of
// this run, handed to the game's one steering point.
#include "desktop/practice.h"

#include <ctime>
#include <memory>

#include "desktop/commands.h"
#include "desktop/answers.h"
#include "platform/platform.h"
#include "progress/record.h"

namespace desktop {

PracticeOptions PracticeAsked;

namespace {

// Owned here and empty when no practice is installed; Choose and Answered use it without a check,
// so they may be hooked only while it holds a chooser.
std::unique_ptr<progress::Chooser> chooser;

int Choose(int drawn, int range) { return chooser->Choose(drawn, range); }

void Answered(const progress::Row& row) { chooser->Answered(row.exercise, row.asked, row.right); }

}  // namespace

bool ApplyPracticeOptions(progress::Practice* practice) {
  // Kept so the result can compare the setting before and after.
  progress::Practice before = *practice;
  if (PracticeAsked.numbers_given) practice->numbers = PracticeAsked.numbers;
  // -1 keeps the child's setting; 1 turns missed-first on and 0 turns it off.
  if (PracticeAsked.missed_first >= 0) practice->missed_first = PracticeAsked.missed_first == 1;
  return !(before == *practice);
}

void InstallPractice(const progress::Practice& practice, const std::string& child) {
  if (practice == progress::Practice{}) {
    platform::SetNumberChooser(nullptr);
    progress::SetAnswerListener(nullptr);
    // Both hooks are cleared before the chooser is freed, so neither can reach it afterwards.
    chooser.reset();
    return;
  }
  chooser =
      std::make_unique<progress::Chooser>(practice, static_cast<std::uint32_t>(std::time(nullptr)));
  if (practice.missed_first) {
    progress::Record record;
    std::string why;
    if (progress::ReadRecordFile(progress::DefaultPath(), &record, &why,
                                 progress::Folder::Private)) {
      chooser->Learn(record, child);
    } else {
      // An unreadable record does not stop the practice; the chooser just starts without earlier
      // answers.
      Say("the missed numbers start afresh: the record cannot be read: " + why);
    }
  }
  // Hooked only after the chooser has learned from the record.
  platform::SetNumberChooser(Choose);
  progress::SetAnswerListener(Answered);
}

}  // namespace desktop
