#!/usr/bin/env bash
# Times the page's start against its floor in one Chromium run (web/bench/startup-bench.mjs): from
# navigation start to the first lit frame of the menu, each visit in a new tab of a warm browser
# (first, repeat and offline), medians of 9, and prints each as a ratio to the floor, the smallest
# Emscripten program that fetches the same two data files and fills the canvas from main
# (web/bench/startup-bench-floor.*, built here with the game's optimisation), with the machine's
# load beside the figures. Builds the page first (web/build.sh) unless NUBBO_STARTUP_NO_BUILD=1;
# arguments go to the script, e.g.
#   web/bench/startup-bench.sh                         # out/web
#   web/bench/startup-bench.sh --rounds 11 --trace /tmp/startup.json
#   web/bench/startup-bench.sh out/web /path/to/older/build      # before and after, side by side
# Needs what web/test.sh installs: Chromium, node and web/node_modules (npm ci in web/).
# A benchmark, not a test: its figures depend on the machine and on what else runs on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)

if [ ! -d "$root/web/node_modules/playwright-core" ]; then
  (cd "$root/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
if [ "${NUBBO_STARTUP_NO_BUILD:-0}" != 1 ]; then
  "$root/web/build.sh" >/dev/null
fi
# The floor, with the same compiler and optimisation as the game (web/CMakeLists.txt's Release:
# -O3, for the web only) and the game's two data files beside it.
floor=${NUBBO_WEB_BUILD_DIR:-$root/build-web}/startup-floor
mkdir -p "$floor/data"
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcc -O3 -DNDEBUG -s ENVIRONMENT=web -s FORCE_FILESYSTEM=1 -s MINIFY_HTML=0 \
  --pre-js "$root/web/bench/startup-bench-floor.js" --shell-file "$root/web/bench/startup-bench-floor.html" \
  "$root/web/bench/startup-bench-floor.cpp" -o "$floor/index.html"
cp "$root/data/NUBBO123.SHP" "$root/data/NUBBO123.VOX" "$floor/data/"
folders=0
for argument in "$@"; do
  case $argument in -*) ;; *) [ -d "$argument" ] && folders=$((folders + 1)) ;; esac
done
if [ $folders = 0 ]; then set -- "$@" "$root/out/web"; fi
echo "web/bench/startup-bench.sh: started at $(date -u +%H:%M) UTC, uptime:$(uptime | sed 's/.*up/ up/')"
CHROMIUM=${CHROMIUM:-$(command -v chromium || echo /usr/bin/chromium)} \
  exec node "$root/web/bench/startup-bench.mjs" --floor "$floor" "$@"
