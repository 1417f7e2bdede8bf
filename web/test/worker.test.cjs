// The page's worker (web/sw.js, as the build writes it) under plain Node, in a
// faked browser (./fake-worker-env.cjs) whose clock moves only when a case
// moves it: how it keeps a build, makes it whole again, limits what it asks of
// the network, and when a new build takes over. It runs in seconds, in every
// web pass; ./offline.test.cjs shows the same worker in real engines.
//   VELMORA_SITE   if set, the folder the web build leaves (build/web/site):
//                  every case runs against its worker and files too, as well
//                  as against a small folder of the test's own
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, test } = require('node:test');
const { World, navigation, settle } = require('./fake-worker-env.cjs');

const SCOPE = 'https://velmora.test/app/';
const WORKER_SCRIPT = path.join(__dirname, '..', '..', 'cmake', 'platform', 'Emscripten-sw.cmake');
// As cmake/platform/Emscripten.cmake lists them.
const REQUIRED = ['index.html', 'page.css', 'page.js', 'velmora.js', 'velmora.wasm'];
const OPTIONAL = ['manifest.webmanifest', 'icon-192.png', 'icon-512.png'];
// The worker's limits, as a visitor meets them.
const NETWORK_TIMEOUT_MS = 4000;
const NAVIGATION_MS = 10000;
const ANSWER_MS = 1000;
const TAKEOVER_TRIES = 4;
const TAKEOVER_PAUSE_MS = 2000;
const UNAVAILABLE = 'Velmora is not available offline: the copy this browser kept is incomplete; ' +
  'connect to the network and reload the page.';
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-worker-'));

after(() => fs.rmSync(work, { recursive: true, force: true }));

// What a careful host sends with every file: policies that must hold offline
// too, and headers of one transfer, which a kept copy must not repeat.
const POLICIES = {
  'content-security-policy': "frame-ancestors 'none'",
  'referrer-policy': 'no-referrer',
  'cross-origin-opener-policy': 'same-origin',
  'cross-origin-embedder-policy': 'require-corp',
  'cross-origin-resource-policy': 'same-origin',
  'x-content-type-options': 'nosniff',
  'cache-control': 'no-cache',
};
const TRANSFER = {
  'content-length': '99', 'content-encoding': 'gzip', 'transfer-encoding': 'chunked', 'connection': 'keep-alive',
  'keep-alive': 'timeout=5', 'date': 'Fri, 18 Dec 2026 07:00:00 GMT', 'age': '3', 'set-cookie': 'visit=1',
  'vary': '*', 'content-range': 'bytes 0-98/99', 'accept-ranges': 'bytes',
};
const TYPES = { html: 'text/html', css: 'text/css', js: 'text/javascript', wasm: 'application/wasm' };

// The worker the build would write for `folder`.
function writeWorker(folder) {
  execFileSync('cmake', [`-DFOLDER=${folder}`, `-DREQUIRED=${REQUIRED}`, `-DOPTIONAL=${OPTIONAL}`,
    `-DTEMPLATE=${path.join(__dirname, '..', 'sw.js')}`, `-DOUTPUT=${path.join(folder, 'sw.js')}`,
    '-P', WORKER_SCRIPT]);
}

// A built page's folder: its worker, the files it lists, and each as its host
// serves it.
function site(name, folder) {
  const source = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
  const files = [...source.matchAll(/\{ url: '([^']+)', revision: '[0-9a-f]{64}'(, optional: true)? \}/g)]
    .map(([, url, optional]) => ({ url, optional: Boolean(optional) }));
  const build = /const BUILD = '([^']+)'/.exec(source)[1];
  const served = Object.fromEntries(files.map(({ url }) => [url, {
    body: fs.readFileSync(path.join(folder, url)),
    headers: { 'content-type': TYPES[url.split('.').pop()] || 'application/octet-stream', ...POLICIES,
      ...TRANSFER },
  }]));
  return { name, source, files, cache: `${build} ${SCOPE}`, served };
}

// A few bytes for each file, which is all the worker looks at.
function fixture() {
  const folder = path.join(work, 'fixture');
  fs.mkdirSync(folder);
  for (const name of [...REQUIRED, ...OPTIONAL]) fs.writeFileSync(path.join(folder, name), `the ${name} of one build\n`);
  writeWorker(folder);
  return site('a small folder', folder);
}

