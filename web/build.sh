#!/usr/bin/env bash
# Builds the game's page into out/web/ (or the folder given): index.html, index.js, index.wasm
# and index.data (the data files), voxpack.js + voxpack.wasm (the family-voice packer) and the
# "Record a voice" screen (recorder.js, recorder.css, recorder-worker.js). Any static web server
# can serve that folder.
# Needs Debian's emscripten (apt-get install emscripten).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out/web}
build=${NUBBO_WEB_BUILD_DIR:-$root/build-web}

if ! command -v emcmake >/dev/null 2>&1; then
  echo "web/build.sh: emscripten is not installed (apt-get install emscripten)" >&2
  exit 1
fi
# Debian's emscripten finds its node modules (acorn and friends) here for optimised builds.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S "$root/platform/web/page" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target nubbo-web voxpack -j"$(nproc)"

mkdir -p "$out"
for file in index.html index.js index.wasm index.data; do
  cp "$build/platform/web/$file" "$out/$file"
done
for file in voxpack.js voxpack.wasm; do
  cp "$build/voxtool/$file" "$out/$file"
done
# The "Record a voice" screen, loaded by the page as it is.
for file in recorder.js recorder.css recorder-worker.js; do
  cp "$root/platform/web/$file" "$out/$file"
done
# Build output is never committed.
if [ "$out" = "$root/out/web" ] && [ ! -e "$root/out/.gitignore" ]; then
  printf '*\n' > "$root/out/.gitignore"
fi
echo "web/build.sh: the page is in $out"
