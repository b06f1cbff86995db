// The head and the arms from cached layers: a pose that repeats is copied pixel for pixel (a blit at
// a whole-pixel offset with the identity transform), what the character's drawing reads decides when
// the head is drawn again, and a character whose drawing follows the clock is drawn on every frame.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { doodle, params, makeRenderer, fakeCharacter, lookup } from './doodle-fixture.mjs';
import { Reads, multiply, rotation, translation } from '../../ui/pose-layers.js';

const { applyStyle } = doodle;

// A character that draws a disc and reads only what `reads` names; returns a smoke tip.
function character(reads) {
  const mod = fakeCharacter({
    drawHead(info) {
      mod.calls.push(['drawHead', info.ctx]);
      let r = info.rx;
      for (const read of reads) r += read(info) * 1e-9;
      info.ctx.beginPath();
      info.ctx.arc(0, 0, r, 0, Math.PI * 2);
      info.ctx.fill();
      return { smokeTip: { x: 1, y: 2 } };
    },
  });
  return mod;
}

const headDraws = (mod, ctx) => mod.calls.filter((c) => c[0] === 'drawHead' && c[1] === ctx).length;

test('a head whose reads stand still is drawn twice, then copied from its layers', () => {
  applyStyle(null);
  const mod = character([(i) => i.p.headX, (i) => (i.muyu ? 1 : 0)]);
  const { r, ctx } = makeRenderer({ cached: true, characters: lookup(mod) });
  const p = params({ state: 'muyu', headX: 0.3, speed: 0 }); // speed 0: the head does not breathe
  for (let i = 0; i < 6; i++) r.render(0.03, p);
  assert.equal(headDraws(mod, ctx), 1, 'drawn on the frame once, then from a layer');
  assert.equal(mod.calls.filter((c) => c[0] === 'drawHead').length, 2, 'one layer made');
  ctx.clearLog();
  r.render(0.03, p);
  const blit = ctx.draws().filter((d) => d.op === 'drawImage' && d.args[0].width === Math.ceil(0.96 * 204));
  assert.equal(blit.length, 1);
  assert.deepEqual(blit[0].state.transform, [1, 0, 0, 1, 0, 0]);
  assert.ok(Number.isInteger(blit[0].args[1]) && Number.isInteger(blit[0].args[2]));
  assert.ok(r.smoke.tip, 'the cached result still gives the smoke tip');
  // A field the drawing reads changes: drawn on the frame again.
  r.render(0.03, params({ state: 'muyu', headX: 0.5, speed: 0 }));
  assert.equal(headDraws(mod, ctx), 2);
  // A field it does not read changes nothing.
  const before = mod.calls.length;
  for (let i = 0; i < 3; i++) r.render(0.03, params({ state: 'muyu', headX: 0.5, intensity: i / 3, speed: 0 }));
  assert.equal(headDraws(mod, ctx), 2);
  assert.ok(mod.calls.length - before <= 1);
});

for (const [what, read] of [
  ['the clock t', (i) => i.t],
  ['the body record', (i) => i.body.y],
  ['the head place', (i) => i.headAt.y],
]) {
  test(`a head that reads ${what}, which changes every frame, is drawn on every frame`, () => {
    applyStyle(null);
    const mod = character([read]);
    const { r, ctx } = makeRenderer({ cached: true, characters: lookup(mod) });
    for (let i = 0; i < 5; i++) r.render(0.03, params({ state: 'daze' }));
    assert.equal(headDraws(mod, ctx), 5);
  });
}

test('the head layer is made at the exact place of its frame and copied to 1/4 pixel', () => {
  applyStyle(null);
  const mod = character([]);
  const { r, ctx } = makeRenderer({ cached: true, characters: lookup(mod) });
  // Speed 1: the head breathes, so its place moves by fractions of a pixel.
  for (let i = 0; i < 200; i++) r.render(1 / 30, params({ state: 'muyu' }));
  const layers = r.headLayers.layers.size;
  assert.ok(layers >= 2 && layers <= 6, `${layers} layers`);
  assert.ok(headDraws(mod, ctx) <= 1, 'never drawn on the frame once the layers stand');
});

test('another character or a new colour set draws the head anew', () => {
  applyStyle(null);
  const a = character([]);
  const b = character([]);
  let current = a;
  const { r, ctx } = makeRenderer({ cached: true, characters: () => current });
  for (let i = 0; i < 4; i++) r.render(0.03, params({ speed: 0 }));
  current = b;
  r.render(0.03, params({ speed: 0 }));
  assert.equal(headDraws(b, ctx), 1);
  applyStyle({ ink: '#123456' });
  r.render(0.03, params({ speed: 0 }));
  assert.equal(headDraws(b, ctx), 2, 'a new colour set');
  applyStyle(null);
});

test('arms: a standing pose is copied from its layer, each arm on its own', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer({ cached: true });
  const p = params({ speed: 0 });
  for (let i = 0; i < 40; i++) r.render(1 / 30, p); // the paws settle
  const left = r.armLayers.left.layer;
  const right = r.armLayers.right.layer;
  const paints = () => left.getContext('2d').log.length + right.getContext('2d').log.length;
  const n = paints();
  ctx.clearLog();
  r.render(1 / 30, p);
  assert.equal(paints(), n, 'nothing painted again');
  const blits = ctx.draws().filter((d) => d.op === 'drawImage' && (d.args[0] === left || d.args[0] === right));
  assert.equal(blits.length, 2);
  for (const b of blits) assert.deepEqual([b.args[1], b.args[2], ...b.state.transform], [0, 0, 1, 0, 0, 1, 0, 0]);
  // A key press moves the typing paw: the right arm is painted again, the left one is not.
  const leftLog = left.getContext('2d').log.length;
  r.render(1 / 30, params({ speed: 0, lastKey: 'A', keyAge: 0 }));
  assert.equal(left.getContext('2d').log.length, leftLog);
  assert.ok(paints() > n);
});

test('Reads: notes the fields read, p\'s fields apart, never the context', () => {
  const reads = new Reads();
  const info = { ctx: {}, w: 1, t: 2, p: { headX: 3, headY: 4 }, act: { dx: 1 } };
  const seen = reads.watch(info);
  void seen.ctx;
  void (seen.w + seen.p.headX + seen.act.dx);
  assert.deepEqual([...reads.fields.keys()], ['w', 'p.headX', 'act']);
  const cases = [
    [{ ...info, t: 9, p: { headX: 3, headY: 7 } }, true],
    [{ ...info, p: { headX: 4 } }, false],
    [{ ...info, w: 2 }, false],
    [{ ...info, act: { dx: 1 } }, true],
    [{ ...info, act: { dx: 2 } }, false],
  ];
  for (const [other, same] of cases) assert.equal(reads.same(other), same, JSON.stringify(other));
  const m = multiply(translation(3, 4), rotation(Math.PI / 2));
  assert.deepEqual(m.map((v) => Math.round(v * 1e9) / 1e9), [0, 1, -1, 0, 3, 4]);
});
