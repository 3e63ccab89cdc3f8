// Switch access in the runner (--switch two|one): the script's Space and Enter are the switches,
// the scanner chooses, and only the chosen item's key stroke reaches the game. Trace lines:
// "<ms> scan <item>" (the highlight is on it now), "<ms> choose <item>", "<ms> scan paused",
// "<ms> press ignored" (a tremor's bounce, or nothing to scan).
#pragma once

#include <cstdint>

#include "access/scanner.h"

namespace replay_switches {

// Turns switch access on for this run.
void Start(const scanning::Settings& settings);
bool On();
// Takes a scripted key at `now` when it is a switch (Space next, Enter choose); false for any
// other key, which the runner types as usual.
bool TakeKey(int ascii, int scan, std::uint32_t now);
// Looks at the screen and the clock at a blocking point of the game.
void Look(std::uint32_t now);
// When the scanner next moves by itself (scanning::kNever when it does not).
std::uint32_t NextMove();

}  // namespace replay_switches
