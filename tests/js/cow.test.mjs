import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, vertices, apply } from './fakes/canvas.mjs';
import { withoutClocks } from './fakes/no-clock.mjs';
import { H, U, W, assertKeepsContext, characterHarness } from './character-harness.mjs';

const INK = '#123456';
const BODY = '#fefefe';
const C = { ink: INK, body: BODY, desk: '#fbfaf6', character: 'classic' };
const EYE_X = 0.083 * W;
const EYE_Y = -0.048 * H;
const BROW_Y = EYE_Y - 0.05 * H;
const MOUTH_Y = 0.125 * H;

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
const assertNear = (got, want, label, eps = 1e-9) =>
  assert.ok(near(got, want, eps), `${label}: ${got} vs ${want}`);

const { character: cow, module: { cowEar }, headInfo, draw } = await characterHarness('cow', { C });

// Mean of a closed blob's 26 distinct points in device space: the wobble's harmonics cancel, so
// this is the blob's centre.
function blobCentre(entry) {
  const pts = [];
  for (const c of entry.path.filter((x) => x.type === 'moveTo' || x.type === 'lineTo')) {
    pts.push(apply(entry.state.transform, c.args[0], c.args[1]));
  }
  const ring = pts.slice(0, 26);
  return { x: ring.reduce((s, p) => s + p.x, 0) / 26, y: ring.reduce((s, p) => s + p.y, 0) / 26 };
}

const fills = (ctx, colour) => ctx.draws().filter((e) => e.op === 'fill' && (!colour || e.state.fillStyle === colour));
const strokes = (ctx, width) =>
  ctx.draws().filter((e) => e.op === 'stroke' && (width === undefined || near(e.state.lineWidth, width)));
const isDisc = (e) => e.path.length === 1 && e.path[0].type === 'arc';
const isBlob = (e) => vertices(e.path).length === 27;
const pupils = (ctx) => fills(ctx, BODY).filter(isDisc).map((e) => ({ x: e.path[0].args[0], y: e.path[0].args[1], r: e.path[0].args[2] }));
const eyeBlobs = (ctx) =>
  fills(ctx, INK)
    .filter(isBlob)
    .filter((e) => near(blobCentre(e).y, EYE_Y, 1e-6));
// A stroke's [start, control, end] for a quadratic, [start, end] for a line.
const strokePoints = (e) => {
  const [m, c] = e.path;
  if (c.type === 'quadraticCurveTo') return [m.args, c.args.slice(0, 2), c.args.slice(2)];
  return [m.args, c.args];
};

const LOOKS = {
  working: {},
  daze: { daze: true },
  'muyu, eyes closed': { muyu: true, glance: 0, glanceSide: 1 },
  'muyu, glancing': { muyu: true, glance: 0.6, glanceSide: -1 },
};

describe('context hygiene', () => {
  for (const [look, over] of Object.entries(LOOKS)) {
    test(`${look}: the context comes back as it was and every step keeps its settings to itself`, () => {
      const info = headInfo(over);
      assertKeepsContext(info.ctx, () => cow.drawHead(info));
    });
  }

  test('the portrait leaves the context as it was', () => {
    const ctx = new FakeContext();
    assertKeepsContext(ctx, () => cow.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C }));
  });

  test('the ear turns only itself: the head after it is drawn in the caller\'s frame', () => {
    const { ctx } = draw({});
    const bodyFills = fills(ctx, BODY).filter(isBlob);
    const [leftEar, rightEar, head] = bodyFills;
    const turned = (rot, x, y) => [Math.cos(rot), Math.sin(rot), -Math.sin(rot), Math.cos(rot), x, y];
    [
      [leftEar, turned(-0.35, -0.196 * W, -0.108 * H)],
      [rightEar, turned(0.35, 0.196 * W, -0.108 * H)],
      [head, [1, 0, 0, 1, 0, 0]],
    ].forEach(([e, want], i) => e.state.transform.forEach((v, j) => assertNear(v, want[j], `blob ${i} m[${j}]`)));
    assert.equal(ctx.draws().indexOf(head) > ctx.draws().indexOf(rightEar), true, 'ears before the head');
  });
});

