// The pet page's model driven directly: events in with their times, frame parameters out. No page,
// bridge, timers or renderer.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { DEFAULT_CONFIG } from './fakes/config.mjs';
import { PetModel, CLICK_PRESS_PAIR_MS } from '../../ui/pet-model.js';
import { REST_LINES } from '../../ui/rest-lines.js';

const T0 = 10000;

function makeModel(cfg = {}, options = {}) {
  const m = new PetModel({ ...DEFAULT_CONFIG, ...cfg }, options);
  m.start(T0);
  return m;
}

// The parameters of the frame drawn at t (the frame must draw).
function drawn(m, t) {
  const f = m.frame(t);
  assert.ok(f, `a frame is drawn at ${t}`);
  return f.params;
}

const near = (actual, expected, tol, what = '') =>
  assert.ok(Math.abs(actual - expected) <= tol, `${what} expected ${expected} ± ${tol}, got ${actual}`);

describe('keys, clicks and the pointer', () => {
  test('before any key or click the ages are huge and no key is lit', () => {
    const p = drawn(makeModel(), T0 + 16);
    assert.ok(p.keyAge > 999000 && p.clickAge > 999000);
    assert.equal(p.lastKey, null);
  });

  test('a key with a label lights it; one without leaves the last label but still counts', () => {
    const m = makeModel();
    m.key({ key: 'KeyA' }, T0 + 10);
    m.key({ key: 'PrintScreen' }, T0 + 200);
    m.key({ key: 'Unknown(92)' }, T0 + 210);
    m.key(null, T0 + 220);
    const p = drawn(m, T0 + 300);
    assert.equal(p.lastKey, 'A');
    near(p.keyAge, 0.29, 1e-9, 'keyAge');
    assert.equal(m.takePending(), 4);
    assert.equal(m.takePending(), 0);
  });

  test('a click restarts the click age and counts', () => {
    const m = makeModel();
    m.click(T0 + 100);
    near(drawn(m, T0 + 350).clickAge, 0.25, 1e-9, 'clickAge');
    assert.equal(m.takePending(), 1);
  });

  test('typing intensity follows the presses of the last 600 ms', () => {
    const m = makeModel();
    m.frame(T0);
    for (let i = 0; i < 5; i += 1) m.key({ key: 'KeyA' }, T0);
    // dt 0.05: a step of min(1, 8 * 0.05) = 0.4 toward the target 0.5.
    near(drawn(m, T0 + 50).intensity, 0.2, 1e-9, 'five keys');
    for (let i = 0; i < 5; i += 1) m.key({ key: 'KeyB' }, T0 + 50);
    near(drawn(m, T0 + 100).intensity, 0.2 + 0.8 * 0.4, 1e-9, 'ten keys');
    // 600 ms after the last press the target is 0 and the intensity loses 40 % a frame.
    const before = drawn(m, T0 + 651).intensity;
    near(drawn(m, T0 + 701).intensity, before * 0.6, 1e-9, 'decay');
  });

  test('the head eases toward the last pointer position and stays there', () => {
    const m = makeModel();
    m.frame(T0);
    m.mouse({ rx: 1.2, ry: -0.6, inside: false }, T0);
    const p = drawn(m, T0 + 1000 / 60);
    near(p.headX, 0.2, 1e-9, 'a sixth of the way');
    near(p.headY, -0.1, 1e-9, 'a sixth of the way');
    let last = null;
    for (let t = T0 + 50; t < T0 + 3000; t += 50) last = drawn(m, t);
    near(last.headX, 1.2, 1e-6, 'arrived');
    m.mouse({ inside: true }, T0 + 3000);
    for (let t = T0 + 3000; t < T0 + 6000; t += 50) last = drawn(m, t);
    near(last.headX, 0, 1e-6, 'missing values count as 0');
  });

  test('pointer movement moves the drawn mouse the other way, held to the pad', () => {
    const m = makeModel();
    m.mouse({ rx: 0, ry: 0, dx: 310, dy: 260 }, T0);
    let p = drawn(m, T0 + 1);
    assert.deepEqual([p.mouseX, p.mouseY].map((v) => Math.round(v * 1e9) / 1e9), [-0.5, -0.5]);
    m.mouse({ dx: 620, dy: -2000 }, T0 + 1);
    p = drawn(m, T0 + 2);
    assert.deepEqual([p.mouseX, p.mouseY], [-1, 1]);
    m.mouse({ dx: 100 }, T0 + 2); // only dx: the drawn mouse stays
    assert.equal(drawn(m, T0 + 3).mouseX, -1);
  });

  test('1000 ms after the last movement the drawn mouse eases back while the head keeps its target', () => {
    const m = makeModel();
    m.frame(T0);
    m.mouse({ rx: 1, ry: 0, dx: 620, dy: 0 }, T0);
    let p = null;
    for (let t = T0 + 50; t <= T0 + 1000; t += 50) p = drawn(m, t);
    assert.equal(p.mouseX, -1, 'held until 1000 ms have passed');
    near(drawn(m, T0 + 1050).mouseX, -(1 - 2.2 * 0.05), 1e-12, 'first step back');
    for (let t = T0 + 1100; t <= T0 + 6000; t += 50) p = drawn(m, t);
    near(p.mouseX, 0, 1e-3, 'back at the centre');
    near(p.headX, 1, 1e-9, 'the head keeps facing the pointer');
  });

  test('a state event changes the drawn state; nonsense payloads change nothing', () => {
    const m = makeModel();
    assert.equal(drawn(m, T0).state, 'busy');
    m.setState({ state: 'daze' });
    assert.equal(drawn(m, T0 + 40).state, 'daze');
    for (const payload of [null, undefined, 7, { state: 3 }, []]) m.setState(payload);
    assert.equal(drawn(m, T0 + 80).state, 'daze');
  });
});

