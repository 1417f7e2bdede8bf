// The browser engines the page is tested and measured in, each started the
// way it can draw with WebGL on this machine: Debian's Chromium headless, on
// SwiftShader; Debian's Firefox ESR with a window on the X display that
// DISPLAY names, since headless it offers no WebGL here. puppeteer-core
// drives Chromium through its DevTools protocol and Firefox through WebDriver
// BiDi.
//   VELMORA_ENGINES   the engines to use, comma-separated (chromium,firefox)
//   VELMORA_CHROMIUM  Chromium (/usr/bin/chromium unless given)
//   VELMORA_FIREFOX   Firefox (/usr/bin/firefox-esr unless given)
'use strict';
const puppeteer = require('puppeteer-core');

const LAUNCHERS = {
  chromium: ({ noWebGL = false } = {}) =>
    puppeteer.launch({
      browser: 'chrome',
      executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
      headless: true,
      // Root in a container has no user namespace for Chromium's sandbox.
      args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
        ...(noWebGL ? ['--disable-webgl'] : [])],
    }),
  firefox: ({ noWebGL = false } = {}) =>
    puppeteer.launch({
      browser: 'firefox',
      executablePath: process.env.VELMORA_FIREFOX || '/usr/bin/firefox-esr',
      headless: false,
      extraPrefsFirefox: noWebGL ? { 'webgl.disabled': true } : {},
    }),
};

const engines = (process.env.VELMORA_ENGINES || 'chromium,firefox').split(',');
for (const engine of engines) {
  if (!LAUNCHERS[engine]) throw new Error(`no engine named ${engine}`);
}

// Starts ENGINE; with noWebGL, without WebGL.
function launch(engine, options) {
  return LAUNCHERS[engine](options);
}

module.exports = { engines, launch };