describe('same input, same picture', () => {
  test('two draws of one HeadInfo make identical calls; no clock and no randomness is read', () => {
    withoutClocks(() => {
      for (const over of Object.values(LOOKS)) {
        const a = draw(over);
        const b = draw(over);
        assert.deepEqual(a.ctx.log, b.ctx.log);
        assert.deepEqual(a.result, b.result);
      }
    }, { random: true });
  });

  test('clock, intensity, idle action, breathing, head placement and body change nothing', () => {
    for (const over of Object.values(LOOKS)) {
      const base = draw(over).ctx.log;
      const varied = draw({
        ...over,
        t: 1234.5,
        breathe: 0.006,
        p: { headX: 0, headY: 0, intensity: 1 },
        act: { id: 'knock', k: 0.5, dx: 0.1, dy: 0.1, rot: 0.3, bob: 1 },
        headAt: { x: 1, y: 2, rot: -1 },
        body: { x: 1, y: 2, rx: 3, ry: 4, rot: 0, seed: 2.3, path: null },
      }).ctx.log;
      assert.deepEqual(varied, base);
    }
  });
});

describe('smoke tip', () => {
  test('null outside muyu, never missing', () => {
    for (const over of [LOOKS.working, LOOKS.daze]) {
      const { result } = draw(over);
      assert.deepEqual(result, { smokeTip: null });
    }
  });

  test('in muyu the cigarette\'s tip, in head coordinates, with the cigarette drawn', () => {
    for (const over of [LOOKS['muyu, eyes closed'], LOOKS['muyu, glancing']]) {
      const { ctx, result } = draw(over);
      assertNear(result.smokeTip.x, 0.095 * W + Math.cos(-0.12) * 0.105 * W, 'tip x');
      assertNear(result.smokeTip.y, 0.082 * H + Math.sin(-0.12) * 0.105 * W, 'tip y');
      assert.equal(fills(ctx, '#ff9b3d').length, 1);
    }
    assert.equal(fills(draw({}).ctx, '#ff9b3d').length, 0);
  });
});

