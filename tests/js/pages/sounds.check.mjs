// Checks what tests/js/pages/sounds.html measured: node sounds.check.mjs RESULT.json
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

const results = JSON.parse(readFileSync(process.argv[2], 'utf8'));
// Where each sound must have faded out by (its last stop time), and a floor that proves it is
// not cut short.
const expected = {
  typing: { endBy: 0.05, endAfter: 0.015 },
  muyu: { endBy: 0.27, endAfter: 0.15 },
  restAlert: { endBy: 0.88, endAfter: 0.45 },
};
for (const [name, want] of Object.entries(expected)) {
  const r = results[name];
  assert.ok(r, `${name}: no result`);
  assert.equal(r.finite, true, `${name}: samples that are not numbers`);
  assert.ok(r.peak > 0.05, `${name}: silent (peak ${r.peak})`);
  assert.ok(r.peak <= 1, `${name}: clips (peak ${r.peak})`);
  assert.ok(r.start < 0.01, `${name}: starts late (${r.start} s)`);
  assert.ok(r.end <= want.endBy + 0.002, `${name}: still sounding at ${r.end} s`);
  assert.ok(r.end >= want.endAfter, `${name}: over too soon (${r.end} s)`);
  assert.ok(r.late < r.early / 4, `${name}: does not decay (early ${r.early}, late ${r.late})`);
  console.log(`ok: ${name} peak ${r.peak.toFixed(3)}, audible until ${r.end.toFixed(3)} s, decays ${(r.early / r.late).toFixed(1)}x`);
}
