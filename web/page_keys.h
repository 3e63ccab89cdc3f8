// What the page keeps in the browser's localStorage under its own names, and the one bit the
// scanner's frame adds for the page: shared by the program (scan.cpp) and the facts it writes for
// the page's scripts (web/make/family_facts_js.cpp).
#pragma once

namespace page {

// The children, as one JSON value (children.js).
constexpr const char* kChildrenKey = "nubbo123.children";
// The switch access settings of a family that names no child, and the first part of the key of a
// child's own ("nubbo123.scan.<name>") in pages from before a child kept them with their name.
constexpr const char* kScanKey = "nubbo123.scan";
// Set in nubbo_scan_framed's bits while the game is not listening.
constexpr int kScanWaitingBit = 1 << 30;

}  // namespace page