const SITES = [fixture()];
if (process.env.VELMORA_SITE) SITES.push(site('the built page', process.env.VELMORA_SITE));

// The files of another build: each of them changed.
const newer = (served) => Object.fromEntries(Object.entries(served).map(([name, file]) =>
  [name, { ...file, body: Buffer.concat([file.body, Buffer.from(' and of the next')]) }]));

const bytes = async (response) => Buffer.from(await response.arrayBuffer());
const names = (files, optional) => files.filter((file) => file.optional === optional).map((file) => file.url);

// A world with `page`'s build installed from a whole host and answering.
async function kept(page) {
  const world = new World(SCOPE, { ...page.served });
  const worker = world.worker(page.source);
  assert.deepEqual(await worker.dispatch('install').done, []);
  assert.deepEqual(await worker.dispatch('activate').done, []);
  world.registration.active = worker.handle;
  return { world, worker };
}

// What the cache of `page`'s build holds, by file name, or null without it.
async function cached(world, page) {
  const cache = world.caches.stores.get(page.cache);
  if (!cache) return null;
  const held = {};
  for (const [url, entry] of cache.entries) held[url.slice(SCOPE.length)] = Buffer.from(entry.body);
  return held;
}

const fileRequest = (name) => new Request(new URL(name, SCOPE).href);

// A tab's visit to `address`: its navigation, then the page's files, asked by
// the page it made. Each answer is a Response, or 'network' for a request the
// worker left to the browser. `done` settles with the navigation's work.
async function visit(worker, tab, address, files) {
  const { response, done } = worker.dispatch('fetch',
    { request: navigation(new URL(address, SCOPE).href), resultingClientId: tab, clientId: '' });
  assert.ok(response, `the navigation to '${address}' was left to the browser`);
  const page = await response;
  return { page, done, files: await askFiles(worker, tab, files) };
}

async function askFiles(worker, tab, files) {
  const answers = {};
  for (const name of files) {
    const { response } = worker.dispatch('fetch', { request: fileRequest(name), clientId: tab, resultingClientId: '' });
    answers[name] = response ? await response : 'network';
  }
  return answers;
}

// A copy kept from the host keeps the host's word on it, and nothing of the
// transfer it came in.
function assertKeptHeaders(response, what) {
  for (const [name, value] of Object.entries(POLICIES)) assert.equal(response.headers.get(name), value, `${what}: ${name}`);
  for (const name of Object.keys(TRANSFER)) assert.equal(response.headers.get(name), null, `${what}: ${name}`);
}

