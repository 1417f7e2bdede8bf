// The page's offline layer (web/sw.js, as the build writes it) in real
// browsers, each engine of ./engines.cjs, against hosts that fail the way real
// ones do (./serve.cjs). Same environment as ./page.test.cjs:
//   VELMORA_SITE      the folder the web build leaves (build/web/site)
//   VELMORA_SNAPSHOT  the native snapshot tool (velmora-snapshot --find)
//   VELMORA_KEEP      if set, the pictures taken are left in the temporary
//                     folder
// A new build, for the tests, is the built page with its velmora.js and
// velmora.wasm linked through another import module name: each works with
// its own partner only, as two real builds' do, so a page that ran one
// build's velmora.js with the other's velmora.wasm would show no picture.
'use strict';
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { after, test } = require('node:test');
const { engines, open, sleep } = require('./engines.cjs');
const { serve } = require('./serve.cjs');
const states = require('./states.cjs');

const site = process.env.VELMORA_SITE;
const WORKER_SCRIPT = path.join(__dirname, '..', '..', 'cmake', 'platform', 'Emscripten-sw.cmake');
// A failing host must not keep the visitor waiting longer than this for the
// kept build's first picture (the browser's own wait is minutes).
const FALLBACK_SECONDS = 10;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-offline-'));

