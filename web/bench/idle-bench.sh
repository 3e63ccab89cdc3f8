#!/usr/bin/env bash
# How busy the page keeps the main thread while the game waits (web/bench/idle-bench.mjs): the menu and
# an answer field, beside a blank page, in one Chromium run. Builds the page first (web/build.sh)
# unless NUBBO_STARTUP_NO_BUILD=1; arguments go to the script, e.g.
#   web/bench/idle-bench.sh                                   # out/web
#   web/bench/idle-bench.sh --cpu-slowdown 4                  # as on a cheap tablet
#   web/bench/idle-bench.sh out/web /path/to/older/build      # before and after, side by side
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
folders=0
for argument in "$@"; do
  case $argument in -*) ;; *) [ -d "$argument" ] && folders=$((folders + 1)) ;; esac
done
if [ $folders = 0 ]; then set -- "$@" "$root/out/web"; fi
CHROMIUM=${CHROMIUM:-$(command -v chromium || echo /usr/bin/chromium)} \
  exec node "$root/web/bench/idle-bench.mjs" "$@"
