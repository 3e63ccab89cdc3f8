// The children on the desktop: who plays (named with --child, or picked on the screen "Who is
// playing?"), their choices in the menu remembered and given back, their rows in the record, and
// how long the record keeps them. The game itself knows none of this: it is given the keys a
// child would press to turn the menu to their choices, and its choices are read back from it.
#include <cstdint>
#include <cstdio>
#include <string>

#include "desktop/commands.h"
#include "desktop/recorder.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_desktop.h"
#include "progress/children.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace desktop {

namespace {

// This run's state, for the program platform::Run calls and the back end's hooks.
struct Session {
  std::string path;  // the children file; empty: nowhere to keep one
  progress::Children children;
  bool damaged = false;  // the file had lines that could not be read: kept aside when written
  bool writable = true;  // false when the file could not be read at all: never written over
  bool pick = false;     // show "Who is playing?" first
  std::string child;     // who plays; empty: the unnamed player
  progress::Choices remembered;
  bool applied = false;  // the remembered choices were given to the menu
};
Session session;

// The PC's scan codes of the arrow keys that turn the menu to 1-10 and to the boy.
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanRight = 77;

void Save() {
  if (!session.writable || session.path.empty()) return;
  std::string why;
  if (!progress::WriteChildrenFile(session.path, session.children, session.damaged, &why)) {
    Say("the children and their choices are not kept: " + session.path + ": " + why);
    session.writable = false;  // said once; play goes on
    return;
  }
  session.damaged = false;
}

// The menu's choices as the game holds them now.
progress::Choices Shown() { return {Range == 10 ? 10 : 20, Gender == 1}; }

// Keeps what the player chose, when it differs from what was remembered.
void NoticeChoices() {
  progress::Choices now = Shown();
  if (now == session.remembered) return;
  session.remembered = now;
  if (progress::Choices* kept = session.children.ChoicesOf(session.child)) *kept = now;
  Save();
}

// The game waits for a key: the first time (the menu, at 1-20 and the girl), it is given the keys
// that turn it to the remembered choices; after that, a change the player made is kept.
void OnKeyWait() {
  if (!session.applied) {
    session.applied = true;
    if (session.remembered.range == 10) platform::sdl_desktop::PushStroke(0, kScanDown);
    if (session.remembered.boy) platform::sdl_desktop::PushStroke(0, kScanRight);
    return;
  }
  NoticeChoices();
}

int PlayProgram() {
  if (session.pick) {
    int chosen = PickChild(session.children, 0);
    if (chosen < 0) return 0;  // Esc on "Who is playing?" leaves, as Esc in the menu does
    session.child = session.children.children[chosen].name;
  }
  if (const progress::Choices* choices = session.children.ChoicesOf(session.child))
    session.remembered = *choices;
  session.applied = false;
  progress::InstallDesktopRecorder(session.child);
  platform::sdl_desktop::SetKeyWaitHook(OnKeyWait);
  int status = NubboMain();
  platform::sdl_desktop::SetKeyWaitHook(nullptr);
  NoticeChoices();
  return status;
}

// Reads the children file into the session, saying in one line what was wrong with it.
void Load() {
  session = Session{};
  session.path = progress::ChildrenPath();
  if (session.path.empty()) return;
  std::string problem;
  session.writable = progress::ReadChildrenFile(session.path, &session.children, &problem);
  if (!session.writable) {
    Say("the children file " + session.path + " cannot be read (" + problem +
        "): playing without it");
  } else if (!problem.empty()) {
    session.damaged = true;
    Say("the children file " + session.path + " is damaged (" + problem +
        "): that line is left out");
  }
}

// Drops the rows the family no longer keeps; a record that cannot be read is left as it is.
void DropOldRows() {
  long long keep = progress::KeptSeconds(session.children.keep);
  if (keep == 0) return;
  const std::string record = progress::DefaultPath();
  if (record.empty()) return;
  std::string why;
  if (progress::DropRowsBefore(record, progress::LocalNow() - keep, &why) < 0) {
    Say("old answers stay in the record: " + why);
  }
}

}  // namespace

int PlayAsChild(const std::string* child) {
  Load();
  if (child != nullptr) {
    if (const char* problem = progress::ChildNameProblem(*child)) {
      Say("--child cannot name '" + *child + "': " + problem);
      return 2;
    }
    if (session.children.Find(*child) == nullptr) {
      if (session.children.children.size() >= progress::kMaxChildren) {
        Say("there are already 8 children (nubbo123 --children lists them): " + *child +
            " cannot be added");
        return 1;
      }
      session.children.children.push_back({*child, progress::FreePicture(session.children), {}});
      Save();
    }
    session.child = *child;
  } else if (session.children.children.size() == 1) {
    session.child = session.children.children[0].name;
  } else {
    session.pick = session.children.children.size() >= 2;
  }
  DropOldRows();
  return platform::Run(PlayProgram);
}

const std::string* PlayingChild() { return session.child.empty() ? nullptr : &session.child; }

int ListChildren(const Args&) {
  Load();
  if (session.children.children.empty()) {
    std::printf("No children are named yet: nubbo123 --child NAME plays as NAME and adds them.\n");
  }
  for (const progress::Child& child : session.children.children) {
    std::printf("%-12s %-8s 1-%d, %s\n", child.name.c_str(),
                std::string(progress::kAnimals[child.picture]).c_str(), child.choices.range,
                child.choices.boy ? "boy" : "girl");
  }
  std::printf("The record is kept for %s.\n",
              session.children.keep == progress::Keep::ThreeMonths ? "3 months"
              : session.children.keep == progress::Keep::OneYear   ? "1 year"
                                                                 : "as long as it is not removed");
  return 0;
}

int KeepRecord(const Args& args) {
  Load();
  progress::Keep keep;
  if (!progress::ParseKeep(args[0], &keep)) {
    Say("--keep-record takes 3m, 1y or always, not '" + args[0] + "'");
    return 2;
  }
  if (session.path.empty()) {
    Say("there is nowhere to keep the setting: neither HOME nor XDG_STATE_HOME is set");
    return 1;
  }
  if (!session.writable) return 1;
  session.children.keep = keep;
  std::string why;
  if (!progress::WriteChildrenFile(session.path, session.children, session.damaged, &why)) {
    Say("cannot keep the setting in " + session.path + ": " + why);
    return 1;
  }
  DropOldRows();
  std::printf("nubbo123: answers are kept for %s from now on\n",
              keep == progress::Keep::ThreeMonths ? "3 months"
              : keep == progress::Keep::OneYear   ? "1 year"
                                                  : "always");
  return 0;
}

}  // namespace desktop
