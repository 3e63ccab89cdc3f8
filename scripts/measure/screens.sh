#!/usr/bin/env bash
# Screenshots of the game from the headless runner, blown up 3x with nearest pixels, into docs/img/.
# Usage: scripts/measure/screens.sh [BUILD_DIR]   (default build-measure; builds nubbo-replay there)
# Needs: ImageMagick (convert). The clock seed (--time 1) fixes the random numbers: the first
# number drawn is 19, so exercise one shows a two-digit number and exercise three 19 cats.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build-measure}
if [ ! -x "$build/tools/replay/nubbo-replay" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" -j8 --target nubbo-replay >/dev/null
fi
replay=$build/tools/replay/nubbo-replay
out=$root/docs/img
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
export BLASTER="A220 I5 D1 H5 T6" SOUND="$root/data"

shot() {  # name, script text
  local name=$1 script=$2
  printf '%s\nsnap %s\n' "$script" "$work/$name.raw.png" > "$work/$name.txt"
  (cd "$work" && "$replay" --dir "$root/data" --time 1 "$work/$name.txt" > /dev/null 2> "$work/$name.trace")
  convert "$work/$name.raw.png" -filter point -resize 300% "$out/$name.png"
  echo "$out/$name.png"
}

shot menu 'sync'
shot menu-10-boy $'sync\nkey Down Right\nsync'
# Exercise one: 19 in the bubble, the first digit typed.
shot exercise1 $'sync\nkey 1\nsync\nkey 1\nsync'
# Exercise two: steps 1 to 4 climbed, the field waiting for step 5.
shot exercise2 $'sync\nkey 2\nsync\nkey 1\nsync\nkey 2\nsync\nkey 3\nsync\nkey 4\nsync'
# Exercise three: 19 cats, the first digit typed.
shot exercise3 $'sync\nkey 3\nsync\nkey 1\nsync'
