import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, FakePath2D, apply, vertices } from './fakes/canvas.mjs';
import { withoutClocks } from './fakes/no-clock.mjs';
import { H, U, W, assertKeepsContext, characterHarness } from './character-harness.mjs';

const F = await import('../../ui/characters/shiba-face.js');
const registry = await import('../../ui/characters/index.js');
const models = await import('../../ui/models.js');

const C = {
  ink: '#111111', body: '#eed79d', muzzle: '#fffdf6', earInner: '#dcb878', nose: '#141414',
  mouth: '#5b2b26', tongue: '#e88f8f', desk: '#fbfaf6', character: 'shiba',
};
const SWEAT = '#9dd4f5';
const EYE_X = 0.088 * W;
const EYE_Y = -0.022 * H;
const LEAD = 0.7;

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
const assertNear = (got, want, label, eps = 1e-9) => assert.ok(near(got, want, eps), `${label}: ${got} vs ${want}`);

const BODY = () => {
  const body = { x: 0.47 * W, y: 0.6 * H, rx: 0.235 * W, ry: 0.15 * H, rot: -0.05, seed: 2.3 };
  body.path = new FakePath2D();
  body.path.ellipse(body.x, body.y, body.rx, body.ry, body.rot, 0, Math.PI * 2);
  return body;
};
// Where the renderer puts the head while typing, with the body behind it.
const { module: S, character: shiba, headInfo } = await characterHarness('shiba', { C });
function info(over = {}) {
  return headInfo({ headAt: { x: 0.44 * W, y: 0.345 * H, rot: -0.03 }, body: BODY(), ...over });
}
function draw(over) {
  const i = info(over);
  const result = shiba.drawHead(i);
  return { ctx: i.ctx, result };
}

// The drawing entries of one kind in one colour.
const fills = (ctx, colour) => ctx.draws().filter((e) => e.op === 'fill' && e.state.fillStyle === colour);
const strokes = (ctx, width) => ctx.draws().filter((e) => e.op === 'stroke' && near(e.state.lineWidth, width, 1e-9));
// Open eyes are the ellipses filled with the muzzle colour; closed and happy eyes ink arcs 3.4u wide.
const openEyes = (ctx) => fills(ctx, C.muzzle).flatMap((e) => e.path.filter((c) => c.type === 'ellipse'));
const arcEyes = (ctx) => strokes(ctx, 3.4 * U);
// The pupils: ink circles drawn clipped to the whites, both in one fill.
const pupilArcs = (ctx) => fills(ctx, C.ink).filter((e) => e.state.clipDepth > 0).flatMap((e) => e.path.filter((c) => c.type === 'arc'));
// The fur painted over the head's outline where the body lies behind it: a clipped fill in fur.
const neckFur = (ctx) => fills(ctx, C.body).filter((e) => e.state.clipDepth > 0);

// The blink value b happens at t = asin(b) × 0.13 / π into each 4.3 s period.
const tForBlink = (b) => (Math.asin(b) * 0.13) / Math.PI + 4.3 * 3;

// An act as the renderer hands it back: what dazeAction returns for action i at progress k.
function actAt(i, k) {
  return S.dazeAction(LEAD + k * S.ACTIONS[i].dur, i);
}

