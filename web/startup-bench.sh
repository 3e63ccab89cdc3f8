#!/usr/bin/env bash
# Times the page's start against its floor in one Chromium run (web/startup-bench.mjs): from
# navigation start to the first lit frame of the menu on a first, a repeat and an offline visit
# (the last two in a new tab), medians of 9, and prints each as a ratio to the floor, the
# smallest Emscripten program that fetches the same two data files and fills the canvas from main
# (web/startup-bench-floor.*, built here). Builds the page first (web/build.sh) unless
# NUBBO_STARTUP_NO_BUILD=1; arguments go to the script, e.g.
#   web/startup-bench.sh                         # out/web
#   web/startup-bench.sh --rounds 11 --trace /tmp/startup.json
#   web/startup-bench.sh out/web /path/to/older/build      # before and after, side by side
# Needs what web/test.sh installs: Chromium, node and web/node_modules (npm ci in web/).
# A benchmark, not a test: its figures depend on the machine and on what else runs on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ ! -d "$root/web/node_modules/playwright-core" ]; then
  (cd "$root/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
if [ "${NUBBO_STARTUP_NO_BUILD:-0}" != 1 ]; then
  "$root/web/build.sh" >/dev/null
fi
# The floor, with the same compiler and the game's two data files beside it.
floor=${NUBBO_WEB_BUILD_DIR:-$root/build-web}/startup-floor
mkdir -p "$floor/data"
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcc -O2 -s ENVIRONMENT=web -s FORCE_FILESYSTEM=1 -s MINIFY_HTML=0 \
  --pre-js "$root/web/startup-bench-floor.js" --shell-file "$root/web/startup-bench-floor.html" \
  "$root/web/startup-bench-floor.cpp" -o "$floor/index.html"
cp "$root/data/NUBBO123.SHP" "$root/data/NUBBO123.VOX" "$floor/data/"
folders=0
for argument in "$@"; do
  case $argument in -*) ;; *) [ -d "$argument" ] && folders=$((folders + 1)) ;; esac
done
if [ $folders = 0 ]; then set -- "$@" "$root/out/web"; fi
CHROMIUM=${CHROMIUM:-$(command -v chromium || echo /usr/bin/chromium)} \
  exec node "$root/web/startup-bench.mjs" --floor "$floor" "$@"
