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
// its answers are never kept. A kept file keeps the host's headers, but for
// those of one transfer (TRANSFER), so that the host's policies (framing,
// referrer, isolation) hold offline too.
//
// A kept build can lose files: the browser may drop a cache under pressure,
// and another site's worker on the same origin may delete every cache it does
// not know. A visit that finds the kept build short of a file is no longer
// answered from it, for the host may hold a newer build by now and a visit
// must never mix two: the visit, its page and every file that page asks for,
// goes to the host as it is, and the worker fetches its build again to keep
// it whole. If the host holds another build, it cannot; it asks the browser
// for the host's new worker instead. Without a network such a visit gets a
// page that says so, not the browser's own error. A file that goes missing in
// the middle of a visit that found the build whole is fetched again, checked
// against its hash like an installed one, and put back.
//
// A new build takes over only between visits. It waits, installed, until a
// page of the kept build has all its files (page.js tells it so) and is the
// only page of the kept build open; only then does it become the one that
// answers and delete every older build's cache. A page that is still loading
// the old build's files would otherwise get the new build's velmora.wasm
// beside the old velmora.js. A tab whose page is still on its way is not a
// page yet (clients.matchAll leaves it out), but its navigation is answered
// by the worker that answers now, which therefore counts them; the new build
// asks it, and waits while any is on its way. Without an answer (an older
// worker that does not know the question), the pages open decide alone.
//
// Messages, besides {velmoraNotKept: reason} to every page (page.js logs it)
// and 'velmora-loaded' from a page:
//   'velmora-loading', with a MessagePort, from a waiting worker to the active
//   one, which answers on the port with the number of navigations it answered
//   whose pages have not appeared yet.
'use strict';
// The build puts FILES and BUILD here.

// How long a file that is not kept may take, whole, before the page is told
// it failed.
const NETWORK_TIMEOUT_MS = 4000;
// How long a navigation counts as on its way when no page appears from it (a
// download, a failure); a page appears well within it.
const NAVIGATION_MS = 10000;
// How long a waiting build waits for the active one to say what it answers.
const ANSWER_MS = 1000;
// How often, and how far apart, a build that may not take over yet asks again.
const TAKEOVER_TRIES = 4;
const TAKEOVER_PAUSE_MS = 2000;
const PREFIX = 'velmora';
// Headers that describe one transfer from the host rather than the file: the
// connection's own (hop-by-hop), the body's coding and length (a kept copy is
// the decoded bytes, whole, which the worker answers no range of), the time
// of the transfer, cookies (a kept copy would set them again on every visit),
// the host's alternative services and timings, a Clear-Site-Data that would
// act again on every visit, and Vary, under which a cache lookup by URL alone
// may find nothing ('*').
const TRANSFER = new Set(['accept-ranges', 'age', 'alt-svc', 'clear-site-data', 'connection',
  'content-encoding', 'content-length', 'content-range', 'date', 'keep-alive', 'proxy-authenticate',
  'proxy-connection', 'server-timing', 'set-cookie', 'set-cookie2', 'te', 'trailer',
  'transfer-encoding', 'upgrade', 'vary']);
// Said without a network when the kept build is incomplete. No script: the
// page's policy allows none from anywhere else, and this needs none.
const UNAVAILABLE = 'Velmora is not available offline: the copy this browser kept is incomplete; ' +
  'connect to the network and reload the page.';

const scope = () => self.registration.scope;
const urlOf = (name) => new URL(name, scope()).href;
// Caches belong to the origin, not to the scope: two copies of the page in
// two folders of one host each keep, and clear, only their own.
const cacheOf = (build) => `${build} ${scope()}`;
const reasonOf = (error) => `${(error && error.message) || error}`;

// The pages being answered by the host rather than the kept build, by client
// id, and the navigations answered whose pages have not appeared yet, with
// when. Both are lost if the browser stops the worker between events, which
// it does only when it has had nothing to do for a while.
const networkVisits = new Set();
const navigations = new Map();
let healing = null;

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

function keptHeaders(headers) {
  const kept = new Headers();
  for (const [name, value] of headers) if (!TRANSFER.has(name.toLowerCase())) kept.append(name, value);
  return kept;
}