describe('idle actions', () => {
  test('one action per entry into daze, in the fixed order, wrapping after 16 and for negative entries', () => {
    const ids = ['happy', 'laugh', 'smug', 'yawn', 'peek', 'wink', 'tongue', 'snicker', 'curious', 'coquette',
      'pout', 'surprise', 'grimace', 'hum', 'lookAround', 'earFlick'];
    assert.deepEqual(S.ACTIONS.map((a) => a.id), ids);
    const idAt = (epoch) => S.dazeAction(LEAD + 0.05, epoch).id;
    assert.equal(idAt(0), 'happy', 'first daze');
    assert.equal(idAt(1), 'laugh', 'second daze');
    assert.equal(idAt(16), 'happy', 'seventeenth daze');
    for (const [epoch, id] of [[-1, 'earFlick'], [-16, 'happy'], [-17, 'earFlick'], [-3, 'hum'], [33, 'laugh']]) {
      assert.equal(idAt(epoch), id, `idleEpoch ${epoch}`);
    }
  });

  test('a stare of 0.7 s first, then the action once; none from its end on', () => {
    const dur = S.ACTIONS[3].dur; // yawn, 2.5 s
    for (const age of [0, 0.3, 0.6999]) assert.equal(S.dazeAction(age, 3), null, `stateAge ${age}`);
    assert.equal(S.dazeAction(LEAD, 3).k, 0);
    assert.ok(S.dazeAction(LEAD + dur - 1e-6, 3) !== null);
    for (const age of [LEAD + dur, LEAD + dur + 5]) assert.equal(S.dazeAction(age, 3), null, `stateAge ${age}`);
  });

  test('the envelope: 0 at the start, 1 from 12 % to 78 %, 0 at the end; the head motion follows it', () => {
    for (const [k, env] of [[0, 0], [0.06, 0.5], [0.12, 1], [0.5, 1], [0.78, 1], [0.89, 0.5], [0.999999, 0]]) {
      const act = actAt(0, k);
      assertNear(act.env, env, `env at k ${k}`, 1e-4);
      assertNear(act.rot, 0.03 * act.env, `happy rot at k ${k}`);
      assertNear(act.dy, -0.003 * act.env, `happy dy at k ${k}`);
      assert.equal(act.dx, 0);
    }
    const act = actAt(0, 0.5);
    assert.deepEqual([act.id, act.label, act.side], ['happy', '开心', 1]);
    assert.equal(act.face.mouth, 'grin');
  });

  test('head motion by rule: the peek leans to its side, lookAround swings left then right at full reach', () => {
    const peek = actAt(4, 0.5);
    assert.deepEqual([peek.rot, peek.dx, peek.dy].map((v) => +v.toFixed(6)), [0.115, 0.012, 0.004]);
    for (const k of [0.25, 0.75]) {
      const look = actAt(14, k);
      assertNear(look.rot, Math.sin(2 * Math.PI * k) * 0.14, `lookAround rot at ${k}`);
      assertNear(look.dx, Math.sin(2 * Math.PI * k) * 0.012, `lookAround dx at ${k}`);
    }
  });

  test('idleAction: the knock pose in muyu, nothing while busy, the daze action in daze', () => {
    const base = { t: 2.2, stateAge: LEAD + 0.5, idleEpoch: 4, glance: 0, glanceSide: 0, w: W, h: H, u: U, p: {} };
    assert.equal(shiba.idleAction({ ...base }), null);
    assert.equal(shiba.idleAction({ ...base, daze: true }).id, 'peek');
    assert.equal(shiba.idleAction({ ...base, daze: true, stateAge: undefined, idleEpoch: undefined }), null);
    assert.equal(shiba.idleAction({ ...base, muyu: true }).id, 'knock');
  });
});

describe('knocking', () => {
  test('the act switches from "knock" to "muyuPeek" exactly where the glance passes 0.02, and so does the face', () => {
    for (const [glance, id] of [[0, 'knock'], [0.02, 'knock'], [0.0201, 'muyuPeek'], [1, 'muyuPeek']]) {
      const act = S.muyuAction(3.7, glance, -1);
      assert.equal(act.id, id, `glance ${glance}`);
      const { ctx } = draw({ muyu: true, glance, glanceSide: -1, act });
      const glancing = id === 'muyuPeek';
      assert.equal(openEyes(ctx).length, glancing ? 2 : 0, `open eyes at glance ${glance}`);
      assert.equal(arcEyes(ctx).length, glancing ? 0 : 2, `closed eyes at glance ${glance}`);
    }
  });

  test('the nod peaks right after the knock lands; the glance turns the head toward its side', () => {
    const peak = S.muyuAction(0.34 * 1.1, 0, 1);
    assertNear(peak.bob, 1, 'bob at phase 0.34', 1e-12);
    assertNear(peak.dy, 0.004, 'dip');
    assertNear(peak.rot, 0.028, 'tilt');
    const peek = S.muyuAction(0, 1, -1);
    assertNear(peek.dx, -0.008, 'turn');
    assertNear(peek.rot, 0.028 * peek.bob - 0.045, 'turn and nod');
    assert.equal(peek.env, 1);
    assert.equal(S.muyuAction(0, 3, 1).env, 1, 'glance clamped to 1');
  });

  test('in muyu the ears sit lower, and a glance lifts them by up to 0.010h', () => {
    assertNear(S.earTipY(H, true, false, 1, S.muyuAction(0, 0, 1)), -0.215 * H, 'knocking');
    assertNear(S.earTipY(H, true, false, 1, S.muyuAction(0, 1, 1)), -0.225 * H, 'peeking');
  });
});

