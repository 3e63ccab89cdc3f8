#!/usr/bin/env bash
# Which folder's code may include which. The arrows run one way: the game modules stand on the
# platform header alone, the libraries on the game and each other, the programs and tests on
# everything below them, and no library ever reaches up into desktop/, web/ or tools/. SDL
# belongs to its back end. A file that breaks a rule is named with its include, and the check
# fails.
#
# usage: scripts/check-layering.sh [FOLDER]   (the source tree, by default this one)
set -euo pipefail
if [ $# -gt 0 ]; then
  cd "$1"
  tracked=no
else
  cd "$(dirname "$0")/.."
  tracked=$(git rev-parse --is-inside-work-tree 2>/dev/null || echo no)
fi

# A folder (a shell pattern), then what its files may include besides their own folder: folders
# (patterns too), and SDL for the library's own headers. The first matching line holds.
rules='
platform                platform/common
platform/common         platform
platform/headless       platform platform/common
platform/sdl            platform platform/common SDL
platform/web            platform platform/common
cgraph                  platform
keyboard                platform cgraph
voice                   platform
game                    platform cgraph keyboard voice
files
access
progress                platform game files
voxfile                 voice files
desktop                 platform platform/sdl game cgraph progress voxfile files access voice data/art/children
web                     platform platform/web game progress access voice voxfile
web/make                game progress access web
web/bench
tools/replay            platform platform/headless game progress files access
tools/shptool           files
tools/voxtool           voice voxfile files
bench                   platform platform/headless cgraph SDL
fuzz                    voice voxfile files progress tools/shptool
tests/desktop           platform platform/* cgraph keyboard voice game files progress voxfile access tools/* tests/* data/art/children desktop
tests/*                 platform platform/* cgraph keyboard voice game files progress voxfile access tools/* tests/* data/art/children
'
# web/make: the page's build generates the menu's layout and the family's facts from the C++ tables.
# bench: SDL's own 8-bit blitter is the yardstick the blits are timed against.
# tests/desktop: the desktop's own parts without a window (its command line, its lines of words)
# are tested as units too.

# The allowed list for a folder, or "none" when no rule names it.
allowed_for() {
  local folder=$1 pattern rest
  while read -r pattern rest; do
    [ -n "$pattern" ] || continue
    # shellcheck disable=SC2254
    case $folder in $pattern) echo "$folder $rest"; return ;; esac
  done <<<"$rules"
  echo none
}

# May code in `folder` include from `target`?
may_include() {
  local target=$1; shift
  local pattern
  for pattern in "$@"; do
    # shellcheck disable=SC2254
    case $target in $pattern) return 0 ;; esac
  done
  return 1
}

if [ "$tracked" = true ]; then
  mapfile -t sources < <(git ls-files -- '*.c' '*.cpp' '*.cc' '*.h' '*.hpp' '*.inc')
else
  mapfile -t sources < <(find . \( -name 'build*' -o -name node_modules -o -name .git \) -prune -o \
    -type f \( -name '*.c' -o -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) \
    -print | sed 's|^\./||')
fi

failures=0
declare -A cache
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line=${rest%%:*}
  text=${rest#*:}
  folder=.
  [[ $file == */* ]] && folder=${file%/*}
  if [ -z "${cache[$folder]+set}" ]; then cache[$folder]=$(allowed_for "$folder"); fi
  read -r -a allowed <<<"${cache[$folder]}"
  if [ "${allowed[0]}" = none ]; then
    echo "layering: $file:$line: no rule for the folder $folder; give it a line in scripts/check-layering.sh" >&2
    failures=$((failures + 1))
    cache[$folder]="$folder"  # said once; its includes are then held to its own folder
    continue
  fi
  if [[ $text =~ \#[[:space:]]*include[[:space:]]*\"([^\"]+)\" ]]; then
    included=${BASH_REMATCH[1]}
    # A name without a folder is the including file's neighbour.
    [[ $included == */* ]] || continue
    target=${included%/*}
    may_include "$target" "${allowed[@]}" && continue
    echo "layering: $file:$line: $folder may not include \"$included\" (from $target/)" >&2
    failures=$((failures + 1))
  elif [[ $text =~ \#[[:space:]]*include[[:space:]]*\<(SDL[^\>]*)\> ]]; then
    may_include SDL "${allowed[@]}" && continue
    echo "layering: $file:$line: $folder may not include <${BASH_REMATCH[1]}>: SDL belongs to platform/sdl/" >&2
    failures=$((failures + 1))
  fi
done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*("|<SDL)' "${sources[@]}" || true)

# Nor may SDL's names appear, included or not, in code outside its back end (the tests and the
# benchmark set SDL's variables and drive its back end, and may name it).
hits=$(grep -nE 'SDL_|<SDL|"SDL' "${sources[@]}" | grep -vE '^(platform/sdl|tests|bench)/' || true)
if [ -n "$hits" ]; then
  echo "layering: SDL used outside platform/sdl/:" >&2
  echo "$hits" >&2
  failures=$((failures + 1))
fi

if [ "$failures" -gt 0 ]; then
  echo "layering: $failures include(s) against the rules in scripts/check-layering.sh" >&2
  exit 1
fi
echo "layering: every include of ${#sources[@]} files follows the rules; SDL stays in platform/sdl/"
