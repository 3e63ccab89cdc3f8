#!/usr/bin/env bash
# The recogniser check for family voices: English "recordings" of the 28 phrases made as a
# parent's would be, heard by pocketsphinx before and after `voxtool pack`. Each recording is a
# synthesized voice (flite or espeak-ng, not the shipped voice's) with what a room and a
# microphone add: silence before and after, room noise, 50 Hz hum, DC, a level anywhere from
# quiet to loud, and one of the formats recorders write (44.1 kHz stereo, 48 kHz float, 24-bit,
# 8 kHz mono). Needs flite, espeak-ng, sox, pocketsphinx and pocketsphinx-en-us.
#   data/voice/family-check.sh ["PACK OPTIONS"]...
# Each argument is one way to pack the same recordings (default: one argument, empty: as
# `voxtool pack` chooses), e.g. "" "--encoding adpcm26 --rate 8000". Prints, for each voice and
# way, how many of the 20 numbers (and of all 28 phrases) the recogniser hears right in the raw
# recordings and in the packed clips, with its general English model ("free") and with a
# grammar of the 28 phrases ("pick"). VOICES overrides the list of voices.
# STAGES=1 also prints, for the first way, where the numbers go (of 20, free and pick): the raw
# recordings at 6 dB louder, 6 dB quieter and with 0.2 s more of silence at both ends (what the
# recogniser does with the same words by itself), the recordings shaped only (`voxtool prep
# --recording`: filters, trim, lift, loudness, fades, at the recording's own rate), shaped and
# band-limited to the rate each clip is packed at (sox, no coding), and packed and decoded.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
if [[ -z "${VOXTOOL:-}" ]]; then
  build=${BUILD_DIR:-$root/build-speech}
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DNUBBO_DESKTOP=OFF -DNUBBO_TESTS=OFF \
      -DNUBBO_BENCH=OFF >/dev/null
  fi
  cmake --build "$build" --target voxtool -j4 >/dev/null
  VOXTOOL=$build/tools/voxtool/voxtool
fi
work=${KEEP:-$(mktemp -d)}
mkdir -p "$work"
[[ -n "${KEEP:-}" ]] || trap 'rm -rf "$work"' EXIT

source "$here/grammar.sh"
write_grammar "$here/phrases.txt" "$work/clips.gram"
# One line (the recogniser gives one a stretch of speech), lower case, no punctuation.
normal() { tr 'A-Z' 'a-z' | tr -d '.!?,' | paste -sd' ' | sed 's/^ *//; s/ *$//; s/  */ /g'; }
# What the recogniser hears in DIR/clip00.wav to clip27.wav, into OUT: lines "CLIP|FREE|PICK",
# each file heard on its own as data/voice/measure.sh hears the shipped clips.
hear_all() {  # DIR OUT
  local dir=$1 out=$2 clip name free pick
  : >"$out"
  for clip in $(seq 0 27); do
    name=$(printf clip%02d "$clip")
    sox -R -D "$dir/$name.wav" -c 1 -b 16 "$work/16k.wav" rate -v 16000
    free=$(pocketsphinx_continuous -infile "$work/16k.wav" -logfn /dev/null 2>/dev/null | normal)
    pick=$(pocketsphinx_continuous -infile "$work/16k.wav" -jsgf "$work/clips.gram" \
           -logfn /dev/null 2>/dev/null | normal)
    echo "$clip|$free|$pick" >>"$out"
  done
}
# Each recording of SRC into DST, made by COMMAND (given IN.wav OUT.wav after its words).
each() {  # SRC DST COMMAND...
  local src=$1 dst=$2
  shift 2
  mkdir -p "$dst"
  for clip in $(seq 0 27); do
    name=$(printf clip%02d "$clip")
    "$@" "$src/$name.wav" "$dst/$name.wav"
  done
}
louder() { sox -R -D "$1" -b 16 "$2" vol 6 dB; }
quieter() { sox -R -D "$1" -b 16 "$2" vol -6 dB; }
padded() { sox -R -D "$1" -b 16 "$2" pad 0.2 0.2; }
shaped() { "$VOXTOOL" prep "$1" "$2" --recording >/dev/null; }
# Band-limited to the rate the clip has in the packed file (in $packed).
limited() { sox -R -D "$1" "$2" rate -v "$(soxi -r "$packed/$(basename "$1")")"; }
# Counts in a hear_all file: numbers heard free, numbers heard by pick, all 28 by pick.
count() {  # HEARD
  local free=0 pick=0 all=0
  while IFS='|' read -r clip heard_free heard_pick; do
    want=$(grep "^$clip|" "$here/phrases.txt" | cut -d'|' -f3 | normal)
    if ((clip < 20)); then
      [[ $heard_free == "$want" ]] && free=$((free + 1))
      [[ $heard_pick == "$want" ]] && pick=$((pick + 1))
    fi
    [[ $heard_pick == "$want" ]] && all=$((all + 1))
  done <"$1"
  echo "$free $pick $all"
}

