import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, FakePath2D, installCanvasGlobals, vertices, withHygiene } from './fakes/canvas.mjs';

let uninstall;
let kit;
before(async () => {
  uninstall = installCanvasGlobals();
  kit = await import('../../ui/draw-kit.js');
});
after(() => uninstall());

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

function blobPoints(args) {
  const ctx = new FakeContext();
  kit.blobPath(ctx, ...args);
  return { ctx, pts: vertices(ctx.cmds) };
}

describe('wobbly ellipse', () => {
  test('27 points within 3.3 % of a circle of radius 10, first and last coinciding', () => {
    for (const seed of [0, 1.7, 2.3, 2.9, 6.3, -4.2, 123.456]) {
      const { ctx, pts } = blobPoints([0, 0, 10, 10, 0, seed]);
      assert.equal(pts.length, 27, `seed ${seed}`);
      assert.ok(near(pts[26].x, pts[0].x) && near(pts[26].y, pts[0].y), 'last point on the first');
      for (const p of pts) {
        const d = Math.hypot(p.x, p.y);
        assert.ok(d >= 9.67 && d <= 10.33, `seed ${seed}: distance ${d}`);
      }
      const types = ctx.cmds.map((c) => c.type);
      assert.equal(types[0], 'moveTo');
      assert.equal(types.at(-1), 'closePath');
      assert.equal(ctx.log[0].op, 'beginPath', 'blobPath starts a new path');
    }
  });

  test('each point follows the wobble formula, turned by rot about the centre', () => {
    const [x, y, rx, ry, rot, seed] = [30, -12, 8, 5, 0.7, 2.9];
    const { pts } = blobPoints([x, y, rx, ry, rot, seed]);
    pts.forEach((p, i) => {
      const a = (2 * Math.PI * i) / 26;
      const k = 1 + 0.02 * Math.sin(3 * a + seed) + 0.013 * Math.sin(5 * a + 1.7 * seed);
      const px = rx * k * Math.cos(a);
      const py = ry * k * Math.sin(a);
      assert.ok(near(p.x, x + px * Math.cos(rot) - py * Math.sin(rot)), `x of point ${i}`);
      assert.ok(near(p.y, y + px * Math.sin(rot) + py * Math.cos(rot)), `y of point ${i}`);
    });
  });

  test('different seeds give different outlines; the same seed the same one', () => {
    const a = blobPoints([0, 0, 10, 6, 0.2, 1.7]).pts;
    const b = blobPoints([0, 0, 10, 6, 0.2, 1.7]).pts;
    const c = blobPoints([0, 0, 10, 6, 0.2, 1.8]).pts;
    assert.deepEqual(a, b);
    assert.notDeepEqual(a, c);
  });

  test('blobShape gives the same outline as a path object, point for point, and draws nothing', () => {
    const args = [12, 34, 20, 9, -0.05, 2.3];
    const shape = kit.blobShape(...args);
    const again = kit.blobShape(...args);
    assert.ok(shape instanceof FakePath2D);
    assert.deepEqual(vertices(shape.cmds), vertices(again.cmds));
    assert.deepEqual(vertices(shape.cmds), blobPoints(args).pts);
    assert.equal(shape.cmds.at(-1).type, 'closePath');
  });

  test('blobShape can be hit-tested: the path goes through the transform, the point does not', () => {
    const ctx = new FakeContext();
    const shape = kit.blobShape(0, 0, 10, 5, 0, 1);
    assert.equal(ctx.isPointInPath(shape, 0, 0), true);
    assert.equal(ctx.isPointInPath(shape, 9, 0), true);
    assert.equal(ctx.isPointInPath(shape, 0, 6), false);
    ctx.translate(100, 0);
    assert.equal(ctx.isPointInPath(shape, 0, 0), false);
    assert.equal(ctx.isPointInPath(shape, 100, 0), true);
  });
});

test('lerp does not clamp', () => {
  for (const [a, b, t, want] of [
    [0, 10, 0, 0],
    [0, 10, 1, 10],
    [0, 10, 0.25, 2.5],
    [0, 10, 1.5, 15],
    [4, -4, -0.5, 8],
  ]) {
    assert.equal(kit.lerp(a, b, t), want, `lerp(${a}, ${b}, ${t})`);
  }
  assert.equal(kit.TAU, 2 * Math.PI);
});

