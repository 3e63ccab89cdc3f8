// Switch access in the runner (--switch two|one): the script's Space and Enter are the switches,
// the scanning driver chooses, and only the chosen item's key stroke reaches the game. Trace
// lines: "<ms> scan <item>" (the frame is on it now), "<ms> scan group <first item>",
// "<ms> choose <item>", "<ms> scan waiting" (the game stopped listening: the frame is held),
// "<ms> scan listening", "<ms> scan paused" (one switch: the scan rests until a press),
// "<ms> press ignored" (a bounce, a press too short, or one while the game was not listening).
#pragma once

#include <cstdint>

#include "switch_access/scanner.h"
#include "platform/headless/headless.h"

namespace replay_switches {

// Turns switch access on for this run.
void Start(const switch_access::Settings& settings);
bool On();
// Takes a scripted key at `now` when it is a switch (Space next, Enter choose): pressed and let
// go at once, or only pressed (`down`) or only let go (`up`) for the script's down and up. False
// for any other key, which the runner types as usual.
enum class Edge { Both, Down, Up };
bool TakeKey(int ascii, int scan, std::uint32_t now, Edge edge);
// Looks at the screen, the game's state and the clock at a blocking point of the game.
void Look(std::uint32_t now, headless::Block where);
// When the driver next wants a look (switch_access::kNever when it does not).
std::uint32_t NextMove();

}  // namespace replay_switches
