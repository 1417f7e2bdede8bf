// The page in real browsers, each engine of ./engines.cjs (Chromium, Firefox
// and WebKit), loading build/web/site from a server on 127.0.0.1.
//   VELMORA_SITE      the folder the web build leaves (build/web/site)
//   VELMORA_SNAPSHOT  the native snapshot tool, which says which model state a
//                     picture is (velmora-snapshot --find)
//   VELMORA_KEEP      if set, the pictures taken are left in the temporary
//                     folder, to look at after a failure
'use strict';
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const zlib = require('node:zlib');
const { after, before, test } = require('node:test');
const { engines, open, sleep } = require('./engines.cjs');
const { serve } = require('./serve.cjs');
const states = require('./states.cjs');

const site = process.env.VELMORA_SITE;
const snapshot = process.env.VELMORA_SNAPSHOT;
// What a visitor downloads, all files together, compressed as servers send them.
const WEIGHT_LIMIT = 150 * 1000;
// Phones' screens in CSS pixels, upright, with their device pixel ratios.
const PHONES = [
  { width: 320, height: 568, scale: 2 },
  { width: 360, height: 740, scale: 3 },
  { width: 390, height: 844, scale: 3 },
];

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
  if (!process.env.VELMORA_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

const only = (...names) => engines.filter((engine) => names.includes(engine));

async function openPage(engine, options) {
  const tab = await open(engine, options);
  await tab.goto(`${origin}/`);
  // Counted for the account of a look that finds no state.
  await tab.evaluate(() => {
    const seen = { lost: 0, restored: 0 };
    const canvas = document.getElementById('canvas');
    canvas.addEventListener('webglcontextlost', () => { seen.lost += 1; });
    canvas.addEventListener('webglcontextrestored', () => { seen.restored += 1; });
    window.velmoraSeen = seen;
  });
  return tab;
}

// Each look below takes a picture into the work folder as NAME.png and
// resolves to { file, frames, steps }: the frames the page had presented and
// the model state the picture is (its step count, or -1).

// What the screen shows of the canvas, one cell per device pixel.
const shownFrame = (tab, name) => states.shownFrame(tab, path.join(work, `${name}.png`));

// What the canvas holds, whatever size the page gives it, copied in the page,
// and the frames presented until then, read in the same turn of the page's
// thread, where no frame can come between the two.
async function heldFrame(tab, name) {
  const file = path.join(work, `${name}.png`);
  const frames = await tab.heldCanvas(file);
  return { file, frames, steps: states.stateOf(file, frames) };
}

// What a look that found no state saw, in one line: the picture's colours,
// and what the page said of itself just after.
async function missed(tab, held, since) {
  const page = await tab.evaluate(() => ({
    frames: window.Module && Module.velmoraFrames,
    visibility: document.visibilityState,
    status: document.getElementById('status').textContent,
    seen: window.velmoraSeen,
  }));
  const seen = page.seen ? `${page.seen.lost} lost, ${page.seen.restored} restored` : 'not watched';
  return `at ${((Date.now() - since) / 1000).toFixed(1)} s, frame ${held.frames} ` +
    `(${page.frames} just after): ${states.colours(held.file)}; ${page.visibility}, ` +
    `context ${seen}, status ${JSON.stringify(page.status)}`;
}

// Looks until `look` finds a model state, for a minute: its step count, and
// an account of each look that missed.
async function waitForState(look, tab, name) {
  const since = Date.now();
  const misses = [];
  const steps = await states.waitForState(async () => {
    const held = await look(tab, name);
    if (held.steps < 0) misses.push(await missed(tab, held, since));
    return held.steps;
  }, 60, 500);
  return { steps, misses };
}

// The looks that missed, for a failure's message: the first and last few.
function misses(list) {
  const shown = list.length > 6 ? [...list.slice(0, 3), '...', ...list.slice(-3)] : list;
  return `${list.length} looks missed:\n  ${shown.join('\n  ')}`;
}

// Checks that the page shows exact model states that move on.
async function assertMovesOn(look, tab, name) {
  const first = await waitForState(look, tab, `${name}-first`);
  assert.ok(first.steps >= 0, `the canvas shows no state of the model; ${misses(first.misses)}`);
  await sleep(1500);
  const later = await waitForState(look, tab, `${name}-later`);
  assert.ok(later.steps > first.steps,
    `still at ${later.steps} steps after ${first.steps}; ${misses(later.misses)}`);
  return [first.steps, later.steps];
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
      const tab = await openPage(engine, { scale });
      try {
        assert.equal(await tab.title(), 'Velmora');
        const canvas = await tab.evaluate(() => {
          const c = document.getElementById('canvas');
          const box = c.getBoundingClientRect();
          return {
            width: c.width, height: c.height, cssWidth: box.width, cssHeight: box.height,
            rendering: getComputedStyle(c).imageRendering, ratio: devicePixelRatio,
          };
        });
        assert.deepEqual(canvas, {
          width: 400, height: 400, cssWidth: 400, cssHeight: 400, rendering: 'pixelated', ratio: scale,
        }, `at device scale ${scale}`);
        assert.equal(await tab.evaluate(() => document.querySelectorAll('button, input, select, a[href]').length),
          0, 'nothing to click');
      } finally {
        await tab.close();
      }
    }
  });

  test(`${engine}: the canvas shows exact model states, even ones, and moves on`, async () => {
    const tab = await openPage(engine);
    try {
      const states = await assertMovesOn(shownFrame, tab, engine);
      for (const steps of states) assert.equal(steps % 2, 0, `shows the state after ${steps} steps`);
      assert.equal(await tab.evaluate(() => document.getElementById('status').textContent), '');
      if (tab.console) assert.deepEqual(tab.console.filter((line) => line.startsWith('Error')), []);
    } finally {
      await tab.close();
    }
  });

  test(`${engine}: without WebGL the page shows the named line and the loop stops`, async () => {
    const tab = await openPage(engine, { noWebGL: true });
    try {
      const status = () => document.getElementById('status').textContent;
      await tab.waitFor(() => document.getElementById('status').textContent !== '', 30);
      const line = await tab.evaluate(status);
      assert.match(line, /^Error in CSDL::CreateRenderer : [^\n]+\n$/);
      if (tab.console) assert.ok(tab.console.includes(line.trimEnd()), `the console says: ${tab.console.join(' | ')}`);
      // Not a frame presented, then or later, and still the one line.
      await sleep(1000);
      assert.equal(await tab.evaluate(() => Module.velmoraFrames ?? null), null);
      assert.equal(await tab.evaluate(status), line);
    } finally {
      await tab.close();
    }
  });

  test(`${engine}: the page's policy refuses an injected script and code made from strings`, async () => {
    const tab = await openPage(engine);
    try {
      // Each way in sets window.velmoraInjected if it runs. A timer's string
      // is compiled in the page's own turn, where the policy holds even for
      // a driver whose own scripts it lets through.
      const attempts = { element: 'script-src-elem', timer: 'script-src' };
      for (const [way, directive] of Object.entries(attempts)) {
        const outcome = await tab.evaluate((way) => new Promise((resolve) => {
          const done = (directive) => resolve({ directive, ran: window.velmoraInjected === true });
          document.addEventListener('securitypolicyviolation', (event) => done(event.effectiveDirective),
            { once: true });
          setTimeout(() => done('none'), 5000);
          const code = 'window.velmoraInjected = true;';
          if (way === 'timer') {
            setTimeout(code, 0);
          } else {
            const script = document.createElement('script');
            script.textContent = code;
            document.body.append(script);
          }
        }), way);
        assert.deepEqual(outcome, { directive, ran: false }, way);
      }
    } finally {
      await tab.close();
    }
  });
}

