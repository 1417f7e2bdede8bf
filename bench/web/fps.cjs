// Frames per second of the program's page and of the bare page (which only
// uploads and presents a fixed picture), in the same headless Chromium, taken
// in turn several times; prints the medians and their ratio as CSV lines
// "name,fps". Both pages count their presented frames in Module.velmoraFrames.
//   node fps.cjs SITE BARE_SITE [ROUNDS]   (NODE_PATH must find puppeteer-core)
'use strict';
const puppeteer = require('puppeteer-core');
const { serve } = require('../../web/test/serve.cjs');

const [site, bareSite] = process.argv.slice(2, 4);
const rounds = Number(process.argv[4] || 5);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function measure(browser, server) {
  const page = await browser.newPage();
  await page.setViewport({ width: 640, height: 560 });
  await page.goto(`http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => (window.Module && Module.velmoraFrames) > 30);
  await sleep(500);
  const start = await page.evaluate(() => [Module.velmoraFrames, performance.now()]);
  await sleep(3000);
  const end = await page.evaluate(() => [Module.velmoraFrames, performance.now()]);
  await page.close();
  return ((end[0] - start[0]) * 1000) / (end[1] - start[1]);
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

(async () => {
  const servers = [await serve(site), await serve(bareSite)];
  const browser = await puppeteer.launch({
    executablePath: process.env.VELMORA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'],
  });
  const page = [], bare = [];
  for (let round = 0; round < rounds; ++round) {
    page.push(await measure(browser, servers[0]));
    bare.push(await measure(browser, servers[1]));
  }
  await browser.close();
  servers.forEach((server) => server.close());
  console.log(`page_fps,${median(page).toFixed(1)}`);
  console.log(`bare_page_fps,${median(bare).toFixed(1)}`);
})();
