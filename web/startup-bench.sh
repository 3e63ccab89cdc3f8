#!/usr/bin/env bash
# Times the page's start against a bare canvas page in one Chromium run (web/startup-bench.mjs):
# from navigation start to the first lit frame of the menu on a first, a repeat and an offline
# visit, medians of 7, and prints each as a ratio to the bare page. Builds the page first
# (web/build.sh) unless NUBBO_STARTUP_NO_BUILD=1; arguments go to the script, e.g.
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
folders=0
for argument in "$@"; do
  case $argument in -*) ;; *) [ -d "$argument" ] && folders=$((folders + 1)) ;; esac
done
if [ $folders = 0 ]; then set -- "$@" "$root/out/web"; fi
CHROMIUM=${CHROMIUM:-$(command -v chromium || echo /usr/bin/chromium)} \
  exec node "$root/web/startup-bench.mjs" "$@"
