#!/usr/bin/env bash
# Checks that the package's names and addresses follow the game's home (packaging/README): every
# address in debian/ and in the AppStream metadata is on the host of debian/control's Homepage,
# the maintainer is the same everywhere, and the AppStream id is that host reversed.
#
#   packaging/check-names.sh [METAINFO]   METAINFO: a built *.metainfo.xml to check as well
#
# Prints each fault on a line of its own and fails if there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
faults=0
fault() {
  echo "check-names: $*" >&2
  faults=$((faults + 1))
}

homepage=$(sed -n 's/^Homepage: *//p' debian/control)
if [[ ! "$homepage" =~ ^https://([a-z0-9.-]+)/$ ]]; then
  echo "check-names: debian/control: the Homepage should be https://HOST/, not '$homepage'" >&2
  exit 1
fi
host=${BASH_REMATCH[1]}

# Addresses that name other people's documents, not the game's home.
foreign='^https://www\.debian\.org/doc/packaging-manuals/copyright-format/'

# Every web address and mail address, with the file it is in.
check_file() {
  local file=$1
  [ -f "$file" ] || { fault "$file: missing"; return; }
  while IFS= read -r url; do
    [[ "$url" =~ $foreign ]] && continue
    [[ "$url" =~ ^https://$host(/|$) ]] || fault "$file: $url is not on https://$host/"
  done < <(grep -oE 'https?://[^ ">)<]+' "$file" || true)
  while IFS= read -r mail; do
    [[ "${mail#*@}" == "$host" ]] || fault "$file: <$mail> is not an address at $host"
  done < <(grep -oE '<[^<>@ ]+@[^<> ]+>' "$file" | tr -d '<>' || true)
}
for file in debian/control debian/copyright debian/changelog "$@"; do
  check_file "$file"
done

# One maintainer: the control file's, each changelog trailer's and the upstream contact.
maintainer=$(sed -n 's/^Maintainer: *//p' debian/control)
contact=$(sed -n 's/^Upstream-Contact: *//p' debian/copyright)
[ "$contact" = "$maintainer" ] || fault "debian/copyright: Upstream-Contact '$contact' is not the Maintainer '$maintainer'"
while IFS= read -r signer; do
  [ "$signer" = "$maintainer" ] || fault "debian/changelog: an entry is signed by '$signer', not the Maintainer '$maintainer'"
done < <(sed -n 's/^ -- \(.*>\)  .*/\1/p' debian/changelog)

# The AppStream id is the host reversed.
if [ $# -gt 0 ]; then
  expected=$(tr '.' '\n' <<<"$host" | tac | paste -sd.)
  for metainfo in "$@"; do
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "$metainfo")
    [ "$id" = "$expected" ] || fault "$metainfo: the id is '$id', not $expected (the home's host reversed)"
    [ "$(basename "$metainfo")" = "$expected.metainfo.xml" ] ||
      fault "$metainfo: should be named $expected.metainfo.xml"
  done
fi

if [ "$faults" -gt 0 ]; then
  echo "check-names: $faults fault(s); packaging/README says how the names go together" >&2
  exit 1
fi
echo "  names: every address is on $host; one maintainer; AppStream id follows the home"
