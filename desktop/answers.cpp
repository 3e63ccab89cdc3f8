// The record of answers on the desktop: from the platform's trace events and the wall clock
// into the record file.
#include "desktop/answers.h"

#include <ctime>
#include <memory>

#include "platform/platform.h"
#include "progress/progress.h"

namespace progress {

namespace {

Tracker tracker;
std::unique_ptr<RecordFile> file;
std::string child;
void (*listener)(const Row& row) = nullptr;

void OnEvent(platform::TraceEvent event, std::uint32_t, const void* tag, int) {
  std::optional<Row> row = tracker.See(event, tag, std::time(nullptr));
  if (row) {
    row->child = child;
    file->Append(*row);
    if (listener != nullptr) listener(*row);
  }
}

}  // namespace

void SetAnswerListener(void (*to)(const Row& row)) { listener = to; }

void InstallAnswerRecord(const std::string& name) {
  child = name;
  // The user's record lives only in a private folder of the user's own.
  file = std::make_unique<RecordFile>(DefaultPath(), Folder::Private);
  platform::SetTraceHook(OnEvent);
}

}  // namespace progress
