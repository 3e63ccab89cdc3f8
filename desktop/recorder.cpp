// The desktop program's recorder: the SDL back end's events, the wall clock, the record file.
#include "desktop/recorder.h"

#include <ctime>
#include <memory>

#include "platform/sdl/sdl.h"
#include "progress/progress.h"

namespace progress {

namespace {

Tracker tracker;
std::unique_ptr<RecordFile> file;
std::string child;

void OnEvent(sdl::Event event, std::uint32_t, const void* tag, int) {
  Event seen = event == sdl::Event::SoundStart ? Event::SoundStart
               : event == sdl::Event::KeyRead  ? Event::KeyRead
                                               : Event::SoundIdle;
  std::optional<Row> row = tracker.See(seen, tag, std::time(nullptr));
  if (row) {
    row->child = child;
    file->Append(*row);
  }
}

}  // namespace

void InstallDesktopRecorder(const std::string& name) {
  child = name;
  // The user's record lives only in a private folder of the user's own.
  file = std::make_unique<RecordFile>(DefaultPath(), Folder::Private);
  sdl::SetTraceHook(OnEvent);
}

}  // namespace progress