describe('eyes', () => {
  test('working: ink eyes at (±0.083w, −0.048h) with pupils following the pointer, unclamped', () => {
    const { ctx } = draw({ p: { headX: 1.5, headY: -1 } });
    const eyes = eyeBlobs(ctx);
    assert.equal(eyes.length, 2);
    [-1, 1].forEach((sx, i) => assertNear(blobCentre(eyes[i]).x, sx * EYE_X, `eye ${i} x`, 1e-6));
    const ps = pupils(ctx);
    assert.equal(ps.length, 2);
    [-1, 1].forEach((sx, i) => {
      assertNear(ps[i].x, sx * EYE_X + 1.5 * 0.016 * W, `pupil ${i} x`);
      assertNear(ps[i].y, EYE_Y - 0.011 * H, `pupil ${i} y`);
      assertNear(ps[i].r, 0.0105 * W, `pupil ${i} r`);
    });
  });

  test('a pointer offset that is not a number is taken as none', () => {
    const plain = draw({}).ctx.log;
    for (const p of [{ headX: NaN, headY: undefined }, { headX: Infinity, headY: 0 }, undefined]) {
      assert.deepEqual(draw({ p }).ctx.log, plain);
    }
  });

  test('daze: squashed eyes, pupils 0.001h higher, flat upper lids 3u wide', () => {
    const { ctx } = draw({ daze: true, p: { headX: -1, headY: 1 } });
    const ps = pupils(ctx);
    [-1, 1].forEach((sx, i) => {
      assertNear(ps[i].x, sx * EYE_X - 0.016 * W, `pupil ${i} x`);
      assertNear(ps[i].y, EYE_Y + 0.011 * H - 0.001 * H, `pupil ${i} y`);
    });
    const eyes = eyeBlobs(ctx);
    for (const e of eyes) {
      const ys = vertices(e.path).map((p) => p.y - EYE_Y);
      const working = vertices(eyeBlobs(draw({}).ctx)[0].path).map((p) => p.y - EYE_Y);
      assert.ok(Math.max(...ys) < Math.max(...working) * 0.7, 'flatter than the working eye');
    }
    const lids = strokes(ctx, 3 * U);
    assert.equal(lids.length, 2);
    lids.forEach((lid, i) => {
      const sx = i === 0 ? -1 : 1;
      assert.deepEqual(lid.path.map((c) => c.type), ['moveTo', 'lineTo']);
      const [[x0, y0], [x1, y1]] = strokePoints(lid);
      assertNear(x0, sx * EYE_X - 0.034 * W, 'lid start');
      assertNear(x1, sx * EYE_X + 0.034 * W, 'lid end');
      assertNear(y0, EYE_Y - 0.008 * H, 'lid y');
      assertNear(y1, EYE_Y - 0.008 * H, 'lid y');
      assert.equal(lid.state.strokeStyle, INK);
      assert.equal(lid.state.lineCap, 'round');
    });
  });

  test('muyu up to glance 0.02: closed arcs sagging down, no pupils, straight mouth', () => {
    for (const glance of [0, 0.01, 0.02]) {
      const { ctx } = draw({ muyu: true, glance, glanceSide: 1 });
      assert.equal(pupils(ctx).length, 0, `glance ${glance}`);
      assert.equal(eyeBlobs(ctx).length, 0);
      const arcs = strokes(ctx, 3.4 * U);
      assert.equal(arcs.length, 2);
      arcs.forEach((arc, i) => {
        const sx = i === 0 ? -1 : 1;
        const [[x0, y0], [cx, cy], [x1, y1]] = strokePoints(arc);
        assert.deepEqual([x0, y0, cx, y1], [sx * EYE_X - 0.032 * W, EYE_Y, sx * EYE_X, EYE_Y]);
        assertNear(x1, sx * EYE_X + 0.032 * W, 'arc end');
        assertNear(cy, EYE_Y + 0.028 * H, 'sag');
      });
      const mouth = strokes(ctx, 2.8 * U);
      assert.deepEqual(mouth[0].path.map((c) => c.type), ['moveTo', 'lineTo']);
    }
  });

  test('muyu just above glance 0.02: slits, pupils toward the glance side, a smirk', () => {
    const glance = 0.0201;
    const { ctx } = draw({ muyu: true, glance, glanceSide: 1 });
    assert.equal(strokes(ctx, 3.4 * U).length, 0, 'no closed arcs');
    const slits = eyeBlobs(ctx);
    assert.equal(slits.length, 2);
    for (const s of slits) {
      const half = Math.max(...vertices(s.path).map((p) => Math.abs(p.y - EYE_Y)));
      assert.ok(half >= 0.006 * H * 0.967, `slit half-height ${half}`);
    }
    const ps = pupils(ctx);
    assert.equal(ps.length, 2);
    ps.forEach((p, i) => assertNear(p.x, (i ? 1 : -1) * EYE_X + 0.031 * W * glance, `pupil ${i}`));
    const mouth = strokes(ctx, 2.8 * U);
    assert.deepEqual(mouth[0].path.map((c) => c.type), ['moveTo', 'quadraticCurveTo']);
  });
});