describe('face while typing', () => {
  test('blinks: above 0.48 the eyes are closed arcs, between 0.02 and 0.48 only flatter', () => {
    const ryAt = (b) => F.shibaExpression({ busy: true, t: tForBlink(b), intensity: 0 });
    const plain = ryAt(0).ryScale;
    assertNear(plain, 0.813, 'resting height at intensity 0');
    assert.equal(ryAt(0.49).mode, 'closed');
    assert.equal(ryAt(0.47).mode, 'open');
    assertNear(ryAt(0.47).ryScale, plain * (1 - 0.85 * 0.47), 'flattened', 1e-9);
    assertNear(ryAt(0.019).ryScale, plain, 'too small to show', 1e-12);
    assert.ok(ryAt(0.021).ryScale < plain);
    // Drawn: closed arcs for a closed blink, open eyes otherwise.
    assert.equal(arcEyes(draw({ t: tForBlink(0.49) }).ctx).length, 2);
    assert.equal(openEyes(draw({ t: tForBlink(0.47) }).ctx).length, 2);
  });

  test('the harder the typing, the narrower the eyes and the smaller the pupils', () => {
    const at = (intensity) => F.shibaExpression({ busy: true, t: 1, intensity });
    assertNear(at(1).ryScale, 0.66, 'height at 1', 1e-12);
    assert.deepEqual([at(0).pupilShrink, at(1).pupilShrink, at(5).pupilShrink, at(-2).pupilShrink], [0.5, 1, 1, 0.5]);
    assert.equal(at(0.5).mouth, 'tight');
  });

  test('no sweat up to intensity 0.265; above it a drop that reaches full size at 1', () => {
    for (const intensity of [0, 0.25, 0.265]) {
      assert.equal(fills(draw({ p: { intensity } }).ctx, SWEAT).length, 0, `intensity ${intensity}`);
    }
    const drop = fills(draw({ p: { intensity: 1 } }).ctx, SWEAT);
    assert.equal(drop.length, 1);
    const top = drop[0].path[0].args;
    assertNear(top[0], 0.196 * W, 'at the right temple');
    assertNear(top[1], -0.072 * H - 1.9 * 0.012 * W, 'full size');
    assert.equal(fills(draw({ p: { intensity: 0.27 } }).ctx, SWEAT).length, 1);
    assert.equal(fills(draw({ daze: true, p: { intensity: 1 } }).ctx, SWEAT).length, 0, 'only while typing');
  });

  test('the ears fold back while typing, more the harder, within 0..1', () => {
    const daze = S.earTipY(H, false, true, 0, null);
    assertNear(daze, -0.258 * H, 'daze');
    for (const [intensity, lower] of [[0, 0.0032], [1, 0.008], [-3, 0.0032], [7, 0.008]]) {
      assertNear(S.earTipY(H, false, false, intensity, null) - daze, lower * H, `intensity ${intensity}`);
    }
  });
});

