import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, FakePath2D, installCanvasGlobals, vertices } from './fakes/canvas.mjs';

let uninstall;
let kit;
let draw;
before(async () => {
  uninstall = installCanvasGlobals();
  kit = await import('../../ui/path-kit.js');
  draw = await import('../../ui/draw-kit.js');
});
after(() => uninstall());

const near = (a, b, eps, what) => assert.ok(Math.abs(a - b) <= eps, `${what}: expected ${b} ± ${eps}, got ${a}`);
const P = (x, y) => ({ x, y });
const area = (poly) => poly.reduce((s, a, i) => {
  const b = poly[(i + 1) % poly.length];
  return s + (a.x * b.y - b.x * a.y) / 2;
}, 0);

describe('curves', () => {
  test('a split quadratic: both parts meet on the curve, and their controls lie on the old ones', () => {
    const [p0, p1, p2] = [P(0, 0), P(4, 8), P(10, 2)];
    for (const t of [0, 0.3, 0.5, 1]) {
      const { q0, q1, end } = kit.quadSplit(p0, p1, p2, t);
      const on = kit.quadAt(p0, p1, p2, t);
      near(end.x, on.x, 1e-12, `end x at ${t}`);
      near(end.y, on.y, 1e-12, `end y at ${t}`);
      near(kit.quadAt(p0, q0, end, 0.5).x, kit.quadAt(p0, p1, p2, t / 2).x, 1e-12, 'first part');
      near(kit.quadAt(end, q1, p2, 0.5).y, kit.quadAt(p0, p1, p2, (1 + t) / 2).y, 1e-12, 'second part');
    }
  });

  test('points along curves: n + 1 of them from end to end', () => {
    const q = kit.quadPoints(P(0, 0), P(5, 10), P(10, 0), 4);
    assert.deepEqual(q.map((p) => [p.x, p.y]), [[0, 0], [2.5, 3.75], [5, 5], [7.5, 3.75], [10, 0]]);
    const c = kit.cubicPoints(P(0, 0), P(0, 6), P(6, 6), P(6, 0), 2);
    assert.deepEqual(c.map((p) => [p.x, p.y]), [[0, 0], [3, 4.5], [6, 0]]);
  });

  test('the crossing lies on the outline; a curve that never crosses gives 1', () => {
    const circle = new FakePath2D();
    circle.arc(0, 0, 10, 0, Math.PI * 2);
    near(kit.quadCrossing(circle, P(0, -20), P(0, -10), P(0, 0)), 0.5, 0.002, 'straight edge at radius 10');
    near(kit.quadCrossing(circle, P(0, 0), P(0, -10), P(0, -20)), 0.5, 0.002, 'from the inside out');
    assert.equal(kit.quadCrossing(circle, P(50, 50), P(60, 50), P(70, 50)), 1);
  });
});

describe('polygons', () => {
  test('a polygon cut to a convex one keeps the common part, whichever way the convex one runs', () => {
    const square = [P(0, 0), P(2, 0), P(2, 2), P(0, 2)];
    const window = [P(1, 1), P(3, 1), P(3, 3), P(1, 3)];
    for (const convex of [window, [...window].reverse()]) {
      const part = kit.insideConvex(square, convex);
      near(Math.abs(area(part)), 1, 1e-12, 'area of [1,2]²');
      for (const p of part) assert.ok(p.x >= 1 && p.x <= 2 && p.y >= 1 && p.y <= 2, JSON.stringify(p));
    }
    assert.deepEqual(kit.insideConvex(square, [P(5, 5), P(6, 5), P(6, 6)]), []);
  });

  test('an outline grown by d moves each point d outward along its normal', () => {
    const square = [P(0, 0), P(2, 0), P(2, 2), P(0, 2), P(0, 0)];
    const out = kit.grown(square, 1);
    assert.equal(out.length, 4, 'the repeated last point is dropped');
    for (const [p, q] of out.map((point, i) => [point, square[i]])) {
      near(Math.hypot(p.x - q.x, p.y - q.y), 1, 1e-12, 'moved by d');
      near(Math.hypot(p.x - 1, p.y - 1), Math.SQRT2 + 1, 1e-12, 'away from the centre');
    }
  });

  test('a polygon path visits the points in order and closes', () => {
    const path = kit.polygonPath([P(0, 0), P(3, 0), P(0, 4)]);
    assert.deepEqual(path.cmds.map((c) => c.type), ['moveTo', 'lineTo', 'lineTo', 'closePath']);
    assert.deepEqual(vertices(path.cmds), [P(0, 0), P(3, 0), P(0, 4)]);
  });

  test('a blob\'s points are the points it is traced through', () => {
    const ctx = new FakeContext();
    draw.blobPath(ctx, 3, -2, 8, 5, 0.4, 2.9);
    assert.deepEqual(draw.blobPoints(3, -2, 8, 5, 0.4, 2.9), vertices(ctx.cmds).slice(0, -1));
  });
});

test('the shape cache builds once per key and starts over past its limit', () => {
  const cached = kit.shapeCache(2);
  let built = 0;
  const make = () => ({ n: (built += 1) });
  const a = cached('a', make);
  assert.equal(cached('a', make), a);
  cached('b', make);
  assert.equal(built, 2);
  cached('c', make); // the third key empties the cache first
  assert.notEqual(cached('a', make), a);
  assert.equal(built, 4);
});