// Where the page's box and width stand in the viewport.
function fit(tab) {
  return tab.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return {
      inside: box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight,
      square: box.width === box.height,
      box: [box.left, box.top, box.right, box.bottom],
      viewport: [innerWidth, innerHeight],
      documentWidth: document.documentElement.scrollWidth,
    };
  });
}

function assertFits(where, fitted) {
  assert.ok(fitted.inside, `${where}: the canvas at ${fitted.box} in ${fitted.viewport}`);
  assert.ok(fitted.square, `${where}: ${fitted.box}`);
  assert.ok(fitted.documentWidth <= fitted.viewport[0], `${where}: ${fitted.documentWidth} wide`);
}

for (const engine of only('chromium')) {
  test(`${engine}: on a phone, upright and on its side, the whole canvas fits the screen with exact states`, async () => {
    for (const phone of PHONES) {
      const where = `${phone.width} x ${phone.height} at ${phone.scale}`;
      const tab = await openPage(engine, { ...phone, mobile: true });
      try {
        assertFits(where, await fit(tab));
        await assertMovesOn(heldFrame, tab, `${engine}-${phone.width}`);
        await tab.puppeteer.setViewport({
          width: phone.height, height: phone.width, deviceScaleFactor: phone.scale, isMobile: true,
          hasTouch: true,
        });
        assertFits(`${where}, on its side`, await fit(tab));
        await assertMovesOn(heldFrame, tab, `${engine}-${phone.width}-side`);
      } finally {
        await tab.close();
      }
    }
  });
}

