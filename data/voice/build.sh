#!/usr/bin/env bash
# Rebuilds data/NUBBO123.VOX from phrases.txt and settings.sh, byte for byte the same every time.
# Needs flite and sox (Debian packages flite, sox) and builds voxtool if it is not given.
#   data/voice/build.sh [OUT.vox]     (default: data/NUBBO123.VOX)
# Environment: VOXTOOL (a built voxtool; else it is built in BUILD_DIR, default build-speech),
# KEEP (a folder to keep the clips' WAV files in), and for comparisons ENCODING_OVERRIDE (pcm8,
# adpcm4, adpcm26 or adpcm2 for every clip), STRETCH_OVERRIDE (another pace) and LIFT_OVERRIDE
# (another lift of soft sounds).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-$root/data/NUBBO123.VOX}
source "$here/settings.sh"
STRETCH=${STRETCH_OVERRIDE:-$STRETCH}
LIFT_DB=${LIFT_OVERRIDE:-$LIFT_DB}

if [[ -z "${VOXTOOL:-}" ]]; then
  build=${BUILD_DIR:-$root/build-speech}
  # A build folder already set up keeps its own options; a new one gets only what voxtool needs.
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUBBO_DESKTOP=OFF -DNUBBO_TESTS=OFF \
      -DNUBBO_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target voxtool -j"$(nproc)" >/dev/null
  VOXTOOL=$build/tools/voxtool/voxtool
fi

work=${KEEP:-$(mktemp -d)}
[[ -n "${KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT
mkdir -p "$work/pack"
: >"$work/pack/clips.txt"
while IFS='|' read -r clip syllables words; do
  [[ "$clip" =~ ^[0-9]+$ ]] || continue
  name=$(printf 'clip%02d' "$clip")
  encoding=${ENCODING_OVERRIDE:-${ENCODING[$clip]}}
  flite -voice "$VOICE" --setf f0_shift="$F0_SHIFT" --setf duration_stretch="$STRETCH" \
    -t "$words" -o "$work/$name.raw.wav"
  read -r frames seconds gain < <("$VOXTOOL" prep "$work/$name.raw.wav" "$work/$name.src.wav" \
    --rms "$RMS_DB" --margin "$MARGIN_MS" --lift "$LIFT_DB")
  rate=$("$VOXTOOL" fit "$clip" "$seconds" "$encoding" "$SOURCE_RATE")
  # -R -D: no random dither, no dither at all; the encoder rounds to its own steps.
  sox -R -D "$work/$name.src.wav" -b 16 "$work/pack/$name.wav" rate -v "$rate"
  echo "$clip $encoding" >>"$work/pack/clips.txt"
done <"$here/phrases.txt"
"$VOXTOOL" pack "$work/pack" "$out"
