# shellcheck shell=bash
# shellcheck disable=SC2154  # work: the folder of the script that sources this
# Sourced by the front door's tests: an X server of their own (Xvfb, 1024 x 600, no window
# manager, so the game's full screen is the largest 4:3 view in the middle), the runner's picture
# of a screen, and the environment a newcomer's game runs in here (no sound card, no saved
# children or voices of this machine's user).

# Starts Xvfb in `$work` and sets DISPLAY to it; `stop_screen` ends it.
start_screen() {
  rm -f "$work/display"
  mkfifo "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x600x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.txt" 2>&1 &
  xvfb_pid=$!
  # Xvfb writes its display's number when it is ready; its end closes the pipe.
  local number=
  read -r number <"$work/display" || true
  if [ -z "$number" ]; then
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.txt" >&2
    return 1
  fi
  export DISPLAY=:$number
}

stop_screen() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  fi
}

# runner_picture RUNNER FILE [OPTIONS]: the screen the game waits on first, as the runner draws it.
runner_picture() {
  local runner=$1 file=$2
  shift 2
  printf 'sync\nsnap %s\n' "$file" | "$runner" "$@" >"$work/runner.txt" 2>&1
  if [ ! -s "$file" ]; then
    echo "the runner made no picture:" >&2
    cat "$work/runner.txt" >&2
    return 1
  fi
}

# The environment of a game started here.
game_environment() {
  export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
  export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_STATE_HOME=$work/home/state
  export XDG_CONFIG_HOME=$work/home/config
  mkdir -p "$HOME"
  unset NUBBO_WINDOWED WAYLAND_DISPLAY SOUND BLASTER
}
