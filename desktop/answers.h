// The record of answers on the desktop: every answer into the user's record file (DefaultPath).
#pragma once

#include <string>

namespace progress {

// Hooks the desktop back end's events to a tracker whose rows go to the record file, each naming
// `child` (empty: the unnamed child). The game plays the same whether the file can be written or
// not.
void InstallAnswerRecord(const std::string& child);

struct Row;
// Also hands every row to `listener` (the practice's chooser); null: none.
void SetAnswerListener(void (*listener)(const Row& row));

}  // namespace progress