describe('face while idle', () => {
  test('while an action plays the shiba does not blink; before and after it, it does', () => {
    const t = tForBlink(0.9);
    assert.equal(arcEyes(draw({ daze: true, t, act: actAt(14, 0.5) }).ctx).length, 0, 'lookAround');
    assert.equal(arcEyes(draw({ daze: true, t, act: null }).ctx).length, 2, 'plain daze face');
  });

  test('eye modes and mouth hold for the whole action, the amounts follow the envelope', () => {
    // smug: eyes at 0.62 and pupils raised from the first frame to the last; the brows rise with env.
    for (const k of [0, 0.5, 0.9999]) {
      const P = F.shibaExpression({ daze: true, act: actAt(2, k) });
      assert.deepEqual([P.ryScale, P.pupilLift, P.mouth, P.mouthSide], [0.62, -0.25, 'smirk', 1], `smug at ${k}`);
      assertNear(P.browR, P.env, 'side brow');
      assertNear(P.browL, 0.3 * P.env, 'other brow');
    }
    // lookAround: the pupils sweep their whole range, not scaled by the envelope.
    assertNear(F.shibaExpression({ act: actAt(14, 0.25) }).pupilShift, 1, 'full swing right');
    assertNear(F.shibaExpression({ act: actAt(14, 0.04) }).pupilShift, Math.sin(2 * Math.PI * 0.04), 'early');
    // happy: both eyes arch from the first frame, the grin opens with the envelope.
    const first = F.shibaExpression({ act: actAt(0, 0) });
    assert.deepEqual([first.modeL, first.modeR, first.mouth, first.openMouth, first.blush], ['happy', 'happy', 'grin', 0, 0]);
    const mid = F.shibaExpression({ act: actAt(0, 0.5) });
    assert.deepEqual([mid.openMouth, mid.blush], [0.32, 0.5]);
  });

  test('worked faces: peek, wink, grimace, pout and surprise', () => {
    const peek = F.shibaExpression({ act: actAt(4, 0.5) });
    assert.deepEqual([peek.modeL, peek.modeR, peek.slitAmt, peek.mouth, peek.mouthSide], ['slit', null, 1, 'smirk', 1]);
    assertNear(peek.ryScale, 0.9, 'peek height');
    const wink = draw({ daze: true, act: actAt(5, 0.5) }).ctx;
    const [closed] = arcEyes(wink);
    assert.equal(arcEyes(wink).length, 1);
    assert.ok(closed.path[0].args[0] < 0, 'the left eye (the act\'s side, −1) is closed');
    assert.equal(openEyes(wink).length, 1);
    const grimace = F.shibaExpression({ act: actAt(12, 0.5) });
    assert.deepEqual([grimace.modeL, grimace.modeR, grimace.mouth, grimace.pupilShift], ['closed', 'open', 'tongue', -0.35]);
    const pout = F.shibaExpression({ act: actAt(10, 0.5) });
    assert.deepEqual([pout.browStyle, pout.browAmt, pout.mouthSide], ['angry', 0.9, 1]);
    assertNear(pout.ryScale, 0.6, 'pout eyes');
    const surprise = F.shibaExpression({ act: actAt(11, 0.5) });
    assert.deepEqual([surprise.eyeStyle, surprise.browL, surprise.browR, surprise.mouth], ['tall', 1, 1, 'open']);
  });

  test('the earFlick swings both ear tips mirror-wise and blinks once', () => {
    const act = actAt(15, 1 / 12);
    const dx = S.earFlickDx(W, act);
    assertNear(dx, Math.sin(Math.PI / 2) * act.env * 0.03 * W, 'swing');
    assert.equal(S.earFlickDx(W, actAt(14, 0.5)), 0, 'no swing for another act');
    assert.equal(F.shibaExpression({ act: actAt(15, 0.28) }).mode, 'closed');
    assert.equal(F.shibaExpression({ act: actAt(15, 0.5) }).mode, 'open');
  });
});

describe('pupils', () => {
  test('a pupil never leaves its eye, however far the gaze goes', () => {
    for (const headX of [-60, -1, 0, 1, 60]) {
      for (const headY of [-60, 0, 60]) {
        const { ctx } = draw({ daze: true, p: { headX, headY } });
        const eyes = openEyes(ctx);
        const pupils = pupilArcs(ctx);
        assert.equal(pupils.length, 2);
        pupils.forEach((pupil, i) => {
          const [ex, ey, ax, ay] = eyes[i].args;
          const [px, py, pr] = pupil.args;
          assert.ok(Math.abs(px - ex) <= Math.max(0, ax - 1.12 * pr) + 1e-9, `x range at ${headX},${headY}`);
          assert.ok(Math.abs(py - ey) <= 0.5 * ay + 1e-9, `y range at ${headX},${headY}`);
        });
      }
    }
  });

  test('at rest the pupils sit a little right of and below the eye centres', () => {
    const { ctx } = draw({ daze: true });
    const pupils = pupilArcs(ctx);
    assert.equal(pupils.length, 2);
    pupils.forEach((pupil, i) => {
      const [px, py] = pupil.args;
      assertNear(px, (i ? 1 : -1) * EYE_X + 0.006 * W, `pupil ${i} x`);
      assertNear(py, EYE_Y + 0.004 * H, `pupil ${i} y`);
    });
  });

  test('the offset clamp on its own', () => {
    const far = F.pupilOffset(10, 8, 5, 99, -99, 0, 0);
    assertNear(far.x, 10 - 1.12 * 5, 'right as far as the pupil fits');
    assert.equal(far.y, -4, 'up by half the eye at most');
    assert.deepEqual(F.pupilOffset(4, 8, 5, 1, 1, 0, 0), { x: 0, y: 1 }, 'no room across: centred');
  });
});

