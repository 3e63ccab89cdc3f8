#!/usr/bin/env bash
# The front door as a newcomer finds it: ./play.sh builds the game and opens its window at the
# menu, and ./play.sh --switch two starts it with the switch's frame on its choices. Each
# start gets an X server of its own (Xvfb) and passes when the screen shows the picture the
# headless runner makes of the same screen (tests/frontdoor/look.cpp); it fails when the game
# ends first, or after a limit that leaves room for play.sh's first build on a busy machine.
#
#   scripts/front-door-test.sh     (JOBS=N for the builds, all cores by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=${JOBS:-$(nproc)}
# The runner and the looker come from the tests' build (configured once, as test.sh --quick does).
grep -qs '^NUBBO_TESTS:BOOL=ON$' build/CMakeCache.txt || cmake --preset default -DNUBBO_TESTS=ON >/dev/null
cmake --build --preset default -j"$jobs" --target nubbo-replay front_door_look >/dev/null
runner=$root/build/tools/replay/nubbo-replay
look=$root/build/tests/frontdoor/front_door_look

work=$(mktemp -d)
source tests/frontdoor/screen.sh
game=
finish() {
  if [ -n "$game" ]; then
    kill -9 "$game" 2>/dev/null || true
    wait "$game" 2>/dev/null || true
  fi
  stop_screen
  rm -rf "$work"
}
trap finish EXIT
runner_picture "$runner" "$work/menu.png"

# play_until SECONDS LOOK_OPTIONS [-- PLAY_OPTIONS]: ./play.sh PLAY_OPTIONS on a screen of its
# own until it shows the menu as the looker's options want it; the game is ended after.
play_until() {
  local limit=$1 looking=() playing=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do looking+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  playing=("$@")
  start_screen
  (game_environment && JOBS=$jobs exec ./play.sh "${playing[@]}") >"$work/play.txt" 2>&1 &
  game=$!  # play.sh ends by becoming the game
  if ! "$look" "${looking[@]}" "$work/menu.png" "$limit" "$game"; then
    echo "front door: ./play.sh ${playing[*]} did not show the menu as wanted; its output:" >&2
    tail -n 40 "$work/play.txt" >&2
    exit 1
  fi
  kill "$game"
  wait "$game" 2>/dev/null || true
  game=
  stop_screen
}

# The first start may build the whole game.
play_until 1800
echo "front door: ./play.sh opened the game at the menu"
play_until 600 --frame -- --switch two
echo "front door: ./play.sh --switch two started at the menu with the switch's frame on"