// One file of this build from the host, past the browser's HTTP cache, as a
// response to keep; throws with the file's name and the reason when the host
// has no such file, and with `another` set when it has another build's.
async function fetchFile(file) {
  let response;
  let body;
  try {
    response = await fetch(new Request(urlOf(file.url), { cache: 'no-cache' }));
    if (!response.ok) throw new Error(`the host answered ${response.status}`);
    body = await response.arrayBuffer();
  } catch (error) {
    throw new Error(`${file.url}: ${reasonOf(error)}`);
  }
  if (await sha256(body) !== file.revision) {
    throw Object.assign(new Error(`${file.url}: the host holds another build's file`), { another: true });
  }
  // A copy, not the response itself: a response that followed a redirect
  // may not answer a page's navigation.
  return new Response(body, { headers: keptHeaders(response.headers) });
}

// Said in the worker's console, and to every page, which says it in its own.
async function notKept(reason) {
  console.warn(`Velmora is not kept for use offline: ${reason}`);
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  for (const page of pages) if (page.url.startsWith(scope())) page.postMessage({ velmoraNotKept: reason });
}

// Every file of this build into its cache, all or none; throws why not.
async function keep() {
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
    throw error;
  }
}

self.addEventListener('install', (event) => {
  event.waitUntil(keep().catch(async (error) => {
    await notKept(reasonOf(error));
    throw error;
  }));
});

// The kept build again, once at a time, after a visit found it incomplete.
function heal() {
  healing = healing || keep().catch(async (error) => {
    await notKept(`the kept copy could not be made whole again: ${reasonOf(error)}`);
    if (!error.another) return;
    // The host's new worker, with the build the host holds now.
    await self.registration.update().catch((failure) =>
      notKept(`the host's new build was not found: ${reasonOf(failure)}`));
  }).finally(() => {
    healing = null;
  });
  return healing;
}

// Lookups only: caches.open() would make an empty cache of a name it lacks.
async function whole() {
  const name = cacheOf(BUILD);
  if (!await caches.has(name)) return false;
  const found = await Promise.all(FILES.filter((file) => !file.optional)
    .map((file) => caches.match(urlOf(file.url), { cacheName: name })));
  return found.every(Boolean);
}

async function putBack(file, response) {
  if (!await caches.has(cacheOf(BUILD))) return;
  await (await caches.open(cacheOf(BUILD))).put(urlOf(file.url), response);
}

// The network, for what the build could not keep: the whole answer within
// NETWORK_TIMEOUT_MS, or an error answer, rather than the browser's own wait
// of minutes on a weak signal or a body that never ends. The request is then
// given up, so that a host that never answers does not hold a connection for
// each such file.
async function network(request) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), NETWORK_TIMEOUT_MS);
  try {
    const response = await fetch(request, { signal: abort.signal });
    // An opaque answer (another origin's, for a request without CORS) has
    // no body to read, nor a status a new Response may take.
    if (response.type === 'opaque' || response.type === 'opaqueredirect') return response;
    const body = await response.arrayBuffer();
    return new Response(body.byteLength ? body : null,
      { status: response.status, statusText: response.statusText, headers: keptHeaders(response.headers) });
  } catch (error) {
    const late = abort.signal.aborted ? `no whole answer in ${NETWORK_TIMEOUT_MS} ms` : '';
    console.warn(`Velmora: ${request.url}: ${late || reasonOf(error)}`);
    return Response.error();
  } finally {
    clearTimeout(timer);
  }
}

// A file of this build, from its cache. A required file that has gone from it
// comes from the host only if it is this build's, and goes back.
async function answer(file, request) {
  const kept = await caches.match(urlOf(file.url), { cacheName: cacheOf(BUILD) });
  if (kept) return kept;
  if (file.optional) return network(request);
  try {
    const copy = await fetchFile(file);
    await putBack(file, copy.clone())
      .catch((error) => console.warn(`Velmora: ${file.url} was not kept again: ${reasonOf(error)}`));
    return copy;
  } catch (error) {
    console.warn(`Velmora: ${reasonOf(error)}`);
    return Response.error();
  }
}

