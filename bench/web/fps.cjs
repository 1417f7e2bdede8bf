// Frames per second of the program's page and of the bare page (which only
// uploads and presents a fixed picture), in each engine of
// web/test/engines.cjs, the two pages taken in turn several times in the same
// browser; and the time from navigation to the page's first frame. Prints the
// medians as CSV lines "name,value": ENGINE_page_fps, ENGINE_bare_page_fps,
// ENGINE_page_ratio, ENGINE_own_work_ms and ENGINE_first_frame_ms. The ratio
// is the median of each round's page fps over the bare page's, measured a few
// seconds apart: on a shared machine the load drifts between rounds more than
// within one. The page's own work per frame is the median of each round's
// difference of the two frame times: what the page adds to a frame in that
// engine, its step and display pass and whatever else it costs there.
// Both pages count their presented frames in Module.velmoraFrames, and note
// the first one's time in Module.velmoraFirstFrame.
//   node fps.cjs SITE BARE_SITE [ROUNDS]   (NODE_PATH must find the page
//   test's modules; Firefox and WebKit need an X display)
'use strict';
const { engines, open, sleep } = require('../../web/test/engines.cjs');
const { serve } = require('../../web/test/serve.cjs');

const [site, bareSite] = process.argv.slice(2, 4);
const rounds = Number(process.argv[4] || 5);

async function measure(tab, server) {
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitFor(() => (window.Module && Module.velmoraFrames) > 30, 60);
  const firstFrame = await tab.evaluate(() => Module.velmoraFirstFrame);
  await sleep(500);
  const start = await tab.evaluate(() => [Module.velmoraFrames, performance.now()]);
  await sleep(3000);
  const end = await tab.evaluate(() => [Module.velmoraFrames, performance.now()]);
  return { fps: ((end[0] - start[0]) * 1000) / (end[1] - start[1]), firstFrame };
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

(async () => {
  const servers = [await serve(site), await serve(bareSite)];
  for (const engine of engines) {
    const tab = await open(engine);
    const page = [], bare = [];
    try {
      for (let round = 0; round < rounds; ++round) {
        page.push(await measure(tab, servers[0]));
        bare.push(await measure(tab, servers[1]));
      }
    } finally {
      await tab.close();
    }
    console.log(`${engine}_page_fps,${median(page.map((m) => m.fps)).toFixed(1)}`);
    console.log(`${engine}_bare_page_fps,${median(bare.map((m) => m.fps)).toFixed(1)}`);
    const ratios = page.map((m, round) => m.fps / bare[round].fps);
    console.log(`${engine}_page_ratio,${median(ratios).toFixed(3)}`);
    const ownWork = page.map((m, round) => 1000 / m.fps - 1000 / bare[round].fps);
    console.log(`${engine}_own_work_ms,${median(ownWork).toFixed(3)}`);
    console.log(`${engine}_first_frame_ms,${median(page.map((m) => m.firstFrame)).toFixed(0)}`);
  }
  servers.forEach((server) => server.close());
})();
