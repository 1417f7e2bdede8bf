// Keeps one build of the page, whole, for visits without a network, the way
// Workbox's precaching does: the build (cmake/platform/Emscripten-sw.cmake)
// puts in below the list of its files, FILES, each with the SHA-256 of its
// bytes, and BUILD, a name made from all of them. Workbox itself is not used:
// Debian has no package of it, and a release downloads nothing else.
//
// A build's files are kept in a cache named after the build. Installing
// fetches every file the build needs, checks each against its hash, and keeps
// them all or none: a dropped connection, an error from the host or a host
// that is half-way through publishing another build leaves the kept build as
// it was. The page's velmora.js and velmora.wasm work only as a pair, so the
// page is always answered from one build's cache; the network is asked only
// for what that build could not keep (an optional file the host lacks), and
// its answers are never kept.
//
// A new build takes over only between visits. It waits, installed, until a
// page of the kept build has all its files (page.js tells it so) and is the
// only page of the kept build open; only then does it become the one that
// answers and delete every older build's cache. A page that is still loading
// the old build's files would otherwise get the new build's velmora.wasm
// beside the old velmora.js.
'use strict';
// The build puts FILES and BUILD here.

// How long a file that is not kept may take before the page is told it failed.
const NETWORK_TIMEOUT_MS = 4000;
const PREFIX = 'velmora';

const scope = () => self.registration.scope;
const urlOf = (name) => new URL(name, scope()).href;
// Caches belong to the origin, not to the scope: two copies of the page in
// two folders of one host each keep, and clear, only their own.
const cacheOf = (build) => `${build} ${scope()}`;

// The build's file a request is for, or undefined: the folder itself is the
// page, the same as index.html, and a query does not make another file.
function fileOf(requestUrl) {
  const url = new URL(requestUrl);
  if (url.origin !== self.location.origin || !url.href.startsWith(scope())) return undefined;
  let name = url.pathname.slice(new URL(scope()).pathname.length);
  if (name === '') name = 'index.html';
  return FILES.find((file) => file.url === name);
}

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// One file of this build from the host, past the browser's HTTP cache, as a
// response to keep; throws with the file's name and the reason when the host
// has no such file.
async function fetchFile(file) {
  try {
    const response = await fetch(new Request(urlOf(file.url), { cache: 'no-cache' }));
    if (!response.ok) throw new Error(`the host answered ${response.status}`);
    const body = await response.arrayBuffer();
    if (await sha256(body) !== file.revision) throw new Error('the host holds another build\'s file');
    // A copy, not the response itself: a response that followed a redirect
    // may not answer a page's navigation.
    return new Response(body, { headers: { 'Content-Type': response.headers.get('Content-Type') || '' } });
  } catch (error) {
    throw new Error(`${file.url}: ${error.message || error}`);
  }
}

async function tellPages(reason) {
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  for (const page of pages) page.postMessage({ velmoraNotKept: reason });
}

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    // The same build installed again (after an unregister, say) must not
    // take with it, when it fails, the cache that the active worker answers
    // from.
    const existed = await caches.has(cacheOf(BUILD));
    try {
      const kept = await Promise.all(FILES.map((file) => fetchFile(file).catch((error) => {
        if (file.optional) return null;
        throw error;
      })));
      const cache = await caches.open(cacheOf(BUILD));
      await Promise.all(FILES.map((file, i) => kept[i] && cache.put(urlOf(file.url), kept[i])));
    } catch (error) {
      if (!existed) await caches.delete(cacheOf(BUILD));
      await tellPages(`${error.message || error}`);
      throw error;
    }
  })());
});

// From a page that has all its files: this build may take over if no other
// page of this scope is open, which could be loading the kept build's files.
// (To a worker that already answers, skipWaiting does nothing.)
self.addEventListener('message', (event) => {
  if (event.data !== 'velmora-loaded') return;
  event.waitUntil(self.clients.matchAll({ type: 'window', includeUncontrolled: true }).then((pages) => {
    const others = pages.filter((page) => page.url.startsWith(scope()) && page.id !== event.source.id);
    return others.length === 0 ? self.skipWaiting() : undefined;
  }));
});

self.addEventListener('activate', (event) => {
  // PREFIX alone names the one cache of the worker before builds were kept
  // whole.
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name === PREFIX ||
      (name.startsWith(`${PREFIX}-`) && name.endsWith(` ${scope()}`) && name !== cacheOf(BUILD)))
    .map((name) => caches.delete(name)))));
});

// The network, for what the build could not keep: an error answer once
// NETWORK_TIMEOUT_MS have passed without one, rather than the browser's own
// wait of minutes on a weak signal. The request is then given up, so that a
// host that never answers does not hold a connection for each such file.
function network(request) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), NETWORK_TIMEOUT_MS);
  return fetch(request, { signal: abort.signal })
    .catch(() => Response.error())
    .finally(() => clearTimeout(timer));
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const file = fileOf(request.url);
  if (!file) return;
  event.respondWith(caches.open(cacheOf(BUILD))
    .then((cache) => cache.match(urlOf(file.url)))
    .then((kept) => kept || network(request)));
});
