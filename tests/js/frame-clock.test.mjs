// The frame clock with the real page model on a simulated display (a refresh every 1/60 s) and
// simulated timers: every refresh draws while busy; otherwise the clock sleeps on a timer until a
// frame is due, asks for the one refresh that draws it, and frames stay at least 33 ms apart.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { FrameClock, refreshTicks } from '../../ui/frame-clock.js';
import { PetModel } from '../../ui/pet-model.js';
import { DEFAULT_CONFIG } from './fakes/config.mjs';

const REFRESH_MS = 1000 / 60;

// A display and a timer queue on one simulated clock. `timerLate` (ms) delays every timer, as a
// loaded machine does.
function simulatedPage({ timerLate = 0, start = 1000 } = {}) {
  const sim = {
    t: start,
    rafs: [],
    timers: [],
    seq: 0,
    wakes: { refresh: 0, timer: 0 },
    now: () => sim.t,
    requestAnimationFrame(fn) {
      sim.rafs.push(fn);
    },
    setTimeout(fn, ms) {
      sim.seq += 1;
      sim.timers.push({ id: sim.seq, at: sim.t + ms + timerLate, fn });
      return sim.seq;
    },
    clearTimeout(id) {
      sim.timers = sim.timers.filter((timer) => timer.id !== id);
    },
    // Runs refreshes and timers in time order up to `target`.
    runTo(target) {
      for (;;) {
        const nextRefresh = (Math.floor(sim.t / REFRESH_MS + 1e-9) + 1) * REFRESH_MS;
        const timer = sim.timers.reduce((a, b) => (a && a.at <= b.at ? a : b), null);
        const refreshDue = sim.rafs.length > 0 && nextRefresh <= target;
        if (timer && timer.at <= target && (!refreshDue || timer.at < nextRefresh)) {
          sim.t = timer.at;
          sim.timers = sim.timers.filter((other) => other !== timer);
          sim.wakes.timer += 1;
          timer.fn();
        } else if (refreshDue) {
          sim.t = nextRefresh;
          const fns = sim.rafs.splice(0);
          sim.wakes.refresh += fns.length;
          for (const fn of fns) fn(sim.t);
        } else {
          sim.t = target;
          return;
        }
      }
    },
  };
  const model = new PetModel({ ...DEFAULT_CONFIG });
  const drawn = [];
  let failNext = false;
  const clock = new FrameClock(sim, {
    step: (t) => {
      if (failNext) {
        failNext = false;
        throw new Error('bad frame');
      }
      if (model.frame(t)) drawn.push(t);
    },
    nextAt: (t) => model.nextFrameAt(t),
  });
  model.start(sim.now());
  clock.start();
  return {
    sim,
    model,
    clock,
    drawn,
    failOnce() {
      failNext = true;
    },
    setState(state) {
      model.setState({ state });
      clock.poke();
    },
    gaps(from) {
      const times = drawn.filter((t) => t >= from);
      return times.slice(1).map((t, i) => t - times[i]);
    },
  };
}