describe('fill and ink', () => {
  test('fills, then strokes the same path round-joined in ink, and leaves the context as it was', () => {
    const ctx = new FakeContext();
    ctx.lineWidth = 7;
    ctx.fillStyle = 'red';
    const { changed, violations } = withHygiene(ctx, () => kit.blob(ctx, 5, 5, 4, 3, 0, 1, '#abc', 2.5, '#111'));
    const [fill, stroke] = ctx.draws();
    assert.equal(fill.op, 'fill');
    assert.equal(fill.state.fillStyle, '#abc');
    assert.equal(stroke.op, 'stroke');
    assert.deepEqual(
      [stroke.state.strokeStyle, stroke.state.lineWidth, stroke.state.lineJoin, stroke.state.lineCap],
      ['#111', 2.5, 'round', 'round'],
    );
    assert.deepEqual(vertices(stroke.path), vertices(fill.path));
    assert.equal(vertices(fill.path).length, 27);
    assert.deepEqual(changed, []);
    assert.deepEqual(violations, []);
  });
});

describe('ink tube', () => {
  test('width 10 and lw 2: ink line 14 wide, then the body line 10 wide over the same centre line', () => {
    const ctx = new FakeContext();
    let calls = 0;
    const draw = () => {
      calls += 1;
      ctx.beginPath();
      ctx.moveTo(0, 0);
      ctx.quadraticCurveTo(5, 10, 20, 4);
    };
    const { changed, violations } = withHygiene(ctx, () => kit.inkTube(ctx, draw, 10, 2, '#111', '#fff'));
    assert.equal(calls, 2);
    const strokes = ctx.draws();
    assert.deepEqual(
      strokes.map((s) => [s.op, s.state.lineWidth, s.state.strokeStyle, s.state.lineCap, s.state.lineJoin]),
      [
        ['stroke', 14, '#111', 'round', 'round'],
        ['stroke', 10, '#fff', 'round', 'round'],
      ],
    );
    assert.deepEqual(strokes[0].path.map((c) => c.args), strokes[1].path.map((c) => c.args));
    assert.deepEqual(changed, []);
    assert.deepEqual(violations, []);
  });
});

test('rrectPath starts a new path with the context\'s own rounded rectangle', () => {
  const ctx = new FakeContext();
  ctx.moveTo(99, 99);
  kit.rrectPath(ctx, 1, 2, 30, 12, 4);
  assert.deepEqual(ctx.cmds.map((c) => [c.type, c.args]), [['roundRect', [1, 2, 30, 12, 4]]]);
});

describe('cigarette', () => {
  test('at (0, 0) with w = 100 the tip is about (10.42, -1.26)', () => {
    const tip = kit.cigarette(new FakeContext(), 0, 0, 100, 100, 100 / 204, '#111');
    assert.ok(near(tip.x, 10.4244, 1e-3), `x ${tip.x}`);
    assert.ok(near(tip.y, -1.2568, 1e-3), `y ${tip.y}`);
  });

  test('paper and ember in the turned frame; the tip is the ember centre in the caller\'s frame', () => {
    const [x, y, w, h, u] = [40, 25, 204, 180, 1];
    const ctx = new FakeContext();
    ctx.translate(7, 3); // the caller's own frame
    const { result: tip, changed, violations } = withHygiene(ctx, () => kit.cigarette(ctx, x, y, w, h, u, '#222'));
    assert.deepEqual(changed, []);
    assert.deepEqual(violations, []);

    const [paperFill, paperStroke, ember] = ctx.draws();
    assert.equal(paperFill.state.fillStyle, '#f4f2ec');
    assert.deepEqual([paperStroke.state.strokeStyle, paperStroke.state.lineWidth], ['#222', 1.8 * u]);
    assert.deepEqual(paperFill.path.map((c) => [c.type, c.args]), [['roundRect', [0, -0.006 * h, 0.105 * w, 0.012 * h, 2 * u]]]);
    const m = paperFill.state.transform;
    const c = Math.cos(-0.12);
    const s = Math.sin(-0.12);
    const want = [c, s, -s, c, 7 + x, 3 + y];
    m.forEach((v, i) => assert.ok(near(v, want[i]), `transform[${i}] ${v} vs ${want[i]}`));

    assert.equal(ember.op, 'fill');
    assert.equal(ember.state.fillStyle, '#ff9b3d');
    assert.deepEqual(ember.path.map((cmd) => cmd.type), ['arc']);
    const [ex, ey, r] = ember.path[0].args;
    assert.deepEqual([ex, ey], [0.105 * w, 0]);
    assert.ok(near(r, 0.009 * w));
    assert.equal(ctx.draws().length, 3, 'the ember has no outline');

    // The ember centre, mapped to the device, equals the returned tip mapped by the caller's frame.
    const dev = { x: m[0] * ex + m[2] * ey + m[4], y: m[1] * ex + m[3] * ey + m[5] };
    assert.ok(near(dev.x, tip.x + 7) && near(dev.y, tip.y + 3));
  });
});
