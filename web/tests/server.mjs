// A small web server for the page tests that a test can steer: which built page folder it serves
// (to publish a new build), which files fail as if the network dropped (or all of them), and
// what was asked for. It sends the headers docs/web.md asks a host to send, the page's security
// policy among them (none with { policy: false }, or another policy given as a string). With
// { validators: true } it also sends an ETag and answers a request that names it with 304, as a
// static host does, so that a browser's cache can keep the files (the start-up bench).
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
};

export const POLICY = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; " +
    "img-src 'self' data: blob:; media-src 'self' blob:; connect-src 'self' https: http://127.0.0.1:* http://localhost:*; worker-src 'self'; " +
    "object-src 'none'; base-uri 'none'";

export const HOST_HEADERS = {
  'Content-Security-Policy': POLICY,
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cross-Origin-Opener-Policy': 'same-origin',
  'Permissions-Policy': 'camera=(), geolocation=(), microphone=(self)',
};

export async function startServer(root, { policy = true, validators = false } = {}) {
  const state = { root, failing: new Set(), offline: false, requests: [] };
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    let file = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    if (file === '' || file.endsWith('/')) file += 'index.html';
    state.requests.push(file);
    if (state.offline || state.failing.has(file)) {
      request.socket.destroy();  // the network is gone: no answer at all
      return;
    }
    const full = path.join(state.root, file);
    if (!full.startsWith(path.resolve(state.root) + path.sep) || !fs.existsSync(full) ||
        !fs.statSync(full).isFile()) {
      response.writeHead(404, { 'Content-Type': 'text/plain' });
      response.end('not found');
      return;
    }
    const body = fs.readFileSync(full);
    const tag = validators ? `"${crypto.createHash('sha256').update(body).digest('hex').slice(0, 32)}"` : null;
    const headers = {
      'Cache-Control': 'no-cache',
      ...(tag ? { ETag: tag } : {}),
      ...(policy ? HOST_HEADERS : {}),
      ...(typeof policy === 'string' ? { 'Content-Security-Policy': policy } : {}),
    };
    if (tag && request.headers['if-none-match'] === tag) {
      response.writeHead(304, headers);
      response.end();
      return;
    }
    response.writeHead(200, {
      'Content-Type': TYPES[path.extname(file)] ?? 'application/octet-stream',
      'Content-Length': body.length,  // as static servers send it; the page counts its loading by it
      ...headers,
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    serve(folder) { state.root = folder; },
    fail(...files) { files.forEach((file) => state.failing.add(file)); },
    heal() { state.failing.clear(); },
    // Every request fails, as with no network at all (for browsers whose automation cannot
    // switch the network off).
    offline(on) { state.offline = on; },
    requests: state.requests,
    close() {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
