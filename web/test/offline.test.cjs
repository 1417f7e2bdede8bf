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
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { after, test } = require('node:test');
const { engines, open, sleep } = require('./engines.cjs');
const { serve } = require('./serve.cjs');
const states = require('./states.cjs');

const site = process.env.VELMORA_SITE;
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

// The program the kept page names (velmora.<hash>.wasm), or null: which
// build the worker keeps.
const kept = (tab) => tab.evaluate(() => caches.match(new URL('./?velmora-page', location.href).href)
  .then((page) => page && page.text()).then((html) => html && /data-program="([^"]+)"/.exec(html)[1]));
const keptOther = (old) => caches.match(new URL('./?velmora-page', location.href).href)
  .then((page) => page && page.text()).then((html) => Boolean(html) && !html.includes(old));

// True once the page's worker has kept a build and answers, with no other
// build on its way.
const settled = () => navigator.serviceWorker.getRegistration().then((registration) =>
  Boolean(registration && registration.active && registration.active.state === 'activated' &&
    !registration.installing && !registration.waiting));

// Once the worker has taken over and kept the visit's page.
async function keptVisit(tab) {
  await tab.waitFor(settled, 30);
  await tab.waitFor(() => caches.match(new URL('./?velmora-page', location.href).href).then(Boolean), 30);
}

async function stop(host) {
  host.closeAllConnections();
  await new Promise((resolve) => host.close(resolve));
}

