// The pages' value ranges against the native side's: a field that the native configuration clamps
// has the same range in the pages' module, and the pages hold values to it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';

import { OPACITY_RANGE, REST_INTERVAL_RANGE, SCALE_RANGE } from '../../ui/value-ranges.js';
import { nextScale, restIntervalFrom } from '../../ui/pet-model.js';
import { restChoice } from '../../ui/settings.js';

const PAGE_RANGES = { scale: SCALE_RANGE, opacity: OPACITY_RANGE, rest_interval: REST_INTERVAL_RANGE };

// The clamped fields of the native configuration table: key -> [low, high].
function nativeRanges() {
  const folder = new URL('../../src/config/', import.meta.url);
  const ranges = {};
  for (const name of readdirSync(folder).filter((n) => n.endsWith('.h'))) {
    const text = readFileSync(new URL(name, folder), 'utf8');
    for (const [, key, low, high] of text.matchAll(/\{\s*"(\w+)",\s*&AppConfig::\w+,\s*clamped\(([-\d.]+),\s*([-\d.]+)\)\s*\}/g)) {
      ranges[key] = [Number(low), Number(high)];
    }
  }
  return ranges;
}

test('every range the native side clamps to is the pages\' range, and no other', () => {
  const native = nativeRanges();
  assert.deepEqual(Object.keys(native).sort(), Object.keys(PAGE_RANGES).sort());
  for (const [key, { min, max }] of Object.entries(PAGE_RANGES)) assert.deepEqual([min, max], native[key], key);
});

test('the pages hold the scale and the rest interval to the native ranges', () => {
  const { scale, rest_interval: rest } = nativeRanges();
  assert.equal(nextScale(scale[0], 1), scale[0]);
  assert.equal(nextScale(scale[1], -1), scale[1]);
  assert.equal(nextScale(scale[0], -1), Math.round((scale[0] + SCALE_RANGE.step) * 100) / 100);
  for (const [value, want] of [[rest[0] - 1, rest[0]], [rest[1] + 1, rest[1]], [0, rest[0]]]) {
    assert.equal(restIntervalFrom(value), want, `pet page, ${value}`);
    assert.equal(restChoice({ rest_reminder: true, rest_interval: value }), String(want), `settings page, ${value}`);
  }
});