describe('ears', () => {
  test('the outline is stroked only outside the head, from crossing to crossing over the tip', () => {
    const { ctx } = draw({ daze: true });
    const strokesOf4u = strokes(ctx, 4 * U);
    assert.equal(strokesOf4u.length, 1, 'both ears in one stroke');
    const cmds = strokesOf4u[0].path;
    assert.deepEqual(cmds.map((c) => c.type), ['moveTo', 'quadraticCurveTo', 'quadraticCurveTo', 'quadraticCurveTo',
      'moveTo', 'quadraticCurveTo', 'quadraticCurveTo', 'quadraticCurveTo']);
    const head = S.shibaHeadShape(0.004 * H, 1.06 * 0.212 * W, 0.99 * 0.2 * H, 1.9);
    const probe = new FakeContext();
    for (const ear of [cmds.slice(0, 4), cmds.slice(4)]) {
      const [start, , , end] = ear.map((c) => ({ x: c.args.at(-2), y: c.args.at(-1) }));
      // The end points lie on the outline: just inside one way, just outside the other.
      for (const p of [start, end]) {
        const toward = (f) => probe.isPointInPath(head, p.x * f, (p.y + 0.0 * H) * f);
        assert.notEqual(toward(0.98), toward(1.02), `end point (${p.x}, ${p.y}) on the outline`);
      }
    }
  });

  test('the inner ears are clipped to the outside of the head', () => {
    const { ctx } = draw({});
    const inner = fills(ctx, C.earInner);
    assert.equal(inner.length, 1, 'both in one fill');
    assert.equal(inner[0].path.filter((c) => c.type === 'moveTo').length, 2);
    const clip = ctx.log.slice(0, ctx.log.indexOf(inner[0])).filter((x) => x.op === 'clip').at(-1);
    assert.equal(clip.args[1], 'evenodd');
    assert.deepEqual(clip.path.map((c) => c.type).slice(0, 3), ['rect', 'rect', 'moveTo'], 'a frame around each inner ear, then the head');
    assert.equal(inner[0].state.clipDepth, clip.state.clipDepth + 1);
    // Each frame holds its inner ear whole, so the clip cuts the inner ears only along the head.
    for (const [k, r] of clip.path.slice(0, 2).entries()) {
      const [x, y, fw, fh] = r.args;
      const mine = inner[0].path.filter((c) => c.args.length > 0 && Math.sign(c.args.at(-2)) === (k ? 1 : -1));
      for (const c of mine) {
        for (let j = 0; j < c.args.length; j += 2) {
          assert.ok(c.args[j] >= x && c.args[j] <= x + fw && c.args[j + 1] >= y && c.args[j + 1] <= y + fh, `ear ${k}`);
        }
      }
    }
  });
});

