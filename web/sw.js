// Keeps the page for visits without a network. Every file it loads but
// index.html is named by its content (16 hex digits of its SHA-256), so no
// cache can hand a page another build's file, and this worker, the same for
// every build, needs no list: it keeps what the host's page names.
// Named files come from the kept copy first, never revalidated; the page from
// the host (see visit).
'use strict';

const PAGE_MS = 1000;
const NAMED = /\.([0-9a-f]{16})\.[a-z]+$/;
const scope = self.registration.scope;
const CACHE = `velmora-page ${scope}`;
// The kept page, and the one before it (for a tab still loading it).
const PAGE = `${scope}?velmora-page`;
const PREVIOUS = `${scope}?velmora-previous`;
// Said without a network when no page is kept; it needs no script.
const UNAVAILABLE = 'Velmora is not available offline: this browser has kept no copy of it; ' +
  'connect to the network and reload the page.';
// Headers of one transfer, not of the file: a kept copy is its decoded bytes.
const TRANSFER = /^(age|connection|content-encoding|content-length|content-range|date|keep-alive|set-cookie|transfer-encoding)$/i;

const notKept = (error) => console.warn(`Velmora: the page was not kept: ${(error && error.message) || error}`);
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

// A named file from the host, kept if its bytes are those its name gives;
// one download of each at a time, whoever asks.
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

// The kept copy, or the host's answer (an error without its body, which the
// page says in its own words).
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

// Keeps a page as the host sent it, with its headers of now, once every file
// it names is kept; only its files and the previous page's stay. True if kept.
async function keep(response, base) {
  const html = await response.text();
  const names = namesIn(html, base);
  // No named file: a host's own page, not this program's.
  if (names.length === 0) return false;
  const cache = await caches.open(CACHE);
  const kept = await Promise.all(names.map(async (url) => Boolean(await cache.match(url)) ||
    download(url).then((result) => result.whole, () => false)));
  const missing = names.filter((url, i) => !kept[i]);
  if (missing.length > 0) {
    console.warn(`Velmora: the host's new page is not kept yet, for want of ${missing.join(', ')}`);
    return false;
  }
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
  // Past the HTTP cache, which takes a plain host's page for fresh long after
  // a new build, and answers a 304 with the headers it stored (an old policy).
  // A redirected answer cannot answer a navigation: a copy of it can.
  const answer = fetch(event.request.url, { cache: 'no-store' }).then(async (response) =>
    (response.redirected ? copy(await response.arrayBuffer(), response) : response));
  const whole = answer.then((response) => response.ok && keep(response.clone(), event.request.url)).catch(notKept);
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
  // The host's page once it and its files are kept, within PAGE_MS; else the
  // kept one, so a slow or failing host or a broken new build never stops it.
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

// The old design's caches go (a page of it now open has its files); the
// page that registered this worker is kept at once.
self.addEventListener('activate', (event) => event.waitUntil((async () => {
  for (const name of await caches.keys()) {
    if (name === 'velmora' || (/^velmora-[0-9a-f]{16} /.test(name) && name.endsWith(` ${scope}`))) await caches.delete(name);
  }
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  const page = pages.find((client) => isPage(new URL(client.url)));
  if (page) {
    const response = await fetch(page.url).catch(() => null);
    if (response && response.ok) await keep(response, page.url).catch(notKept);
  }
})()));
