#!/bin/sh
# The launcher makes absolute only the FILE and FOLDER arguments of the options that take them, as
# the program's --help names them; every other word reaches the program as typed ("nubbo123 help"
# is an unknown option 'help', not a path).
# usage: launcher_test.sh LAUNCHER PROGRAM  (a launcher configured to start "program" beside it)
set -eu
launcher=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/data" "$work/caller" "$work/home"
cp "$launcher" "$work/bin/nubbo123"
# A stand-in program that prints each word it was given on a line of its own.
printf '#!/bin/sh\nfor word in "$@"; do printf "%%s\\n" "$word"; done\n' > "$work/bin/program"
chmod +x "$work/bin/nubbo123" "$work/bin/program"
caller=$(cd "$work/caller" && pwd -P)
failures=0

# check "WORDS GIVEN" "WORDS EXPECTED": words split at spaces; @ stands for the caller's folder.
check() {
  expected=$(printf '%s\n' $2 | sed "s|@|$caller|")
  # shellcheck disable=SC2086
  got=$(cd "$caller" && HOME="$work/home" XDG_DATA_HOME= "$work/bin/nubbo123" $1)
  if [ "$got" != "$expected" ]; then
    printf 'nubbo123 %s\n  gave:     %s\n  expected: %s\n' "$1" "$(echo $got)" "$(echo $expected)" >&2
    failures=$((failures + 1))
  fi
}

check "help" "help"
check "--help" "--help"
check "--voice family.vox" "--voice @/family.vox"
check "--voice /tmp/family.vox" "--voice /tmp/family.vox"
check "--install-voice -odd.vox" "--install-voice @/-odd.vox"
check "--make-voice takes family.vox" "--make-voice @/takes @/family.vox"
check "--help-man synopsis" "--help-man synopsis"
check "--progress extra" "--progress extra"
# The program finds the installed family voice itself, with any options: the launcher adds none.
mkdir -p "$work/home/.local/share/nubbo123"
: > "$work/home/.local/share/nubbo123/NUBBO123.VOX"
check "" ""
check "--switch two" "--switch two"

# Every option of the program's table that takes a file or folder, with relative names.
"$program" --help | while read -r option rest; do
  case $option in --*) ;; *) continue ;; esac
  given=$option expected=$option
  for word in $rest; do
    case $word in
      FILE|FOLDER) given="$given name$word" expected="$expected @/name$word" ;;
      [A-Z]*) given="$given $word" expected="$expected $word" ;;
      *) break ;;
    esac
  done
  check "$given" "$expected"
  [ "$failures" -eq 0 ] || exit 1
done || failures=$((failures + 1))

[ "$failures" -eq 0 ] && echo "launcher: only FILE and FOLDER arguments are made absolute"
exit "$failures"
