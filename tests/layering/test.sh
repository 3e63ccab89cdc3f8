#!/usr/bin/env bash
# The layering check on a small tree of its own: each arrow that runs the wrong way fails with a
# line naming the file and the include, and a tree that keeps the rules passes. The wrong arrows
# share one scan: the check reports every one it finds, not the first.
set -uo pipefail
check=$(cd "$(dirname "$0")/../.." && pwd)/scripts/check-layering.sh
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

put() { mkdir -p "$tree/$(dirname "$1")"; printf '%s\n' "$2" >"$tree/$1"; }

# A tree that keeps the rules.
put platform/platform.h '#pragma once'
put platform/sdl/sdl.cpp $'#include <SDL.h>\n#include "platform/platform.h"'
put game/menu.cpp $'#include "platform/platform.h"\n#include "game/nubbo1.h"\n#include "local.h"'
put progress/tracker.cpp $'#include "game/nubbo1.h"\n#include "files/folders.h"'
put desktop/main.cpp $'#include "progress/progress.h"\n#include "platform/sdl/sdl.h"'
put tests/game/game_test.cpp $'#include "tests/game/harness.h"\n#include "platform/headless/headless.h"'
put scripts/measure/probe.c '#include <stdio.h>'
out=$("$check" "$tree" 2>&1) || fail "a tree that keeps the rules was refused: $out"

# Each case: a file, its text, and the line the check must print for it.
cases=(
  "game/menu2.cpp|#include \"progress/progress.h\"|game/menu2.cpp:1: game may not include \"progress/progress.h\""
  "files/folders.cpp|#include \"desktop/commands.h\"|files/folders.cpp:1: files may not include \"desktop/commands.h\""
  "progress/record.cpp|  #  include \"platform/sdl/sdl.h\"|progress/record.cpp:1: progress may not include \"platform/sdl/sdl.h\""
  "voxfile/voxfile.cpp|#include \"tools/shptool/shpfile.h\"|voxfile/voxfile.cpp:1: voxfile may not include \"tools/shptool/shpfile.h\""
  "voice/voice.cpp|#include <SDL_audio.h>|voice/voice.cpp:1: voice may not include <SDL_audio.h>"
  "cgraph/draw.cpp|int x = SDL_GetTicks();|SDL used outside platform/sdl/"
  "newfolder/thing.cpp|#include \"game/nubbo1.h\"|newfolder/thing.cpp:1: no rule for the folder newfolder"
)
# All the wrong files in the tree at once, one scan: each is named in its own line.
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected <<<"$entry"
  put "$file" "$text"
done
out=$("$check" "$tree" 2>&1) && fail "a tree with ${#cases[@]} wrong arrows passed the check"
for entry in "${cases[@]}"; do
  IFS='|' read -r file text expected <<<"$entry"
  [[ $out == *"$expected"* ]] || fail "$file ($text): expected \"$expected\" in: $out"
  rm "$tree/$file"
done
out=$("$check" "$tree" 2>&1) || fail "the tree kept the rules again, yet was refused: $out"
[ "$failed" -eq 0 ] && echo "layering check: every wrong arrow named, the right tree passes"
exit "$failed"