for (const page of SITES) {
  const required = names(page.files, false);
  const optional = names(page.files, true);
  const subresources = [...required.filter((name) => name !== 'index.html'), ...optional];

  // Installs from hosts that have the build or fail it: all kept, or none,
  // and the pages told why.
  const INSTALLS = [
    { name: 'a whole host: every file kept', host: () => {}, told: null, kept: [...required, ...optional] },
    { name: 'a host without an icon: the rest kept, silently', host: (world) => { world.host.how['icon-512.png'] = 404; },
      told: null, kept: [...required, ...optional.filter((name) => name !== 'icon-512.png')] },
    { name: 'a host that answers 503 for velmora.wasm', host: (world) => { world.host.how['velmora.wasm'] = 503; },
      told: /^velmora\.wasm: the host answered 503$/, kept: null },
    { name: 'a host that has another build\'s page.js',
      host: (world) => { world.host.files['page.js'] = newer(world.host.files)['page.js']; },
      told: /^page\.js: the host holds another build's file$/, kept: null },
    { name: 'a host that is down', host: (world) => { world.host.down = true; }, told: /: Failed to fetch$/, kept: null },
    { name: 'a host that is down, the same build kept already: the kept copy stays', before: true,
      host: (world) => { world.host.down = true; }, told: /: Failed to fetch$/, kept: [...required, ...optional] },
  ];
  test(`${page.name}: a build is installed whole or not at all, and a failure is told with its reason`, async (t) => {
    for (const install of INSTALLS) {
      await t.test(install.name, async () => {
        const world = new World(SCOPE, { ...page.served });
        // What an earlier worker of the same build kept, and answers from.
        if (install.before) world.caches.stores.set(page.cache, (await kept(page)).world.caches.stores.get(page.cache));
        const tab = world.openTab('tab-1');
        install.host(world);
        const worker = world.worker(page.source);
        const failures = await worker.dispatch('install').done;
        assert.equal(failures.length, install.told ? 1 : 0, `${failures}`);
        const held = await cached(world, page);
        if (!install.kept) {
          assert.equal(held, null);
        } else {
          assert.deepEqual(Object.keys(held).sort(), [...install.kept].sort());
          for (const name of install.kept) assert.ok(held[name].equals(page.served[name].body), name);
        }
        assert.deepEqual(world.host.requests.map((asked) => asked.cache), world.host.requests.map(() => 'no-cache'));
        if (install.told) {
          assert.equal(tab.messages.length, 1);
          assert.match(tab.messages[0].velmoraNotKept, install.told);
          assert.deepEqual(worker.warnings, [`Velmora is not kept for use offline: ${tab.messages[0].velmoraNotKept}`]);
        } else {
          assert.deepEqual(tab.messages, []);
          assert.deepEqual(worker.warnings, []);
        }
      });
    }
  });

  // A returning visitor's visit, when something happened to the kept build or
  // to the host since.
  const deleteEntry = (name) => (world) => world.caches.stores.get(page.cache).delete(new URL(name, SCOPE).href);
  const deleteCache = (world) => world.caches.delete(page.cache);
  const VISITS = [
    { name: 'the build whole, the host down: the kept build', address: '', damage: () => {},
      host: (world) => { world.host.down = true; }, answer: 'kept', cache: 'whole', told: null, update: false },
    { name: 'velmora.wasm gone, the host on the same build: the host\'s, and the build whole again',
      address: 'index.html?from=home', damage: deleteEntry('velmora.wasm'), host: () => {},
      answer: 'network', cache: 'whole', told: null, update: false },
    { name: 'the cache deleted, the host on the same build: the host\'s, and the build whole again', address: '',
      damage: deleteCache, host: () => {}, answer: 'network', cache: 'whole', told: null, update: false },
    { name: 'the cache deleted, the host on a newer build: the newer build, whole, and the worker asks for it',
      address: '', damage: deleteCache, host: (world) => { world.host.files = newer(world.host.files); },
      answer: 'network', cache: 'none', told: /^the kept copy could not be made whole again: .*another build's file$/,
      update: true },
    { name: 'index.html gone, the host on a newer build: the newer build, whole, and the worker asks for it',
      address: '?utm=mail', damage: deleteEntry('index.html'),
      host: (world) => { world.host.files = newer(world.host.files); },
      answer: 'network', cache: 'unchanged', told: /^the kept copy could not be made whole again: .*another build's file$/,
      update: true },
    { name: 'the cache deleted, the host down: the worker\'s own page says why', address: 'index.html',
      damage: deleteCache, host: (world) => { world.host.down = true; }, answer: 'unavailable', cache: 'none',
      told: /^the kept copy could not be made whole again: .*Failed to fetch$/, update: false },
  ];
  test(`${page.name}: a visit is one build, whole, and a kept build that lost files is kept whole again`, async (t) => {
    for (const one of VISITS) {
      await t.test(one.name, async () => {
        const { world, worker } = await kept(page);
        const tab = world.openTab('before');
        await one.damage(world);
        const damaged = await cached(world, page);
        one.host(world);
        const host = world.host.files;
        const { page: answered, done, files } = await visit(worker, 'tab-1', one.address, subresources);
        if (one.answer === 'kept') {
          assert.ok((await bytes(answered)).equals(page.served['index.html'].body));
          assertKeptHeaders(answered, 'index.html');
          for (const name of subresources) {
            assert.ok((await bytes(files[name])).equals(page.served[name].body), name);
            assertKeptHeaders(files[name], name);
          }
        } else if (one.answer === 'network') {
          // As the host has it, and every file of the page too, past the
          // worker: the kept files left have no say in it.
          assert.ok((await bytes(answered)).equals(host['index.html'].body));
          assert.deepEqual(files, Object.fromEntries(subresources.map((name) => [name, 'network'])));
        } else {
          assert.equal(answered.status, 503);
          assert.equal(answered.headers.get('content-type'), 'text/html; charset=utf-8');
          assert.equal(answered.headers.get('content-security-policy'), "default-src 'none'; style-src 'unsafe-inline'");
          const html = (await bytes(answered)).toString();
          assert.ok(html.includes(`<p>${UNAVAILABLE}</p>`), html);
          assert.match(html, /^<!doctype html><html lang="en"><meta charset="utf-8">/);
          assert.match(html, /<meta name="viewport" [^>]*><title>Velmora<\/title>/);
          assert.doesNotMatch(html, /<script/i);
        }
        assert.deepEqual(await done, []);
        const held = await cached(world, page);
        if (one.cache === 'whole') {
          assert.deepEqual(Object.keys(held).sort(), page.files.map((file) => file.url).sort());
          for (const name of Object.keys(held)) assert.ok(held[name].equals(page.served[name].body), name);
        } else if (one.cache === 'none') {
          assert.equal(held, null);
        } else {
          assert.deepEqual(held, damaged);
        }
        if (one.told) {
          assert.equal(tab.messages.length, 1, JSON.stringify(tab.messages));
          assert.match(tab.messages[0].velmoraNotKept, one.told);
          assert.ok(worker.warnings.includes(`Velmora is not kept for use offline: ${tab.messages[0].velmoraNotKept}`),
            worker.warnings.join('\n'));
        } else {
          assert.deepEqual(tab.messages, []);
          assert.deepEqual(worker.warnings, []);
        }
        assert.equal(world.updates.length, one.update ? 1 : 0);
        if (one.answer !== 'kept') {
          // The rest of that visit, once the build is whole again, is the
          // host's still.
          assert.deepEqual(await askFiles(worker, 'tab-1', subresources),
            Object.fromEntries(subresources.map((name) => [name, 'network'])));
        }
        if (one.cache === 'whole') {
          // And the next visit has the build offline.
          world.host.down = true;
          const next = await visit(worker, 'tab-2', '', subresources);
          assert.ok((await bytes(next.page)).equals(page.served['index.html'].body));
          for (const name of subresources) assert.ok((await bytes(next.files[name])).equals(page.served[name].body), name);
          assert.deepEqual(await next.done, []);
        }
      });
    }
  });

  // A file gone from the kept build while a visit that found it whole goes
  // on: it is the kept build's, checked, or an error for the page to say.
  const MIDWAY = [
    { name: 'velmora.wasm gone, the host on the same build: fetched, checked and put back', file: 'velmora.wasm',
      damage: deleteEntry('velmora.wasm'), host: () => {}, answer: 'kept', cache: 'whole' },
    { name: 'velmora.wasm gone, the host on a newer build: an error, not the newer file', file: 'velmora.wasm',
      damage: deleteEntry('velmora.wasm'), host: (world) => { world.host.files = newer(world.host.files); },
      answer: 'error', cache: 'unchanged', warned: /^Velmora: velmora\.wasm: the host holds another build's file$/ },
    { name: 'velmora.js gone, the host down: an error', file: 'velmora.js', damage: deleteEntry('velmora.js'),
      host: (world) => { world.host.down = true; }, answer: 'error', cache: 'unchanged',
      warned: /^Velmora: velmora\.js: Failed to fetch$/ },
    { name: 'the cache deleted: velmora.js answered, checked, and no cache made for it', file: 'velmora.js',
      damage: deleteCache, host: () => {}, answer: 'kept', cache: 'none' },
    { name: 'the cache deleted: an icon from the host, and no cache made for it', file: optional[0],
      damage: deleteCache, host: () => {}, answer: 'kept', cache: 'none' },
  ];
  test(`${page.name}: a file gone in the middle of a visit is the kept build's, checked, or an error`, async (t) => {
    for (const one of MIDWAY) {
      await t.test(one.name, async () => {
        const { world, worker } = await kept(page);
        const { done } = await visit(worker, 'tab-1', '', []);
        assert.deepEqual(await done, []);
        await one.damage(world);
        const damaged = await cached(world, page);
        one.host(world);
        world.host.requests = [];
        const { [one.file]: answered } = await askFiles(worker, 'tab-1', [one.file]);
        assert.notEqual(answered, 'network');
        if (one.answer === 'kept') {
          assert.ok((await bytes(answered)).equals(page.served[one.file].body));
          assert.deepEqual(worker.warnings, []);
        } else {
          assert.equal(answered.type, 'error');
          assert.equal(worker.warnings.length, 1);
          assert.match(worker.warnings[0], one.warned);
        }
        const required = !page.files.find((file) => file.url === one.file).optional;
        if (required) assert.deepEqual(world.host.requests.map((asked) => asked.cache), ['no-cache']);
        const held = await cached(world, page);
        if (one.cache === 'whole') {
          assert.deepEqual(Object.keys(held).sort(), page.files.map((file) => file.url).sort());
          assert.ok(held[one.file].equals(page.served[one.file].body));
        } else if (one.cache === 'none') {
          assert.deepEqual(await world.caches.keys(), []);
        } else {
          assert.deepEqual(held, damaged);
        }
      });
    }
  });

  // A file the build could not keep (the host lacked it at install) is asked
  // of the network, whose whole answer must come within the worker's limit.
  const LATE = [
    { name: 'a host that answers: its answer, whole', how: undefined, answer: 'whole', ms: 0 },
    { name: 'a host that is down: an error at once', how: 'refused', answer: 'error', ms: 0,
      warned: /^Velmora: .*: Failed to fetch$/ },
    { name: 'a host that never answers: an error after the limit, and the request given up', how: 'silent',
      answer: 'error', ms: NETWORK_TIMEOUT_MS, warned: new RegExp(`: no whole answer in ${NETWORK_TIMEOUT_MS} ms$`) },
    { name: 'a host that sends the headers and then stalls: an error after the limit, and the request given up',
      how: 'stalled', answer: 'error', ms: NETWORK_TIMEOUT_MS,
      warned: new RegExp(`: no whole answer in ${NETWORK_TIMEOUT_MS} ms$`) },
  ];
  test(`${page.name}: a file the build could not keep is answered whole within ${NETWORK_TIMEOUT_MS} ms, or given up`, async (t) => {
    const lacking = optional[optional.length - 1];
    for (const late of LATE) {
      await t.test(late.name, async () => {
        const world = new World(SCOPE, { ...page.served });
        world.host.how[lacking] = 404;
        const worker = world.worker(page.source);
        assert.deepEqual(await worker.dispatch('install').done, []);
        world.registration.active = worker.handle;
        world.host.how[lacking] = late.how;
        world.host.requests = [];
        let answered = null;
        const { response } = worker.dispatch('fetch', { request: fileRequest(lacking), clientId: 'tab-1' });
        response.then((answer) => { answered = answer; });
        await settle();
        if (late.ms > 0) {
          world.clock.advance(late.ms - 1);
          await settle();
          assert.equal(answered, null, 'the worker gave up before its limit');
          world.clock.advance(1);
        }
        await settle();
        assert.ok(answered, `no answer after ${late.ms} ms`);
        assert.deepEqual(world.host.requests.map((asked) => asked.name), [lacking]);
        if (late.answer === 'whole') {
          assert.equal(answered.status, 200);
          assert.ok((await bytes(answered)).equals(page.served[lacking].body));
          assert.equal(answered.headers.get('content-encoding'), null);
          assert.equal(answered.headers.get('content-security-policy'), POLICIES['content-security-policy']);
          assert.deepEqual(worker.warnings, []);
        } else {
          assert.equal(answered.type, 'error');
          assert.equal(world.host.requests[0].aborted, late.ms > 0);
          assert.equal(worker.warnings.length, 1);
          assert.match(worker.warnings[0], late.warned);
        }
        assert.equal(world.clock.timers.size, 0, 'a timer left behind');
        assert.equal((await cached(world, page))[lacking], undefined, 'the network\'s answer was kept');
      });
    }
  });

  // A waiting build, told by a page that has all its files that it may take
  // over: it does only if no other page of the scope is open or on its way.
  // `navigations` are the tabs whose navigations the active worker answered;
  // `loaded`, those whose pages asked for their files; `tabs`, those open,
  // each an id or [id, address].
  const TAKEOVERS = [
    { name: 'the only tab, nothing else on its way', tabs: ['tab-1'], navigations: ['tab-1'], takes: true },
    { name: 'the only tab, reloaded a moment ago', tabs: ['tab-1'], navigations: ['tab-0', 'tab-1'], loaded: ['tab-0'],
      takes: true },
    { name: 'a tab of another folder of the host open', tabs: ['tab-1', ['other', '/other/']], navigations: [],
      takes: true },
    { name: 'a navigation answered with the worker\'s own page a moment ago, which asks for no file',
      tabs: ['tab-1'], navigations: ['tab-1'], lost: ['tab-0'], takes: true },
    { name: 'a navigation that made no page, over 10 s ago', tabs: ['tab-1'], navigations: ['download'],
      before: NAVIGATION_MS + 1, takes: true },
    { name: 'another tab open', tabs: ['tab-1', 'tab-2'], navigations: ['tab-1', 'tab-2'], takes: false },
    { name: 'another tab that closes a moment later', tabs: ['tab-1', 'tab-2'], navigations: ['tab-1', 'tab-2'],
      closes: 'tab-2', takes: true },
    { name: 'another tab on its way, which no list of tabs shows yet', tabs: ['tab-1'], navigations: ['tab-1', 'tab-2'],
      takes: false },
    { name: 'an active worker that does not know the question (an older build), the only tab', tabs: ['tab-1'],
      navigations: [], active: () => ({ postMessage() {} }), takes: true,
      warned: /did not say whether a page is on its way/ },
    { name: 'an active worker that does not know the question (an older build), another tab open',
      tabs: ['tab-1', 'tab-2'], navigations: [], active: () => ({ postMessage() {} }), takes: false,
      warned: /did not say whether a page is on its way/ },
    { name: 'an active worker that cannot be asked (redundant), another tab open', tabs: ['tab-1', 'tab-2'],
      navigations: [], active: (worker) => { worker.redundant = true; return worker.handle; }, takes: false,
      warned: /could not be asked: the worker is redundant$/ },
  ];
  test(`${page.name}: a new build takes over only when no other tab is open or on its way`, async (t) => {
    for (const one of TAKEOVERS) {
      await t.test(one.name, async () => {
        const { world, worker: active } = await kept(page);
        if (one.lost) {
          await world.caches.delete(page.cache);
          world.host.down = true;
          for (const id of one.lost) {
            const { response } = active.dispatch('fetch', { request: navigation(SCOPE), resultingClientId: id,
              clientId: '' });
            assert.equal((await response).status, 503);
          }
          await settle();
          active.warnings.length = 0;
          world.host.down = false;
        }
        for (const id of one.navigations) {
          active.dispatch('fetch', { request: navigation(SCOPE), resultingClientId: id, clientId: '' });
        }
        for (const id of one.loaded || []) await askFiles(active, id, ['page.css']);
        for (const tab of one.tabs) world.openTab(...[tab].flat());
        world.clock.advance(one.before || 0);
        await settle();
        if (one.active) world.registration.active = one.active(active);
        const waiting = world.worker(page.source);
        world.registration.waiting = waiting.handle;
        const { done } = waiting.dispatch('message', { data: 'velmora-loaded', source: world.tabs[0], ports: [] });
        for (let tries = 0; tries < TAKEOVER_TRIES; ++tries) {
          await settle();
          world.clock.advance(ANSWER_MS);
          await settle();
          if (one.closes && tries === 0) world.closeTab(one.closes);
          world.clock.advance(TAKEOVER_PAUSE_MS);
        }
        // Decided by then, and not left waiting for good.
        const late = new Promise((resolve) => setTimeout(resolve, 2000, 'undecided').unref());
        assert.deepEqual(await Promise.race([done, late]), []);
        assert.equal(waiting.skipped, one.takes ? 1 : 0);
        if (one.warned) {
          assert.ok(waiting.warnings.length >= 1, 'nothing said');
          for (const warning of waiting.warnings) assert.match(warning, one.warned);
        } else {
          assert.deepEqual(waiting.warnings, []);
        }
        assert.deepEqual(active.warnings, []);
      });
    }
  });

  // A build that takes over clears its own folder's older builds only: a copy
  // of the page in another folder of the host, and other sites of the origin,
  // keep theirs.
  test(`${page.name}: a build that takes over deletes only its own folder's older builds`, async () => {
    const { world, worker } = await kept(page);
    const older = 'velmora-0123456789abcdef';
    const otherFolder = `${older} ${new URL('other/', SCOPE).href}`;
    for (const name of [`${older} ${SCOPE}`, otherFolder, 'velmora', 'another-site']) await world.caches.open(name);
    assert.deepEqual(await worker.dispatch('activate').done, []);
    assert.deepEqual((await world.caches.keys()).sort(), [page.cache, otherFolder, 'another-site'].sort());
  });
}
