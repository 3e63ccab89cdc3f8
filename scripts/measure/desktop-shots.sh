#!/usr/bin/env bash
# Screenshots of the desktop game under Xvfb (1280 x 960) into docs/img/desktop-*.png: full screen
# and windowed with a window manager (openbox), and full screen without one.
# Usage: scripts/measure/desktop-shots.sh [BUILD_DIR]   (default build-measure, built if needed)
# Needs: xvfb, openbox, xdotool, ImageMagick (import). The numbers shown are random.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-measure}")
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target nubbo123 >/dev/null
game=$build/desktop/nubbo123
out=$root/docs/img
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export DISPLAY=:${DISPLAY_NUM:-97}

pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap cleanup EXIT
Xvfb "$DISPLAY" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
cd "$root/data"

shoot() {  # name, keys typed one by one (with a pause after each); the game started before
  local name=$1
  shift
  for key in "$@"; do xdotool key "$key"; sleep 2.5; done
  import -window root "$out/$name.png"
  echo "$out/$name.png"
}
start() { "$game" >/dev/null 2>&1 & gpid=$!; sleep 1; }
stop() { kill "$gpid"; wait "$gpid" 2>/dev/null || true; sleep 0.3; }

start; shoot desktop-no-wm; stop

openbox >/dev/null 2>&1 &
pids+=($!)
sleep 1
start; shoot desktop-menu; stop
start; shoot desktop-ex1 1 1; stop
start; shoot desktop-ex2 2 1 2 3; stop
start; shoot desktop-ex3 3; stop
NUBBO_WINDOWED=1 start; shoot desktop-windowed; stop
