// Keeps the page for visits without a network. Every file the page loads but
// index.html is named by its content (velmora.<hash>.wasm: the first 16 hex
// digits of its SHA-256), so that no cache can hand a page another build's
// file, and this worker is the same for every build: it knows no list of
// files, only how to read the ones a page names.
//
// The page comes from the host when the host answers within PAGE_MS, else
// from the kept copy while the host's answer is still awaited: a new build
// reaches the visitor on this visit or the next, and a slow host never holds
// the first picture back for longer. A page is kept together with the files
// it names: the kept page is switched to a newer one only once each of those
// is kept and its bytes match its name. The previous page's files stay too,
// for a tab of it that is still loading them; the files no kept page names
// go. Named files are answered from the kept copy first, never revalidated:
// their content cannot change under their name.
'use strict';

const PAGE_MS = 1000;
const NAMED = /\.([0-9a-f]{16})\.[a-z]+$/;
const scope = self.registration.scope;
const CACHE = `velmora-page ${scope}`;
// The kept page, and the one before it, under URLs no host serves.
const PAGE = `${scope}?velmora-page`;
const PREVIOUS = `${scope}?velmora-previous`;
// Said without a network when no page is kept. No script: the page's policy
// allows none from anywhere else, and this needs none.
const UNAVAILABLE = 'Velmora is not available offline: this browser has kept no copy of it; ' +
  'connect to the network and reload the page.';
// Headers of one transfer rather than of the file: a kept copy is the
// decoded bytes, whole, and would set cookies again on every visit.
const TRANSFER = /^(age|connection|content-encoding|content-length|content-range|date|keep-alive|set-cookie|transfer-encoding)$/i;

const reasonOf = (error) => `${(error && error.message) || error}`;
const isPage = (url) => url.origin + url.pathname === scope || url.origin + url.pathname === `${scope}index.html`;

async function sha256(buffer) {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', buffer));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

function copy(body, response) {
  const headers = new Headers();
  for (const [name, value] of response.headers) if (!TRANSFER.test(name)) headers.append(name, value);
  return new Response(body, { status: response.status, statusText: response.statusText, headers });
}

// A named file from the host, kept if its bytes are the ones its name gives;
// one download at a time for each, whoever asks (the page, or keeping it).
const downloads = new Map();
function download(url) {
  if (!downloads.has(url)) {
    downloads.set(url, (async () => {
      const response = await fetch(url);
      const body = await response.arrayBuffer();
      const whole = response.ok && (await sha256(body)).startsWith(NAMED.exec(url)[1]);
      if (whole) await (await caches.open(CACHE)).put(url, copy(body, response));
      else console.warn(`Velmora: ${url}: ${response.ok ? 'its bytes are not the ones its name gives' : `the host answered ${response.status}`}`);
      return { body, response, whole };
    })().finally(() => downloads.delete(url)));
  }
  return downloads.get(url);
}

// The kept copy, or the host's answer (an error answer without the host's
// page, which the page says in its own words), or a network error.
async function named(url) {
  const kept = await caches.match(url, { cacheName: CACHE });
  if (kept) return kept;
  const { body, response } = await download(url);
  return copy(response.ok ? body : null, response);
}

// The files a page names, relative to it, as the build names them.
function namesIn(html, base) {
  const names = new Set();
  for (const [, name] of html.matchAll(/(?:src|href|data-[a-z]+)="([^"]+)"/g)) {
    const url = new URL(name, base);
    if (url.origin === self.location.origin && NAMED.test(url.pathname)) names.add(url.origin + url.pathname);
  }
  return [...names];
}

// Keeps a page the host sent, as it sent it, once every file it names is
// kept; then only the files of it and of the page before it stay. Without
// any named file it is no page of this program (a host's own page). True
// once it is kept.
async function keep(response, base) {
  const html = await response.text();
  const names = namesIn(html, base);
  if (names.length === 0) return false;
  const cache = await caches.open(CACHE);
  const kept = await Promise.all(names.map(async (url) => Boolean(await cache.match(url)) ||
    download(url).then((result) => result.whole, () => false)));
  const missing = names.filter((url, i) => !kept[i]);
  if (missing.length > 0) {
    console.warn(`Velmora: the host's new page is not kept yet, for want of ${missing.join(', ')}`);
    return false;
  }
  // Kept again with the headers of now (a policy the host changed); the
  // page before it is another build's.
  const current = await cache.match(PAGE);
  if (current && await current.clone().text() !== html) await cache.put(PREVIOUS, current);
  await cache.put(PAGE, copy(html, response));
  const previous = await cache.match(PREVIOUS);
  const wanted = new Set(names.concat(previous ? namesIn(await previous.text(), base) : []));
  for (const request of await cache.keys()) {
    if (NAMED.test(new URL(request.url).pathname) && !wanted.has(request.url)) await cache.delete(request);
  }
  return true;
}

async function visit(event) {
  const kept = await caches.match(PAGE, { cacheName: CACHE });
  // Past the HTTP cache, which may take a plain host's page for fresh long
  // after a new build is published, and would keep the headers of an
  // earlier answer over a 304 (a policy the host has dropped); a copy of a
  // redirected answer, which could not answer the navigation itself.
  const answer = fetch(event.request.url, { cache: 'no-store' }).then(async (response) =>
    (response.redirected ? copy(await response.arrayBuffer(), response) : response));
  const whole = answer.then((response) => response.ok && keep(response.clone(), event.request.url))
    .catch((error) => console.warn(`Velmora: the page was not kept: ${reasonOf(error)}`));
  event.waitUntil(whole);
  if (!kept) {
    return answer.catch(() => new Response(`<!doctype html><html lang="en"><meta charset="utf-8">` +
      `<meta name="viewport" content="width=device-width, initial-scale=1"><title>Velmora</title>` +
      `<body style="background:#111;color:#ddd;font:15px/1.4 system-ui,sans-serif;margin:2em">` +
      `<p>${UNAVAILABLE}</p></body></html>`, { status: 503, headers: {
      'Content-Type': 'text/html; charset=utf-8',
      'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'",
    } }));
  }
  // The host's page once it and every file it names are kept, within
  // PAGE_MS; else the kept one: a host that fails, or a new build that does
  // not arrive whole in time, leaves the visitor the build that works.
  const late = new Promise((resolve) => setTimeout(resolve, PAGE_MS, false));
  return (await Promise.race([whole, late])) ? answer : kept;
}

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || !url.href.startsWith(scope)) return;
  if (event.request.mode === 'navigate' && isPage(url)) event.respondWith(visit(event));
  else if (NAMED.test(url.pathname)) event.respondWith(named(url.origin + url.pathname).catch(() => Response.error()));
});

self.addEventListener('install', () => self.skipWaiting());

// The page that registered this worker, kept at once for the next visit
// without a network. The caches of the worker before files were named by
// their content ('velmora', and 'velmora-<build> <scope>') go: a page of it
// open now has loaded its files, and the next visit is this worker's.
self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name === 'velmora' || (/^velmora-[0-9a-f]{16} /.test(name) && name.endsWith(` ${scope}`))) {
      await caches.delete(name);
    }
  }
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const page = pages.find((client) => isPage(new URL(client.url)));
  if (page) {
    const response = await fetch(page.url).catch(() => null);
    if (response && response.ok) await keep(response, page.url).catch((error) => console.warn(`Velmora: the page was not kept: ${reasonOf(error)}`));
  }
})()));
