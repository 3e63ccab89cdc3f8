#!/usr/bin/env bash
# Measures a voice file as a listener would hear it, clip by clip: rate, encoding, duration, peak
# and RMS level, the first and last sample, the SNR of the decoded clip against the synthesized
# source (both at 16 kHz), and what an offline recogniser (pocketsphinx, Debian packages
# pocketsphinx and pocketsphinx-en-us) hears, with its general English model ("free") and with
# a grammar of the 28 phrases ("pick"). Clips are decoded by voxtool export, that is by the
# game's own decoder, which follows the sound card's ADPCM rule.
#   data/voice/measure.sh [ENCODING [FILE]]
#     ENCODING: chosen (as settings.sh says, the default), pcm8, adpcm4, adpcm26 or adpcm2
#     FILE: measure this voice file instead of the one built; the sources for the SNR are still
#           built with settings.sh (the coding SNR is given only where the clip's rate is the
#           one the build chose)
# Environment: as build.sh (STRETCH_OVERRIDE for a different pace).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
variant=${1:-chosen}
file=${2:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [[ "$variant" != chosen ]]; then export ENCODING_OVERRIDE=$variant; fi
KEEP=$work/build "$here/build.sh" "$work/voice.vox" >/dev/null
voxtool=${VOXTOOL:-${BUILD_DIR:-$root/build-speech}/tools/voxtool/voxtool}
"$voxtool" export "${file:-$work/voice.vox}" "$work/out"

source "$here/grammar.sh"
write_grammar "$here/phrases.txt" "$work/clips.gram"

normal() { tr 'A-Z' 'a-z' | tr -d '.!?,' | sed 's/^ *//; s/ *$//; s/  */ /g'; }
printf '| clip | words | encoding | rate | seconds | peak dBFS | RMS dBFS | first, last | SNR dB | coding SNR dB | free | pick |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
free_ok=0; pick_ok=0; free_numbers=0; pick_numbers=0
while IFS='|' read -r clip syllables words; do
  [[ "$clip" =~ ^[0-9]+$ ]] || continue
  name=$(printf 'clip%02d' "$clip")
  wav=$work/out/$name.wav
  encoding=$(awk -v c="$clip" '$1 == c { print $2 }' "$work/out/clips.txt")
  rate=$(soxi -r "$wav")
  seconds=$(soxi -D "$wav")
  stats=$(sox "$wav" -n stats 2>&1)
  peak=$(awk '/^Pk lev dB/ { print $4 }' <<<"$stats")
  rms=$(awk '/^RMS lev dB/ { print $4 }' <<<"$stats")
  ends=$(sox "$wav" -t s16 - 2>/dev/null | od -An -td2 -v | tr -s ' ' '\n' | grep -v '^$' |
         sed -n '1p;$p' | paste -sd, -)
  sox -R -D "$wav" -b 16 -r 16000 "$work/$name.16k.wav" rate -v
  snr=$("$voxtool" snr "$work/build/$name.src.wav" "$work/$name.16k.wav")
  # The noise of the coding alone: the decoded clip against its input at the stored rate.
  coding=-
  if [[ $(soxi -r "$work/build/pack/$name.wav") == "$rate" ]]; then
    coding=$("$voxtool" snr "$work/build/pack/$name.wav" "$wav")
  fi
  free=$(pocketsphinx_continuous -infile "$work/$name.16k.wav" -logfn /dev/null 2>/dev/null | normal)
  pick=$(pocketsphinx_continuous -infile "$work/$name.16k.wav" -jsgf "$work/clips.gram" \
         -logfn /dev/null 2>/dev/null | normal)
  want=$(normal <<<"$words")
  if [[ "$free" == "$want" ]]; then
    free_ok=$((free_ok + 1)); ((clip < 20)) && free_numbers=$((free_numbers + 1))
  fi
  if [[ "$pick" == "$want" ]]; then
    pick_ok=$((pick_ok + 1)); ((clip < 20)) && pick_numbers=$((pick_numbers + 1))
  fi
  printf '| %s | %s | %s | %s | %.3f | %s | %s | %s | %s | %s | %s | %s |\n' "$clip" "$words" \
    "$encoding" "$rate" "$seconds" "$peak" "$rms" "$ends" "$snr" "$coding" "$free" "$pick"
done <"$here/phrases.txt"
echo
echo "recognised exactly: free $free_ok of 28 ($free_numbers of the 20 numbers), pick $pick_ok of 28 ($pick_numbers of the 20 numbers)"
