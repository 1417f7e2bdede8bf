// The page in real browsers, each engine of ./engines.cjs (Chromium and
// Firefox), loading build/web/site from a server on 127.0.0.1.
//   VELMORA_SITE      the folder the web build leaves (build/web/site)
//   VELMORA_SNAPSHOT  the native snapshot tool, which says which model state a
//                     picture is (velmora-snapshot --find)
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { after, before, test } = require('node:test');
const { engines, launch } = require('./engines.cjs');
const { serve } = require('./serve.cjs');

const site = process.env.VELMORA_SITE;
const snapshot = process.env.VELMORA_SNAPSHOT;
// Steps searched for a picture: far more than the page runs in these tests.
const SEARCH_LIMIT = '30000';
// What a visitor downloads, all files together, compressed as servers send them.
const WEIGHT_LIMIT = 150 * 1000;

let server;
let origin;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-page-'));

before(async () => {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), `no page in ${site}`);
  assert.ok(snapshot && fs.existsSync(snapshot), `no snapshot tool at ${snapshot}`);
  server = await serve(site);
  origin = `http://127.0.0.1:${server.address().port}`;
});

after(() => {
  server.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(engine, { noWebGL = false, scale = 1 } = {}) {
  const browser = await launch(engine, { noWebGL });
  const page = await browser.newPage();
  const console = [];
  page.on('console', (message) => console.push(message.text()));
  await page.setViewport({ width: 640, height: 560, deviceScaleFactor: scale });
  await page.goto(`${origin}/`, { waitUntil: 'load' });
  return { browser, page, console };
}

// The model state the canvas shows now: its step count, or -1.
async function shownState(page, name) {
  const file = path.join(work, `${name}.png`);
  await (await page.$('#canvas')).screenshot({ path: file });
  try {
    return Number(execFileSync(snapshot, ['--find', file, SEARCH_LIMIT], { encoding: 'utf8' }));
  } catch {
    return -1;
  }
}

// Looks until the canvas shows a model state; -1 if none comes in time.
async function waitForState(page, name, seconds = 60) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const steps = await shownState(page, name);
    if (steps >= 0) return steps;
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return -1;
}

test('the page weighs at most 150 KB with gzip, all its files together', () => {
  const files = fs.readdirSync(site);
  const weight = files.reduce((sum, name) =>
    sum + zlib.gzipSync(fs.readFileSync(path.join(site, name)), { level: 9 }).length, 0);
  assert.ok(weight <= WEIGHT_LIMIT, `${files.join(', ')}: ${weight} bytes with gzip`);
});

for (const engine of engines) {
  test(`${engine}: the page is titled Velmora and draws one cell per CSS pixel, crisp at any density`, async () => {
    for (const scale of [1, 2]) {
      const { browser, page } = await openPage(engine, { scale });
      try {
        assert.equal(await page.title(), 'Velmora');
        const canvas = await page.$eval('#canvas', (c) => {
          const box = c.getBoundingClientRect();
          return {
            width: c.width, height: c.height, cssWidth: box.width, cssHeight: box.height,
            rendering: getComputedStyle(c).imageRendering,
          };
        });
        assert.deepEqual(canvas, { width: 400, height: 400, cssWidth: 400, cssHeight: 400, rendering: 'pixelated' },
          `at device scale ${scale}`);
        assert.equal(await page.$$eval('button, input, select, a[href]', (list) => list.length), 0,
          'nothing to click');
      } finally {
        await browser.close();
      }
    }
  });

  test(`${engine}: the canvas shows exact model states, even ones, and moves on`, async () => {
    const { browser, page, console } = await openPage(engine);
    try {
      const first = await waitForState(page, `${engine}-first`);
      assert.ok(first >= 0, 'the canvas shows no state of the model');
      assert.equal(first % 2, 0, `shows the state after ${first} steps`);
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const later = await waitForState(page, `${engine}-later`);
      assert.ok(later > first, `still at ${later} steps after ${first}`);
      assert.equal(later % 2, 0, `shows the state after ${later} steps`);
      assert.equal(await page.$eval('#status', (s) => s.textContent), '');
      assert.deepEqual(console.filter((line) => line.startsWith('Error')), []);
    } finally {
      await browser.close();
    }
  });

  test(`${engine}: without WebGL the page shows the named line and the loop stops`, async () => {
    const { browser, page, console } = await openPage(engine, { noWebGL: true });
    try {
      await page.waitForFunction(() => document.getElementById('status').textContent !== '',
        { timeout: 30000 });
      const status = await page.$eval('#status', (s) => s.textContent);
      assert.match(status, /^Error in CSDL::CreateRenderer : [^\n]+\n$/);
      assert.ok(console.includes(status.trimEnd()), `the console says: ${console.join(' | ')}`);
      // Not a frame presented, then or later, and still the one line.
      await new Promise((resolve) => setTimeout(resolve, 1000));
      assert.equal(await page.evaluate(() => Module.velmoraFrames), undefined);
      assert.equal(await page.$eval('#status', (s) => s.textContent), status);
    } finally {
      await browser.close();
    }
  });
}
