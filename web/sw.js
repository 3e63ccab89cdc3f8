// The page's service worker: it keeps every file of one build in a cache of that build's own, so
// the game starts and plays without a network. web/build.sh fills in BUILD and FILES from the
// files it put in the page's folder (web/make/precache.mjs).
//
// - Installing fetches every file, checks each against its hash and only then stores them: a
//   lost network or a server already holding another build fails the install, and the page goes
//   on as before (online, or from the older cache) and tries again on the next visit.
// - This worker answers only from its own build's cache, and a page keeps the worker it was
//   opened with, so one visit never mixes two builds' files.
// - A new build waits until no page of the old one is open (an open game is never swapped mid-
//   play), or until the only page left asks for it after its game has ended (Play again); on
//   taking over it deletes the older builds' caches.
'use strict';

var BUILD = '@BUILD@';
var FILES = @FILES@;  // [{ path, sha256 }], paths relative to the page's folder

var SCOPE = new URL(self.registration.scope);
var CACHE_PREFIX = 'nubbo123 ' + SCOPE.pathname + ' ';
var CACHE = CACHE_PREFIX + BUILD;
var KNOWN = new Set(FILES.map(function (file) { return file.path; }));

function hex(buffer) {
  return Array.from(new Uint8Array(buffer), function (b) { return b.toString(16).padStart(2, '0'); }).join('');
}

async function fetchChecked(file) {
  // 'no-cache' asks the server, so a copy in the HTTP cache is used only when it is still current.
  var response = await fetch(new URL(file.path, SCOPE), { cache: 'no-cache' });
  if (!response.ok) throw new Error(file.path + ': HTTP ' + response.status);
  var body = await response.arrayBuffer();
  var sha256 = hex(await crypto.subtle.digest('SHA-256', body));
  if (sha256 !== file.sha256) throw new Error(file.path + ' is not this build\'s file');
  return new Response(body, { status: 200, headers: response.headers });
}

async function fill() {
  // A cache of this name can only be one left by an install that stopped halfway.
  await caches.delete(CACHE);
  var responses = await Promise.all(FILES.map(fetchChecked));
  var cache = await caches.open(CACHE);
  try {
    for (var i = 0; i < FILES.length; i++) {
      // The page's folder is kept under its own address too, for the route that answers it.
      if (FILES[i].path === 'index.html') await cache.put(SCOPE, responses[i].clone());
      await cache.put(new URL(FILES[i].path, SCOPE), responses[i]);
    }
  } catch (error) {
    await caches.delete(CACHE);  // out of space, say: no half-filled cache stays behind
    throw error;
  }
}

// A pathname as a URL pattern that matches only itself.
function exactPath(path) {
  return { pathname: (SCOPE.pathname + path).replace(/[\\:*?+(){}]/g, '\\$&') };
}

self.addEventListener('install', function (event) {
  // Where the browser can (Chromium's static routes), it answers requests for the build's files
  // from this build's cache itself, without waiting for this worker to run its fetch handler
  // for each; what the cache lacks goes to the network, as below. The folder's own address with
  // no query is among them: a new tab then opens the page without starting this worker first.
  // With a query it is left to the fetch handler, which knows it as index.html.
  if (typeof event.addRoutes === 'function') {
    try {
      var folder = { pathname: exactPath('').pathname, search: '' };
      var routed = Promise.resolve(event.addRoutes({
        condition: { or: [{ urlPattern: folder, requestMethod: 'GET' }].concat(FILES.map(function (file) {
          return { urlPattern: exactPath(file.path), requestMethod: 'GET' };
        })) },
        source: { cacheName: CACHE },
      }));
      routed.catch(function () {});
    } catch (error) {
      // Rules this browser does not take: the fetch handler answers everything.
    }
  }
  event.waitUntil(fill());
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (name) {
      return name.indexOf(CACHE_PREFIX) === 0 && name !== CACHE;
    }).map(function (name) { return caches.delete(name); }));
  }));
});

self.addEventListener('message', function (event) {
  if (event.data !== 'take-over') return;
  event.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then(function (windows) {
    // Another window may be in the middle of a game of the old build.
    if (windows.length === 1 && event.source && windows[0].id === event.source.id) return self.skipWaiting();
    if (event.source) event.source.postMessage('not-now');
  }));
});

// The build's file a request asks for (the folder itself is index.html), or null.
function fileOf(request) {
  if (request.method !== 'GET') return null;
  var url = new URL(request.url);
  if (url.origin !== SCOPE.origin || url.pathname.indexOf(SCOPE.pathname) !== 0) return null;
  var path;
  try {
    path = decodeURIComponent(url.pathname.slice(SCOPE.pathname.length)) || 'index.html';
  } catch (error) {
    return null;  // a malformed address is the server's to answer
  }
  return KNOWN.has(path) ? path : null;
}

self.addEventListener('fetch', function (event) {
  var path = fileOf(event.request);
  if (path === null) return;  // not one of the page's files: the browser fetches it as usual
  event.respondWith(caches.match(new URL(path, SCOPE), { cacheName: CACHE }).then(function (cached) {
    // Only when the browser has cleared the cache to free space: the whole visit is then online.
    return cached || fetch(event.request);
  }));
});