describe('rest reminders', () => {
  // Counts n clicks at t; returns whether any raised a reminder.
  const clicks = (m, n, t) => {
    let raised = false;
    for (let i = 0; i < n; i += 1) raised = m.click(t) || raised;
    return raised;
  };

  test('crossing the interval raises a reminder of pool 1, drummed for 5 s whatever the native state', () => {
    const m = makeModel({ usage_count: 999 });
    m.setState({ state: 'daze' });
    assert.equal(m.key({ key: 'KeyA' }, T0), true);
    const p = drawn(m, T0 + 40);
    assert.equal(p.state, 'muyu');
    assert.ok(REST_LINES[0].includes(p.restText), p.restText);
    assert.equal(p.restDur, 5);
    near(p.restAge, 0.04, 1e-9, 'restAge');
    assert.equal(m.key({ key: 'KeyB' }, T0 + 100), false);
    assert.equal(drawn(m, T0 + 4999).restText, p.restText);
    const after = drawn(m, T0 + 5040);
    assert.deepEqual([after.state, after.restText, after.restAge], ['daze', null, 0]);
  });

  test('tiers pick the pools: 4999 stored shows nothing at start, 5000 from pool 2, 9000 from pool 3', () => {
    const m = makeModel({ usage_count: 4999 });
    assert.equal(drawn(m, T0).restText, null);
    assert.equal(m.key({ key: 'KeyA' }, T0), true);
    assert.ok(REST_LINES[1].includes(drawn(m, T0 + 40).restText));
    clicks(m, 3999, T0 + 6000); // 8999
    assert.equal(m.click(T0 + 6000), true);
    assert.ok(REST_LINES[2].includes(drawn(m, T0 + 6040).restText));
  });

  test('reminders off: crossings show nothing; switching them on realigns to the current count', () => {
    const m = makeModel({ usage_count: 990, rest_reminder: false });
    assert.equal(clicks(m, 20, T0), false);
    assert.ok(m.setConfig({ ...DEFAULT_CONFIG, usage_count: 0, rest_reminder: true }));
    assert.equal(m.click(T0), false, 'the crossing at 1000 was passed over');
    assert.equal(clicks(m, 988, T0), false); // 1999
    assert.equal(m.click(T0), true); // 2000
  });

  test('an interval cut from 5000 to 1000 at 3500 reminds first at 4000', () => {
    const m = makeModel({ usage_count: 3500, rest_interval: 5000 });
    m.setConfig({ ...DEFAULT_CONFIG, rest_interval: 1000 });
    assert.equal(clicks(m, 499, T0), false);
    assert.equal(m.click(T0), true);
  });

  test('two reminders in a row never show the same line, even when chance repeats itself', () => {
    const m = makeModel({ usage_count: 0 }, { random: () => 0 });
    const lines = [];
    let t = T0;
    for (let n = 0; n < 12; n += 1) {
      clicks(m, 1000, (t += 100));
      lines.push(drawn(m, t).restText);
    }
    for (let i = 1; i < lines.length; i += 1) assert.notEqual(lines[i], lines[i - 1], `reminder ${i}`);
    // Tiers 1-4, 5-8, 9-12 take their lines from their own pools.
    lines.forEach((line, i) => assert.ok(REST_LINES[Math.min(2, Math.floor(i / 4))].includes(line), `${i}: ${line}`));
  });

  // The captured click can reach the page before the page's own press of that click.
  test('the press of the click that raised a reminder keeps it; any other left press ends it', () => {
    const cases = [
      { name: 'own press', raise: 'click', presses: [[0, 3]], shown: true },
      { name: 'own press at the end of the pairing time', raise: 'click', presses: [[0, CLICK_PRESS_PAIR_MS]], shown: true },
      { name: 'own press, then another', raise: 'click', presses: [[0, 3], [0, 900]], shown: false },
      { name: 'two presses at once after the click', raise: 'click', presses: [[0, 3], [0, 4]], shown: false },
      { name: 'first press after the pairing time', raise: 'click', presses: [[0, CLICK_PRESS_PAIR_MS + 1]], shown: false },
      { name: 'a right press is no press', raise: 'click', presses: [[2, 3], [1, 900]], shown: true },
      { name: 'raised by a key', raise: 'key', presses: [[0, 3]], shown: false },
    ];
    for (const { name, raise, presses, shown } of cases) {
      const m = makeModel({ usage_count: 999 });
      const raised = raise === 'click' ? m.click(T0) : m.key({ key: 'KeyA' }, T0);
      assert.equal(raised, true, name);
      for (const [button, after] of presses) m.press(button, T0 + after);
      assert.equal(drawn(m, T0 + 1000).restText !== null, shown, name);
    }
  });

  test('the own press may also come first: the reminder its click raises then shows', () => {
    const m = makeModel({ usage_count: 999 });
    m.press(0, T0);
    assert.equal(m.click(T0 + 1), true);
    assert.notEqual(drawn(m, T0 + 40).restText, null);
    m.press(0, T0 + 2000);
    assert.equal(drawn(m, T0 + 2040).restText, null);
  });

  test('a click that raises nothing spares no press', () => {
    const m = makeModel({ usage_count: 998 });
    m.click(T0); // 999: nothing
    m.key({ key: 'KeyA' }, T0 + 1); // 1000: the reminder
    m.press(0, T0 + 2);
    assert.equal(drawn(m, T0 + 40).restText, null);
  });
});

