#!/usr/bin/env bash
# Serves the built page (out/web/, or the folder given) on this machine only, for a local try,
# with the headers docs/web.md asks a host to send (the page's security policy among them):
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
exec python3 - "$folder" "$port" <<'PYTHON'
import functools
import http.server
import sys

POLICY = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
          "img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; worker-src 'self'; "
          "object-src 'none'; base-uri 'none'")
HEADERS = {
    'Content-Security-Policy': POLICY,
    'X-Content-Type-Options': 'nosniff',
    'Referrer-Policy': 'no-referrer',
    'Cross-Origin-Opener-Policy': 'same-origin',
    'Permissions-Policy': 'camera=(), geolocation=(), microphone=(self)',
    'Cache-Control': 'no-cache',
}


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json'}

    def end_headers(self):
        for name, value in HEADERS.items():
            self.send_header(name, value)
        super().end_headers()


folder, port = sys.argv[1], int(sys.argv[2])
handler = functools.partial(Handler, directory=folder)
http.server.ThreadingHTTPServer(('127.0.0.1', port), handler).serve_forever()
PYTHON