after(() => {
  if (!process.env.VELMORA_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

// The model state the screen shows, first within `seconds`, or -1.
const waitForState = (tab, name, seconds) =>
  states.waitForState(() => states.shownState(tab, path.join(work, `${name}.png`)), seconds, 250);

// Exact model states that move on, the first within `seconds`: the page runs
// one build whole. Which build, the page's own velmora.js says; resolves to
// it.
async function runningBuild(tab, name, seconds = 60) {
  const first = await waitForState(tab, `${name}-first`, seconds);
  assert.ok(first >= 0, `${name}: the canvas shows no state of the model`);
  // A page that asks the host for a new build holds its loop after the first
  // picture until the answer comes, for up to 3 s.
  await sleep(1000);
  const later = await states.waitForState(async () => {
    const steps = await states.shownState(tab, path.join(work, `${name}-later.png`));
    return steps > first ? steps : -1;
  }, 60, 250);
  assert.ok(later > first, `${name}: still at ${later} steps after ${first}`);
  assert.equal(await tab.evaluate(() => document.getElementById('status').textContent), '', name);
  return tab.evaluate(() => window.velmoraBuild || 'built');
}

async function assertRuns(tab, name, build, seconds = 60) {
  assert.equal(await runningBuild(tab, name, seconds), build, name);
}

// Which build a page runs, known without pictures once it has presented
// frames and said nothing: files of two builds present none, since their
// link fails, and the page says so. For the visits on the way to one whose
// pictures are checked.
async function presentingBuild(tab, name) {
  await tab.waitFor(() => (window.Module && Module.velmoraFrames > 10) ||
    document.getElementById('status').textContent !== '', 60);
  assert.equal(await tab.evaluate(() => document.getElementById('status').textContent), '', name);
  return tab.evaluate(() => window.velmoraBuild || 'built');
}

// The page's caches, by name.
const kept = (tab) => tab.evaluate(() => caches.keys());

// True once the page's worker has kept a build and answers, with no other
// build on its way.
const settled = () => navigator.serviceWorker.getRegistration().then((registration) =>
  Boolean(registration && registration.active && registration.active.state === 'activated' &&
    !registration.installing && !registration.waiting));

async function stop(host) {
  host.closeAllConnections();
  await new Promise((resolve) => host.close(resolve));
}

// The files the worker keeps, as the build listed them.
function listed(folder) {
  const worker = fs.readFileSync(path.join(folder, 'sw.js'), 'utf8');
  return [...worker.matchAll(/\{ url: '([^']+)', revision: '([0-9a-f]{64})'(, optional: true)? \}/g)]
    .map(([, url, revision, optional]) => ({ url, revision, optional: Boolean(optional) }));
}

function leb128(bytes, at) {
  let value = 0;
  let shift = 0;
  for (;;) {
    const byte = bytes[at++];
    value += (byte & 0x7f) * 2 ** shift;
    shift += 7;
    if (!(byte & 0x80)) return [value, at];
  }
}

// Another name of the same length for an import module.
const renamed = (name) => (name[0] === 'Q' ? 'R' : 'Q') + name.slice(1);

// Renames the modules that a wasm module's imports come from (renamed), in
// place; returns the old names.
function renameImportModules(wasm) {
  const names = new Set();
  const limits = (where) => {
    const flags = wasm[where];
    let [, next] = leb128(wasm, where + 1);
    if (flags & 1) [, next] = leb128(wasm, next);
    return next;
  };
  let at = 8;
  while (at < wasm.length) {
    const id = wasm[at];
    const [size, start] = leb128(wasm, at + 1);
    at = start + size;
    if (id !== 2) continue;
    let [count, next] = leb128(wasm, start);
    for (; count > 0; --count) {
      let length;
      [length, next] = leb128(wasm, next);
      const name = wasm.toString('latin1', next, next + length);
      names.add(name);
      wasm.write(renamed(name), next, 'latin1');
      [length, next] = leb128(wasm, next + length);
      const kind = wasm[next + length];
      next += length + 1;
      if (kind === 0) [, next] = leb128(wasm, next);
      else if (kind === 1) next = limits(next + 1);
      else if (kind === 2) next = limits(next);
      else if (kind === 3) next += 2;
      else throw new Error(`an import of kind ${kind}`);
    }
  }
  assert.ok(names.size > 0, 'the wasm imports nothing');
  return names;
}

// Makes the page in `folder` a new build: a velmora.js and a velmora.wasm that
// work only with each other, which say they are new, another description, and
// the worker the build would write for them.
function publishNewBuild(folder) {
  const file = (name) => path.join(folder, name);
  const wasm = fs.readFileSync(file('velmora.wasm'));
  const modules = renameImportModules(wasm);
  fs.writeFileSync(file('velmora.wasm'), wasm);
  const js = fs.readFileSync(file('velmora.js'), 'utf8');
  // Emscripten 3.1.6 (Debian 12) builds the import object in createWasm,
  // 3.1.69 (Debian 13) returns it from getWasmImports.
  const imports = /(?:var info=|function getWasmImports\(\)\{\s*return\s*)\{[^}]*\}/.exec(js);
  assert.ok(imports, 'velmora.js builds no import object that this test knows');
  let object = imports[0];
  for (const name of modules) {
    const key = new RegExp(`([{,])("?)${name}("?):`);
    assert.match(object, key, `velmora.js's imports: ${object}`);
    object = object.replace(key, `$1$2${renamed(name)}$3:`);
  }
  fs.writeFileSync(file('velmora.js'), `var velmoraBuild = 'new';\n${js.replace(imports[0], object)}`);
  const index = fs.readFileSync(file('index.html'), 'utf8');
  fs.writeFileSync(file('index.html'), index.replace('content="The Gray', 'content="New: the Gray'));
  writeWorker(folder);
}

// The worker the build would write for the files in `folder`, listing the same
// files as the one there.
function writeWorker(folder) {
  const files = listed(folder);
  const names = (optional) => files.filter((file) => file.optional === optional).map((file) => file.url).join(',');
  execFileSync('cmake', [`-DFOLDER=${folder}`, `-DREQUIRED=${names(false)}`, `-DOPTIONAL=${names(true)}`,
    `-DTEMPLATE=${path.join(__dirname, '..', 'sw.js')}`, `-DOUTPUT=${path.join(folder, 'sw.js')}`,
    '-P', WORKER_SCRIPT]);
}

// A host serving a copy of the built page, and beside it, not yet served, a
// new build of it (publishNewBuild) that publish() puts over the copy.
async function hostAndNewBuild(label) {
  const published = path.join(work, label);
  const next = `${published}-next`;
  fs.cpSync(site, published, { recursive: true });
  fs.cpSync(site, next, { recursive: true });
  publishNewBuild(next);
  const host = await serve(published);
  const { port } = host.address();
  return {
    published, next, host, port, address: `http://127.0.0.1:${port}/`,
    publish: () => fs.cpSync(next, published, { recursive: true }),
  };
}

test('the worker keeps every file of the page, each under the hash of its bytes', () => {
  // So the page's weight, which counts every file of the folder, counts all
  // that a visit loads: these and the worker itself.
  const files = listed(site);
  assert.deepEqual([...files.map((file) => file.url), 'sw.js'].sort(), fs.readdirSync(site).sort());
  for (const file of files) {
    const hash = crypto.createHash('sha256').update(fs.readFileSync(path.join(site, file.url))).digest('hex');
    assert.equal(file.revision, hash, file.url);
  }
  assert.deepEqual(files.filter((file) => !file.optional).map((file) => file.url).sort(),
    ['index.html', 'page.css', 'page.js', 'velmora.js', 'velmora.wasm']);
  // The same files give the same worker, byte for byte.
  const copy = path.join(work, 'same');
  fs.cpSync(site, copy, { recursive: true });
  writeWorker(copy);
  assert.ok(fs.readFileSync(path.join(copy, 'sw.js')).equals(fs.readFileSync(path.join(site, 'sw.js'))));
});

// Hosts that serve the page in ways a first visit must cope with, and the
// address the visitor opens on each.
const FIRST_VISITS = [
  { name: 'a plain host', address: '', host: {} },
  { name: 'a host that serves the folder only as index.html', address: 'index.html', host: { noFolder: true } },
  { name: 'a host without the manifest', address: '', host: { status: { 'manifest.webmanifest': 404 } } },
];

// Hosts that fail on a later visit, when a build is kept.
const FAILING_HOSTS = [
  { name: 'returns 503 for velmora.wasm', host: { status: { 'velmora.wasm': 503 } } },
  { name: 'returns 503 for everything', host: { status: Object.fromEntries(
    ['', 'index.html', 'page.css', 'page.js', 'velmora.js', 'velmora.wasm', 'sw.js'].map((name) => [name, 503])) } },
  { name: 'never answers', host: { silent: true } },
];

for (const engine of engines) {
  for (const visit of FIRST_VISITS) {
    test(`${engine}: once visited on ${visit.name}, the page works offline`, async () => {
      const host = await serve(site, visit.host);
      const address = `http://127.0.0.1:${host.address().port}/${visit.address}`;
      const tab = await open(engine);
      try {
        await tab.goto(address);
        await tab.waitFor(settled, 30);
        // Every file the visit asked for is one of the folder's, which the
        // weight counts.
        const files = fs.readdirSync(site);
        assert.deepEqual(host.requests.filter((name) => name !== '' && !files.includes(name)), []);
        if (engine === 'chromium' && visit.address === '' && !visit.host.status) {
          const session = await tab.puppeteer.createCDPSession();
          const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
          assert.deepEqual(installabilityErrors, []);
        }
        await stop(host);
        await tab.goto(address);
        assert.equal(await tab.evaluate(() => navigator.serviceWorker.controller !== null), true);
        assert.equal(await tab.evaluate(() => fetch('never-kept.txt').then(() => 'fetched', () => 'failed')),
          'failed');
        await assertRuns(tab, `${engine}-offline-${FIRST_VISITS.indexOf(visit)}`, 'built');
        assert.equal((await kept(tab)).length, 1);
      } finally {
        await tab.close();
        host.closeAllConnections();
        host.close();
      }
    });
  }

  for (const failing of FAILING_HOSTS) {
    test(`${engine}: when the host ${failing.name}, the kept build runs within seconds`, async () => {
      const host = await serve(site);
      const address = `http://127.0.0.1:${host.address().port}/`;
      const tab = await open(engine);
      try {
        await tab.goto(address);
        await tab.waitFor(settled, 30);
        const build = await kept(tab);
        host.host = failing.host;
        const start = Date.now();
        await tab.goto(address);
        const loaded = (Date.now() - start) / 1000;
        assert.ok(loaded < FALLBACK_SECONDS, `the page took ${loaded} s to load`);
        await assertRuns(tab, `${engine}-failing-${FAILING_HOSTS.indexOf(failing)}`, 'built',
          FALLBACK_SECONDS - loaded);
        assert.deepEqual(await kept(tab), build);
      } finally {
        await tab.close();
        await stop(host);
      }
    });
  }

  // A file the build could not keep (the host had no manifest) is asked of
  // the network, which must not keep the page waiting for a host that never
  // answers: the worker gives up after its 4 s, and closes the request.
  test(`${engine}: a file the build could not keep, from a host that never answers, is given up within seconds`, async () => {
    const host = await serve(site, { status: { 'manifest.webmanifest': 404 } });
    const address = `http://127.0.0.1:${host.address().port}/`;
    const tab = await open(engine);
    try {
      await tab.goto(address);
      await tab.waitFor(settled, 30);
      await tab.goto(address);
      assert.equal(await tab.evaluate(() => navigator.serviceWorker.controller !== null), true);
      host.host = { silent: true };
      host.requests = [];
      const [how, ms] = await tab.evaluate(() => {
        const start = performance.now();
        const late = new Promise((resolve) => setTimeout(resolve, 20000, 'no answer'));
        return Promise.race([fetch('manifest.webmanifest').then(() => 'answered', () => 'failed'), late])
          .then((outcome) => [outcome, performance.now() - start]);
      });
      assert.equal(how, 'failed');
      // (The browser's own check for a new worker may ask for sw.js too.)
      assert.ok(host.requests.includes('manifest.webmanifest'), `the host was asked for ${host.requests}`);
      // The worker's wait, and not much more: no sooner, as a worker that
      // asked no network would be, and not the browser's own minutes.
      assert.ok(ms > 3500 && ms < 8000, `the page waited ${ms} ms`);
      await sleep(1000);
      const given = host.abandoned.find((request) => request.asked === 'manifest.webmanifest');
      assert.ok(given, 'the request for the manifest was never given up');
      assert.ok(given.ms < 8000, `the request was held for ${given.ms} ms`);
    } finally {
      await tab.close();
      host.closeAllConnections();
      host.close();
    }
  });

  // A new build is published while a visit is under way, and the network
  // fails in the middle of its files: the page runs one build, whole, and the
  // kept build stays whole for the next visit without a network. Once the
  // host serves the new build whole, the next visit runs it, whole, and the
  // old build is no longer kept.
  const CUTS = [
    { name: 'resets the connection for velmora.wasm', host: { refuse: ['velmora.wasm'] }, publish: ['*'] },
    { name: 'is half-way through publishing it', host: {}, publish: ['sw.js', 'index.html', 'velmora.js'] },
  ];
  for (const cut of CUTS) {
    test(`${engine}: a new build published during a visit, when the host ${cut.name}, is kept whole or not at all`, async () => {
      const served = await hostAndNewBuild(`published-${engine}-${CUTS.indexOf(cut)}`);
      const { published, next, port, address } = served;
      let { host } = served;
      const tab = await open(engine);
      const name = `${engine}-cut-${CUTS.indexOf(cut)}`;
      try {
        await tab.goto(address);
        await tab.waitFor(settled, 30);
        const old = await kept(tab);
        assert.equal(old.length, 1);

        // The visit under way: the new build arrives, and the network fails
        // it. The page runs the kept build, and keeps it.
        const files = cut.publish[0] === '*' ? fs.readdirSync(next) : cut.publish;
        for (const file of files) fs.copyFileSync(path.join(next, file), path.join(published, file));
        host.host = cut.host;
        host.requests = [];
        await tab.goto(address);
        await assertRuns(tab, `${name}-during`, 'built');
        await tab.waitFor(settled, 30);
        assert.ok(host.requests.includes('sw.js'), `the host was asked for ${host.requests}`);
        assert.deepEqual(await kept(tab), old);
        if (tab.console) {
          assert.ok(tab.console.some((line) => line.startsWith('Velmora is not kept for use offline: velmora.')),
            tab.console.join(' | '));
        }
        await stop(host);
        await tab.goto(address);
        await assertRuns(tab, `${name}-offline`, 'built');

        // The new build, whole: this visit still runs the old one, whole, the
        // next one the new.
        served.publish();
        host = await serve(published, { port });
        await tab.goto(address);
        await tab.waitFor((old) => caches.keys().then((names) => names.length === 1 && names[0] !== old), 30,
          old[0]);
        await tab.waitFor(settled, 30);
        await assertRuns(tab, `${name}-switching`, 'built');
        await stop(host);
        await tab.goto(address);
        await assertRuns(tab, `${name}-new`, 'new');
        assert.match(await tab.evaluate(() => document.querySelector('meta[name="description"]').content), /^New: /);
        assert.equal((await kept(tab)).length, 1);
      } finally {
        await tab.close();
        host.closeAllConnections();
        host.close();
      }
    });
  }

  // A visitor who keeps the page open and reloads it, or closes it and comes
  // back, gets a build published in the meantime on that visit or the next,
  // whole, with nothing but the page asking the host; so does one whose host
  // answers the page's question only after the program's loop has started
  // (`running`: the page must still be waiting for the answer then), or
  // sends the new build's files only then.
  const LATER_VISITS = [
    { way: 'reload', name: 'by a reload', host: {} },
    { way: 'reopen', name: 'when it is closed and opened again', host: {} },
    { way: 'reload', name: 'from a host that answers after the program has started',
      host: { slow: { 'sw.js': 8000 } }, running: true },
    { way: 'reload', name: 'from a host that sends the new program after it has started',
      host: { slow: { 'velmora.wasm': 8000 } } },
  ];
  for (const [index, { way, name: said, host: behaviour, running }] of LATER_VISITS.entries()) {
    test(`${engine}: a new build published while the page is open reaches it ${said}`, async () => {
      const { host, address, publish } = await hostAndNewBuild(`open-${engine}-${index}`);
      const tab = await open(engine);
      const name = `${engine}-open-${index}`;
      try {
        await tab.goto(address);
        await tab.waitFor(settled, 30);
        const old = await kept(tab);
        await tab.goto(address);
        assert.equal(await presentingBuild(tab, `${name}-kept`), 'built');
        publish();
        host.host = behaviour;
        const visit = async () => {
          if (way === 'reopen') await tab.reopen();
          await tab.goto(address);
        };
        await visit();
        const first = await presentingBuild(tab, `${name}-that`);
        if (running) assert.equal(await tab.evaluate(() => Module.velmoraAsking.pending), true);
        // The worker's own state is only looked at: a build that is never
        // found, or never takes over, fails here or on the next visit.
        await tab.waitFor((old) => caches.keys().then((names) => names.length === 1 && names[0] !== old), 30,
          old[0]);
        await tab.waitFor(settled, 30);
        await visit();
        await assertRuns(tab, `${name}-next`, 'new');
        assert.ok(['built', 'new'].includes(first), first);
        assert.equal((await kept(tab)).length, 1);
      } finally {
        await tab.close();
        await stop(host);
      }
    });
  }

  // What another site's worker on the same origin does when it deletes every
  // cache that is not its own: the kept build is gone, and the host has
  // moved on to a newer one meanwhile.
  test(`${engine}: a kept build that lost its cache says so without a network, runs the host's build whole, and is kept again`, async () => {
    const served = await hostAndNewBuild(`healed-${engine}`);
    const { published, port, address } = served;
    let { host } = served;
    const tab = await open(engine);
    const name = `${engine}-healed`;
    try {
      await tab.goto(address);
      await tab.waitFor(settled, 30);
      await tab.evaluate(() => caches.keys().then((names) => Promise.all(names.map((n) => caches.delete(n)))));

      await stop(host);
      await tab.goto(address);
      const page = await tab.evaluate(() => ({ title: document.title, text: document.body.textContent.trim() }));
      assert.deepEqual(page, { title: 'Velmora', text: 'Velmora is not available offline: the copy this ' +
        'browser kept is incomplete; connect to the network and reload the page.' });
      assert.deepEqual(await kept(tab), []);

      served.publish();
      host = await serve(published, { port });
      await tab.goto(address);
      assert.equal(await presentingBuild(tab, `${name}-newer`), 'new');
      await tab.waitFor(() => caches.keys().then((names) => names.length === 1), 30);
      await tab.waitFor(settled, 30);

      await stop(host);
      await tab.goto(address);
      await assertRuns(tab, `${name}-offline`, 'new');
    } finally {
      await tab.close();
      host.closeAllConnections();
      host.close();
    }
  });

  // A page still loading the kept build's files must not get the new build's
  // beside them, so a new build waits while any other tab is open.
  if (engine !== 'webkit') {
    test(`${engine}: a new build waits while a second tab is open, and takes over once that tab has closed`, async () => {
      const { host, address, publish } = await hostAndNewBuild(`tabs-${engine}`);
      const tab = await open(engine);
      const name = `${engine}-tabs`;
      // Only the tab in front runs: a hidden page waits.
      const runs = async (which, build, label) => {
        await which.puppeteer.bringToFront();
        assert.equal(await presentingBuild(which, label), build, label);
      };
      let second;
      try {
        await tab.goto(address);
        await tab.waitFor(settled, 30);
        second = await tab.another();
        await second.goto(address);
        await runs(second, 'built', `${name}-second`);
        publish();
        await tab.goto(address);
        await runs(tab, 'built', `${name}-first-reloaded`);
        await tab.waitFor(() => navigator.serviceWorker.getRegistration().then((r) => Boolean(r && r.waiting)), 30);
        await sleep(2000);
        for (const [which, reloaded] of [['second', second], ['first', tab]]) {
          await reloaded.goto(address);
          await runs(reloaded, 'built', `${name}-${which}-again`);
        }
        await second.close();
        second = undefined;
        await tab.puppeteer.bringToFront();
        // A refused build waits for the next page's word (sw.js), and on a
        // loaded machine the first visit after the close now and then ended
        // with the build still waiting. So it must take over within three
        // visits, as a visitor would come back; each waits for its page's
        // registration first, which a page that never gets one fails by name.
        for (let visit = 1; ; ++visit) {
          await tab.goto(address);
          await presentingBuild(tab, `${name}-alone-${visit}`);
          await tab.waitFor(() => Promise.race([velmoraRegistered.then(() => true),
            new Promise((resolve) => setTimeout(resolve, 100, false))]), 30);
          try {
            await tab.waitFor(settled, 30);
            break;
          } catch (error) {
            if (visit === 3 || !/^timed out/.test(error.message)) throw error;
          }
        }
        await tab.goto(address);
        await assertRuns(tab, `${name}-new`, 'new');
      } finally {
        if (second) await second.close();
        await tab.close();
        await stop(host);
      }
    });
  }

  // A first visit, with no kept build to fall back on, over a network that
  // stops in the middle of the program's download.
  test(`${engine}: a download that stalls is said within 20 s, and the page goes on once it arrives`, async () => {
    const host = await serve(site, { stall: ['velmora.wasm'] });
    const tab = await open(engine);
    try {
      const start = Date.now();
      await tab.goto(`http://127.0.0.1:${host.address().port}/`);
      await tab.waitFor(() => document.getElementById('status').textContent !== '', 25);
      const seconds = (Date.now() - start) / 1000;
      assert.equal(await tab.evaluate(() => document.getElementById('status').textContent),
        'Velmora is still loading: the network is slow.');
      assert.ok(seconds < 20, `said after ${seconds} s`);
      assert.ok(host.stalled.length > 0, 'the host stalled nothing');
      host.release();
      await tab.waitFor(() => document.getElementById('status').textContent === '', 30);
      assert.equal(await presentingBuild(tab, `${engine}-stalled`), 'built');
    } finally {
      await tab.close();
      await stop(host);
    }
  });
}