describe('wheel zoom', () => {
  const cases = [
    { name: '100 px down: 0.65 -> 0.6', scale: 0.65, events: [[100]], next: 0.6 },
    { name: '3 lines count 99 px, one notch', scale: 0.65, events: [[3, 1]], next: 0.6 },
    { name: '-250 px: two notches up', scale: 0.65, events: [[-250]], next: 0.75 },
    { name: '1000 px: held to three notches', scale: 0.65, events: [[1000]], next: 0.5 },
    { name: '49 px: nothing', scale: 0.65, events: [[49]], next: null },
    { name: 'down at 0.3: nothing', scale: 0.3, events: [[100]], next: null },
    { name: 'up at 2.0: nothing', scale: 2.0, events: [[-300]], next: null },
    { name: 'gathered events add up', scale: 1, events: [[40], [40], [40]], next: 0.95 },
    { name: 'a missing delta counts 0', scale: 1, events: [[undefined]], next: null },
  ];
  for (const { name, scale, events, next } of cases) {
    test(name, () => {
      const m = makeModel({ scale });
      for (const [deltaY, deltaMode = 0] of events) m.wheel(deltaY, deltaMode);
      assert.equal(m.zoomStep(), next);
      assert.equal(m.cfg.scale, next ?? scale);
      assert.equal(m.zoomStep(), null, 'the movement was used up');
    });
  }

  test('each step starts from the scale asked for, or from the one the configuration brought back', () => {
    const m = makeModel();
    m.wheel(100, 0);
    assert.equal(m.zoomStep(), 0.6);
    m.wheel(100, 0);
    assert.equal(m.zoomStep(), 0.55);
    m.setConfig({ ...DEFAULT_CONFIG, scale: 1.0 });
    m.wheel(100, 0);
    assert.equal(m.zoomStep(), 0.95);
  });
});

