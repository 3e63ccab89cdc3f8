#!/usr/bin/env bash
# The art screenshots in docs/img/art-*.png: the game itself through the headless runner,
# silent, blown up 3x with nearest pixels. --time 1 fixes the random numbers (19 first).
# Usage: data/art/screens.sh BUILD_DIR   (nubbo-replay built there; needs python3-pil)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: data/art/screens.sh BUILD_DIR}" && pwd)
replay=$build/tools/replay/nubbo-replay
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

shot() {  # name, script lines
  printf '%s\nsnap %s\n' "$2" "$work/$1.png" > "$work/$1.txt"
  (cd "$work" && BLASTER= "$replay" --dir "$root/data" --time 1 "$work/$1.txt" > /dev/null 2>&1)
  /usr/bin/python3 -c 'import sys; from PIL import Image
Image.open(sys.argv[1]).convert("RGB").resize((960, 600), Image.NEAREST).save(sys.argv[2], optimize=True)' \
    "$work/$1.png" "$root/docs/img/art-$1.png"
  echo "docs/img/art-$1.png"
}

shot menu 'sync'
shot exercise-one $'sync\nkey 1\nsync'
# A wrong first digit for 19: the wrong-answer mouth shows 100 ms into the reaction.
shot exercise-one-wrong $'sync\nkey 1\nsync\nkey 2 3\nwait 450'
shot exercise-two $'sync\nkey 2\nsync\nkey 1\nsync\nkey 2\nsync\nkey 3\nsync\nkey 4\nsync'
shot exercise-three $'sync\nkey 3\nsync\nkey 1\nsync'
