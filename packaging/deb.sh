#!/usr/bin/env bash
# Builds the Debian packages of the game with Debian's own tools, from a clean copy of the tree:
#
#   packaging/deb.sh [OUTDIR]     writes OUTDIR/nubbo123_<version>_<arch>.deb (default: out/),
#                                 beside the source package (.dsc, .tar.xz) and the .changes
#
# Install it with `sudo apt install ./out/nubbo123_*.deb`. This is `dpkg-buildpackage -us -uc`
# (see debian/) run in a copy of the files git knows, so that nothing from a developer's build
# folders reaches the source package. The tests are skipped (nocheck) unless DEB_BUILD_OPTIONS
# is set by the caller; JOBS sets the parallel jobs (default: all cores). SOURCE_DATE_EPOCH, when
# set, dates the files in the package; otherwise debian/changelog's newest entry does.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
outdir=$(realpath -m "${1:-$root/out}")
cd "$root"
source scripts/packages.sh
scripts/need-packages.sh "${BUILD_PACKAGES[@]}" "${PACKAGING_PACKAGES[@]}"

version=$(sed -n 's/^project(nubbo123 VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
newest=$(dpkg-parsechangelog -S Version)
if [ -z "$version" ] || [ "$version" != "$newest" ]; then
  echo "deb.sh: the project is version '$version' but debian/changelog's newest entry is" \
       "'$newest': add an entry for this version first" >&2
  exit 1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nubbo123-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/nubbo123-$version
mkdir -p "$tree"
# The files git tracks or would track (new ones not ignored), as they are now in the work tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] || [ -L "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$tree"
else
  tar --exclude='./build*' --exclude=./out --exclude=./web/node_modules -cf - . | tar -xf - -C "$tree"
fi

umask 022
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS-nocheck}
case " $DEB_BUILD_OPTIONS " in
  *" parallel="*) ;;
  *) DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS parallel=${JOBS:-$(nproc)}" ;;
esac
(cd "$tree" && dpkg-buildpackage -us -uc) >"$work/build.log" 2>&1 || {
  tail -n 60 "$work/build.log" >&2
  echo "deb.sh: dpkg-buildpackage failed (the last lines of its log are above)" >&2
  exit 1
}
mkdir -p "$outdir"
for file in "$work"/*.dsc "$work"/*.tar.* "$work"/*.deb "$work"/*.ddeb "$work"/*.buildinfo "$work"/*.changes; do
  [ -e "$file" ] && cp "$file" "$outdir/"
done
deb=$(echo "$outdir"/nubbo123_"${version}"_*.deb)
echo "Wrote $deb"
dpkg-deb -f "$deb" Version Depends Installed-Size | sed 's/^/  /'
