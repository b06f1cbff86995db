// The pet page's pure rules: key labels, speeds, reminder interval, pools and lines, wheel steps.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { normalizeKey } from '../../ui/key-names.js';
import { REST_LINES, restPoolIndex, pickRestLine } from '../../ui/rest-lines.js';
import {
  speedFor,
  typingTarget,
  restIntervalFrom,
  usageFrom,
  wheelPixels,
  wheelNotches,
  nextScale,
} from '../../ui/pet-model.js';

test('key names map to the labels of the drawn keyboard caps', () => {
  const cases = [
    ['Dot', '.'],
    ['KpDelete', '.'],
    ['SemiColon', ';'],
    ['Kp7', '7'],
    ['Num7', '7'],
    ['Kp0', '0'],
    ['F11', 'F11'],
    ['F5', 'F5'],
    ['KeyA', 'A'],
    ['KeyZ', 'Z'],
    ['Space', 'Spc'],
    ['Return', 'Ent'],
    ['ShiftLeft', 'Sh'],
    ['ShiftRight', 'Sh'],
    ['AltGr', 'Al'],
    ['MetaLeft', 'Win'],
    ['UpArrow', '↑'],
    ['LeftArrow', '←'],
    ['BackSlash', '\\'],
    ['BackQuote', '`'],
    ['Quote', "'"],
    ['KpMultiply', '*'],
    ['KpMinus', '-'],
    ['PageDown', 'PgDn'],
    ['q', 'Q'],
    ['é', 'É'],
    ['F', 'F'],
  ];
  for (const [key, label] of cases) assert.equal(normalizeKey(key), label, key);
});

test('keys without a label give null, also names that only look like table entries', () => {
  const cases = [
    'PrintScreen',
    'NumLock',
    'IntlBackslash',
    'ScrollLock',
    'Unknown(92)',
    'MetaRight',
    '',
    undefined,
    null,
    65,
    'Keya',
    'KeyAB',
    'Num10',
    'Kp',
    'F123',
    'constructor',
    'toString',
    '__proto__',
  ];
  for (const key of cases) assert.equal(normalizeKey(key), null, String(key));
});

test('speed factor by anim_speed, 1 for anything else', () => {
  const cases = [
    ['slow', 0.8],
    ['normal', 1],
    ['fast', 1.25],
    ['Fast', 1],
    ['toString', 1],
    [undefined, 1],
    [2, 1],
  ];
  for (const [value, speed] of cases) assert.equal(speedFor(value), speed, String(value));
});

test('typing intensity target: five presses half, ten or more full', () => {
  assert.equal(typingTarget(0), 0);
  assert.equal(typingTarget(5), 0.5);
  assert.equal(typingTarget(10), 1);
  assert.equal(typingTarget(25), 1);
});

test('rest interval: 1000 when missing, zero or not a number, else held to 1000..5000', () => {
  const cases = [
    [undefined, 1000],
    [null, 1000],
    [0, 1000],
    ['3000', 1000],
    [NaN, 1000],
    [-5, 1000],
    [500, 1000],
    [1001, 1001],
    [3000, 3000],
    [99999, 5000],
  ];
  for (const [value, interval] of cases) assert.equal(restIntervalFrom(value), interval, String(value));
});

test('the stored input count is read as a number, 0 otherwise', () => {
  assert.equal(usageFrom(999), 999);
  assert.equal(usageFrom(undefined), 0);
  assert.equal(usageFrom('12'), 0);
  assert.equal(usageFrom(null), 0);
});

test('pools by tier: 1-4 first, 5-8 second, 9 and above third', () => {
  const cases = [
    [0, 0],
    [1, 0],
    [4, 0],
    [5, 1],
    [8, 1],
    [9, 2],
    [1000, 2],
  ];
  for (const [tier, pool] of cases) assert.equal(restPoolIndex(tier), pool, `tier ${tier}`);
});

test('a picked line comes from the tier pool and is never the previous one', () => {
  for (const [tier, pool] of [
    [1, REST_LINES[0]],
    [6, REST_LINES[1]],
    [12, REST_LINES[2]],
  ]) {
    for (const previous of pool) {
      for (const r of [0, 0.2, 0.5, 0.75, 0.999999]) {
        const line = pickRestLine(tier, previous, () => r);
        assert.ok(pool.includes(line), `${line} not in pool of tier ${tier}`);
        assert.notEqual(line, previous);
      }
    }
  }
});

test('every remaining line of a pool can be picked, with equal chances', () => {
  const pool = REST_LINES[1];
  const previous = pool[2];
  const seen = new Set();
  const n = pool.length - 1;
  for (let i = 0; i < n; i += 1) seen.add(pickRestLine(5, previous, () => (i + 0.5) / n));
  assert.equal(seen.size, n);
  assert.ok(!seen.has(previous));
});

test('a previous line from another pool leaves the whole pool open', () => {
  const line = pickRestLine(9, REST_LINES[0][0], () => 0);
  assert.equal(line, REST_LINES[2][0]);
});

test('wheel pixels: lines count 33 pixels, other modes as given', () => {
  assert.equal(wheelPixels(3, 1), 99);
  assert.equal(wheelPixels(100, 0), 100);
  assert.equal(wheelPixels(-2, 1), -66);
  assert.equal(wheelPixels(100, 2), 100);
  assert.equal(wheelPixels(undefined, 0), 0);
});

test('wheel notches: nearest integer of pixels / 100, halves upward, held to -3..3', () => {
  const cases = [
    [100, 1],
    [99, 1],
    [49, 0],
    [50, 1],
    [-50, 0],
    [-51, -1],
    [-250, -2],
    [250, 3],
    [1000, 3],
    [-1000, -3],
  ];
  for (const [pixels, notches] of cases) assert.equal(wheelNotches(pixels), notches, `${pixels}px`);
});

test('next scale: 0.05 per notch in hundredths, held to 0.3..2.0', () => {
  const cases = [
    [0.65, 1, 0.6],
    [0.65, -2, 0.75],
    [0.65, 3, 0.5],
    [0.3, 1, 0.3],
    [0.33, 3, 0.3],
    [2.0, -1, 2.0],
    [1.97, -3, 2.0],
    [1.15, -1, 1.2],
    [0.35, 1, 0.3],
  ];
  for (const [scale, notches, next] of cases) assert.equal(nextScale(scale, notches), next, `${scale} ${notches}`);
});
