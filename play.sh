#!/usr/bin/env bash
# Builds the game and starts it on the desktop, with the cat's voice.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}"
cmake --preset default -DNUBBO_TESTS=OFF -DNUBBO_BENCH=OFF >/dev/null
cmake --build --preset default -j"$(nproc)" --target nubbo123
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "play.sh: no display to open a window on (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
  exit 1
fi
# The game reads its data from the current folder, as it always has.
cd data && exec ../build/game/nubbo123
