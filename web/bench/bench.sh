#!/usr/bin/env bash
# Times the page's blits: builds bench_blits_wasm from the page's own build of the drawing
# library (WebAssembly SIMD, -O3) and runs it under node, which prints every blit's time as a
# ratio to the fastest copy, as bench_blits does on the desktop. Arguments go to taskset's CPU
# list (default 3), so the run stays on one core of a busy machine.
# Needs Debian's emscripten (apt-get install emscripten) and node.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${NUBBO_WEB_BUILD_DIR:-$root/build-web}
cpu=${1:-3}

for command in emcmake node; do
  if ! command -v "$command" >/dev/null 2>&1; then
    echo "web/bench/bench.sh: $command is not installed (apt-get install emscripten; node)" >&2
    exit 1
  fi
done
# Debian's emscripten finds its node modules (acorn and friends) here for optimised builds.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target bench_blits_wasm -j4 >/dev/null
pin=()
if command -v taskset >/dev/null 2>&1; then pin=(taskset -c "$cpu"); fi
"${pin[@]}" node "$build/bench/bench_blits_wasm.js"
