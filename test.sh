#!/usr/bin/env bash
# Builds everything and runs every test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run), then in browsers and as a package.
#
#   ./test.sh           the full run, as CI calls it (20 minutes or more)
#   ./test.sh --quick   the release build and its unit tests (ctest -L unit), for every change
set -euo pipefail
cd "$(dirname "$0")"
case ${1:-} in
  '') quick=no ;;
  --quick) quick=yes ;;
  *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
jobs=${JOBS:-$(nproc)}  # JOBS=4 on a shared machine
if [ "$quick" = yes ]; then
  # Configured once (the build itself configures again when a CMake file changes).
  grep -qs '^NUBBO_TESTS:BOOL=ON$' build/CMakeCache.txt || cmake --preset default -DNUBBO_TESTS=ON >/dev/null
  cmake --build --preset default -j"$jobs"
  ctest --preset default -j"$jobs" -L '^unit$'
  exit
fi
scripts/check-layering.sh
cmake --preset default -DNUBBO_TESTS=ON -DNUBBO_BENCH=ON >/dev/null  # play.sh may have turned them off
cmake --build --preset default -j"$jobs"
ctest --preset default -j"$jobs"
JOBS=$jobs scripts/front-door-test.sh  # ./play.sh and ./play.sh --switch two open at the menu
cmake --preset asan >/dev/null
cmake --build --preset asan -j"$jobs"
# Leak checks stay on; the one suppression is a D-Bus connection that SDL never frees.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --preset asan -j"$jobs"
# The same game in real browsers (headless Chromium, WebKit and Firefox ESR); skips with one line
# where emscripten or Chromium cannot be installed.
web/test.sh
# The Debian package: built from a clean build and checked by lintian, then installed by dpkg in
# a scratch root, started there from another folder, and removed.
packaging/test.sh