describe('configuration', () => {
  test('opacity follows the configuration; a payload that is not a record changes nothing', () => {
    const m = makeModel({ opacity: 0.5 });
    assert.equal(m.opacity, '0.5');
    for (const payload of [null, [1, 2], 'x']) assert.equal(m.setConfig(payload), false);
    assert.equal(m.opacity, '0.5');
    m.setConfig({ ...DEFAULT_CONFIG, opacity: undefined, anim_speed: 'slow' });
    assert.equal(m.opacity, '1');
    assert.equal(drawn(m, T0).speed, 0.8);
  });

  test('the input count is the page\'s own: later configurations do not change it', () => {
    const m = makeModel({ usage_count: 10 });
    m.setConfig({ ...DEFAULT_CONFIG, usage_count: 5000 });
    m.click(T0);
    assert.equal(m.usage, 11);
    m.returnPending(m.takePending());
    m.click(T0);
    assert.equal(m.takePending(), 2);
  });
});

describe('animation frames', () => {
  test('busy draws every refresh; daze and muyu at least 33 ms apart with the real elapsed step', () => {
    const m = makeModel();
    const period = 1000 / 144;
    let t = T0;
    let n = 0;
    for (let i = 0; i < 144; i += 1) if (m.frame((t += period))) n += 1;
    assert.equal(n, 144);
    m.setState({ state: 'daze' });
    const from = t;
    const steps = [];
    for (let i = 0; i < 288; i += 1) {
      const f = m.frame((t += period));
      if (f) steps.push(f.step);
    }
    // Every fifth refresh at 144 Hz; the steps add up to the real time that passed.
    assert.ok(steps.length >= 55 && steps.length <= 60, `${steps.length} frames`);
    near(steps.reduce((a, b) => a + b, 0), (t - from) / 1000, 0.04, 'sum of steps');
    for (const step of steps) assert.ok(step >= 0.033 && step <= 0.05, `${step}`);
  });

  test('steps are capped at 0.05 s after a stall and never negative; the first takes its own step', () => {
    const m = makeModel();
    assert.equal(m.frame(T0 - 3).step, 0, 'a time stamp a little before the start');
    assert.equal(m.frame(T0 + 5000).step, 0.05);
    m.setState({ state: 'muyu' });
    assert.equal(m.frame(T0 + 5010), null, 'not 33 ms since the last drawn frame');
    assert.equal(m.frame(T0 + 9000).step, 0.05);
    const daze = makeModel();
    daze.setState({ state: 'daze' });
    near(daze.frame(T0 + 20).step, 0.02, 1e-9, 'first drawn frame');
  });

  test('every drawn frame gets a new, complete parameter object', () => {
    const onKnock = () => {};
    const m = makeModel({ anim_speed: 'fast' }, { onKnock });
    const a = drawn(m, T0 + 20);
    const b = drawn(m, T0 + 40);
    assert.notEqual(a, b);
    assert.deepEqual(Object.keys(a).sort(), [
      'clickAge', 'headX', 'headY', 'intensity', 'keyAge', 'lastKey', 'mouseX', 'mouseY', 'onKnock',
      'restAge', 'restDur', 'restText', 'speed', 'state',
    ]);
    assert.equal(a.speed, 1.25);
    assert.equal(a.onKnock, onKnock);
  });
});
