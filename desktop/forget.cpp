// Forgetting the record of answers: all of it, or one child's rows (outcomes.h).
#include <string>

#include "desktop/outcomes.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace desktop {

// A null child forgets the whole record; otherwise only that child's rows are dropped, and the
// outcome starts as nothing to forget.
Outcome ForgetAnswers(const std::string* child) {
  Outcome outcome;
  outcome.code = Code::kNoAnswersToForget;
  outcome.every_child = child == nullptr;
  if (child != nullptr) outcome.child = *child;
  outcome.target = progress::DefaultPath();
  if (outcome.target.empty()) {
    outcome.code = Code::kNowhereToKeep;
    return outcome;
  }
  // A negative result is a failure with the reason filled in, zero means nothing was there to
  // forget, and a positive result means something was removed.
  int done = child == nullptr ? progress::RemoveRecord(outcome.target, &outcome.reason)
                              : progress::DropRowsOf(outcome.target, *child, &outcome.reason);
  if (done < 0) {
    outcome.status = 1;
    outcome.code = Code::kCannotForget;
  } else if (done > 0) {
    outcome.code = Code::kAnswersForgotten;
    // Only a single child's drop reports a row count; removing the whole record leaves rows at 0.
    outcome.rows = child == nullptr ? 0 : done;
  }
  return outcome;
}

}  // namespace desktop
