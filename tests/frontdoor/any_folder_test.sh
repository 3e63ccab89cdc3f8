#!/usr/bin/env bash
# The built program started from another folder (/) as a user might type its path: it finds the
# game data through the build's link beside it and opens at the menu, where before it stopped
# with "Driver file CT-VOICE.DRV does not exist". The same program copied away from its build,
# with no data beside it or in its folder, says what it misses and ends.
#
#   any_folder_test.sh NUBBO123 RUNNER LOOK
set -euo pipefail
program=$1 runner=$2 look=$3
work=$(mktemp -d)
source "$(dirname "$0")/screen.sh"
game=
finish() {
  [ -n "$game" ] && kill -9 "$game" 2>/dev/null && wait "$game" 2>/dev/null
  stop_screen
  rm -rf "$work"
}
trap finish EXIT
runner_picture "$runner" "$work/menu.png"
start_screen
game_environment

(cd / && exec "$program") >"$work/game.txt" 2>&1 &
game=$!
if ! "$look" "$work/menu.png" 120 "$game"; then
  echo "--- the game's output:"; cat "$work/game.txt"
  exit 1
fi
if grep -n "does not exist\|Image file" "$work/game.txt"; then
  echo "the game started from / missed its data" >&2
  exit 1
fi
kill "$game"
wait "$game" 2>/dev/null || true
game=

# Away from the build and from any data: a clear line about what is missing, and an end.
mkdir "$work/elsewhere"
cp "$program" "$work/elsewhere/nubbo123"
status=0
(cd "$work/elsewhere" && exec timeout 60 ./nubbo123) >"$work/lost.txt" 2>&1 || status=$?
if [ "$status" -eq 0 ] || [ "$status" -eq 124 ] || ! grep -q "NUBBO123.SHP\|CT-VOICE.DRV" "$work/lost.txt"; then
  echo "without data the game did not say so and end (status $status):" >&2
  cat "$work/lost.txt" >&2
  exit 1
fi
echo "from /: the menu; without data: $(tr '\n' ' ' <"$work/lost.txt" | head -c 200)"
