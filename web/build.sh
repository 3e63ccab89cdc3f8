#!/usr/bin/env bash
# Builds the game's page into out/web/ (or the folder given): index.html with its style sheet
# page.css, start.js (the scripts that run before the program's, joined; which, and the order every
# script of the page runs in, is stated once in web/make/load-order.txt), the deferred scripts
# (children.js with children/, their pictures; practice.js; lms.js), scan.js and scan.css (switch
# access), index.js, index.wasm,
# data/ (the game's data files), voxpack.js + voxpack.wasm (the family-voice packer), the
# parents' area (parents.js, parents.css) with the record of answers (progress-view.js/css) and
# the "Record a voice" screen (recorder.js, recorder.css, recorder-worker.js, and its capture
# worklet capture-worklet.js), the app manifest
# and icons, and the service worker sw.js that keeps them for offline play. Any static web
# server can serve that folder. A school's platform (lms.js: SCORM 1.2; xapi.js: a record store;
# school.js and class-view.js: the parents' area's "Where answers go" and "Class view") comes
# with it, and beside the folder nubbo123-scorm.zip (for an LMS) and nubbo123-kolibri.zip (for
# Kolibri Studio) hold the same page (web/make/package-zip.mjs).
# The build's own helpers are in web/make/; what measures the page is in web/bench/.
# Needs Debian's emscripten, and cmake, g++ and libpng-dev for the icons (drawn by shptool).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/out/web}
build=${NUBBO_WEB_BUILD_DIR:-$root/build-web}
native=${NUBBO_WEB_NATIVE_BUILD_DIR:-$root/build-web-native}

if ! command -v emcmake >/dev/null 2>&1; then
  echo "web/build.sh: emscripten is not installed (apt-get install emscripten)" >&2
  exit 1
fi
if ! command -v node >/dev/null 2>&1; then
  echo "web/build.sh: node is not installed (apt-get install nodejs)" >&2
  exit 1
fi
# Debian's emscripten finds its node modules (acorn and friends) here for optimised builds.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S "$root/web" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target nubbo-web voxpack -j"${NUBBO_JOBS:-$(nproc)}"

# The icons come from the native build's shptool (the same build web/test.sh uses: the release
# build's when it hands that over, which is then left configured as it is).
[ -f "$native/CMakeCache.txt" ] || cmake -S "$root" -B "$native" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DNUBBO_TESTS=OFF -DNUBBO_BENCH=OFF -DNUBBO_DESKTOP=OFF >/dev/null
cmake --build "$native" --target nubbo-icons -j"${NUBBO_JOBS:-$(nproc)}" >/dev/null

mkdir -p "$out"
for file in index.html index.js index.wasm; do
  cp "$build/$file" "$out/$file"
done
# menu-layout.js: the menu's layout for the shell and the tests, written from the game's own table
# by a small program of the machine's own (web/make/menu_layout_js.cpp).
"${CXX:-c++}" -std=c++20 -I"$root" -o "$native/menu-layout-js" "$root/web/make/menu_layout_js.cpp"
"$native/menu-layout-js" > "$out/menu-layout.js"
# family-facts.js: the family's facts the page's scripts need (the pictures, the limits, the keep
# periods, the record's header, the scanner's items, the storage keys), written from progress/ and
# access/ by web/make/family_facts_js.cpp. The copy in web/ (which the Node tests read) must be the same.
"${CXX:-c++}" -std=c++20 -I"$root" -o "$native/family-facts-js" "$root/web/make/family_facts_js.cpp"
"$native/family-facts-js" > "$out/family-facts.js"
if ! cmp -s "$out/family-facts.js" "$root/web/family-facts.js"; then
  echo "web/build.sh: web/family-facts.js differs from what web/make/family_facts_js.cpp writes; update it:" >&2
  echo "  $native/family-facts-js > web/family-facts.js" >&2
  exit 1
fi
# The game's data files, which the page fetches into the game's folder (a build before this one
# packed them into index.data).
rm -f "$out/index.data"
mkdir -p "$out/data/DRV"
for file in NUBBO123.SHP NUBBO123.VOX DRV/CT-VOICE.DRV; do
  cp "$root/data/$file" "$out/data/$file"
done
for file in voxpack.js voxpack.wasm; do
  cp "$build/voxfile/$file" "$out/$file"
done
# The page's scripts and style sheets: those that run before the program's are joined into
# start.js below (the page's policy allows no script inside index.html); the parents' area and its
# screens are served as they are (loaded when first opened).
for file in output.js load.js module.js storage.js page.css voicestore.js children.js practice.js \
            shell.js parents.js parents.css recorder.js recorder.css recorder-worker.js \
            capture-worklet.js progress-store.js progress-view.js progress-view.css scan.js scan.css \
            lms.js xapi.js school.js school.css class-view.js class-view.css; do
  cp "$root/web/$file" "$out/$file"
done
# The scripts the page runs before the program's, joined into one file (start.js): one request for
# the parser to wait for instead of one for each, one after another. Which, and in what order, and
# that index.html loads the others in the order stated: web/make/load-order.txt.
node "$root/web/make/join-scripts.mjs" "$out" "$root/web/make/load-order.txt"
# The children's pictures, for "Who is playing?" and the parents' area.
mkdir -p "$out/children"
cp "$root"/data/art/children/*.png "$out/children/"
cp "$root/web/manifest.webmanifest" "$out/"
mkdir -p "$out/icons"
for icon in nubbo123-16 nubbo123-32 nubbo123-192 nubbo123-512 nubbo123-maskable-192 nubbo123-maskable-512; do
  cp "$native/icons/$icon.png" "$out/icons/"
done
# Last, as it lists every file now in the folder.
node "$root/web/make/precache.mjs" "$out" >/dev/null
# The page for a school's platform, beside the folder: a SCORM 1.2 package and a Kolibri HTML5 app.
node "$root/web/make/package-zip.mjs" "$out" "$(dirname "$out")"
# Build output is never committed.
if [ "$out" = "$root/out/web" ] && [ ! -e "$root/out/.gitignore" ]; then
  printf '*\n' > "$root/out/.gitignore"
fi
echo "web/build.sh: the page is in $out"
