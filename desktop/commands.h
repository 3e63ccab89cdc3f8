// The desktop program's commands, each run from one line of the option table in main.cpp.
#pragma once

#include <string>
#include <vector>

namespace desktop {

using Args = std::vector<std::string>;

// The name the game opens its voice file by; the platform maps a family's file onto it.
constexpr const char* kVoiceFileName = "NUBBO123.VOX";

// One line to the user on standard error, after the program's name.
void Say(const std::string& line);

// The family's voice: installed for this user, removed, and made from recordings.
int InstallVoice(const Args& args);
int RemoveVoice(const Args& args);
int ListPhrases(const Args& args);
int MakeVoice(const Args& args);

// The children: playing as one (named, or picked on "Who is playing?" when two or more play
// here; `child` null for none named) through platform::Run, listing them, and how long the
// record keeps answers.
int PlayAsChild(const std::string* child);
// The child playing now, named or picked; null when none is (the unnamed player, or no game).
const std::string* PlayingChild();
int ListChildren(const Args& args);
int KeepRecord(const Args& args);

}  // namespace desktop

namespace progress {
struct Children;
}  // namespace progress

namespace desktop {

// Shows "Who is playing?" inside platform::Run, `first` chosen at the start; the index of the
// child taken with Enter, or -1 when the child left with Esc.
int PickChild(const progress::Children& children, int first);
// While "Who is playing?" shows: how many children it offers (0 when it does not show), and where
// child `i`'s picture lies on the 320 x 200 screen, for switch access to frame it.
int PickerChoices();
void PickerPlace(int i, int* x1, int* y1, int* x2, int* y2);

}  // namespace desktop
