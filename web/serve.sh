#!/usr/bin/env bash
# Serves the built page (out/web/, or the folder given) on this machine only, for a local try:
#   web/serve.sh [FOLDER] [PORT]   then open http://127.0.0.1:PORT/
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
folder=${1:-$root/out/web}
port=${2:-8123}
if [ ! -f "$folder/index.html" ]; then
  echo "web/serve.sh: no page in $folder; build it first with web/build.sh" >&2
  exit 1
fi
echo "Serving $folder at http://127.0.0.1:$port/ (Ctrl+C stops)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory "$folder"
