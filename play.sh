#!/usr/bin/env bash
# Builds the game and starts it on the desktop, with the cat's voice. Options go to the game as
# typed (./play.sh --switch two, ./play.sh --help), and its file names are found from the folder
# play.sh was started in. It builds into build-play/, a build of its own, so the tests' build/
# keeps its tests. JOBS=N sets the build's jobs (all cores by default).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
(
  cd "$root"
  source scripts/packages.sh
  scripts/need-packages.sh "${BUILD_PACKAGES[@]}"
  cmake --preset play >/dev/null
  cmake --build --preset play -j"${JOBS:-$(nproc)}" --target nubbo123
)
# The built game finds its data beside itself (build-play/desktop/data), from any folder; without
# a display it says so in one line.
exec "$root/build-play/desktop/nubbo123" "$@"
