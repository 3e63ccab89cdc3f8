#!/usr/bin/env bash
# The four game modules never see the back end's library: SDL belongs to platform/ alone.
cd "$(dirname "$0")/.."
hits=$(grep -rnE 'SDL_|<SDL|"SDL' game cgraph keyboard voice 2>/dev/null || true)
if [ -n "$hits" ]; then
  echo "SDL used outside platform/:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "layering: game/, cgraph/, keyboard/ and voice/ are free of SDL"
