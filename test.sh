#!/usr/bin/env bash
# Builds everything and runs every test: once as released, once under AddressSanitizer and
# UndefinedBehaviorSanitizer (any report fails the run), then in browsers and as a package.
#
#   ./test.sh           the full run, as CI calls it (39 to 41 minutes on 2 cores beside two busy
#                       loops, with the other cores at load 20 to 30)
#   ./test.sh --quick   the release build and its unit tests (ctest -L unit), for every change
#
# The full run builds while nothing is timed and tests while nothing builds: the sanitizer build,
# the page's build and the Debian package (built from a clean copy, then checked and installed)
# all run side by side after the release build, as none of them waits on the clock; the test
# runs that do (the desktop program under Xvfb, the browsers) then run one after another on a
# quiet machine. Each step's time is printed at the end, a failed one's too.
set -euo pipefail
cd "$(dirname "$0")"
case ${1:-} in
  '') quick=no ;;
  --quick) quick=yes ;;
  *) echo "usage: ./test.sh [--quick]" >&2; exit 2 ;;
esac
source scripts/packages.sh
jobs=${JOBS:-$(nproc)}  # JOBS=4 on a shared machine
if [ "$quick" = yes ]; then
  scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
  # Configured once (the build itself configures again when a CMake file changes).
  grep -qs '^NUBBO_TESTS:BOOL=ON$' build/CMakeCache.txt || cmake --preset default -DNUBBO_TESTS=ON >/dev/null
  cmake --build --preset default -j"$jobs"
  ctest --preset default -j"$jobs" -L '^unit$'
  exit
fi
# Every package of every step at once, before any steps run side by side and meet at apt's lock.
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}" \
  "${PACKAGING_PACKAGES[@]}" "${PACKAGING_TEST_PACKAGES[@]}"

# step NAME COMMAND...: runs a step in the foreground and notes its time.
# beside NAME COMMAND...: starts a step beside the ones that follow, its output kept in a file;
# joined NAME: waits for it, then shows its output and its time, and fails the run if it failed.
times=()
declare -A pids=() begun=()
logs=$(mktemp -d "${TMPDIR:-/tmp}/nubbo123-test.XXXXXX")
started=$SECONDS
finish() {
  local status=$? name
  # A step still running beside a failed one is stopped with everything it started.
  for name in "${!pids[@]}"; do kill -- -"${pids[$name]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$logs"
  echo "== times (seconds)"
  printf '  %s\n' "${times[@]}"
  printf '  %5d  the whole run, %s\n' $((SECONDS - started)) "$([ "$status" = 0 ] && echo passed || echo FAILED)"
}
trap finish EXIT
step() {
  local name=$1 from=$SECONDS
  shift
  echo "== $name"
  "$@" || { times+=("$(printf '%5d  %s: FAILED' $((SECONDS - from)) "$name")"); return 1; }
  times+=("$(printf '%5d  %s' $((SECONDS - from)) "$name")")
}
beside() {
  local name=$1
  shift
  echo "== $name (beside the steps that follow; its output comes when it ends)"
  # A session of its own, so that a failure elsewhere can stop it and all it started.
  # Its own time is written beside its output when it ends.
  # shellcheck disable=SC2016
  setsid bash -c '"${@:2}"; status=$?; echo "$SECONDS" >"$1"; exit "$status"' - "$logs/$name.secs" "$@" \
    </dev/null >"$logs/$name.log" 2>&1 &
  pids[$name]=$!
  begun[$name]=$SECONDS
}
joined() {
  local name=$1 status=0 took
  wait "${pids[$name]}" || status=$?
  unset "pids[$name]"
  took=$(cat "$logs/$name.secs" 2>/dev/null || echo $((SECONDS - begun[$name])))
  echo "== $name: its output"
  cat "$logs/$name.log"
  if [ "$status" != 0 ]; then
    times+=("$(printf '%5d  %s: FAILED' "$took" "$name")")
    echo "test.sh: $name failed with status $status (its output is above)" >&2
    return 1
  fi
  times+=("$(printf '%5d  %s (beside the sanitizer build)' "$took" "$name")")
}
# (A step's commands are joined by &&: a function called from step runs without errexit.)
release_build() {
  # play.sh may have turned the tests off.
  cmake --preset default -DNUBBO_TESTS=ON -DNUBBO_BENCH=ON >/dev/null &&
    cmake --build --preset default -j"$jobs"
}
asan_build() {
  cmake --preset asan >/dev/null && cmake --build --preset asan -j"$jobs"
}

step "layering" scripts/check-layering.sh
step "release build" release_build
# The builds that wait on no clock, side by side: the page (the release build's shptool draws its
# icons) and the Debian package, which is built from a clean copy of the tree as a distribution
# builds it, then checked by lintian and installed in a scratch root (packaging/test.sh; it uses
# the release build's voxtool), while the sanitizer build runs in the foreground.
if command -v emcmake >/dev/null 2>&1; then
  beside "page build" env NUBBO_WEB_NATIVE_BUILD_DIR="$PWD/build" NUBBO_JOBS="$jobs" web/build.sh
fi
beside "Debian package" env JOBS="$jobs" packaging/test.sh
step "sanitizer build" asan_build
[ -z "${pids[page build]:-}" ] || joined "page build"
joined "Debian package"

# The tests that wait for the game on the clock, each run on a quiet machine.
step "release tests" ctest --preset default -j"$jobs"
# The way a newcomer starts the game: ./play.sh builds its own copy and opens the window at the
# menu, and ./play.sh --switch two with the scan on (under an X server of its own).
step "front door" env JOBS="$jobs" scripts/front-door-test.sh
# Leak checks stay on; the one suppression is a D-Bus connection that SDL never frees.
step "sanitizer tests" env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp" UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --preset asan -j"$jobs"
# The same game in real browsers (headless Chromium, WebKit and Firefox ESR); skips with one line
# where emscripten or Chromium cannot be installed. The runner and voxtool come from build/.
step "browsers" env NUBBO_WEB_NATIVE_BUILD_DIR="$PWD/build" web/test.sh