// MiniBrowser's window keeps at least about 447 pixels of width, so WebKit
// shows the fit in a window lower than the grid.
for (const engine of only('webkit')) {
  test(`${engine}: in a window lower than the grid, the whole canvas fits with exact states`, async () => {
    const tab = await openPage(engine, { width: 640, height: 300 });
    try {
      const fitted = await fit(tab);
      assertFits('640 x 300', fitted);
      assert.ok(fitted.box[3] - fitted.box[1] < 400, `${fitted.box}`);
      await assertMovesOn(heldFrame, tab, `${engine}-low`);
    } finally {
      await tab.close();
    }
  });
}

// The state that frame n (from 1) shows: the display reads the buffer that
// holds the states after an even number of steps, each for two frames.
const shownAt = (n) => 2 * Math.floor((n - 1) / 2);

// The looks above are taken again while the page starts; here none is: each
// copy of the canvas, one after another, is the very state its frame calls
// for. A copy the browser had already cleared would be black. The copies are
// all taken before any is searched for, while the page has run few steps.
for (const engine of engines) {
  test(`${engine}: every copy of the canvas taken in the page is the state of its frame`, async () => {
    const tab = await openPage(engine);
    try {
      await tab.waitFor(() => Module.velmoraFrames > 0, 60);
      const copies = [];
      for (let look = 0; look < 20; ++look) {
        const file = path.join(work, `${engine}-copy-${look}.png`);
        copies.push({ file, frames: await tab.heldCanvas(file) });
      }
      for (const [look, { file, frames }] of copies.entries()) {
        const steps = states.stateOf(file, frames);
        const seen = steps < 0 ? `: ${states.colours(file)}` : '';
        assert.equal(steps, shownAt(frames), `copy ${look}, at frame ${frames}${seen}`);
      }
    } finally {
      await tab.close();
    }
  });
}

// Processor time, in clock ticks, of all the descendants of a browser's
// process: its renderers or content processes, where pages run, and its GPU
// process. The browser's own process is left out: Firefox's keeps itself busy
// now and then with housekeeping of its own, whatever its tabs do.
function helperTicks(pid) {
  const children = new Map();
  const ticks = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;  // gone since the listing
    }
    // The fields after the command's name, which may hold spaces.
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const parent = Number(fields[1]);
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(name));
    ticks.set(Number(name), Number(fields[11]) + Number(fields[12]));
  }
  let sum = 0;
  const queue = [...(children.get(pid) || [])];
  while (queue.length) {
    const next = queue.pop();
    sum += ticks.get(next) || 0;
    queue.push(...(children.get(next) || []));
  }
  return sum;
}

const TICKS_PER_SECOND = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }));
const BUSY_SECONDS = 5;

// The ticks of the tab's browser's helpers over BUSY_SECONDS, after five seconds
// to settle: Firefox works for a few seconds after a switch of tabs, even
// from a blank one.
async function busyTicks(tab) {
  await sleep(5000);
  const start = helperTicks(tab.browserPid);
  await sleep(BUSY_SECONDS * 1000);
  return helperTicks(tab.browserPid) - start;
}

