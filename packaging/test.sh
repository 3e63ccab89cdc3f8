#!/usr/bin/env bash
# The Debian packages as a distribution and a family get them: the source package and the binary
# package built by dpkg-buildpackage from a clean copy (packaging/deb.sh), checked by lintian on
# the .changes, by appstreamcli and desktop-file-validate; the binary package then installed by
# dpkg, started from a folder of its own, used to make a family voice, and removed again.
#
# The build skips the tests (nocheck): ./test.sh has just run them on the same sources. Set
# DEB_BUILD_OPTIONS to build with them (it then needs debian/control's test Build-Depends).
#
# dpkg installs it into a scratch root rather than into this machine, so a developer's own
# install is never touched and two test runs at once do not meet. The scratch root holds the
# same files at the same places under it; the launcher finds the program and the data relative
# to itself, so the game runs there as it runs from /usr/games.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}" "${PACKAGING_TEST_PACKAGES[@]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/nubbo123-deb-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "packaging test: $*" >&2
  exit 1
}

# Every Build-Depends is installed (dpkg-buildpackage checks the same; here it is said plainly).
dpkg-checkbuilddeps -P nocheck || fail "install the Build-Depends first: apt-get build-dep ./"
DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-nocheck} packaging/deb.sh "$work/out"
deb=$(echo "$work"/out/nubbo123_*_*.deb)
[ -f "$deb" ] || fail "no package in $work/out"
ls "$work"/out/nubbo123_*.dsc "$work"/out/nubbo123_*.tar.xz >/dev/null || fail "no source package"