# A voice: "flite:VOICE" or "espeak:VOICE".
say() {  # VOICE WORDS OUT.wav
  case $1 in
    flite:*) flite -voice "${1#flite:}" -t "$2" -o "$3" ;;
    espeak:*) espeak-ng -v "${1#espeak:}" -s 140 -w "$3" "$2" ;;
  esac
}

# The recording of one phrase as a person makes it; the clip number varies the conditions.
record() {  # VOICE CLIP WORDS OUT.wav
  local voice=$1 clip=$2 words=$3 out=$4
  say "$voice" "$words" "$work/said.wav"
  local rate channels="1" format="-b 16"
  case $((clip % 4)) in
    0) rate=44100; channels=2 ;;
    1) rate=48000; format="-e floating-point -b 32" ;;
    2) rate=44100; format="-b 24" ;;
    3) rate=8000 ;;
  esac
  local lead tail level
  lead=$(awk -v c="$clip" 'BEGIN { printf "%.2f", 0.4 + (c * 37 % 60) / 100 }')
  tail=$(awk -v c="$clip" 'BEGIN { printf "%.2f", 0.5 + (c * 53 % 70) / 100 }')
  level=$(awk -v c="$clip" 'BEGIN { printf "%d", -((c * 7) % 22) }')   # 0 to -21 dB
  sox -R "$work/said.wav" -r 44100 -c 1 -b 16 "$work/said44.wav" rate -v
  sox -R "$work/said44.wav" "$work/padded.wav" pad "$lead" "$tail" vol "$level" dB
  local seconds
  seconds=$(soxi -D "$work/padded.wav")
  # Room noise 50 dB under full scale, hum 46 dB under, and a DC offset of 1 %.
  sox -R -n -r 44100 -c 1 -b 16 "$work/noise.wav" synth "$seconds" pinknoise vol -50 dB
  sox -R -n -r 44100 -c 1 -b 16 "$work/hum.wav" synth "$seconds" sine 50 vol -46 dB
  sox -R -m "$work/padded.wav" "$work/noise.wav" "$work/hum.wav" "$work/mixed.wav" dcshift 0.01
  sox -R "$work/mixed.wav" -c "$channels" $format "$out" rate -v "$rate"
}

summary=""
voices=${VOICES:-"flite:rms flite:awb espeak:en-us espeak:en-gb+f3"}
(($# > 0)) || set -- ""
printf '| voice | packed as | numbers free: raw, packed | numbers pick: raw, packed | all 28 pick: raw, packed |\n'
printf '|---|---|---|---|---|\n'
for voice in $voices; do
  dir=$work/${voice//[:+]/-}
  mkdir -p "$dir/rec"
  while IFS='|' read -r clip _ words; do
    [[ "$clip" =~ ^[0-9]+$ ]] || continue
    record "$voice" "$clip" "$words" "$dir/rec/$(printf clip%02d.wav "$clip")"
  done <"$here/phrases.txt"
  hear_all "$dir/rec" "$dir/heard-raw.txt"
  read -r raw_free raw_pick raw_all < <(count "$dir/heard-raw.txt")
  stages="raw $raw_free/$raw_pick"
  way=0
  for options in "$@"; do
    way=$((way + 1))
    out=$dir/way$way
    mkdir -p "$out"
    # shellcheck disable=SC2086  # the options are words
    if ! "$VOXTOOL" pack "$dir/rec" "$out/voice.vox" $options >"$out/pack.txt" 2>&1; then
      printf '| %s | %s | not packed: %s | | |\n' "$voice" "${options:-chosen}" \
        "$(grep -m1 -v 'nothing written' "$out/pack.txt")"
      continue
    fi
    "$VOXTOOL" export "$out/voice.vox" "$out/clips"
    hear_all "$out/clips" "$out/heard.txt"
    read -r free pick all < <(count "$out/heard.txt")
    printf '| %s | %s | %d, %d of 20 | %d, %d of 20 | %d, %d of 28 |\n' "$voice" \
      "${options:-chosen}" "$raw_free" "$free" "$raw_pick" "$pick" "$raw_all" "$all"
    if [[ -n "${STAGES:-}" && $way == 1 ]]; then
      packed=$out/clips
      for stage in louder quieter padded shaped limited; do
        case $stage in limited) from=$dir/shaped ;; *) from=$dir/rec ;; esac
        each "$from" "$dir/$stage" "$stage"
        hear_all "$dir/$stage" "$dir/heard-$stage.txt"
        read -r f p _ < <(count "$dir/heard-$stage.txt")
        stages+=" | $stage $f/$p"
      done
      stages+=" | packed $free/$pick"
    fi
  done
  [[ -z "${STAGES:-}" ]] || summary+="| $voice | $stages |"$'\n'
done
if [[ -n "${STAGES:-}" ]]; then
  printf '\nNumbers heard of 20, free/pick:\n\n%s' "$summary"
fi
