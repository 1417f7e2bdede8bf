// The browser engines the page is tested and measured in, each started the
// way it can draw with WebGL on this machine, and each behind one Tab, so that
// the tests and the benchmark need not care which engine they drive:
//   chromium  Debian's Chromium, headless on SwiftShader, through its DevTools
//             protocol (puppeteer-core)
//   firefox   Debian's Firefox ESR with a window on the X display that DISPLAY
//             names, since headless it offers no WebGL here, through WebDriver
//             BiDi (puppeteer-core)
//   webkit    WebKitGTK's MiniBrowser, Safari's engine, with a window on that
//             display, through classic WebDriver (WebKitWebDriver, driven by
//             selenium-webdriver)
// Every engine is Debian's own: nothing here downloads a browser or a driver.
//   VELMORA_ENGINES   the engines to use, comma-separated
//                     (chromium,firefox,webkit)
//   VELMORA_CHROMIUM  Chromium (/usr/bin/chromium unless given)
//   VELMORA_FIREFOX   Firefox (/usr/bin/firefox-esr unless given)
//   VELMORA_WEBKIT    MiniBrowser (found in WebKitGTK's library folder unless
//                     given)
'use strict';
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// A tab of a browser of its own, on a page's window of `width` x `height` CSS
// pixels at `scale` device pixels each, as a phone (touch, the mobile
// viewport) with `mobile`; without WebGL with `noWebGL`; with scripts turned
// off with `noScript`.
//   goto(url)               loads url and waits for its load event
//   title()
//   evaluate(fn, ...args)   fn's result in the page, promises awaited
//   waitFor(fn, seconds, ...args)  polls fn in the page until it is true
//   shot(file, box)         what the screen shows of the CSS box, as a PNG
//                           of its device pixels
//   heldCanvas(file)        what the canvas holds, whatever size the page
//                           gives it, copied in the page into file as a PNG
//                           before the browser has shown and cleared it;
//                           resolves to the frames presented until then,
//                           read in the same turn of the page's thread, where
//                           no frame can come between the two
//   console                 the page's console lines, or null where the
//                           engine does not report them (WebKit's WebDriver)
//   errors                  the page's uncaught errors, as the engine reports
//                           them, or null where it does not (WebKit's)
//   reopen()                closes the tab and opens a new one in its place,
//                           in the same browser: a visitor who closed the
//                           page and came back
//   another()               a second Tab of the same browser, whose close()
//                           closes only that tab; undefined in WebKit
//   puppeteer               the puppeteer page, for what only Chromium's and
//                           Firefox's protocols reach (other tabs, network
//                           conditions); undefined in WebKit
//   browserPid              the browser's process, which leads all of its own
//   close()
class Tab {
  async waitFor(fn, seconds, ...args) {
    const deadline = Date.now() + seconds * 1000;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`timed out waiting for ${fn}`);
      await sleep(100);
    }
  }

  // A WebGL canvas that keeps no drawing buffer is cleared once the browser
  // has shown it, in its rendering update, so a copy taken between that and
  // the page's next frame is black. Animation frame callbacks run in that
  // update before it shows the canvas: one that finds a frame presented since
  // the callback before copies a picture not yet shown. A page that presents
  // none (not started, stopped or hidden, where no callback comes) is copied
  // as it is, after 30 callbacks or a second.
  async heldCanvas(file) {
    const { url, frames } = await this.evaluate(() => new Promise((resolve) => {
      const canvas = document.getElementById('canvas');
      const presented = () => window.Module && Module.velmoraFrames;
      let taken = false;
      const take = () => {
        if (taken) return;
        taken = true;
        const copy = document.createElement('canvas');
        copy.width = canvas.width;
        copy.height = canvas.height;
        copy.getContext('2d').drawImage(canvas, 0, 0);
        resolve({ url: copy.toDataURL('image/png'), frames: presented() });
      };
      setTimeout(take, 1000);
      let callbacks = 0;
      let before;
      const look = () => {
        const now = presented();
        if ((callbacks > 0 && now !== before) || callbacks === 30) {
          take();
        } else if (!taken) {
          callbacks += 1;
          before = now;
          requestAnimationFrame(look);
        }
      };
      requestAnimationFrame(look);
    }));
    fs.writeFileSync(file, Buffer.from(url.slice(url.indexOf(',') + 1), 'base64'));
    return frames;
  }
}

class PuppeteerTab extends Tab {
  static async open(launchOptions, { width, height, scale, mobile, noScript }) {
    const puppeteer = require('puppeteer-core');
    const tab = new PuppeteerTab();
    tab.browser = await puppeteer.launch(launchOptions);
    tab.browserPid = tab.browser.process().pid;
    tab.viewport = { width, height, deviceScaleFactor: scale, isMobile: mobile, hasTouch: mobile };
    tab.console = [];
    tab.errors = [];
    await tab.attach();
    if (noScript) await tab.puppeteer.setJavaScriptEnabled(false);
    return tab;
  }

  // A new tab of this browser, whose console and errors this Tab collects.
  async attach() {
    this.puppeteer = await this.browser.newPage();
    this.puppeteer.on('console', (message) => this.console.push(message.text()));
    this.puppeteer.on('pageerror', (error) => this.errors.push(String(error)));
    await this.puppeteer.setViewport(this.viewport);
  }

