// What bench/web/fps.cjs makes of its readings of a page: two readings, a few
// seconds apart, each taken in one turn of the page's thread, between frames:
//   { frames, now, timed }   Module.velmoraFrames, performance.now(), and the
//                            timed and alone pages' Module.velmoraTimed (totals
//                            of their steps and display passes and their
//                            milliseconds; see timed_frame.cpp), undefined on
//                            other pages
'use strict';

// The middle of an odd number of rounds.
const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

// Frames per second between two readings.
function framesPerSecond(start, end) {
  return ((end.frames - start.frames) * 1000) / (end.now - start.now);
}

// A timed page's own work per frame between two readings, in milliseconds:
// { step, display, total }, and its frames per second. The totals are divided
// by the frames, not each frame's times taken apart: an engine that rounds its
// clock to a millisecond gives each call 0 or 1 ms, and only their sum over
// many calls means anything. Throws, naming the fault, where the readings
// cannot be those of a page that timed every step and display pass it ran and
// nothing else.
function inPageWork(start, end) {
  if (!start.timed || !end.timed) {
    throw new Error('the page reports no timings (Module.velmoraTimed): not a timed page');
  }
  const frames = end.frames - start.frames;
  const steps = end.timed.steps - start.timed.steps;
  const displays = end.timed.displays - start.timed.displays;
  if (!(frames > 0) || steps !== frames || displays !== frames) {
    throw new Error(`${frames} frames presented, but ${steps} steps and ${displays} display ` +
      'passes timed: each frame runs one of each');
  }
  const step = (end.timed.stepMs - start.timed.stepMs) / frames;
  const display = (end.timed.displayMs - start.timed.displayMs) / frames;
  const fps = framesPerSecond(start, end);
  const frameMs = 1000 / fps;
  if (!(step > 0 && display > 0)) {
    throw new Error(`the page timed ${step} ms of step and ${display} ms of display pass a frame: ` +
      'its clock measured nothing');
  }
  if (!(step + display < frameMs)) {
    throw new Error(`the page timed ${(step + display).toFixed(3)} ms of its own work a frame, ` +
      `more than the ${frameMs.toFixed(3)} ms a frame took`);
  }
  return { step, display, total: step + display, fps };
}

// The rounds' work per frame (inPageWork's), as one: the median of the steps,
// of the display passes and of the sums, each taken on its own, since the
// round with the middle sum need not have the middle step or display pass.
function workMedians(rounds) {
  return {
    step: median(rounds.map((w) => w.step)),
    display: median(rounds.map((w) => w.display)),
    total: median(rounds.map((w) => w.total)),
  };
}

module.exports = { median, framesPerSecond, inPageWork, workMedians };