for (const engine of only('chromium', 'firefox')) {
  test(`${engine}: a hidden page does no work, and comes back at once where it stopped`, async () => {
    const tab = await openPage(engine);
    try {
      await tab.waitFor(() => Module.velmoraFrames > 30, 60);
      const other = await tab.browser.newPage();
      await other.bringToFront();
      await tab.waitFor(() => document.visibilityState === 'hidden', 10);
      // The frame under way when the page was hidden is presented first.
      await sleep(500);
      const hiddenFrames = await tab.evaluate(() => Module.velmoraFrames);
      const hiddenTicks = await busyTicks(tab);
      assert.equal(await tab.evaluate(() => Module.velmoraFrames), hiddenFrames, 'stepped while hidden');
      // Timed in the page, from the event that shows it to its next frame.
      const resumed = tab.evaluate(() => new Promise((resolve) => {
        document.addEventListener('visibilitychange', () => {
          const shown = performance.now();
          const frames = Module.velmoraFrames;
          const channel = new MessageChannel();
          channel.port1.onmessage = () => {
            if (Module.velmoraFrames > frames) resolve(performance.now() - shown);
            else channel.port2.postMessage(null);
          };
          channel.port2.postMessage(null);
        }, { once: true });
      }));
      await tab.puppeteer.bringToFront();
      const waited = await resumed;
      assert.ok(waited < 100, `the first frame came ${waited.toFixed(0)} ms after the page was shown`);
      // The state shown is the one the frames counted call for: not a step
      // skipped or repeated for the time the page was hidden. A black copy
      // is taken again.
      let held;
      for (let tries = 0; tries < 10; ++tries) {
        held = await heldFrame(tab, `${engine}-shown-again`);
        if (held.steps >= 0) break;
      }
      assert.ok(held.frames > hiddenFrames, `${held.frames} frames`);
      assert.equal(held.steps, shownAt(held.frames), `at frame ${held.frames}`);

      // The browser's own work, to tell the page's from: the same tabs, with
      // the page gone.
      await tab.goto('about:blank');
      const idleTicks = await busyTicks(tab);
      const busy = (hiddenTicks - idleTicks) / TICKS_PER_SECOND / BUSY_SECONDS;
      assert.ok(busy < 0.02, `the hidden page kept ${(busy * 100).toFixed(1)} % of a core busy ` +
        `(${hiddenTicks} ticks against ${idleTicks} without it)`);
    } finally {
      await tab.close();
    }
  });
}

// The offline layer and installability: ./offline.test.cjs.
for (const engine of only('chromium')) {
  test(`${engine}: Lighthouse scores the page 100 for accessibility, best practices and SEO, on desktop and phone`, async () => {
    // Lighthouse is an ES module, which import() finds only by its file, not
    // through NODE_PATH.
    const load = async (name) => (await import(pathToFileURL(require.resolve(name)))).default;
    const lighthouse = await load('lighthouse');
    const desktop = await load('lighthouse/core/config/desktop-config.js');
    const tab = await open(engine);
    try {
      const port = Number(new URL(tab.browser.wsEndpoint()).port);
      const categories = ['accessibility', 'best-practices', 'seo'];
      for (const [form, config] of [['desktop', desktop], ['mobile', undefined]]) {
        const { lhr } = await lighthouse(`${origin}/`, {
          port, logLevel: 'error', onlyCategories: categories, throttlingMethod: 'provided',
        }, config);
        const scores = Object.fromEntries(categories.map((name) => [name, lhr.categories[name].score]));
        const failed = Object.values(lhr.audits)
          .filter((audit) => audit.scoreDisplayMode === 'binary' && audit.score === 0)
          .map((audit) => audit.id);
        assert.deepEqual(scores, { accessibility: 1, 'best-practices': 1, seo: 1 },
          `${form}: ${lhr.configSettings.formFactor}, failed: ${failed.join(', ')}`);
        assert.equal(lhr.configSettings.formFactor, form);
      }
    } finally {
      await tab.close();
    }
  });
}
