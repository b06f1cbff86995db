// Reporting a repeating failure: the debug log line of a caught error, and one line per distinct
// text per minute.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { ErrorThrottle, errorLine } from '../../ui/error-throttle.js';

const withStack = (err, stack) => Object.assign(err, { stack });

test('a caught error reads like a forwarded one: "ERR message @ script:line"', () => {
  const cases = [
    // The web view's engine: "function@address:line:column", innermost first.
    [withStack(new TypeError('x is undefined'), 'drawHead@nibblet://app/characters/cow.js:88:14\nrender@nibblet://app/doodle.js:300:12'),
      'ERR TypeError: x is undefined @ nibblet://app/characters/cow.js:88'],
    [withStack(new Error('bad'), 'nibblet://app/doodle.js:12:3'), 'ERR Error: bad @ nibblet://app/doodle.js:12'],
    // node's form.
    [withStack(new RangeError('r'), 'RangeError: r\n    at frame (file:///work/ui/main.js:170:7)\n    at x (file:///y.js:1:1)'),
      'ERR RangeError: r @ file:///work/ui/main.js:170'],
    [withStack(new Error('no place'), 'frame\nnative code'), 'ERR Error: no place @ frame'],
    ['thrown text', 'ERR thrown text @ frame'],
    [42, 'ERR 42 @ frame'],
    [{ toString() { throw new Error('unprintable'); } }, 'ERR [object Object] @ frame'],
  ];
  for (const [err, line] of cases) assert.equal(errorLine(err), line);
});

test('one report per distinct text per minute', () => {
  const throttle = new ErrorThrottle();
  const admitted = [
    ['a', 0], ['a', 1], ['b', 2], ['a', 59999], ['b', 30000], ['a', 60000], ['a', 60001], ['b', 60002],
  ].map(([text, t]) => throttle.admit(text, t));
  assert.deepEqual(admitted, [true, false, true, false, false, true, false, true]);
});

test('many distinct texts are forgotten once their minute is over', () => {
  const throttle = new ErrorThrottle();
  for (let i = 0; i < 200; i += 1) assert.equal(throttle.admit(`e${i}`, i * 1000), true);
  assert.ok(throttle.lastAt.size <= 65, `${throttle.lastAt.size} texts remembered`);
  assert.equal(throttle.admit('e199', 199500), false, 'a recent one is still held back');
});
