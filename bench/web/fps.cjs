// Frames per second of the program's page, of the timed page (the same
// program with its step and display pass timed inside it, see
// timed_frame.cpp), of the bare page (which only uploads and presents a
// fixed picture) and of the page that does the timed work alone (the same
// step and display pass, nothing drawn, see work_alone.cpp), in each engine
// of web/test/engines.cjs, the four pages taken in turn several times in the
// same browser; and the time from navigation to the page's first frame.
// Prints the medians as CSV lines "name,value": ENGINE_page_fps,
// ENGINE_timed_page_fps, ENGINE_bare_page_fps, ENGINE_alone_page_fps,
// ENGINE_page_ratio, ENGINE_own_work_ms, ENGINE_in_page_ms,
// ENGINE_in_page_step_ms, ENGINE_in_page_display_ms, ENGINE_alone_ms,
// ENGINE_alone_step_ms, ENGINE_alone_display_ms, ENGINE_clock_ms and
// ENGINE_first_frame_ms. The ratio is the median of each round's page fps over
// the bare page's, measured a few seconds apart: on a shared machine the load
// drifts between rounds more than within one. The page's own work per frame
// is the median of each round's difference of the two frame times: what the
// page adds to a frame in that engine, its step and display pass less
// whatever of them the engine hides in its wait for the renderer. The in-page
// figures are the timed page's own (bench/web/timing.cjs), the median of the
// rounds' step, display pass and their sum, each taken on its own; the alone
// figures are the same of the page with nothing drawn, which tell the
// engine's own speed at that work from what its renderer costs it beside the
// page. The clock is the smallest tick of the engine's performance.now().
// Both pages count their presented frames in Module.velmoraFrames, and note
// the first one's time in Module.velmoraFirstFrame. Before it prints an
// engine's figures, the timed page must show the exact model state its frames
// call for, which the native snapshot tool (VELMORA_SNAPSHOT) says.
//   node fps.cjs SITE TIMED_SITE BARE_SITE ALONE_SITE [ROUNDS]   (NODE_PATH
//   must find the page test's modules; Firefox and WebKit need an X display)
'use strict';
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { engines, open, sleep } = require('../../web/test/engines.cjs');
const { serve } = require('../../web/test/serve.cjs');
const { median, framesPerSecond, inPageWork, workMedians } = require('./timing.cjs');

const [site, timedSite, bareSite, aloneSite] = process.argv.slice(2, 6);
const rounds = Number(process.argv[6] || 5);
const snapshot = process.env.VELMORA_SNAPSHOT;

// A reading of the page in one turn of its thread (see timing.cjs).
const reading = (tab) => tab.evaluate(() => ({
  frames: Module.velmoraFrames,
  now: performance.now(),
  timed: Module.velmoraTimed && { ...Module.velmoraTimed },
}));

async function measure(tab, server) {
  await tab.goto(`http://127.0.0.1:${server.address().port}/`);
  await tab.waitFor(() => (window.Module && Module.velmoraFrames) > 30, 60);
  const firstFrame = await tab.evaluate(() => Module.velmoraFirstFrame);
  await sleep(500);
  const start = await reading(tab);
  await sleep(3000);
  const end = await reading(tab);
  return { start, end, fps: framesPerSecond(start, end), firstFrame };
}

// The smallest step of the engine's clock, in milliseconds.
const clockTick = (tab) => tab.evaluate(() => {
  let tick = Infinity;
  for (let n = 0; n < 20; ++n) {
    const from = performance.now();
    let to = from;
    while (to === from) to = performance.now();
    tick = Math.min(tick, to - from);
  }
  return tick;
});

// The state that frame n (from 1) shows: the display reads the buffer that
// holds the states after an even number of steps, each for two frames.
const shownAt = (n) => 2 * Math.floor((n - 1) / 2);