  async reopen() {
    const old = this.puppeteer;
    await this.attach();
    await old.close();
  }

  async another() {
    const tab = Object.assign(Object.create(PuppeteerTab.prototype), this, { console: [], errors: [] });
    await tab.attach();
    tab.close = () => tab.puppeteer.close();
    return tab;
  }

  async goto(url) {
    await this.puppeteer.goto(url, { waitUntil: 'load' });
  }

  title() {
    return this.puppeteer.title();
  }

  evaluate(fn, ...args) {
    return this.puppeteer.evaluate(fn, ...args);
  }

  async shot(file, box) {
    await this.puppeteer.screenshot({ path: file, clip: box });
  }

  close() {
    return this.browser.close();
  }
}

// A free port on 127.0.0.1 for WebKitWebDriver, which must be told one.
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer().on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

function miniBrowser() {
  if (process.env.VELMORA_WEBKIT) return process.env.VELMORA_WEBKIT;
  // In the library folder of the machine's own architecture, which the
  // package's file list names.
  const files = execFileSync('dpkg-query', ['-L', 'libwebkit2gtk-4.1-0'], { encoding: 'utf8' });
  return files.split('\n').find((file) => file.endsWith('/MiniBrowser'));
}

class WebKitTab extends Tab {
  static async open({ noWebGL, noScript, width, height, scale }) {
    const { Builder } = require('selenium-webdriver');
    const tab = new WebKitTab();
    const port = await freePort();
    // GTK's own scale is the device pixel ratio; MiniBrowser inherits it from
    // its driver.
    tab.driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
      stdio: 'ignore', env: { ...process.env, GDK_SCALE: String(scale) },
    });
    tab.browserPid = tab.driverProcess.pid;
    const server = `http://127.0.0.1:${port}`;
    for (let tries = 0; ; ++tries) {
      try {
        await fetch(`${server}/status`);
        break;
      } catch (error) {
        if (tries === 100) throw error;
        await sleep(100);
      }
    }
    tab.driver = await new Builder().usingServer(server).withCapabilities({
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': {
        binary: miniBrowser(),
        args: ['--automation', ...(noWebGL ? ['--enable-webgl=false'] : []),
          ...(noScript ? ['--enable-javascript=false'] : [])],
      },
    }).build();
    tab.console = null;
    tab.errors = null;
    tab.scale = scale;
    // The window's size in GTK's logical pixels, which are CSS pixels here;
    // the page's viewport is that less MiniBrowser's bar, 38 pixels high.
    // The window will not shrink below about 447 pixels wide.
    await tab.driver.manage().window().setRect({ width, height });
    return tab;
  }

  goto(url) {
    return this.driver.get(url);
  }

  async reopen() {
    const old = await this.driver.getWindowHandle();
    await this.driver.switchTo().newWindow('tab');
    const opened = await this.driver.getWindowHandle();
    await this.driver.switchTo().window(old);
    await this.driver.close();
    await this.driver.switchTo().window(opened);
  }

  title() {
    return this.driver.getTitle();
  }

  evaluate(fn, ...args) {
    return this.driver.executeScript(`return (${fn}).apply(null, arguments);`, ...args);
  }

  // WebKitGTK's element screenshot loses the canvas's top rows here, and the
  // viewport's is exact: the box is cut from that, with ImageMagick.
  async shot(file, box) {
    const whole = `${file}.viewport.png`;
    fs.writeFileSync(whole, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    const s = this.scale;
    const geometry = `${Math.round(box.width * s)}x${Math.round(box.height * s)}` +
      `+${Math.round(box.x * s)}+${Math.round(box.y * s)}`;
    execFileSync('convert', [whole, '-crop', geometry, '+repage', file]);
    fs.rmSync(whole);
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      this.driverProcess.kill();
    }
  }
}

const OPENERS = {
  chromium: ({ noWebGL, ...view }) => PuppeteerTab.open({
    browser: 'chrome',
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    // Root in a container has no user namespace for Chromium's sandbox.
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      ...(noWebGL ? ['--disable-webgl'] : [])],
  }, view),
  firefox: ({ noWebGL, noScript, ...view }) => PuppeteerTab.open({
    browser: 'firefox',
    executablePath: process.env.VELMORA_FIREFOX || '/usr/bin/firefox-esr',
    headless: false,
    extraPrefsFirefox: {
      ...(noWebGL ? { 'webgl.disabled': true } : {}),
      ...(noScript ? { 'javascript.enabled': false } : {}),
    },
  }, view),
  webkit: (options) => WebKitTab.open(options),
};

const engines = (process.env.VELMORA_ENGINES || 'chromium,firefox,webkit').split(',');
for (const engine of engines) {
  if (!OPENERS[engine]) throw new Error(`no engine named ${engine}`);
}

// A new Tab of ENGINE; see Tab for the options.
function open(engine, {
  noWebGL = false, noScript = false, width = 640, height = 560, scale = 1, mobile = false,
} = {}) {
  return OPENERS[engine]({ noWebGL, noScript, width, height, scale, mobile });
}

module.exports = { engines, open, sleep };
