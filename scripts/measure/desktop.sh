#!/usr/bin/env bash
# Measures the desktop game under Xvfb: time from launch to the first menu picture on the screen,
# CPU while the menu waits for a key and while the cat talks, resident memory, how long closing
# takes; and the real time the replay runner takes for a whole scripted game. Prints a Markdown table of the figures.
#
# Usage: scripts/measure/desktop.sh [BUILD_DIR]      (default build-measure, built if needed)
# Environment: RUNS (launches timed, default 10), SECONDS_CPU (length of each CPU window, default 10),
#   SDL_AUDIODRIVER (default dummy: no sound card needed), DISPLAY_NUM (Xvfb display, default 98),
#   WM=openbox to run that window manager on the Xvfb screen (full screen then works as on a desktop).
# Needs: xvfb, xdotool, libx11-dev, a C compiler, bc; hyperfine if present (else a timed loop).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(realpath -m "${1:-$root/build-measure}")  # absolute: the runs below start in data/
runs=${RUNS:-10}
window_s=${SECONDS_CPU:-10}
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
export SDL_DISKAUDIOFILE=${SDL_DISKAUDIOFILE:-/dev/null}
display_num=${DISPLAY_NUM:-98}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j8 --target nubbo123 nubbo-replay >/dev/null
game=$build/desktop/nubbo123
replay=$build/tools/replay/nubbo-replay
work=$(mktemp -d)
cc -O2 -std=c11 -o "$work/firstframe" "$root/scripts/measure/firstframe.c" -lX11

pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

export DISPLAY=:$display_num
Xvfb "$DISPLAY" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ "${WM:-}" = openbox ]; then
  openbox >/dev/null 2>&1 &
  pids+=($!)
  sleep 1
fi

cd "$root/data"  # the game reads its data from the current folder, as play.sh starts it

# --- launch to first menu picture -------------------------------------------------------------
firsts=()
windows=()
gap=0
for _ in $(seq "$runs"); do
  out=$("$work/firstframe" 2500 "$game" 2>/dev/null)
  firsts+=("$(awk '$1 == "first_frame_ms" {print $2}' <<<"$out")")
  windows+=("$(awk '$1 == "first_window_ms" {print $2}' <<<"$out")")
  gap=$(awk '$1 == "grab_gap_ms" {print $2}' <<<"$out")
  sleep 0.3
done
stats() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {printf "%.0f / %.0f / %.0f", a[1], a[int((NR+1)/2)], a[NR]}'; }

# --- CPU and memory -------------------------------------------------------------------------------
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
cpu_percent() {  # pid seconds: share of one core over that time
  local a b t0 t1
  a=$(ticks "$1"); t0=$(date +%s.%N)
  sleep "$2"
  b=$(ticks "$1"); t1=$(date +%s.%N)
  echo "scale=2; ($b - $a) * 100 / $(getconf CLK_TCK) / ($t1 - $t0)" | bc
}
kib() { awk -v k="$2" '$1 == k":" {print $2}' "/proc/$1/status"; }

"$game" >/dev/null 2>&1 &
gpid=$!
pids+=("$gpid")
sleep 3
win=$(xdotool search --sync --name 'Nubbo 123' | head -1)
xdotool windowfocus --sync "$win" 2>/dev/null || true
idle_cpu=$(cpu_percent "$gpid" "$window_s")
idle_rss=$(kib "$gpid" VmRSS)
threads=$(ls "/proc/$gpid/task" | wc -l)

# Exercise three, answered with 0 four times a second: every answer is wrong, so the cat asks,
# corrects and asks again the whole time (keys typed during the correction are dropped).
xdotool key 3
( end=$((SECONDS + window_s + 2)); while [ $SECONDS -lt $end ]; do xdotool key 0; sleep 0.25; done ) &
typer=$!
pids+=("$typer")
sleep 1
talk_cpu=$(cpu_percent "$gpid" "$window_s")
wait "$typer" || true
talk_rss=$(kib "$gpid" VmRSS)
peak_rss=$(kib "$gpid" VmHWM)
t0=$(date +%s%N)
kill "$gpid"
wait "$gpid" 2>/dev/null || true
close_ms=$(( ($(date +%s%N) - t0) / 1000000 ))

# --- the replay runner: a whole scripted game -------------------------------------------------
export BLASTER="A220 I5 D1 H5 T6" SOUND="$root/data"
script=$root/scripts/measure/full-game.txt
virtual_ms=$("$replay" --time 1 "$script" 2>&1 >/dev/null | awk '$2 == "exit" {print $1}')
if command -v hyperfine >/dev/null; then
  hyperfine -N --warmup 3 --runs 50 --export-json "$work/h.json" "$replay --time 1 $script" >/dev/null 2>&1
  replay_ms=$(python3 -c "import json;r=json.load(open('$work/h.json'))['results'][0];print('%.1f ± %.1f' % (r['mean']*1000, r['stddev']*1000))")
else
  t0=$(date +%s.%N)
  for _ in $(seq 50); do "$replay" --time 1 "$script" >/dev/null 2>&1; done
  t1=$(date +%s.%N)
  replay_ms=$(echo "scale=1; ($t1 - $t0) * 1000 / 50" | bc)
fi

cat <<EOF
Measured $(date -u '+%Y-%m-%d %H:%M UTC') on $(nproc) × $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'),
Xvfb 1280x960x24, window manager: ${WM:-none}, SDL_AUDIODRIVER=$SDL_AUDIODRIVER, build $(basename "$build") (RelWithDebInfo).

| figure | measured | goal |
|---|---|---|
| launch to first menu picture, min / median / max of $runs (ms) | $(stats "${firsts[@]}") | ≤ 150 |
| launch to first change on the screen (window shown), min / median / max (ms) | $(stats "${windows[@]}") | |
| precision of those times (mean gap between screen grabs, ms) | $gap | |
| CPU while the menu waits for a key (% of a core, ${window_s} s) | $idle_cpu | < 0.5 |
| CPU while the cat talks (exercise three, % of a core, ${window_s} s) | $talk_cpu | < 5 |
| resident memory at the menu (VmRSS, MB) | $(echo "scale=1; $idle_rss / 1024" | bc) | < 30 |
| resident memory after talking / peak (VmRSS / VmHWM, MB) | $(echo "scale=1; $talk_rss / 1024" | bc) / $(echo "scale=1; $peak_rss / 1024" | bc) | < 30 |
| threads of the game process at the menu | $threads | |
| SIGTERM to the end of the process, while talking (ms) | $close_ms | ≤ 100 |
| replay runner, whole game ($((virtual_ms / 1000)) s of game time), real time (ms) | $replay_ms | |
EOF