// The file of `folder` that its index.html names for `name`
// (velmora.wasm: velmora.<hash>.wasm).
function named(folder, name) {
  const [base, extension] = name.split('.');
  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  return new RegExp(`"(${base}\\.[0-9a-f]{16}\\.${extension})"`).exec(html)[1];
}
const hashed = (name, bytes) => name.replace(/\.[0-9a-f]{16}\./,
  `.${crypto.createHash('sha256').update(bytes).digest('hex').slice(0, 16)}.`);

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
// work only with each other, which say they are new, each under the name of
// its new content, and an index.html naming them, with another description.
function publishNewBuild(folder) {
  const file = (name) => path.join(folder, name);
  const [wasmName, jsName] = [named(folder, 'velmora.wasm'), named(folder, 'velmora.js')];
  const wasm = fs.readFileSync(file(wasmName));
  const modules = renameImportModules(wasm);
  const js = fs.readFileSync(file(jsName), 'utf8');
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
  const newJs = Buffer.from(`var velmoraBuild = 'new';\n${js.replace(imports[0], object)}`);
  let index = fs.readFileSync(file('index.html'), 'utf8');
  for (const [name, bytes] of [[wasmName, wasm], [jsName, newJs]]) {
    fs.rmSync(file(name));
    fs.writeFileSync(file(hashed(name, bytes)), bytes);
    index = index.replace(`"${name}"`, `"${hashed(name, bytes)}"`);
  }
  fs.writeFileSync(file('index.html'), index.replace('content="The Gray', 'content="New: the Gray'));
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

test('every file the page loads is named by its content, and the worker is the same for every build', () => {
  const names = fs.readdirSync(site);
  const fixed = names.filter((name) => !/\.[0-9a-f]{16}\.[a-z]+$/.test(name)).sort();
  assert.deepEqual(fixed, ['index.html', 'manifest.webmanifest', 'sw.js']);
  for (const name of names.filter((name) => !fixed.includes(name))) {
    assert.equal(hashed(name, fs.readFileSync(path.join(site, name))), name);
  }
  // index.html names each of them, or the manifest does (the large icon).
  const text = ['index.html', 'manifest.webmanifest'].map((name) => fs.readFileSync(path.join(site, name), 'utf8')).join();
  for (const name of names.filter((name) => !fixed.includes(name))) assert.ok(text.includes(`"${name}"`), name);
  const copy = path.join(work, 'same');
  fs.cpSync(site, copy, { recursive: true });
  publishNewBuild(copy);
  assert.notEqual(named(copy, 'velmora.wasm'), named(site, 'velmora.wasm'));
  assert.ok(fs.readFileSync(path.join(copy, 'sw.js')).equals(fs.readFileSync(path.join(site, 'sw.js'))));
});

// The release before files were named by their content, as its build wrote
// it (./previous/, each file gzipped), for a visitor who kept it.
function previousRelease(folder) {
  fs.mkdirSync(folder, { recursive: true });
  for (const name of fs.readdirSync(path.join(__dirname, 'previous'))) {
    fs.writeFileSync(path.join(folder, name.replace(/\.gz$/, '')),
      zlib.gunzipSync(fs.readFileSync(path.join(__dirname, 'previous', name))));
  }
}
// Which release a page is: this one's index.html names its program.
const release = () => (document.querySelector('script[data-program]') ? 'this' : 'previous');

// The headers of hosts as they are: a plain static host (Last-Modified and
// ETag, no Cache-Control, as python3 -m http.server), GitHub Pages' ten
// minutes, and a host that has every answer revalidated.
const HEADERS = [
  { name: 'plain headers', headers: {} },
  { name: 'max-age=600', headers: { 'Cache-Control': 'max-age=600' } },
  { name: 'no-cache', headers: { 'Cache-Control': 'no-cache' } },
];

// Hosts that serve the page in ways a first visit must cope with, and the
// address the visitor opens on each.
const FIRST_VISITS = [
  { name: 'a plain host', address: '', host: {} },
  { name: 'a host that serves the folder only as index.html', address: 'index.html', host: { noFolder: true } },
  { name: 'a host without the manifest', address: '', host: { status: { 'manifest.webmanifest': 404 } } },
  // An injected snippet, as some hosts and proxies add.
  { name: 'a host that rewrites index.html', address: '', host: {}, rewrite: true },
];

const everyFile = (code) => Object.fromEntries(['', ...fs.readdirSync(site)].map((name) => [name, code]));
// Hosts that fail on a later visit, when a build is kept.
const FAILING_HOSTS = [
  { name: 'returns 503 for the program', host: { status: { [named(site, 'velmora.wasm')]: 503 } } },
  { name: 'returns 503 for everything', host: { status: everyFile(503) } },
  { name: 'never answers', host: { silent: true } },
];

for (const engine of engines) {
  for (const visit of FIRST_VISITS) {
    test(`${engine}: once visited on ${visit.name}, the page works offline`, async () => {
      let folder = site;
      if (visit.rewrite) {
        folder = path.join(work, `rewritten-${engine}`);
        fs.cpSync(site, folder, { recursive: true });
        const index = path.join(folder, 'index.html');
        fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace('</body>', '<!-- host --><p>Hosted</p></body>'));
      }
      const host = await serve(folder, visit.host);
      const address = `http://127.0.0.1:${host.address().port}/${visit.address}`;
      const tab = await open(engine);
      try {
        await tab.goto(address);
        await keptVisit(tab);
        // Every file the visit asked for is one of the folder's, which the
        // weight counts.
        const files = fs.readdirSync(site);
        assert.deepEqual(host.requests.filter((name) => name !== '' && !files.includes(name)), []);
        if (engine === 'chromium' && visit.address === '' && !visit.host.status && !visit.rewrite) {
          const session = await tab.puppeteer.createCDPSession();
          const { installabilityErrors } = await session.send('Page.getInstallabilityErrors');
          assert.deepEqual(installabilityErrors, []);
        }
        await stop(host);
        await tab.goto(address);
        assert.equal(await tab.evaluate(() => navigator.serviceWorker.controller !== null), true);
        await assertRuns(tab, `${engine}-offline-${FIRST_VISITS.indexOf(visit)}`, 'built');
        if (visit.rewrite) assert.equal(await tab.evaluate(() => document.body.textContent.includes('Hosted')), true);
        assert.equal(await kept(tab), named(site, 'velmora.wasm'));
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
        await keptVisit(tab);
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

  // A new build is published while a visit is under way, and cannot be had
  // whole: the visit runs the kept build, which stays whole for the next
  // visit without a network. Once the host serves the new build whole, the
  // next visit runs it, whole, and keeps it.
  const CUTS = [
    { name: 'resets the connection for the new program', refuse: true, publish: ['*'] },
    // Named files first and index.html last, as a host publishes.
    { name: 'is half-way through publishing it', publish: ['velmora.js'] },
    // index.html before the program it names.
    { name: 'has the new index.html before its program', publish: ['index.html', 'velmora.js'] },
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
        await keptVisit(tab);
        const old = await kept(tab);
        assert.ok(old);

        const files = cut.publish[0] === '*' ? fs.readdirSync(next)
          : cut.publish.map((file) => (file === 'index.html' ? file : named(next, file)));
        for (const file of files) fs.copyFileSync(path.join(next, file), path.join(published, file));
        host.host = cut.refuse ? { refuse: [named(next, 'velmora.wasm')] } : {};
        await tab.goto(address);
        await assertRuns(tab, `${name}-during`, 'built');
        await sleep(2000);
        assert.deepEqual(await kept(tab), old);
        await stop(host);
        await tab.goto(address);
        await assertRuns(tab, `${name}-offline`, 'built');

        // The new build, whole: this visit or the next runs it, whole.
        served.publish();
        host = await serve(published, { port });
        await tab.goto(address);
        await tab.waitFor(keptOther, 30, old);
        await stop(host);
        await tab.goto(address);
        await assertRuns(tab, `${name}-new`, 'new');
        assert.match(await tab.evaluate(() => document.querySelector('meta[name="description"]').content), /^New: /);
      } finally {
        await tab.close();
        host.closeAllConnections();
        host.close();
      }
    });
  }

  // A visitor who keeps the page open and reloads it, or closes it and comes
  // back, gets a build published in the meantime on that visit or the next,
  // whole, with nothing but the page asking the host, from hosts with the
  // headers hosts send, and from one whose page comes later than the worker
  // waits for it.
  const LATER_VISITS = [
    ...HEADERS.map(({ name, headers }) => ({ way: 'reload', name: `by a reload, from a host with ${name}`, host: { headers } })),
    { way: 'reopen', name: 'when it is closed and opened again', host: {} },
    { way: 'reload', name: 'from a host that answers after 2 s', host: { slow: { '': 2000 } } },
  ];
  for (const [index, { way, name: said, host: behaviour }] of LATER_VISITS.entries()) {
    test(`${engine}: a new build published while the page is open reaches it ${said}`, async () => {
      const { host, address, publish } = await hostAndNewBuild(`open-${engine}-${index}`);
      host.host = behaviour;
      const tab = await open(engine);
      const name = `${engine}-open-${index}`;
      try {
        await tab.goto(address);
        await keptVisit(tab);
        const old = await kept(tab);
        await tab.goto(address);
        assert.equal(await presentingBuild(tab, `${name}-kept`), 'built');
        publish();
        const visit = async () => {
          if (way === 'reopen') await tab.reopen();
          await tab.goto(address);
        };
        await visit();
        const first = await presentingBuild(tab, `${name}-that`);
        await tab.waitFor(keptOther, 30, old);
        await visit();
        await assertRuns(tab, `${name}-next`, 'new');
        assert.ok(['built', 'new'].includes(first), first);
      } finally {
        await tab.close();
        await stop(host);
      }
    });
  }

  // What another site's worker on the same origin does when it deletes every
  // cache that is not its own, or a browser short of storage: the kept build
  // lost every file, or its program alone, and the host has moved on to a
  // newer build meanwhile.
  const LOSSES = [
    { name: 'its cache', lose: () => caches.keys().then((names) => Promise.all(names.map((n) => caches.delete(n)))),
      offline: 'Velmora is not available offline: this browser has kept no copy of it; connect to the network ' +
        'and reload the page.' },
    { name: 'its program', lose: () => caches.keys().then((names) => Promise.all(names.map((n) => caches.open(n)
      .then((cache) => cache.keys().then((keys) => Promise.all(keys.filter((key) => key.url.endsWith('.wasm'))
        .map((key) => cache.delete(key)))))))),
      offline: /^Velmora cannot start: its program \(velmora\.wasm\) did not download; / },
  ];
  for (const loss of LOSSES) {
    test(`${engine}: a kept build that lost ${loss.name} says so without a network, runs the host's build whole, and is kept again`, async () => {
      const served = await hostAndNewBuild(`healed-${engine}-${LOSSES.indexOf(loss)}`);
      const { published, port, address } = served;
      let { host } = served;
      const tab = await open(engine);
      const name = `${engine}-healed-${LOSSES.indexOf(loss)}`;
      try {
        await tab.goto(address);
        await keptVisit(tab);
        await tab.evaluate(loss.lose);

        await stop(host);
        await tab.goto(address);
        if (typeof loss.offline === 'string') {
          const page = await tab.evaluate(() => ({ title: document.title, text: document.body.textContent.trim() }));
          assert.deepEqual(page, { title: 'Velmora', text: loss.offline });
        } else {
          await tab.waitFor(() => !/^(Velmora is loading\.|$)/.test(document.getElementById('status').textContent), 30);
          assert.match(await tab.evaluate(() => document.getElementById('status').textContent), loss.offline);
        }

        served.publish();
        host = await serve(published, { port });
        await tab.goto(address);
        assert.equal(await presentingBuild(tab, `${name}-newer`), 'new');
        await tab.waitFor(keptOther, 30, named(site, 'velmora.wasm'));

        await stop(host);
        await tab.goto(address);
        await assertRuns(tab, `${name}-offline`, 'new');
      } finally {
        await tab.close();
        host.closeAllConnections();
        host.close();
      }
    });
  }

  // Two tabs across an update: each runs one whole build, the one still open
  // on the old build goes on, and each reload gets the new one.
  if (engine !== 'webkit') {
    test(`${engine}: two tabs across an update each run one whole build`, async () => {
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
        await runs(tab, 'new', `${name}-first-reloaded`);
        await tab.waitFor(keptOther, 30, named(site, 'velmora.wasm'));
        await second.puppeteer.bringToFront();
        await assertRuns(second, `${name}-second-still`, 'built');
        await second.goto(address);
        await runs(second, 'new', `${name}-second-again`);
        await assertRuns(second, `${name}-new`, 'new');
      } finally {
        if (second) await second.close();
        await tab.close();
        await stop(host);
      }
    });
  }

  // A tab of the kept build that is still loading its files when the next
  // build is kept gets them from the kept copy, though the host, publishing
  // over its folder, no longer has them: the request here is the one that
  // tab's page makes for its program.
  test(`${engine}: the previous build's files stay kept for a tab still loading them`, async () => {
    const { published, next, host, address } = await hostAndNewBuild(`previous-files-${engine}`);
    const tab = await open(engine);
    try {
      await tab.goto(address);
      await keptVisit(tab);
      const old = named(published, 'velmora.wasm');
      fs.rmSync(published, { recursive: true });
      fs.cpSync(next, published, { recursive: true });
      await tab.goto(address);
      await tab.waitFor(keptOther, 30, old);
      const answer = await tab.evaluate((file) => fetch(file).then(async (response) =>
        ({ status: response.status, bytes: (await response.arrayBuffer()).byteLength })), old);
      assert.deepEqual(answer, { status: 200, bytes: fs.statSync(path.join(site, old)).size });
    } finally {
      await tab.close();
      await stop(host);
    }
  });

  // A host whose policy forbids WebAssembly, which it then drops: the next
  // visit online runs under the host's policy of now, not a kept one, and so
  // do the visits without a network after it. (WebKitGTK compiles
  // WebAssembly under any policy.)
  if (engine !== 'webkit') test(`${engine}: a host's policy online is the host's current one`, async () => {
    const host = await serve(site, { headers: { 'Content-Security-Policy': "default-src 'self'" } });
    const address = `http://127.0.0.1:${host.address().port}/`;
    const tab = await open(engine);
    try {
      await tab.goto(address);
      await tab.waitFor(() => !/^(Velmora is loading\.|$)/.test(document.getElementById('status').textContent), 30);
      assert.match(await tab.evaluate(() => document.getElementById('status').textContent), /security policy forbids WebAssembly/);
      await tab.waitFor(settled, 30);
      host.host = {};
      await tab.goto(address);
      await assertRuns(tab, `${engine}-policy`, 'built');
      // Offline the kept page's headers stand in: the host's of its last
      // answer, not of the first.
      await sleep(2000);
      await stop(host);
      await tab.goto(address);
      await assertRuns(tab, `${engine}-policy-offline`, 'built');
    } finally {
      await tab.close();
      await stop(host);
    }
  });

  // A returning visit to a host that answers every request after 2 s: the
  // program runs at full rate from its first picture, waiting for no answer
  // of the host's. A loop held for the host, or left idle for a timer each
  // turn, presents at most a hundred frames a second.
  test(`${engine}: a returning visit to a slow host runs at full rate from its first picture`, async () => {
    const host = await serve(site);
    const address = `http://127.0.0.1:${host.address().port}/`;
    const tab = await open(engine);
    try {
      await tab.goto(address);
      await keptVisit(tab);
      host.host = { slow: Object.fromEntries(['', 'sw.js', ...fs.readdirSync(site)].map((name) => [name, 2000])) };
      await tab.goto(address);
      await tab.waitFor(() => window.Module && Module.velmoraFrames > 0, 30);
      const frames = await tab.evaluate(() => new Promise((resolve) => {
        const from = Module.velmoraFrames;
        setTimeout(() => resolve(Module.velmoraFrames - from), 1000);
      }));
      assert.ok(frames > 200, `${frames} frames in the second after the first picture`);
    } finally {
      await tab.close();
      await stop(host);
    }
  });

  // A visitor who kept the release before files were named by their content,
  // when the host publishes this one (the old files gone, as a copy over the
  // folder with deletion leaves it): each visit runs one build whole, the
  // next runs this one, its worker deletes the old one's caches, and it is
  // kept for a visit without a network.
  test(`${engine}: a visitor who kept the release before this one moves over to it whole`, async () => {
    const previous = path.join(work, `previous-${engine}`);
    previousRelease(previous);
    let host = await serve(previous);
    const { port } = host.address();
    const address = `http://127.0.0.1:${port}/`;
    const tab = await open(engine);
    const name = `${engine}-previous`;
    try {
      await tab.goto(address);
      await tab.waitFor(settled, 30);
      await tab.waitFor(() => caches.keys().then((names) => names.some((name) => /^velmora-[0-9a-f]{16} /.test(name))), 30);
      await tab.goto(address);
      assert.equal(await presentingBuild(tab, name), 'built');
      assert.equal(await tab.evaluate(release), 'previous');
      await stop(host);
      host = await serve(site, { port });
      await tab.goto(address);
      assert.equal(await presentingBuild(tab, `${name}-then`), 'built');
      await tab.waitFor(async () => !(await caches.keys()).some((name) => /^velmora(-[0-9a-f]{16} |$)/.test(name)) &&
        Boolean(await caches.match(new URL('./?velmora-page', location.href).href)), 30);
      await tab.goto(address);
      await assertRuns(tab, `${name}-next`, 'built');
      assert.equal(await tab.evaluate(release), 'this');
      await stop(host);
      await tab.goto(address);
      await assertRuns(tab, `${name}-offline`, 'built');
      assert.equal(await tab.evaluate(release), 'this');
    } finally {
      await tab.close();
      host.closeAllConnections();
      host.close();
    }
  });

  // A first visit, with no kept build to fall back on, over a network that
  // stops in the middle of the program's download.
  test(`${engine}: a download that stalls is said within 20 s, and the page goes on once it arrives`, async () => {
    const host = await serve(site, { stall: [named(site, 'velmora.wasm')] });
    const tab = await open(engine);
    try {
      const start = Date.now();
      await tab.goto(`http://127.0.0.1:${host.address().port}/`);
      await tab.waitFor(() => !/^(Velmora is loading\.|$)/.test(document.getElementById('status').textContent), 25);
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