describe('brows and mouth', () => {
  const brows = (ctx) => strokes(ctx, 4 * U).map(strokePoints);

  test('working and daze frown: inner ends lower than outer ends, with a crease between', () => {
    for (const over of [LOOKS.working, LOOKS.daze]) {
      const { ctx } = draw(over);
      const bs = brows(ctx);
      assert.equal(bs.length, 2);
      bs.forEach(([o, c, i], k) => {
        const sx = k ? 1 : -1;
        assertNear(o[0], sx * 0.123 * W, 'outer x');
        assertNear(c[0], sx * 0.075 * W, 'control x');
        assertNear(i[0], sx * 0.03 * W, 'inner x');
        assertNear(o[1], BROW_Y - 0.008 * H, 'outer y');
        assertNear(c[1], BROW_Y + 0.002 * H, 'control y');
        assertNear(i[1], BROW_Y + 0.016 * H, 'inner y');
      });
      const crease = strokes(ctx, 2.4 * U);
      assert.equal(crease.length, 1);
      const [[x0, y0], [cx, cy], [x1, y1]] = strokePoints(crease[0]);
      assertNear(x0, 0, 'crease');
      assertNear(y0, BROW_Y + 0.006 * H, 'crease top');
      assertNear(cx, 0.002 * W, 'crease bend');
      assertNear(cy, BROW_Y + 0.014 * H, 'crease bend y');
      assertNear(x1, 0, 'crease');
      assertNear(y1, BROW_Y + 0.024 * H, 'crease bottom');
    }
  });

  test('muyu at glance 0: both brows relaxed whatever the side, no crease', () => {
    const logs = [-1, 0, 1].map((glanceSide) => draw({ muyu: true, glance: 0, glanceSide }).ctx);
    assert.deepEqual(logs[0].log, logs[2].log);
    assert.deepEqual(logs[0].log, logs[1].log);
    for (const [o, c, i] of brows(logs[0])) {
      assertNear(o[1], BROW_Y + 0.003 * H, 'outer');
      assertNear(c[1], BROW_Y + 0.002 * H, 'control');
      assertNear(i[1], BROW_Y + 0.001 * H, 'inner');
    }
    assert.equal(strokes(logs[0], 2.4 * U).length, 0);
  });

  test('glance 1 to the left: pupils 0.031w left, left brow raised, right pressed, left mouth corner up', () => {
    const { ctx } = draw({ muyu: true, glance: 1, glanceSide: -1 });
    pupils(ctx).forEach((p, k) => {
      assertNear(p.x, (k ? 1 : -1) * EYE_X - 0.031 * W, `pupil ${k} x`);
      assertNear(p.y, EYE_Y - 0.0015 * H, `pupil ${k} y`);
      assertNear(p.r, 0.01 * W, 'pupil r');
    });
    const [left, right] = brows(ctx);
    [[left, [-0.028, -0.033, -0.02]], [right, [0.006, 0.007, 0.01]]].forEach(([b, want], k) =>
      b.forEach((pt, j) => assertNear(pt[1], BROW_Y + want[j] * H, `brow ${k} point ${j}`)),
    );
    const [[x0, y0], [cx, cy], [x1, y1]] = strokePoints(strokes(ctx, 2.8 * U)[0]);
    assertNear(x0, -0.031 * W, 'mouth left x');
    assertNear(y0, MOUTH_Y + 0.002 * H - 0.008 * H, 'left corner lifted');
    assertNear(cx, 0, 'mouth control x');
    assertNear(cy, MOUTH_Y + 0.001 * H, 'mouth control y');
    assertNear(x1, 0.031 * W, 'mouth right x');
    assertNear(y1, MOUTH_Y - 0.002 * H, 'right corner plain');
  });

  test('the brows blend with the glance: half way at glance 0.5', () => {
    const [left, right] = brows(draw({ muyu: true, glance: 0.5, glanceSide: 1 }).ctx);
    assertNear(right[0][1], BROW_Y + ((0.003 - 0.028) / 2) * H, 'glance-side outer');
    assertNear(left[2][1], BROW_Y + ((0.001 + 0.01) / 2) * H, 'other inner');
  });

  test('outside a glance the mouth rises slightly to the right', () => {
    const [[x0, y0], [x1, y1]] = strokePoints(strokes(draw({}).ctx, 2.8 * U)[0]);
    assert.deepEqual([x0, x1], [-0.031 * W, 0.031 * W]);
    assertNear(y0, MOUTH_Y + 0.002 * H, 'left');
    assertNear(y1, MOUTH_Y - 0.002 * H, 'right');
  });
});

