// The desktop's practice: the settings --practice and --missed-first given for the child who
// plays, and the chooser the game asks for its next number.
#pragma once

#include <string>

#include "progress/practice.h"

namespace desktop {

// The options of this start; each left unset keeps the child's own setting.
struct PracticeOptions {
  bool numbers_given = false;
  progress::NumberSet numbers = 0;
  int missed_first = -1;  // -1 unset, 0 off, 1 on
};
extern PracticeOptions PracticeAsked;

// Puts this start's options into the child's setting; true when that changed it.
bool ApplyPracticeOptions(progress::Practice* practice);

// Steers the game's next number by `practice` for `child`, from their answers in the record and
// those of this run; a practice with no setting leaves the game's own draw.
void InstallPractice(const progress::Practice& practice, const std::string& child);

}  // namespace desktop
