// The shared canvas fake is itself a tool the page tests rely on: check the parts whose mistakes
// would make other tests pass wrongly.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { FakeCanvas, FakeContext, FakePath2D, flattenPath, hygieneViolations, withHygiene } from './fakes/canvas.mjs';

test('save and restore bring back state, transform and clip; extra restores are counted', () => {
  const ctx = new FakeContext();
  const start = ctx.snapshot();
  ctx.save();
  ctx.translate(5, 6);
  ctx.rotate(1);
  ctx.lineWidth = 4;
  ctx.globalAlpha = 0.3;
  ctx.setLineDash([2, 1]);
  ctx.rect(0, 0, 1, 1);
  ctx.clip();
  assert.equal(ctx.clipDepth, 1);
  assert.notDeepEqual(ctx.snapshot(), start);
  ctx.restore();
  assert.deepEqual(ctx.snapshot(), start);
  ctx.restore();
  assert.equal(ctx.unbalancedRestores, 1);
});

test('invalid values are ignored as a browser ignores them', () => {
  const ctx = new FakeContext();
  ctx.lineWidth = 0;
  ctx.lineWidth = NaN;
  ctx.globalAlpha = 2;
  ctx.translate(NaN, 1);
  assert.equal(ctx.lineWidth, 1);
  assert.equal(ctx.globalAlpha, 1);
  assert.deepEqual(ctx.snapshot().transform, [1, 0, 0, 1, 0, 0]);
  assert.throws(() => ctx.arc(0, 0, -1, 0, 1), RangeError);
});

test('path commands keep the transform of their moment; hit tests use the path mapped, the point raw', () => {
  const ctx = new FakeContext();
  ctx.translate(100, 0);
  ctx.beginPath();
  ctx.rect(0, 0, 10, 10);
  ctx.translate(1000, 0); // does not move the path already built
  assert.equal(ctx.isPointInPath(105, 5), true);
  assert.equal(ctx.isPointInPath(5, 5), false);
  const p = new FakePath2D();
  p.arc(0, 0, 10, 0, Math.PI * 2);
  assert.equal(ctx.isPointInPath(p, 1100, 0), true);
  assert.equal(ctx.isPointInPath(p, 0, 0), false);
  ctx.resetTransform();
  assert.equal(ctx.isPointInPath(p, 9, 0), true);
  assert.equal(ctx.isPointInPath(p, 0, 11), false);
});

test('fill rules: a ring drawn twice the same way is filled by nonzero, holed by evenodd', () => {
  const ctx = new FakeContext();
  const p = new FakePath2D();
  p.arc(0, 0, 10, 0, Math.PI * 2);
  p.closePath();
  p.arc(0, 0, 5, 0, Math.PI * 2);
  assert.equal(ctx.isPointInPath(p, 0, 0, 'nonzero'), true);
  assert.equal(ctx.isPointInPath(p, 0, 0, 'evenodd'), false);
  assert.equal(ctx.isPointInPath(p, 7, 0, 'evenodd'), true);
});

test('flattened curves pass through their end points', () => {
  const p = new FakePath2D();
  p.moveTo(0, 0);
  p.quadraticCurveTo(10, 20, 30, 0);
  p.bezierCurveTo(40, 10, 50, -10, 60, 0);
  const [poly] = flattenPath(p.cmds);
  assert.deepEqual(poly[0], { x: 0, y: 0 });
  assert.ok(poly.some((q) => Math.abs(q.x - 30) < 1e-9 && Math.abs(q.y) < 1e-9));
  assert.deepEqual(poly.at(-1), { x: 60, y: 0 });
  // The quadratic's midpoint: (0 + 2·10 + 30) / 4, (0 + 2·20 + 0) / 4.
  assert.ok(poly.some((q) => Math.abs(q.x - 12.5) < 1e-9 && Math.abs(q.y - 10) < 1e-9));
});

test('hygiene: guarded changes outside a save are reported; state changes are listed', () => {
  const ctx = new FakeContext();
  const { changed, violations } = withHygiene(ctx, () => {
    ctx.save();
    ctx.lineWidth = 3;
    ctx.restore();
    ctx.fillStyle = 'red'; // not a guarded setting
    ctx.lineCap = 'round';
    ctx.translate(1, 1);
  });
  assert.deepEqual(changed.sort(), ['fillStyle', 'lineCap', 'transform']);
  assert.deepEqual(violations.map((v) => v.prop ?? v.op), ['lineCap', 'translate']);
  assert.deepEqual(hygieneViolations(ctx, -1), []);
});

test('resizing a canvas resets its context', () => {
  const canvas = new FakeCanvas(10, 10);
  const ctx = canvas.getContext('2d');
  ctx.save();
  ctx.scale(2, 2);
  canvas.width = 20;
  assert.equal(ctx.saveDepth, 0);
  assert.deepEqual(ctx.snapshot().transform, [1, 0, 0, 1, 0, 0]);
  assert.equal(canvas.getContext('2d'), ctx);
});
