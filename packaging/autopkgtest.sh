#!/usr/bin/env bash
# Runs the package's autopkgtests (debian/tests) on the built packages in a fresh Debian chroot,
# so this machine's own packages are never touched:
#
#   packaging/autopkgtest.sh [OUTDIR]     the .deb and .dsc of packaging/deb.sh (default: out/)
#
# The chroot is a minimal Debian of this machine's release, made once by mmdebstrap from the
# Debian mirror this machine uses and kept as a tarball in ${XDG_CACHE_HOME:-~/.cache}/nubbo123;
# each run unpacks it afresh and removes it afterwards. autopkgtest installs the package and the
# tests' dependencies into it with apt. Needs root (a chroot, and the mounts of /proc and /dev).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
outdir=$(realpath -m "${1:-$root/out}")
cd "$root"
fail() {
  echo "autopkgtest.sh: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "run it as root: the test bed is a chroot"
scripts/need-packages.sh autopkgtest mmdebstrap

shopt -s nullglob
debs=("$outdir"/nubbo123_*_*.deb)
dscs=("$outdir"/nubbo123_*.dsc)
[ ${#debs[@]} -eq 1 ] && [ ${#dscs[@]} -eq 1 ] ||
  fail "$outdir should hold one nubbo123 .deb and one .dsc (packaging/deb.sh $outdir makes them)"

release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[ -n "$release" ] || fail "/etc/os-release names no release to make the test bed of"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/nubbo123
tarball=$cache/$release.tar.gz
if [ ! -f "$tarball" ]; then
  mkdir -p "$cache"
  echo "Making a $release test bed (once): $tarball"
  # mmdebstrap writes a tarball only to a name ending in .tar.gz; anything else becomes a folder.
  part=$cache/$release.part.tar.gz
  rm -rf "$part"
  mmdebstrap --variant=apt "$release" "$part" >"$cache/mmdebstrap.log" 2>&1 ||
    { tail -n 20 "$cache/mmdebstrap.log" >&2; fail "mmdebstrap could not make the test bed"; }
  [ -f "$part" ] || fail "mmdebstrap made no tarball at $part"
  mv "$part" "$tarball"
fi

bed=$(mktemp -d "${TMPDIR:-/tmp}/nubbo123-testbed.XXXXXX")
cleanup() {
  umount -R "$bed/dev" 2>/dev/null || true
  umount "$bed/proc" 2>/dev/null || true
  # Never remove a tree that still has this machine's /dev mounted in it.
  if findmnt -rn -o TARGET | grep -q "^$bed/"; then
    echo "autopkgtest.sh: $bed still has mounts; left in place" >&2
  else
    rm -rf "$bed"
  fi
}
trap cleanup EXIT
tar -xzf "$tarball" -C "$bed"
cp /etc/resolv.conf "$bed/etc/resolv.conf"
mount -t proc proc "$bed/proc"
mount --rbind /dev "$bed/dev"
mount --make-rslave "$bed/dev"

# -U: the test bed's package lists are brought up to date before the tests' dependencies come.
autopkgtest -U "${debs[0]}" "${dscs[0]}" -- chroot "$bed"
