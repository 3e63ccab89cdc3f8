// The children on the desktop: who plays (named with --child, or picked on the screen "Who is
// playing?"), their choices in the menu remembered and given back, their rows in the record, and
// how long the record keeps them. The game itself knows none of this: it is given the keys a
// child would press to turn the menu to their choices, and its choices are read back from it.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "desktop/answers.h"
#include "desktop/commands.h"
#include "desktop/practice.h"
#include "desktop/switches.h"
#include "game/nubbo1.h"
#include "platform/platform.h"
#include "platform/sdl/sdl_hooks.h"
#include "progress/children.h"
#include "progress/progress.h"
#include "progress/record.h"

namespace desktop {

namespace {

// This run's state, for the program platform::Run calls and the back end's hooks.
struct Session {
  std::string path;  // the children file; empty: nowhere to keep one
  progress::Children children;
  bool writable = true;  // false when the file could not be read at all: never written over
  bool pick = false;     // show "Who is playing?" first
  std::string child;     // who plays; empty: the unnamed player
  bool add = false;      // `child` is new: added once the game has a window to play in
  bool started = false;  // the game's window is up
  progress::Choices remembered;
  bool applied = false;  // the remembered choices were given to the menu
};
Session session;

// The PC's scan codes of the arrow keys that turn the menu to 1-10 and to the boy.
constexpr std::uint8_t kScanDown = 80;
constexpr std::uint8_t kScanRight = 77;

// Changes the file as it is now (another game may have changed it since this one read it); false
// when it could not be, said once.
bool Change(const std::function<bool(progress::Children*)>& change) {
  if (!session.writable || session.path.empty()) return false;
  std::string why;
  progress::Children now;
  if (progress::ChangeChildrenFile(session.path, change, &now, &why) ==
      progress::ChildrenChange::kFailed) {
    Say("the children and their choices are not kept: " + session.path + ": " + why);
    session.writable = false;  // said once; play goes on
    return false;
  }
  session.children = now;
  return true;
}

// The menu's choices as the game holds them now.
progress::Choices Shown() { return {Range == 10 ? 10 : 20, Gender == 1}; }

// Keeps what the player chose, when it differs from what was remembered: only this player's
// choices, into the file as it is now.
void NoticeChoices() {
  progress::Choices now = Shown();
  if (now == session.remembered) return;
  session.remembered = now;
  const std::string child = session.child;
  Change([&](progress::Children* children) {
    progress::Choices* kept = children->ChoicesOf(child);
    if (kept == nullptr || *kept == now) return false;
    *kept = now;
    return true;
  });
}

// The game waits for a key: the first time (the menu, at 1-20 and the girl), it is given the keys
// that turn it to the remembered choices; after that, a change the player made is kept.
void OnKeyWait() {
  if (!session.applied) {
    session.applied = true;
    if (session.remembered.range == 10) platform::sdl_hooks::PushStroke(0, kScanDown);
    if (session.remembered.boy) platform::sdl_hooks::PushStroke(0, kScanRight);
    return;
  }
  NoticeChoices();
}

// Adds the child named with --child to the file as it is now; false when there is no room.
bool AddChild() {
  const std::string name = session.child;
  bool full = false;
  Change([&](progress::Children* children) {
    if (children->Find(name) != nullptr) return false;  // another game added them meanwhile
    if (children->children.size() >= progress::kMaxChildren) {
      full = true;
      return false;
    }
    children->children.push_back({name, progress::FreePicture(*children), {}});
    return true;
  });
  if (full) {
    Say("there are already 8 children (nubbo123 --children lists them): " + name +
        " cannot be added");
  }
  return !full;
}

int PlayProgram() {
  session.started = true;
  if (session.add && !AddChild()) return 1;
  if (session.pick) {
    int chosen = PickChild(session.children, 0);
    if (chosen < 0) return 0;  // Esc on "Who is playing?" leaves, as Esc in the menu does
    session.child = session.children.children[chosen].name;
  }
  // Switch access is each child's own: given now, it is kept as theirs; else theirs is used.
  if (progress::Child* kept = session.children.Find(session.child)) {
    std::string words = kept->switches;
    if (FollowChild(&words)) {
      kept->switches = words;
      const std::string child = session.child;
      Change([&](progress::Children* children) {
        progress::Child* now = children->Find(child);
        if (now == nullptr || now->switches == words) return false;
        now->switches = words;
        return true;
      });
    }
  }
  if (const progress::Choices* choices = session.children.ChoicesOf(session.child))
    session.remembered = *choices;
  session.applied = false;
  progress::InstallAnswerRecord(session.child);
  if (const progress::Practice* practice = session.children.PracticeOf(session.child)) {
    progress::Practice wanted = *practice;
    const std::string child = session.child;
    // The options' practice is kept for this child, into the file as it is now.
    if (ApplyPracticeOptions(&wanted) && !Change([&](progress::Children* children) {
          progress::Practice* kept = children->PracticeOf(child);
          if (kept == nullptr || *kept == wanted) return false;
          *kept = wanted;
          return true;
        })) {
      if (progress::Practice* here = session.children.PracticeOf(child)) *here = wanted;
    }
    InstallPractice(wanted, child);
  }
  platform::sdl_hooks::SetKeyWaitHook(OnKeyWait);
  int status = NubboMain();
  platform::sdl_hooks::SetKeyWaitHook(nullptr);
  NoticeChoices();
  return status;
}

// Reads the children file into the session, saying in one line what was wrong with it; `after`
// says what follows from a file that cannot be read ("playing without it").
void Load(const char* after) {
  session = Session{};
  session.path = progress::ChildrenPath();
  if (session.path.empty()) return;
  std::string problem;
  session.writable = progress::ReadChildrenFile(session.path, &session.children, &problem);
  if (!session.writable) {
    Say("the children file " + session.path + " cannot be read (" + problem + ")" + after);
  } else if (!problem.empty()) {
    Say("the children file " + session.path + " is damaged (" + problem +
        "): that line is left out, and the file is kept as it is beside the next one written");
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
  Load(": playing without it");
  if (child != nullptr) {
    if (const char* problem = progress::ChildNameProblem(*child)) {
      Say("--child cannot name '" + *child + "': " + problem);
      return 2;
    }
    const progress::Child* known = session.children.Find(*child);
    if (known == nullptr && session.children.children.size() >= progress::kMaxChildren) {
      Say("there are already 8 children (nubbo123 --children lists them): " + *child +
          " cannot be added");
      return 1;
    }
    // The name as the family first wrote it (a name differing only in case or form is theirs).
    session.child = known != nullptr ? known->name : *child;
    session.add = known == nullptr;
  } else if (session.children.children.size() == 1) {
    session.child = session.children.children[0].name;
  } else {
    session.pick = session.children.children.size() >= 2;
  }
  DropOldRows();
  int status = platform::Run(PlayProgram);
  if (session.add && !session.started) {
    Say(session.child + " is not added to the children: the game could not start, so " +
        session.child + " has not played");
  }
  return status;
}

const std::string* PlayingChild() { return session.child.empty() ? nullptr : &session.child; }

int ListChildren(const Args&) {
  Load(": no children are listed");
  if (session.children.children.empty()) {
    std::printf("No children are named yet: nubbo123 --child NAME plays as NAME and adds them.\n");
  }
  for (const progress::Child& child : session.children.children) {
    std::string practice;
    if (child.practice.numbers != 0)
      practice += ", practises " + progress::NumberSetText(child.practice.numbers);
    if (child.practice.missed_first) practice += ", the missed ones sooner";
    switch_access::Settings switches;
    std::string why;
    const char* by = "";
    if (!child.switches.empty() && switch_access::ParseSettings(child.switches, &switches, &why)) {
      by = switches.mode == switch_access::Mode::TwoSwitches ? ", two switches"
           : switches.mode == switch_access::Mode::OneSwitch ? ", one switch"
                                                             : "";
    }
    std::printf("%-12s %-8s 1-%d, %s%s%s\n", child.name.c_str(),
                std::string(progress::kAnimals[child.picture]).c_str(), child.choices.range,
                child.choices.boy ? "boy" : "girl", by, practice.c_str());
  }
  std::printf("The record is kept for %s.\n",
              session.children.keep == progress::Keep::ThreeMonths ? "3 months"
              : session.children.keep == progress::Keep::OneYear   ? "1 year"
                                                                 : "as long as it is not removed");
  return 0;
}

int KeepRecord(const Args& args) {
  progress::Keep keep;
  if (!progress::ParseKeep(args[0], &keep)) {
    Say("--keep-record takes 3m, 1y or always, not '" + args[0] + "'");
    return 2;
  }
  Load(": the setting is not changed");
  if (session.path.empty()) {
    Say("there is nowhere to keep the setting: neither HOME nor XDG_STATE_HOME is set");
    return 1;
  }
  if (!session.writable) return 1;
  std::string why;
  progress::Children now;
  if (progress::ChangeChildrenFile(
          session.path,
          [&](progress::Children* children) {
            if (children->keep == keep) return false;
            children->keep = keep;
            return true;
          },
          &now, &why) == progress::ChildrenChange::kFailed) {
    Say("cannot keep the setting in " + session.path + ": " + why);
    return 1;
  }
  session.children = now;
  DropOldRows();
  std::printf("nubbo123: answers are kept for %s from now on\n",
              keep == progress::Keep::ThreeMonths ? "3 months"
              : keep == progress::Keep::OneYear   ? "1 year"
                                                  : "always");
  return 0;
}

}  // namespace desktop