test('head, muzzle and nostrils where the cow puts them', () => {
  const { ctx } = draw({});
  const [, , head] = fills(ctx, BODY).filter(isBlob);
  const c = blobCentre(head);
  assertNear(c.x, 0, 'head x', 1e-6);
  assertNear(c.y, 0, 'head y', 1e-6);
  const headStroke = strokes(ctx, 4.4 * U);
  assert.equal(headStroke.length, 1);
  assert.equal(headStroke[0].state.strokeStyle, INK);
  const muzzle = fills(ctx, '#f2efe7');
  assert.equal(muzzle.length, 1);
  assertNear(blobCentre(muzzle[0]).y, 0.068 * H, 'muzzle y', 1e-6);
  const nostrils = fills(ctx, INK).filter(isBlob).filter((e) => near(blobCentre(e).y, 0.061 * H, 1e-6));
  assert.deepEqual(nostrils.map((e) => Math.sign(blobCentre(e).x)), [-1, 1]);
  const innerEars = fills(ctx, '#e5e0d4');
  assert.equal(innerEars.length, 2);
  // Each inner ear sits toward its ear's outer end.
  const ears = fills(ctx, BODY).filter(isBlob).slice(0, 2);
  innerEars.forEach((inner, k) => {
    const sx = k ? 1 : -1;
    assert.ok(sx * (blobCentre(inner).x - blobCentre(ears[k]).x) > 0, `inner ear ${k}`);
  });
});

describe('portrait', () => {
  const portrait = () => {
    const ctx = new FakeContext();
    cow.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C });
    return ctx;
  };

  test('the working face inside the 96 box, without lids, crease or cigarette', () => {
    const ctx = portrait();
    const [, , head] = fills(ctx, BODY).filter(isBlob);
    const c = blobCentre(head);
    assertNear(c.x, 48, 'head x', 1e-6);
    assertNear(c.y, 52.8, 'head y', 1e-6);
    for (const e of ctx.draws()) {
      for (const cmd of e.path.filter((x) => x.type !== 'closePath')) {
        const p = apply(e.state.transform, cmd.args[0], cmd.args[1]);
        assert.ok(p.x >= 0 && p.x <= 96 && p.y >= 0 && p.y <= 96, `${cmd.type} at ${p.x},${p.y}`);
      }
    }
    assert.equal(fills(ctx, '#ff9b3d').length, 0);
    assert.equal(strokes(ctx, 3 * 1).length, 0, 'no lids');
    assert.equal(strokes(ctx, 3.4).length, 4, 'two ear outlines and two brows');
    const ps = pupils(ctx);
    assert.deepEqual(ps.map((p) => [p.x, p.y, p.r]), [
      [48 - 0.07 * 96, 52.8 - 0.024 * 96, 0.0085 * 96],
      [48 + 0.07 * 96, 52.8 - 0.024 * 96, 0.0085 * 96],
    ]);
    const [[x0, y0], [x1, y1]] = strokePoints(strokes(ctx, 2.4)[0]);
    assert.deepEqual([x0, y0, x1, y1], [48 - 0.026 * 96, 52.8 + 0.129 * 96, 48 + 0.026 * 96, 52.8 + 0.126 * 96]);
  });

  test('the same portrait every time', () => {
    assert.deepEqual(portrait().log, portrait().log);
  });
});

test('cowEar on its own: one ear, turned about its root, restored afterwards', () => {
  const ctx = new FakeContext();
  const stateBefore = ctx.snapshot();
  cowEar(ctx, C, 10, 20, 6, 3, 0.5, 1, 2.9, 2);
  assert.deepEqual(ctx.snapshot(), stateBefore);
  const [outer, outline, inner] = ctx.draws();
  assert.equal(outer.state.fillStyle, BODY);
  assert.deepEqual([outline.state.strokeStyle, outline.state.lineWidth], [INK, 2]);
  assert.equal(inner.state.fillStyle, '#e5e0d4');
  const local = vertices(inner.path);
  const cx = local.slice(0, 26).reduce((s, p) => s + p.x, 0) / 26;
  assertNear(cx, 0.18 * 6, 'inner ear toward the outer end', 1e-9);
});
