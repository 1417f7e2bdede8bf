// The page broken on purpose, in each engine of ./engines.cjs: whatever stops
// it is said in its status line, in one sentence, with the detail in the
// console and nothing left uncaught; and a lost WebGL context is waited out,
// the picture going on exactly once it is back.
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
const { after, before, test } = require('node:test');
const { engines, open, sleep } = require('./engines.cjs');
const { serve } = require('./serve.cjs');
const { stateOf } = require('./states.cjs');

const site = process.env.VELMORA_SITE;
const snapshot = process.env.VELMORA_SNAPSHOT;
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-failure-'));

before(() => {
  assert.ok(site && fs.existsSync(path.join(site, 'index.html')), `no page in ${site}`);
  assert.ok(snapshot && fs.existsSync(snapshot), `no snapshot tool at ${snapshot}`);
});

after(() => {
  if (!process.env.VELMORA_KEEP) fs.rmSync(work, { recursive: true, force: true });
});

// Scripts a copy of the page runs before its own, from its own folder as
// its policy allows. The probe keeps every error that reached the window,
// whether or not the page then cancelled it: the page cancels them all, to
// say them in its own words, so the engine's own report of uncaught errors
// (none in WebKit, whose WebDriver reports no console) would always be empty.
// A failure the page handles where it happens never reaches the window.
// exit()'s status, thrown to end the program, is no error.
const PROBE = `
window.velmoraUncaught = [];
for (const type of ['error', 'unhandledrejection']) {
  window.addEventListener(type, (event) => {
    const error = event.reason || event.error;
    if (!error || error.name !== 'ExitStatus') velmoraUncaught.push(String(error || event.message));
  });
}`;
// An engine whose WebAssembly has no SIMD, as Safari's before 16.4: a module
// with SIMD's prefix byte neither validates nor compiles.
const NO_SIMD = `
(() => {
  const simd = (bytes) => (ArrayBuffer.isView(bytes)
    ? new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength) : new Uint8Array(bytes)).includes(0xfd);
  const refuse = () => Promise.reject(new WebAssembly.CompileError('invalid opcode 0xfd'));
  const { validate, compile, instantiate } = WebAssembly;
  WebAssembly.validate = (bytes) => !simd(bytes) && validate(bytes);
  WebAssembly.compile = (bytes) => (simd(bytes) ? refuse() : compile(bytes));
  WebAssembly.instantiate = (what, imports) =>
    (what instanceof WebAssembly.Module || !simd(what) ? instantiate(what, imports) : refuse());
  delete WebAssembly.compileStreaming;
  delete WebAssembly.instantiateStreaming;
})();`;
// An engine with WebAssembly turned off (as Safari's Lockdown Mode does).
const NO_WASM = 'delete self.WebAssembly;';