# Lintian, with its informational and pedantic tags shown too, finds no error and no warning in
# the source package, the binary package and the .changes. A warning that has to stay is to be
# named in --suppress-tags here, with a line saying why it cannot be mended.
# CI builds as root on a throwaway machine; lintian's note about that is dropped.
lintian --fail-on error,warning --display-info --pedantic "$work"/out/*.changes \
  2> >(grep -v 'running with root privileges' >&2) || fail "lintian found errors or warnings"
echo "  lintian: no errors, no warnings"
dpkg-deb -x "$deb" "$work/unpacked"
appstreamcli validate --no-net --pedantic "$work"/unpacked/usr/share/metainfo/*.metainfo.xml ||
  fail "the AppStream metadata is not valid"
desktop-file-validate "$work/unpacked/usr/share/applications/nubbo123.desktop" ||
  fail "the desktop entry is not valid"
echo "  appstreamcli, desktop-file-validate: no errors"
packaging/check-names.sh "$work"/unpacked/usr/share/metainfo/*.metainfo.xml ||
  fail "the package's names and addresses do not follow its home (packaging/README)"

# Its dependencies are met on this machine, where it was built.
depends=$(dpkg-deb -f "$deb" Depends)
printf 'Source: nubbo123\nBuild-Depends: %s\n' "$depends" >"$work/depends"
dpkg-checkbuilddeps "$work/depends" || fail "the package's dependencies are not installed: $depends"

# dpkg in the scratch root: an empty database of its own, no maintainer scripts to run.
sysroot=$work/root
mkdir -p "$sysroot/var/lib/dpkg/info" "$sysroot/var/lib/dpkg/updates" "$sysroot/var/lib/dpkg/triggers"
touch "$sysroot/var/lib/dpkg/status"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(fakeroot)
scratch_dpkg() {
  # The scratch database knows none of this machine's packages: the check above stands in.
  PATH=$PATH:/usr/sbin:/sbin "${as_root[@]}" dpkg --root="$sysroot" --log=/dev/null \
    --force-depends "$@" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log" >&2; fail "dpkg $*"; }
}
scratch_dpkg --install "$deb"
installed=$(dpkg-deb -c "$deb" | grep -c '^-')
listed=$(PATH=$PATH:/usr/sbin:/sbin dpkg --root="$sysroot" -L nubbo123 | while read -r path; do
  [ -f "$sysroot$path" ] && echo "$path"; done | wc -l)
[ "$installed" -eq "$listed" ] || fail "dpkg installed $listed of the package's $installed files"

# The installed game, started from an unrelated folder, must find its pictures, its voices and
# its voice driver: any of them missing prints a line (a missing picture file also ends the game
# at once with status 1). It then waits in the menu until SIGTERM ends it with status 0.
elsewhere=$work/elsewhere
mkdir -p "$elsewhere"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
# timeout sends SIGTERM after 3 s to the launcher, which by then has become the game, and
# passes on the game's status; should the game not end, it is killed 10 s later.
started=$(date +%s%N)
status=0
(cd "$elsewhere" && exec timeout --preserve-status --kill-after=10 3 "$sysroot/usr/games/nubbo123") \
  >"$work/game.out" 2>&1 || status=$?
ran_ms=$((($(date +%s%N) - started) / 1000000))
complaint=$(cat "$work/game.out")
[ "$ran_ms" -ge 3000 ] || fail "the installed game ended by itself after $ran_ms ms, status $status: $complaint"
[ "$status" -eq 0 ] || fail "the installed game ended with status $status on SIGTERM: $complaint"
[ -z "$complaint" ] || fail "the installed game complained: $complaint"

# The same check catches a game that misses its data: the program itself, started without the
# launcher in that folder, finds no pictures.
status=0
(cd "$elsewhere" && exec timeout 20 "$sysroot/usr/libexec/nubbo123/nubbo123") >"$work/game.out" 2>&1 ||
  status=$?
[ "$status" -eq 1 ] && grep -q "Can't open image file for reading" "$work/game.out" ||
  fail "without its data folder the program should end with status 1, not $status: $(cat "$work/game.out")"

# The family voice from the package alone: the phrases to record, and the recordings packed into
# a voice file the game then plays with. The recordings are the shipped voice's clips, written
# as WAV files by voxtool from the build (./test.sh made it; skipped with a line without it).
game=$sysroot/usr/games/nubbo123
lines=$("$game" --phrases | wc -l)
[ "$lines" -eq 28 ] || fail "nubbo123 --phrases printed $lines lines, not 28"
voxtool=$root/build/tools/voxtool/voxtool
if [ -x "$voxtool" ]; then
  "$voxtool" export "$sysroot/usr/share/games/nubbo123/NUBBO123.VOX" "$work/takes" >/dev/null
  rm "$work/takes/clips.txt"  # recordings, as a parent has them
  (cd "$elsewhere" && "$game" --make-voice ../takes family.vox) >"$work/make.out" 2>&1 ||
    fail "nubbo123 --make-voice failed: $(cat "$work/make.out")"
  status=0
  (cd "$elsewhere" && exec timeout --preserve-status --kill-after=10 2 "$game" --voice family.vox) \
    >"$work/game.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] && [ ! -s "$work/game.out" ] ||
    fail "the game did not take the voice made by --make-voice (status $status): $(cat "$work/game.out")"
  echo "  nubbo123 --phrases lists 28 phrases; --make-voice makes a voice the game plays with"
else
  echo "  nubbo123 --phrases lists 28 phrases; --make-voice not tried: no $voxtool to write recordings"
fi

# Removed with --purge, nothing of it stays behind: only dpkg's own database is left.
scratch_dpkg --purge nubbo123
left=$(cd "$sysroot" && find . -mindepth 1 ! -path './var' ! -path './var/lib' ! -path './var/lib/dpkg' \
  ! -path './var/lib/dpkg/*')
[ -z "$left" ] || fail "left after removing the package: $left"
echo "Debian package: installs, starts from any folder and finds its data, removes cleanly ($(basename "$deb"))"

# The package's own autopkgtests (debian/tests) need a test bed: a fresh Debian chroot, made
# from the Debian mirror the first time, which takes some minutes; asked for by name.
if [ "${NUBBO_AUTOPKGTEST:-}" = 1 ]; then
  packaging/autopkgtest.sh "$work/out" || fail "the autopkgtests failed"
else
  echo "  autopkgtest: not run here; NUBBO_AUTOPKGTEST=1 runs it in a fresh chroot (packaging/autopkgtest.sh)"
fi
