import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { FakeCanvas, installCanvasGlobals } from './fakes/canvas.mjs';

let uninstall;
let PlaceholderRenderer;
before(async () => {
  uninstall = installCanvasGlobals();
  ({ PlaceholderRenderer } = await import('../../ui/placeholder.js'));
});
after(() => uninstall());

test('the earlier renderer still draws a frame and answers hits on the pet only', () => {
  const canvas = new FakeCanvas(200, 200);
  const r = new PlaceholderRenderer(canvas);
  const ctx = canvas.getContext('2d');
  const stateBefore = ctx.snapshot();
  r.render(0.016, { state: 'daze' });
  r.render(NaN, {});
  const draws = ctx.draws();
  assert.equal(draws[0].op, 'clearRect');
  assert.ok(draws.some((d) => d.op === 'fill' && d.state.fillStyle === '#f7f4ec'));
  assert.deepEqual(ctx.snapshot().transform, stateBefore.transform);
  assert.equal(ctx.saveDepth, 0);
  assert.equal(r.hitTest(100, 110), true);
  for (const [x, y] of [[0, 0], [199, 199], [100, 10], [5, 110]]) assert.equal(r.hitTest(x, y), false, `${x},${y}`);
});
