#!/usr/bin/env bash
# The game's page in real browsers, set-up included: Debian's emscripten and Chromium, the npm
# packages of web/, the headless runner's screens to compare with, the page build, a server on
# 127.0.0.1 and the tests: Playwright in Chromium, and the page checks in WebKit (Debian's
# WebKitWebDriver and MiniBrowser under Xvfb) and Firefox ESR (puppeteer-core over WebDriver BiDi).
# Exits nonzero when a test fails; where emscripten or Chromium cannot be installed it says so once
# and exits 0, and where WebKit or Firefox cannot, their tests say so and skip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

skip() {
  echo "web/test.sh: skipped: $1"
  exit 0
}

# Installs the Debian packages whose command is missing; false when that cannot be done.
apt_updated=0
ensure() {
  local command=$1
  shift
  command -v "$command" >/dev/null 2>&1 && return 0
  [ "$(id -u)" = 0 ] || return 1
  if [ $apt_updated = 0 ]; then
    apt-get update -qq >/dev/null 2>&1 || true
    apt_updated=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$@" >/dev/null 2>&1 || return 1
  command -v "$command" >/dev/null 2>&1
}

ensure emcc emscripten || skip "emscripten cannot be installed (apt-get install emscripten)"
ensure chromium chromium || skip "Chromium cannot be installed (apt-get install chromium)"
ensure node nodejs || skip "Node.js cannot be installed (apt-get install nodejs)"
ensure npm npm || skip "npm cannot be installed (apt-get install npm)"
ensure python3 python3 || skip "python3 cannot be installed"
ensure cmake cmake || skip "cmake cannot be installed"
ensure g++ g++ || skip "g++ cannot be installed"
# The other two engines; their tests skip with the reason when these are missing.
ensure WebKitWebDriver webkit2gtk-driver || true
ensure firefox-esr firefox-esr || true
ensure xvfb-run xvfb || true
ensure xauth xauth || true
# xmllint checks the SCORM package's manifest against the SCORM 1.2 schemas (that test skips without it).
ensure xmllint libxml2-utils || true
if ! pkg-config --exists libpng 2>/dev/null && [ ! -e /usr/include/png.h ]; then
  ensure pkg-config pkg-config libpng-dev || true
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq libpng-dev >/dev/null 2>&1 || true
fi

jobs=$(nproc)
# Test files named on the command line (web/tests/page.test.mjs ...) run alone; none, all.
tests=()
for file in "$@"; do tests+=("tests/$(basename "$file")"); done
[ ${#tests[@]} -gt 0 ] || tests=(tests/)
echo "== npm packages (web/node_modules)"
# puppeteer-core downloads no browser; the variable keeps it that way.
(cd web && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)

# The native programs (the runner, voxtool, and shptool for the page's icons) come from the release
# build when there is one (./test.sh has just made it), otherwise from a build of their own.
native=${NUBBO_WEB_NATIVE_BUILD_DIR:-}
if [ -z "$native" ]; then
  native=$root/build-web-native
  [ -f build/CMakeCache.txt ] && native=$root/build
fi
export NUBBO_WEB_NATIVE_BUILD_DIR=$native
echo "== headless runner screens ($native)"
[ -f "$native/CMakeCache.txt" ] || cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUBBO_TESTS=OFF -DNUBBO_BENCH=OFF -DNUBBO_DESKTOP=OFF >/dev/null
# voxtool unpacks the voices the recorder tests make, through the game's own decoder.
cmake --build "$native" --target nubbo-replay voxtool -j"$jobs" >/dev/null
snaps=$(mktemp -d)
server_pid=
cleanup() {
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  rm -rf "$snaps"
}
trap cleanup EXIT
printf '%s\n' 'sync' "snap $snaps/menu.png" 'key Down' 'sync' "snap $snaps/menu-down.png" \
  'key Right' 'sync' "snap $snaps/menu-down-right.png" |
  "$native"/tools/replay/nubbo-replay >/dev/null 2>"$snaps/trace.txt"
# The same calendar time as the page's ?time=1000 gives the same random numbers.
printf '%s\n' 'sync' 'key 1' 'sync' "snap $snaps/exercise-one.png" 'key Esc' 'sync' \
  'key 3' 'sync' "snap $snaps/exercise-three.png" 'key Esc' 'sync' \
  'key 2' 'sync' "snap $snaps/exercise-two.png" |
  "$native"/tools/replay/nubbo-replay --time 1000 >/dev/null 2>>"$snaps/trace.txt"
for screen in menu menu-down menu-down-right exercise-one exercise-three exercise-two; do
  [ -s "$snaps/$screen.png" ] || { echo "web/test.sh: the runner wrote no $screen.png" >&2; exit 1; }
done

echo "== page (build-web -> out/web)"
NUBBO_JOBS=$jobs web/build.sh >/dev/null

echo "== server on 127.0.0.1"
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# With the headers a host sends (the page's security policy among them), as docs/web.md asks.
web/serve.sh out/web "$port" >/dev/null 2>&1 &
server_pid=$!
for _ in $(seq 50); do
  python3 -c "import urllib.request; urllib.request.urlopen('http://127.0.0.1:$port/index.html')" \
    >/dev/null 2>&1 && break
  sleep 0.1
done

echo "== browser tests (Chromium, WebKit, Firefox ESR)"
cd web
# One test file at a time: several browsers at once on a small machine make the recorder's
# timed takes (Record, then Stop 0.8 s later) run late and come out too long.
NUBBO_WEB_URL="http://127.0.0.1:$port/" NUBBO_WEB_DIR="$root/out/web" NUBBO_WEB_SNAPS="$snaps" \
  CHROMIUM=$(command -v chromium) NUBBO_VOXTOOL="$native/tools/voxtool/voxtool" \
  NUBBO_REPLAY="$native/tools/replay/nubbo-replay" \
  node --test --test-concurrency=1 "${tests[@]}"