// A copy of the built page, changed by `tamper(folder)`, with the probe and
// `engine` (a script, if any) run before the page's own.
function tamperedSite(name, tamper, engine) {
  const folder = path.join(work, name);
  fs.cpSync(site, folder, { recursive: true });
  const scripts = ['probe.js'];
  fs.writeFileSync(path.join(folder, 'probe.js'), PROBE);
  if (engine) {
    fs.writeFileSync(path.join(folder, 'engine.js'), engine);
    scripts.push('engine.js');
  }
  const index = path.join(folder, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  const tags = scripts.map((file) => `<script src="${file}"></script>\n`).join('');
  assert.match(html, /<script src="page\./, 'index.html loads no page.js');
  fs.writeFileSync(index, html.replace('<script src="page.', `${tags}<script src="page.`));
  tamper(folder);
  return folder;
}

// The file of `folder` that index.html names for `name` (velmora.wasm is
// velmora.<hash>.wasm).
const named = (folder, name) => {
  const [base, extension] = name.split('.');
  const found = fs.readdirSync(folder).filter((file) => new RegExp(`^${base}\\.[0-9a-f]{16}\\.${extension}$`).test(file));
  assert.equal(found.length, 1, `${name} in ${folder}: ${found}`);
  return path.join(folder, found[0]);
};
// What index.html says until page.js takes over.
const STATIC = /^Velmora is loading\. If this stays, its files did not arrive: check the connection, and reload the page\.$/;
const halve = (file) => fs.truncateSync(file, Math.floor(fs.statSync(file).size / 2));
// A script cut short inside one of its blocks, as nearly any cut through the
// runtime is: one cut between two statements would parse, and fail only
// when it ran, on a name it cut in two.
const cutInBlock = (file) => {
  const bytes = fs.readFileSync(file);
  fs.writeFileSync(file, bytes.subarray(0, bytes.indexOf('{', bytes.length / 2) + 1));
};

// Each way the page cannot run: what is done to the host's copy or to the
// engine, the sentence the visitor reads, and the detail the console gets.
const NEEDS = /Chrome or Edge 97, Firefox 89 or Safari 16\.4, or later\.$/;
const CASES = [
  {
    name: 'truncated-wasm', what: 'a program cut short in its download',
    tamper: (folder) => halve(named(folder, 'velmora.wasm')),
    sentence: /^Velmora cannot start: its program \(velmora\.wasm\) arrived damaged or cut short; /,
    detail: /^velmora\.wasm: CompileError/,
  },
  {
    name: 'html-wasm', what: 'a web page in place of the program',
    tamper: (folder) => fs.copyFileSync(path.join(folder, 'index.html'), named(folder, 'velmora.wasm')),
    sentence: /^Velmora cannot start: the host sent something else in place of its program \(velmora\.wasm\); /,
    detail: /^velmora\.wasm: not WebAssembly but \d+ bytes of application\/wasm/,
  },
  {
    // A program that compiles and asks for an import that no build's
    // runtime gives, as another build's program asks for its own.
    name: 'other-build-wasm', what: 'a program of another build',
    tamper: (folder) => fs.writeFileSync(named(folder, 'velmora.wasm'), new Uint8Array([
      0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 2, 17, 1, 1, 97, 11, ...Buffer.from('velmoraNone'), 0, 0])),
    sentence: /^Velmora cannot start: its program \(velmora\.wasm\) does not fit its script \(velmora\.js\); /,
    detail: /^velmora\.wasm: (LinkError|TypeError)/,
  },
  {
    name: 'missing-wasm', what: 'a host without the program',
    tamper: (folder) => fs.rmSync(named(folder, 'velmora.wasm')),
    sentence: /^Velmora cannot start: the host answered 404 for its program \(velmora\.wasm\); /,
    detail: /HTTP 404/,
  },
  {
    name: 'missing-js', what: 'a host without the script',
    tamper: (folder) => fs.rmSync(named(folder, 'velmora.js')),
    sentence: /^Velmora cannot start: its script \(velmora\.js\) did not download; /,
    detail: /^velmora\.js: the request failed$/,
  },
  {
    name: 'truncated-js', what: 'a script cut short in its download',
    tamper: (folder) => cutInBlock(named(folder, 'velmora.js')),
    sentence: /^Velmora cannot start: its script \(velmora\.js\) arrived damaged or cut short; /,
    detail: /^SyntaxError/,
    // A script that does not parse is an error no code of the page runs in.
    uncaught: [/SyntaxError/],
  },
  {
    // A host whose policy lacks 'wasm-unsafe-eval' forbids the program; it
    // has not arrived damaged.
    name: 'csp', what: 'a host whose policy forbids WebAssembly', tamper: () => {},
    host: { headers: { 'Content-Security-Policy': "default-src 'self'" } },
    // WebKitGTK compiles WebAssembly under any policy; Firefox reports the
    // violation among the page's errors, though the page handles it.
    skip: ['webkit'], reported: { firefox: [/^Error: Content-Security-Policy: .* blocked WebAssembly/] },
    sentence: /^Velmora cannot start: the host's security policy forbids WebAssembly, which it is made of; /,
    detail: /^velmora\.wasm: CompileError/,
  },
  {
    name: 'missing-page-js', what: 'a host without the page\'s script',
    tamper: (folder) => fs.rmSync(named(folder, 'page.js')), sentence: STATIC,
  },
  {
    name: 'truncated-page-js', what: 'the page\'s script cut short in its download',
    // No script of the page runs to take the error for its own.
    tamper: (folder) => cutInBlock(named(folder, 'page.js')), sentence: STATIC, uncaught: [/SyntaxError/],
    reported: [/SyntaxError/],
  },
  {
    name: 'no-simd', what: 'an engine without WebAssembly SIMD', tamper: () => {}, engine: NO_SIMD,
    sentence: new RegExp(`^Velmora cannot run in this browser, whose WebAssembly lacks SIMD; it needs ${NEEDS.source}`),
    detail: /^WebAssembly without SIMD/,
  },
  {
    name: 'no-wasm', what: 'an engine without WebAssembly', tamper: () => {}, engine: NO_WASM,
    sentence: new RegExp(`^Velmora cannot run in this browser, which has no WebAssembly or has it turned off; it needs ${NEEDS.source}`),
    detail: /^no WebAssembly/,
  },
];

const statusText = () => document.getElementById('status').textContent;

// The page's status line and what is around it, as a picture to look at.
async function shotOfStatus(tab, name) {
  const box = await tab.evaluate(() => {
    const { x, y, width, height } = document.body.getBoundingClientRect();
    return { x, y, width, height: Math.min(height, innerHeight - y) };
  });
  await tab.shot(path.join(work, `${name}.png`), box);
}

// Only the errors `expected` (patterns, one error each) reached the window,
// and the engine reported none as uncaught.
function assertNothingUncaught(tab, uncaught, expected = [], reported = []) {
  assert.equal(uncaught.length, expected.length, `errors that reached the window: ${uncaught.join(' | ')}`);
  expected.forEach((pattern, at) => assert.match(uncaught[at], pattern));
  if (!tab.errors) return;
  assert.equal(tab.errors.length, reported.length, `uncaught, as the engine reported it: ${tab.errors.join(' | ')}`);
  reported.forEach((pattern, at) => assert.match(tab.errors[at], pattern));
}

for (const engine of engines) {
  for (const broken of CASES.filter((broken) => !(broken.skip || []).includes(engine))) {
    test(`${engine}: ${broken.what} is said in the status line, the detail in the console`, async () => {
      const folder = tamperedSite(`${engine}-${broken.name}`, broken.tamper, broken.engine);
      const host = await serve(folder, broken.host);
      const tab = await open(engine);
      try {
        await tab.goto(`http://127.0.0.1:${host.address().port}/`);
        if (broken.sentence === STATIC) await sleep(3000);
        else await tab.waitFor(() => !/^(Velmora is loading\.|$)/.test(document.getElementById('status').textContent), 30);
        // Whatever else would come of it has had time to come.
        await sleep(1000);
        const sentence = await tab.evaluate(statusText);
        assert.match(sentence, broken.sentence);
        assert.match(sentence, /^[^\n]+\.$/, 'one sentence');
        assert.equal(await tab.evaluate(() => (window.Module && Module.velmoraFrames) ?? null), null,
          'frames presented');
        assertNothingUncaught(tab, await tab.evaluate(() => window.velmoraUncaught), broken.uncaught,
          Array.isArray(broken.reported) ? broken.reported : (broken.reported || {})[engine]);
        if (tab.console && broken.detail) {
          assert.ok(tab.console.some((line) => broken.detail.test(line)),
            `the console says: ${tab.console.join(' | ')}`);
        }
        await shotOfStatus(tab, `${engine}-${broken.name}`);
      } finally {
        await tab.close();
        host.close();
      }
    });
  }

  test(`${engine}: with scripts turned off the page says that it needs them`, async () => {
    const host = await serve(site);
    const tab = await open(engine, { noScript: true });
    try {
      await tab.goto(`http://127.0.0.1:${host.address().port}/`);
      // Drivers' own scripts still run where the page's do not.
      const shown = await tab.evaluate(() => ({
        text: document.body.innerText.trim(), ran: window.Module !== undefined,
      }));
      assert.equal(shown.ran, false, 'the page\'s script ran');
      assert.match(shown.text, /^Velmora needs JavaScript, which is turned off in this browser\.$/);
      await shotOfStatus(tab, `${engine}-noscript`);
    } finally {
      await tab.close();
      host.close();
    }
  });
}

// What the screen itself shows of the CSS box `box`, into `file`: headless
// Chromium's frame from its compositor, which waits for a paint; Firefox's
// window on the X display, as its driver's screenshot draws the page afresh,
// painted or not. Rejects if nothing is painted within five seconds.
async function onScreen(tab, engine, file, box) {
  if (engine === 'chromium') {
    let timer;
    const late = new Promise((resolve, reject) => {
      timer = setTimeout(reject, 5000, new Error('the browser painted no frame in 5 s'));
    });
    return Promise.race([tab.shot(file, box), late]).finally(() => clearTimeout(timer));
  }
  const [x, y] = await tab.evaluate(() => [mozInnerScreenX, mozInnerScreenY]);
  const crop = `${Math.round(box.width)}x${Math.round(box.height)}+${Math.round(x + box.x)}+${Math.round(y + box.y)}`;
  execFileSync('import', ['-window', 'root', '-crop', crop, '+repage', file]);
}

// A first visit whose stylesheet stalls half-way: index.html's own sentence
// is on the screen, readable and uncovered, and the page starts once the
// rest arrives. WebKitGTK paints nothing while any stylesheet the parser has
// met is pending, in <body> too, and its driver answers nothing until the
// page has loaded: it is left out.
for (const engine of engines.filter((engine) => engine !== 'webkit')) {
  test(`${engine}: a stylesheet that stalls leaves index.html's sentence on the screen`, async () => {
    const css = path.basename(named(site, 'page.css'));
    const host = await serve(site, { stall: [css] });
    const tab = await open(engine);
    try {
      // The load event waits for the stylesheet.
      const loaded = tab.goto(`http://127.0.0.1:${host.address().port}/`);
      loaded.catch(() => {});
      for (let tries = 0; !host.requests.includes(css); ++tries) {
        assert.ok(tries < 100, `no request for ${css}: ${host.requests}`);
        await sleep(100);
      }
      await sleep(2000);
      const shown = await tab.evaluate(() => {
        const status = document.getElementById('status');
        const { x, y, width, height } = status.getBoundingClientRect();
        const top = document.elementFromPoint(x + width / 2, y + height / 2);
        return { text: status.textContent, box: { x, y, width, height }, uncovered: status.contains(top),
          inside: x >= 0 && y >= 0 && x + width <= innerWidth && y + height <= innerHeight };
      });
      assert.match(shown.text, STATIC);
      assert.ok(shown.box.width > 0 && shown.box.height > 0 && shown.inside, `its box ${JSON.stringify(shown.box)}`);
      assert.ok(shown.uncovered, 'something lies over it');
      const file = path.join(work, `${engine}-stalled-css.png`);
      await onScreen(tab, engine, file, shown.box);
      // Text in its box: dark and light pixels both, far apart.
      const [light, dark] = execFileSync('convert', [file, '-colorspace', 'Gray', '-format',
        '%[fx:maxima] %[fx:minima]', 'info:'], { encoding: 'utf8' }).split(' ').map(Number);
      assert.ok(light - dark > 0.5, `the sentence's box on the screen is ${light} to ${dark} bright`);

      host.release();
      await loaded;
      await tab.waitFor(() => window.Module && Module.velmoraFrames > 0, 60);
      assert.equal(await tab.evaluate(statusText), '');
    } finally {
      await tab.close();
      host.close();
    }
  });
}

// What the canvas holds, copied in the page, and the frames presented until
// then, read in the same turn of the page's thread, where no frame can come
// between the two. The copy now and then comes back black, and a later one
// is right: up to ten are taken.
async function heldFrame(tab, name) {
  const file = path.join(work, `${name}.png`);
  let held;
  for (let tries = 0; tries < 10; ++tries) {
    const frames = await tab.heldCanvas(file);
    held = { frames, steps: stateOf(file, frames) };
    if (held.steps >= 0) break;
  }
  return held;
}

// The state that frame n (from 1) shows: the display reads the buffer that
// holds the states after an even number of steps, each for two frames.
const shownAt = (n) => 2 * Math.floor((n - 1) / 2);
const frames = () => Module.velmoraFrames;
// The events SDL listens for on the canvas (the mouse, the touch, the wheel),
// through Emscripten's html5 handlers.
const heard = () => JSEvents.eventHandlers.filter((handler) => handler.target === Module.canvas)
  .map((handler) => handler.eventTypeString).sort();

for (const engine of engines) {
  test(`${engine}: a lost WebGL context is waited out, and the picture goes on exactly once it is back`, async () => {
    const host = await serve(tamperedSite(`${engine}-lost`, () => {}));
    const tab = await open(engine);
    try {
      await tab.goto(`http://127.0.0.1:${host.address().port}/`);
      await tab.waitFor(() => Module.velmoraFrames > 30, 60);
      const listening = await tab.evaluate(heard);
      assert.ok(listening.includes('mousedown'), `SDL listens on the canvas for ${listening}`);
      await tab.evaluate(() => {
        const canvas = document.getElementById('canvas');
        window.velmoraGL = canvas.getContext('webgl') || canvas.getContext('webgl2');
        window.velmoraLoss = velmoraGL.getExtension('WEBGL_lose_context');
        velmoraLoss.loseContext();
      });
      await tab.waitFor(() => velmoraGL.isContextLost() && document.getElementById('status').textContent !== '', 10);
      // The frame under way when the context went is presented first.
      await sleep(500);
      const lostAt = await tab.evaluate(frames);
      assert.match(await tab.evaluate(statusText), /^The browser took the graphics back; /);
      await shotOfStatus(tab, `${engine}-lost`);
      await sleep(1500);
      assert.equal(await tab.evaluate(frames), lostAt, 'stepped without a context');

      await tab.evaluate(() => velmoraLoss.restoreContext());
      await tab.waitFor((lostAt) => !velmoraGL.isContextLost() && Module.velmoraFrames > lostAt + 10, 30, lostAt);
      assert.equal(await tab.evaluate(statusText), '');
      // Each picture is the state its frame calls for: not a step skipped or
      // repeated for the loss. One off would show in every other frame, so
      // several are looked at.
      let last = lostAt;
      for (let look = 0; look < 6; ++look) {
        const held = await heldFrame(tab, `${engine}-restored-${look}`);
        assert.ok(held.steps >= 0, 'the canvas shows no state of the model');
        assert.equal(held.steps, shownAt(held.frames), `at frame ${held.frames}`);
        assert.ok(held.frames > last, `still at frame ${held.frames}`);
        last = held.frames;
        await sleep(200);
      }
      // The new renderer's canvas is heard as the first one was.
      assert.deepEqual(await tab.evaluate(heard), listening);
      assertNothingUncaught(tab, await tab.evaluate(() => window.velmoraUncaught));
      if (tab.console) assert.deepEqual(tab.console.filter((line) => /Error|abort/.test(line)), []);
    } finally {
      await tab.close();
      host.close();
    }
  });
}