// Checks that the canvas holds the exact model state its frames call for: the
// timing must change nothing of what the page computes and shows. The
// canvas is copied in the page, in the same turn as the count of frames. An
// in-page copy now and then comes back black in WebKit, and a later one is
// right.
async function assertExactState(tab, engine) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'velmora-fps-'));
  try {
    for (let tries = 0; tries < 10; ++tries) {
      const file = path.join(work, 'held.png');
      const frames = await tab.heldCanvas(file);
      let steps = -1;
      try {
        steps = Number(execFileSync(snapshot, ['--find', file, '30000'], { encoding: 'utf8' }));
      } catch {
        // no state of the model, or a black copy: taken again
      }
      if (steps === shownAt(frames)) return;
      if (steps >= 0) {
        throw new Error(`${engine}: the timed page shows the state after ${steps} steps at frame ` +
          `${frames}, which calls for ${shownAt(frames)}`);
      }
      await sleep(500);
    }
    throw new Error(`${engine}: the timed page's canvas shows no state of the model`);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

(async () => {
  if (!snapshot || !fs.existsSync(snapshot)) {
    throw new Error(`no snapshot tool at VELMORA_SNAPSHOT (${snapshot})`);
  }
  if (!aloneSite) throw new Error('four sites wanted: the page, the timed, the bare and the alone page');
  const sites = [site, timedSite, bareSite, aloneSite];
  const servers = await Promise.all(sites.map((folder) => serve(folder)));
  for (const engine of engines) {
    const tab = await open(engine);
    const page = [], timed = [], bare = [], alone = [];
    let clock;
    try {
      for (let round = 0; round < rounds; ++round) {
        page.push(await measure(tab, servers[0]));
        timed.push(await measure(tab, servers[1]));
        bare.push(await measure(tab, servers[2]));
        alone.push(await measure(tab, servers[3]));
      }
      // Still on the bare page: the timed page afresh, for its clock and its
      // picture.
      await tab.goto(`http://127.0.0.1:${servers[1].address().port}/`);
      await tab.waitFor(() => (window.Module && Module.velmoraFrames) > 30, 60);
      clock = await clockTick(tab);
      await assertExactState(tab, engine);
    } finally {
      await tab.close();
    }
    const own = workMedians(timed.map((m) => inPageWork(m.start, m.end)));
    const work = workMedians(alone.map((m) => inPageWork(m.start, m.end)));
    console.log(`${engine}_page_fps,${median(page.map((m) => m.fps)).toFixed(1)}`);
    console.log(`${engine}_timed_page_fps,${median(timed.map((m) => m.fps)).toFixed(1)}`);
    console.log(`${engine}_bare_page_fps,${median(bare.map((m) => m.fps)).toFixed(1)}`);
    console.log(`${engine}_alone_page_fps,${median(alone.map((m) => m.fps)).toFixed(1)}`);
    const ratios = page.map((m, round) => m.fps / bare[round].fps);
    console.log(`${engine}_page_ratio,${median(ratios).toFixed(3)}`);
    const ownWork = page.map((m, round) => 1000 / m.fps - 1000 / bare[round].fps);
    console.log(`${engine}_own_work_ms,${median(ownWork).toFixed(3)}`);
    console.log(`${engine}_in_page_ms,${own.total.toFixed(3)}`);
    console.log(`${engine}_in_page_step_ms,${own.step.toFixed(3)}`);
    console.log(`${engine}_in_page_display_ms,${own.display.toFixed(3)}`);
    console.log(`${engine}_alone_ms,${work.total.toFixed(3)}`);
    console.log(`${engine}_alone_step_ms,${work.step.toFixed(3)}`);
    console.log(`${engine}_alone_display_ms,${work.display.toFixed(3)}`);
    console.log(`${engine}_clock_ms,${clock.toFixed(3)}`);
    console.log(`${engine}_first_frame_ms,${median(page.map((m) => m.firstFrame)).toFixed(0)}`);
  }
  servers.forEach((server) => server.close());
})().catch((error) => {
  console.error(`fps.cjs: ${error.message}`);
  process.exit(1);
});
