// Keeps the page's files for a visit without a network. Each request goes to
// the network first, revalidating whatever the browser's HTTP cache holds,
// and its answer replaces the kept copy; the kept copy answers only when the
// network does not. So a visit with a network always gets the files as
// published, and a new build never waits behind an old one.
'use strict';
const CACHE = 'velmora';
const FILES = ['./', 'page.css', 'page.js', 'velmora.js', 'velmora.wasm', 'manifest.webmanifest',
  'icon-48.png', 'icon-192.png'];

// The page answers at its folder and at index.html alike, with or without a
// query: one kept copy serves them all, so neither can fall behind the other.
function keyOf(request) {
  const url = new URL(request.url);
  url.search = '';
  if (url.pathname.endsWith('/index.html')) url.pathname = url.pathname.slice(0, -'index.html'.length);
  return url.href;
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((file) => new Request(file, { cache: 'no-cache' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(fetch(request, { cache: 'no-cache' })
    .then((response) => {
      if (response.ok) {
        const copy = response.clone();
        event.waitUntil(caches.open(CACHE).then((cache) => cache.put(keyOf(request), copy)));
      }
      return response;
    })
    .catch(() => caches.match(keyOf(request)).then((kept) => kept || Response.error())));
});
