#!/usr/bin/env bash
# Builds the Debian package of the desktop game from a clean build:
#
#   packaging/deb.sh [OUTDIR]     writes OUTDIR/nubbo123_<version>_<arch>.deb (default: out/)
#
# Install it with `sudo apt install ./out/nubbo123_*.deb`. The version is the project's, from
# CMakeLists.txt; packaging/changelog must have an entry for it. Where lintian, appstreamcli and
# desktop-file-validate are installed, the package is checked with them and any error fails the
# build (packaging/test.sh installs them and sets NUBBO_DEB_CHECKS=required, so CI always checks).
# JOBS sets the build's parallel jobs (default: all cores).
#
# The layout follows Debian's policy for games: the nubbo123 command in /usr/games (a small
# launcher that starts the program in its data folder, where the game reads its files), the
# program in /usr/libexec/nubbo123, the data in /usr/share/games/nubbo123, and the menu entry,
# hicolor icons, AppStream metadata and manual page in their usual places. There are no
# maintainer scripts and no configuration files: the menu and icon caches are refreshed by
# dpkg triggers, and removing the package leaves nothing behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
outdir=$(realpath -m "${1:-$root/out}")
cd "$root"
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"

version=$(sed -n 's/^project(nubbo123 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
newest=$(dpkg-parsechangelog -l packaging/changelog -S Version)
if [ -z "$version" ] || [ "$version" != "$newest" ]; then
  echo "deb.sh: the project is version '$version' but packaging/changelog's newest entry is" \
       "'$newest': add an entry for this version first" >&2
  exit 1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$outdir/nubbo123_${version}_${arch}.deb

# A fresh build folder and staging root each time, removed at the end.
work=$(mktemp -d "$root/build-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build
stage=$work/stage
mkdir -p "$work/debian" "$stage"

# Files and folders get their modes from these bits, not from the caller's umask.
umask 022
# Dates in the package are the changelog's, so the same sources give the same package.
SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l packaging/changelog -S Timestamp)
export SOURCE_DATE_EPOCH

# Debian's compiler and linker flags, hardening included (CMake reads no CPPFLAGS).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
eval "$(dpkg-buildflags --export=sh)"
# The build folder's random name is mapped away too, so it does not reach the program.
export CFLAGS="$CFLAGS $CPPFLAGS -ffile-prefix-map=$work=/build"
export CXXFLAGS="$CXXFLAGS $CPPFLAGS -ffile-prefix-map=$work=/build"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUBBO_TESTS=OFF -DNUBBO_BENCH=OFF -DNUBBO_FUZZ=OFF -DNUBBO_SANITIZE=OFF -DNUBBO_DESKTOP=ON \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DNUBBO_INSTALL_COMMAND_DIR=games \
  -DNUBBO_INSTALL_PROGRAM_DIR=libexec/nubbo123 \
  -DNUBBO_INSTALL_DATA_DIR=share/games/nubbo123 >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"
DESTDIR=$stage cmake --install "$build" >/dev/null

usr=$stage/usr
for file in games/nubbo123 libexec/nubbo123/nubbo123 share/games/nubbo123/NUBBO123.SHP \
            share/games/nubbo123/NUBBO123.VOX share/games/nubbo123/DRV/CT-VOICE.DRV \
            share/applications/nubbo123.desktop share/man/man6/nubbo123.6 \
            share/icons/hicolor/48x48/apps/nubbo123.png; do
  [ -f "$usr/$file" ] || { echo "deb.sh: the install left out /usr/$file" >&2; exit 1; }
done
ls "$usr"/share/metainfo/*.metainfo.xml >/dev/null

# The programs without their symbols, the way Debian's own packages are stripped.
mapfile -t programs < <(find "$stage" -type f -exec sh -c 'head -c 4 "$1" | grep -q "^.ELF"' _ {} \; -print)
strip --remove-section=.comment --remove-section=.note --strip-unneeded "${programs[@]}"
find "$usr/share/man" -type f -name '*.[1-9]' -exec gzip -9n {} +
doc=$usr/share/doc/nubbo123
install -d "$doc"
install -m 0644 packaging/copyright "$doc/copyright"
# A native package (the version has no Debian revision): its changelog is changelog.gz.
gzip -9nc packaging/changelog >"$doc/changelog.gz"
chmod -R u=rwX,go=rX "$stage"
chmod 0755 "$usr/games/nubbo123" "${programs[@]}"

# The control file: dependencies computed from the libraries the program links, the installed
# size counted by dpkg-gencontrol. Both tools want a debian/ folder; this one is made up from
# packaging/control and packaging/changelog.
cp packaging/control "$work/debian/control"
cp packaging/changelog "$work/debian/changelog"
install -d "$stage/DEBIAN"
(
  cd "$work"
  dpkg-shlibdeps -Tdebian/substvars "${programs[@]/#/-e}"
  dpkg-gencontrol -pnubbo123 -P"$stage" -Tdebian/substvars -fdebian/files -v"$version"
)
(cd "$stage" && find usr -type f -printf '%P\0' | LC_ALL=C sort -z |
  xargs -0 -I{} md5sum "usr/{}") >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -newermt "@$SOURCE_DATE_EPOCH" -print0 | xargs -0 -r touch -h -d "@$SOURCE_DATE_EPOCH"

mkdir -p "$outdir"
dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null
echo "Wrote $deb"
dpkg-deb -f "$deb" Version Depends Installed-Size | sed 's/^/  /'

# ---- Checks --------------------------------------------------------------------------------
# A package that fails a check is deleted, so nobody installs it by mistake.
rejected() {
  rm -f "$deb"
  echo "deb.sh: $*; $deb deleted" >&2
  exit 1
}
check_tool() {
  command -v "$1" >/dev/null && return 0
  [ "${NUBBO_DEB_CHECKS:-}" = required ] && rejected "$1 is not installed, and the checks are required"
  echo "  $1 is not installed: not checked"
  return 1
}

# Lintian, with its informational and pedantic tags too, reports nothing on this package. Any
# error or warning fails the build. A warning that has to stay is to be named in --suppress-tags
# here, with a line saying why it cannot be mended.
if check_tool lintian; then
  # CI builds as root on a throwaway machine; lintian's note about that is dropped.
  lintian --fail-on error,warning --display-info --pedantic "$deb" \
    2> >(grep -v 'running with root privileges' >&2) || rejected "lintian found errors or warnings"
  echo "  lintian: no errors, no warnings"
fi
if check_tool appstreamcli; then
  status=0
  appstreamcli validate --no-net --pedantic "$usr"/share/metainfo/*.metainfo.xml >"$work/appstream" ||
    status=$?
  sed 's/^/  appstreamcli validate: /' "$work/appstream"
  [ "$status" -eq 0 ] || rejected "the AppStream metadata is not valid"
fi
if check_tool desktop-file-validate; then
  desktop-file-validate "$usr/share/applications/nubbo123.desktop" ||
    rejected "the desktop entry is not valid"
  echo "  desktop-file-validate: no errors"
fi
