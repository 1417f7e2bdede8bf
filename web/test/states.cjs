// Which model state a picture of the canvas is, by the native snapshot tool
// that VELMORA_SNAPSHOT names (velmora-snapshot --find), for the page's tests.
'use strict';
const { execFileSync } = require('node:child_process');

// Steps searched where the page does not say how far it has come.
const SEARCH_LIMIT = 30000;

// The step count of the state `file` shows, or -1. The search steps the model
// from the seed, so it stops at the frames the page had presented once the
// picture was taken (`frames`, where known): the page cannot have shown a
// later state, and a picture that shows none (a copy that came back black)
// then costs no more than the page has run.
function stateOf(file, frames) {
  const limit = Number.isInteger(frames) ? frames + 1 : SEARCH_LIMIT;
  try {
    return Number(execFileSync(process.env.VELMORA_SNAPSHOT, ['--find', file, String(limit)],
      { encoding: 'utf8' }));
  } catch {
    return -1;
  }
}

// The frames the page has presented, or undefined before it has run.
const framesOf = (tab) => tab.evaluate(() => window.Module && Module.velmoraFrames);

// What the screen shows of the canvas, one cell per device pixel, taken into
// `file`: { file, frames, steps }, the frames the page had presented just
// after, and the state the picture is, or -1.
async function shownFrame(tab, file) {
  const box = await tab.evaluate(() => {
    const { x, y, width, height } = document.getElementById('canvas').getBoundingClientRect();
    return { x, y, width, height };
  });
  await tab.shot(file, box);
  const frames = await framesOf(tab);
  return { file, frames, steps: stateOf(file, frames) };
}

// The state the screen shows of the canvas, taken into `file`; -1 if none.
async function shownState(tab, file) {
  return (await shownFrame(tab, file)).steps;
}

// A picture's colours in words, for a look that found no state: its size,
// how many colours, whether all opaque, its first pixel, and its mean red and
// blue from 0 to 1 (a copy of a canvas that the browser has cleared is one
// colour, black).
function colours(file) {
  try {
    return execFileSync('convert', [file, '-format', '%wx%h, %k colours, opaque %[opaque], ' +
      'the first pixel %[pixel:p{0,0}], mean red %[fx:mean.r], blue %[fx:mean.b]', 'info:'],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (error) {
    return `unreadable (${String(error.stderr || error.message).trim().split('\n')[0]})`;
  }
}

// Asks `look` every `pauseMs` until it finds a model state, for `seconds`;
// -1 if none comes in time.
async function waitForState(look, seconds, pauseMs) {
  const deadline = Date.now() + seconds * 1000;
  while (Date.now() < deadline) {
    const steps = await look();
    if (steps >= 0) return steps;
    await new Promise((resolve) => setTimeout(resolve, pauseMs));
  }
  return -1;
}

module.exports = { stateOf, shownFrame, shownState, colours, waitForState };