async function visit(event, file) {
  if (await whole()) return answer(file, event.request);
  networkVisits.add(event.resultingClientId);
  event.waitUntil(heal());
  try {
    return await fetch(event.request);
  } catch (error) {
    // This page asks for no file, which would end its navigation's count.
    navigations.delete(event.resultingClientId);
    console.warn(`Velmora: the kept copy is incomplete, and the host did not answer: ${reasonOf(error)}`);
    return new Response(`<!doctype html><html lang="en"><meta charset="utf-8"><meta name="viewport" ` +
      `content="width=device-width, initial-scale=1"><title>Velmora</title><body style="background:#111;` +
      `color:#ddd;font:15px/1.4 system-ui,sans-serif;margin:2em"><p>${UNAVAILABLE}</p></body></html>`, {
      status: 503,
      headers: {
        'Content-Type': 'text/html; charset=utf-8',
        'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'",
      },
    });
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const file = fileOf(request.url);
  if (!file) return;
  if (request.mode === 'navigate' && file.url === 'index.html') {
    navigations.set(event.resultingClientId, Date.now());
    event.respondWith(visit(event, file));
    return;
  }
  // A page that asks for a file has appeared: its navigation is over, even
  // if the page has gone again by the time a new build asks (a reload).
  navigations.delete(event.clientId);
  if (!networkVisits.has(event.clientId)) event.respondWith(answer(file, request));
});

// The navigations this worker answered whose pages have not appeared yet.
async function loading() {
  const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
  for (const [id, at] of navigations) {
    if (pages.some((page) => page.id === id) || Date.now() - at > NAVIGATION_MS) navigations.delete(id);
  }
  return navigations.size;
}

// What the active worker says it is loading, or -1 without an answer.
function askActive() {
  const active = self.registration.active;
  if (!active) return Promise.resolve(0);
  return new Promise((resolve) => {
    const channel = new MessageChannel();
    const timer = setTimeout(() => {
      console.warn('Velmora: the build that answers now did not say whether a page is on its way; ' +
        'only the pages open decide');
      resolve(-1);
    }, ANSWER_MS);
    channel.port1.onmessage = (event) => {
      clearTimeout(timer);
      resolve(event.data);
    };
    try {
      active.postMessage('velmora-loading', [channel.port2]);
    } catch (error) {
      clearTimeout(timer);
      console.warn(`Velmora: the build that answers now could not be asked: ${reasonOf(error)}`);
      resolve(-1);
    }
  });
}

// From a page that has all its files: this build may take over if no other
// page of this scope is open or on its way, which could be loading the kept
// build's files. (To a worker that already answers, skipWaiting does
// nothing.)
// The active worker is asked first: a page whose navigation ends while it
// answers is then open by the time the pages are counted. One that does not
// answer (an older build's, which knows no such question) leaves the pages
// alone to say, as they did before it was asked.
// A tab closed as this page loaded can stay listed for a moment, so a
// refusal is asked again a few times before the build waits for the next
// page's word.
async function takeOver(source) {
  for (let tries = 0; tries < TAKEOVER_TRIES; ++tries) {
    if (tries > 0) await new Promise((resolve) => setTimeout(resolve, TAKEOVER_PAUSE_MS));
    if (await askActive() > 0) continue;
    const pages = await self.clients.matchAll({ type: 'window', includeUncontrolled: true });
    if (pages.some((page) => page.url.startsWith(scope()) && page.id !== source.id)) continue;
    await self.skipWaiting();
    return;
  }
}

self.addEventListener('message', (event) => {
  if (event.data === 'velmora-loading' && event.ports && event.ports[0]) {
    event.waitUntil(loading().then((count) => {
      try {
        event.ports[0].postMessage(count);
      } catch (error) {
        console.warn(`Velmora: the new build could not be told what is on its way: ${reasonOf(error)}`);
      }
    }));
  } else if (event.data === 'velmora-loaded') {
    event.waitUntil(takeOver(event.source));
  }
});

self.addEventListener('activate', (event) => {
  // PREFIX alone names the one cache of the worker before builds were kept
  // whole.
  event.waitUntil(caches.keys().then((names) => Promise.all(names
    .filter((name) => name === PREFIX ||
      (name.startsWith(`${PREFIX}-`) && name.endsWith(` ${scope()}`) && name !== cacheOf(BUILD)))
    .map((name) => caches.delete(name)))));
});
