// What the benchmark makes of the timed page's readings (timing.cjs): the
// work per frame, and each way a reading shows that the timing is wrong.
'use strict';
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { inPageWork, workMedians } = require('./timing.cjs');

// Readings of a page that ran `frames` frames in `ms` milliseconds, each with
// `step` and `display` milliseconds of its own work, after a first reading
// taken at frame 40 (at a yield, 40 display passes and 39 steps are done).
function readings({ frames = 600, ms = 3000, step = 1.5, display = 0.6, timed = true } = {}) {
  const at = (n, now) => ({
    frames: n,
    now,
    timed: timed ? { steps: n - 1, stepMs: (n - 1) * step, displays: n, displayMs: n * display } : undefined,
  });
  return [at(40, 1000), at(40 + frames, 1000 + ms)];
}

test('the work per frame is the totals over the frames between the readings', () => {
  const work = inPageWork(...readings());
  assert.ok(Math.abs(work.step - 1.5) < 1e-9, `${work.step}`);
  assert.ok(Math.abs(work.display - 0.6) < 1e-9, `${work.display}`);
  assert.ok(Math.abs(work.total - 2.1) < 1e-9, `${work.total}`);
  assert.equal(work.fps, 200);
});

test('a clock rounded down to whole milliseconds still gives the mean per frame, over seconds of frames', () => {
  // Firefox's clock without cross-origin isolation: each call reads 0 or 1 ms.
  // Frames about 3.3 ms apart, as uneven as a busy machine makes them, a step
  // of 0.37 ms and a display pass of 0.13 ms, read through a clock that drops
  // everything below a millisecond.
  const tick = (t) => Math.floor(t);
  let seed = 1;
  const uneven = () => (seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648;
  const start = { frames: 0, now: 0, timed: { steps: 0, stepMs: 0, displays: 0, displayMs: 0 } };
  const end = { frames: 0, now: 0, timed: { ...start.timed } };
  for (let t = 0; t < 3000; t += 3 + 0.6 * uneven()) {
    end.timed.displayMs += tick(t + 0.13) - tick(t);
    end.timed.stepMs += tick(t + 2.5) - tick(t + 2.13);
    end.timed.steps += 1;
    end.timed.displays += 1;
    end.frames += 1;
  }
  end.now = 3000;
  const work = inPageWork(start, end);
  // Each call's rounding is a draw of 0 or 1 ms: over the benchmark's 3 s
  // window, about 900 frames here, the mean is good to about 0.02 ms.
  assert.ok(Math.abs(work.step - 0.37) < 0.03, `step ${work.step}`);
  assert.ok(Math.abs(work.display - 0.13) < 0.03, `display ${work.display}`);
});

test('readings that cannot be of a page that timed each frame once are refused', () => {
  const cases = [
    ['the shipped page, which times nothing', readings({ timed: false }), /not a timed page/],
    ['a step not timed', (() => {
      const [start, end] = readings();
      end.timed.steps -= 1;
      return [start, end];
    })(), /600 frames presented, but 599 steps and 600 display passes timed/],
    ['a display pass timed twice', (() => {
      const [start, end] = readings();
      end.timed.displays += 1;
      return [start, end];
    })(), /but 600 steps and 601 display passes/],
    ['no frame between the readings', readings({ frames: 0 }), /0 frames presented/],
    ['a clock that measured nothing', readings({ step: 0, display: 0 }), /its clock measured nothing/],
    ['a step that took no time', readings({ step: 0 }), /measured nothing/],
    ['more time than the frames took', readings({ step: 4, display: 2 }),
      /6\.000 ms of its own work a frame, more than the 5\.000 ms/],
  ];
  for (const [name, [start, end], fault] of cases) {
    assert.throws(() => inPageWork(start, end), fault, name);
  }
});

test('the rounds give the middle step, display pass and sum, each of its own round', () => {
  // A round slowed in its step and one slowed in its display pass: the middle
  // sum is neither the middle step plus the middle display pass, nor any one
  // round's figures.
  const rounds = [
    { step: 0.50, display: 0.20, total: 0.70 },
    { step: 0.90, display: 0.10, total: 1.00 },
    { step: 0.40, display: 0.40, total: 0.80 },
  ];
  assert.deepEqual(workMedians(rounds), { step: 0.50, display: 0.20, total: 0.80 });
});