describe('neck and chest', () => {
  test('the head outline is painted over with fur where the body lies behind it, and a white strip joins the chest', () => {
    const { ctx } = draw({});
    const fur = neckFur(ctx);
    assert.equal(fur.length, 1);
    assert.equal(fur[0].state.clipDepth, 1, 'high above the desk, only the body clips');
    // Fur over the outline: the head outline grown outward by half of a 5.6u line.
    const outline = F.shibaHeadPoints(0.004 * H, 1.06 * 0.212 * W, 0.99 * 0.2 * H, 1.9);
    vertices(fur[0].path).forEach((p, i) => {
      const o = outline[i];
      assertNear(Math.hypot(p.x - o.x, p.y - o.y), 2.8 * U, `point ${i} moved by 2.8u`, 1e-9);
      assert.ok(Math.hypot(p.x, p.y - 0.004 * H) > Math.hypot(o.x, o.y - 0.004 * H), `point ${i} outward`);
    });
    assert.equal(fills(ctx, C.muzzle).filter((e) => e.state.clipDepth === 1 && e.path.length === 28).length, 1, 'chin strip');
    // The clip is the body's own outline, set in scene coordinates (where the head's centre lies at
    // headAt).
    const i = info();
    const bodyClip = ctx.log.slice(0, ctx.log.indexOf(fur[0])).filter((e) => e.op === 'clip').at(-1);
    assert.ok(bodyClip.args[0] instanceof FakePath2D);
    const centre = apply(bodyClip.state.transform, i.headAt.x, i.headAt.y);
    assertNear(centre.x, 0, 'head centre x', 1e-9);
    assertNear(centre.y, 0, 'head centre y', 1e-9);
  });

  test('where the head sinks below the desk edge (knocking), the desk edge clips the fur too', () => {
    const headAt = { x: 0.44 * W, y: 0.47 * H, rot: 0.3 };
    const { ctx } = draw({ muyu: true, headAt });
    const fur = neckFur(ctx);
    assert.equal(fur[0].state.clipDepth, 2);
    const deskClip = ctx.log.slice(0, ctx.log.indexOf(fur[0])).filter((e) => e.op === 'clip').at(-1);
    const [rect] = deskClip.path;
    assert.equal(rect.type, 'rect');
    assertNear(rect.args[1] + rect.args[3], 0.635 * H, 'down to the desk edge');
    assert.ok(rect.args[0] < headAt.x - W && rect.args[0] + rect.args[2] > headAt.x + W, 'far wider than the head');
    const centre = apply(deskClip.state.transform, headAt.x, headAt.y);
    assertNear(centre.x, 0, 'scene coordinates', 1e-9);
  });

  test('without headAt or body the head, ears and face are drawn and the neck is skipped', () => {
    for (const over of [{ body: null }, { headAt: null }, { body: undefined, headAt: undefined }]) {
      const { ctx } = draw(over);
      assert.equal(neckFur(ctx).length, 0);
      assert.equal(openEyes(ctx).length, 2);
      assert.equal(strokes(ctx, 4 * U).length, 1, 'ear outlines');
    }
  });

  test('the chest: inside the body\'s outline, drawn only with a body', () => {
    const body = BODY();
    const chest = (ctx) => shiba.drawBodyDetail(ctx, W, H, U, { breathe: 0.003, body });
    const moved = new FakeContext();
    assertKeepsContext(moved, () => chest(moved), { wrapped: false });
    const ctx = new FakeContext();
    chest(ctx);
    const [fill] = ctx.draws();
    assert.equal(ctx.draws().length, 1);
    assert.equal(fill.state.fillStyle, '#fffdf6');
    // Every corner lies in the body (the kit's wobble keeps the outline within 3.3 % of the
    // ellipse), and the chest is cut where it would poke out at the top.
    const pts = vertices(fill.path).map((p) => apply(fill.state.transform, p.x, p.y));
    const inBody = (p) => {
      const dx = p.x - body.x;
      const dy = p.y - body.y;
      const c = Math.cos(-body.rot);
      const s = Math.sin(-body.rot);
      return Math.hypot((dx * c - dy * s) / body.rx, (dx * s + dy * c) / body.ry);
    };
    for (const p of pts) assert.ok(inBody(p) <= 1.034, `(${p.x}, ${p.y}) in the body`);
    assert.ok(Math.min(...pts.map((p) => p.y)) > body.y - 0.01 * H - 0.15 * H * 0.967, 'top cut by the body');
    assertNear(Math.max(...pts.map((p) => p.y)), body.y - 0.01 * H + 0.15 * H, 'bottom of the chest', 0.034 * 0.15 * H);
    const empty = new FakeContext();
    shiba.drawBodyDetail(empty, W, H, U, { breathe: 0 });
    shiba.drawBodyDetail(empty, W, H, U, { breathe: 0, body: null });
    assert.equal(empty.log.length, 0);
  });
});