describe('frame clock', () => {
  test('busy: a frame at every refresh, no timers', () => {
    const page = simulatedPage();
    page.sim.runTo(2000);
    assert.equal(page.sim.wakes.timer, 0);
    assert.ok(page.drawn.length >= 59 && page.drawn.length <= 61, `${page.drawn.length} frames in 1 s`);
    for (const gap of page.gaps(0)) assert.ok(Math.abs(gap - REFRESH_MS) < 1e-6, `gap ${gap}`);
  });

  for (const [state, timerLate] of [
    ['muyu', 0],
    ['daze', 0],
    ['muyu', 7], // timers that fire late on a loaded machine
  ]) {
    test(`${state} (timers ${timerLate} ms late): a timer until the frame is due, then one refresh that draws it`, () => {
      const page = simulatedPage({ timerLate });
      page.setState(state);
      page.sim.runTo(1100);
      const from = page.sim.t;
      const before = { ...page.sim.wakes };
      page.sim.runTo(from + 3000);
      const frames = page.drawn.filter((t) => t > from).length;
      const refreshes = page.sim.wakes.refresh - before.refresh;
      const timers = page.sim.wakes.timer - before.timer;
      // A refresh per frame, and now and then one that comes before the frame is due.
      assert.ok(refreshes >= frames - 1 && refreshes <= 1.5 * frames, `${refreshes} refreshes for ${frames} frames`);
      assert.ok(Math.abs(timers - frames) <= 1, `${timers} timers for ${frames} frames`);
      const gaps = page.gaps(from);
      assert.ok(gaps.length > 0);
      // Due 33 ms after the last one, drawn at the first refresh after that: 30 frames a second at
      // 60 Hz as long as the timer is at most a little late.
      const slip = timerLate > 4 ? REFRESH_MS : 0;
      for (const gap of gaps) assert.ok(gap >= 33 && gap < 34 + slip + 1e-6, `gap ${gap}`);
      if (!slip) assert.ok(frames >= 88 && frames <= 91, `${frames} frames in 3 s`);
    });
  }

  test('busy after idle: the sleeping timer gives way to the next refresh at once', () => {
    const page = simulatedPage();
    page.setState('muyu');
    page.sim.runTo(1500);
    const lastIdle = page.drawn[page.drawn.length - 1];
    page.sim.runTo(lastIdle + 5); // asleep until lastIdle + 33
    page.setState('busy');
    assert.equal(page.sim.timers.length, 0, 'the timer is cleared');
    page.sim.runTo(lastIdle + 5 + REFRESH_MS);
    assert.ok(page.drawn[page.drawn.length - 1] > lastIdle + 5, 'the next refresh draws');
    page.sim.runTo(2500);
    for (const gap of page.gaps(lastIdle + 5)) assert.ok(gap < REFRESH_MS + 1e-6, `gap ${gap}`);
  });

  test('idle after busy: one refresh per drawn frame, not one per display refresh', () => {
    const page = simulatedPage();
    page.sim.runTo(1200);
    page.setState('daze');
    page.sim.runTo(1300);
    const refreshes = page.sim.wakes.refresh;
    const frames = page.drawn.length;
    page.sim.runTo(2300);
    const drawn = page.drawn.length - frames;
    assert.ok(page.sim.wakes.refresh - refreshes <= drawn + 1, `${page.sim.wakes.refresh - refreshes} refreshes`);
    assert.ok(drawn >= 20 && drawn <= 31, `${drawn} frames in 1 s`);
  });

  test('a rest reminder shows as muyu and ends back in busy at every refresh', () => {
    const page = simulatedPage();
    page.sim.runTo(1100);
    page.model.cfg.rest_reminder = true;
    page.model.usage = page.model.restInterval - 1;
    page.model.key({ key: 'KeyA' }, page.sim.now()); // crosses the interval: a 5 s reminder
    page.clock.poke();
    const shown = page.sim.now();
    page.sim.runTo(shown + 4000);
    for (const gap of page.gaps(shown + 100)) assert.ok(gap >= 33, `gap ${gap} during the reminder`);
    page.sim.runTo(shown + 6000);
    const after = page.gaps(shown + 5100);
    assert.ok(after.length > 50);
    for (const gap of after) assert.ok(gap < REFRESH_MS + 1e-6, `gap ${gap} after the reminder`);
  });

  test('a step that throws still schedules the next wake', () => {
    const page = simulatedPage();
    page.setState('muyu');
    page.sim.runTo(1200);
    page.failOnce();
    assert.throws(() => page.sim.runTo(1300), /bad frame/);
    const count = page.drawn.length;
    page.sim.runTo(1600);
    assert.ok(page.drawn.length > count + 5);
  });
});

describe('refresh ticks from timers (frames the window paints)', () => {
  // Timers on an integer-ms clock, as the page's are; each call asks again from its callback.
  function run({ start, calls, late = 0 }) {
    let t = start;
    const timers = [];
    const env = { now: () => t, setTimeout: (fn, ms) => timers.push({ at: t + ms + late, fn }) };
    const raf = refreshTicks(env);
    const seen = [];
    const step = (now) => {
      seen.push(now);
      if (seen.length < calls) raf(step);
    };
    raf(step);
    while (timers.length) {
      const timer = timers.shift();
      t = timer.at;
      timer.fn();
    }
    return seen;
  }

  test('one callback per tick of a 60 Hz grid, also where a tick falls on a whole millisecond', () => {
    const seen = run({ start: 10000, calls: 61 });
    assert.equal(seen.at(-1), 11017, '61 ticks: one second and one tick');
    for (let i = 1; i < seen.length; i += 1) {
      const gap = seen[i] - seen[i - 1];
      assert.ok(gap >= 16 && gap <= 17, `gap ${gap} at ${seen[i]}`);
    }
  });

  test('a late timer is not made up for: the next call waits for the next tick', () => {
    const seen = run({ start: 0, calls: 30, late: 9 });
    for (let i = 1; i < seen.length; i += 1) assert.ok(seen[i] - seen[i - 1] >= 16, `${seen[i] - seen[i - 1]}`);
  });
});