// Every look the head can take: busy at three intensities and mid-blink, muyu with and without a
// glance, and each of the 16 idle actions early, in the middle and at the end.
function looks() {
  const list = [
    ['busy', {}], ['busy, hard', { p: { intensity: 1, headX: 3, headY: -2 } }], ['busy, blink', { t: tForBlink(0.9) }],
    ['daze, plain', { daze: true }],
    ['muyu', { muyu: true, act: S.muyuAction(0.4, 0, 1) }],
    ['muyu, glance', { muyu: true, glance: 0.8, glanceSide: 1, act: S.muyuAction(3.7, 0.8, 1) }],
  ];
  S.ACTIONS.forEach((a, i) => {
    for (const k of [0.05, 0.5, 0.95]) list.push([`${a.id} at ${k}`, { daze: true, act: actAt(i, k) }]);
  });
  return list;
}

// The head's own scale, set once inside drawHead's outermost save.
const HEAD_SCALE = { op: 'scale', args: [1.16, 1.08] };

describe('the context and repeatability', () => {
  test('every look leaves the context as it found it, each step keeping its settings to itself', () => {
    for (const [name, over] of looks()) {
      const i = info(over);
      const result = assertKeepsContext(i.ctx, () => shiba.drawHead(i), { own: [HEAD_SCALE], what: name });
      assert.equal(result, undefined, `${name}: no smoke tip`);
    }
  });

  test('inside drawHead nothing but the head scale is set outside a step\'s own save', () => {
    const i = info({ daze: true, act: actAt(6, 0.5) });
    const start = i.ctx.log.length;
    shiba.drawHead(i);
    const inner = { log: i.ctx.log.slice(start) };
    const loose = inner.log.filter((e) => e.depth <= 1 && (e.op === 'clip' || e.op === 'translate' || e.op === 'rotate' ||
      (e.op === 'set' && ['lineWidth', 'lineCap', 'lineJoin', 'globalAlpha'].includes(e.prop))));
    assert.deepEqual(loose, []);
    const scale = inner.log.find((e) => e.op === 'scale');
    assert.deepEqual([scale.args, scale.depth], [[1.16, 1.08], 1]);
  });

  test('the same input gives the same calls; no clock and no randomness is read', () => {
    withoutClocks(() => {
      for (const [name, over] of looks()) assert.deepEqual(draw(over).ctx.log, draw(over).ctx.log, name);
      const portrait = () => {
        const ctx = new FakeContext();
        shiba.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C });
        return ctx.log;
      };
      assert.deepEqual(portrait(), portrait());
    }, { random: true });
  });
});

describe('portrait', () => {
  test('the calm open-eyed face with the "w" mouth, inside the 96 box, whatever the pet is doing', () => {
    const portrait = (ctx) => shiba.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C });
    const moved = new FakeContext();
    assertKeepsContext(moved, () => portrait(moved), {
      own: [{ op: 'translate', args: [48, 52.8] }, { op: 'scale', args: [1.5 * 1.16, 1.5 * 1.08] }],
    });
    const ctx = new FakeContext();
    portrait(ctx);
    assert.equal(openEyes(ctx).length, 2);
    assert.equal(fills(ctx, SWEAT).length, 0);
    assert.equal(neckFur(ctx).length, 0, 'no neck');
    const mouth = strokes(ctx, 2.8 * 0.62).filter((e) => e.path.filter((c) => c.type === 'quadraticCurveTo').length === 2);
    assert.equal(mouth.length, 1, 'the "w" mouth');
    for (const e of ctx.draws().filter((d) => d.op !== 'clip')) {
      for (const cmd of (e.path || []).filter((c) => c.type === 'moveTo' || c.type === 'lineTo')) {
        const p = apply(cmd.m, cmd.args[0], cmd.args[1]);
        assert.ok(p.x >= 0 && p.x <= 96 && p.y >= 0 && p.y <= 96, `${cmd.type} at ${p.x},${p.y}`);
      }
    }
  });
});

describe('registry', () => {
  test('the shiba is the second model, with its colours over the defaults', () => {
    assert.equal(registry.CHARACTERS[1], shiba);
    assert.deepEqual([shiba.id, shiba.name, shiba.desc], ['shiba', '得意柴', '趴在工位上、一脸“你懂的”']);
    assert.equal(registry.getCharacter('shiba'), shiba);
    assert.notEqual(registry.getCharacter('Shiba'), shiba);
    const model = models.getModel('shiba');
    assert.deepEqual(model.style, { ...S.STYLE, character: 'shiba' });
    assert.equal(model.style.body, '#eed79d');
  });
});
