import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, vertices } from './fakes/canvas.mjs';
import { makeRenderer, params, doodle, models } from './doodle-fixture.mjs';
import { H, U, W, assertKeepsContext, characterHarness } from './character-harness.mjs';

const { getCharacter } = await import('../../ui/characters/index.js');

const RX = 0.212 * W;
const RY = 0.2 * H;
const C = { ...doodle.DEFAULT_STYLE, ...models.getModel('cat').style };
const EYE_X = 0.406 * RX;
const EYE_Y = -0.1 * RY;
const MY = 0.5 * RY;
const EPS = 1e-9;

const near = (a, b, eps = EPS) => Math.abs(a - b) <= eps;
const assertNear = (got, want, label, eps = EPS) => assert.ok(near(got, want, eps), `${label}: ${got} vs ${want}`);

// Daze by default, with the pointer off-centre: the cat's eyes must not follow it.
const {
  module: { ACTIONS, STYLE },
  character: cat,
  headInfo,
  draw,
} = await characterHarness('cat', { C, t: 1, daze: true, p: { headX: 0.7, headY: -0.4, intensity: 0 } });

// The act of daze number `epoch` at `stateAge`, as the renderer would get it.
const dazeAct = (epoch, stateAge) => cat.idleAction({ daze: true, muyu: false, stateAge, idleEpoch: epoch, t: 0 });
// The act of `id` at progress k (0..1) of its first daze.
const actAt = (id, k) => {
  const i = ACTIONS.findIndex((a) => a.id === id);
  return dazeAct(i, 0.7 + k * ACTIONS[i].dur);
};
const drawAct = (id, k = 0.5) => draw({ act: actAt(id, k) });

// What the eye on side sx looks like, read from the recorded calls: a dot (ink disc at the eye), a
// wide eye (white disc outlined), or a line look (a stroke starting left of the eye centre),
// given by the control point's drop below the end points, in ry.
function eyeAt(ctx, sx) {
  const x = sx * EYE_X;
  for (const e of ctx.draws()) {
    const [first, second] = e.path;
    if (!first) continue;
    if (first.type === 'arc' && near(first.args[0], x, 1e-6)) {
      if (e.op === 'fill' && e.state.fillStyle === C.ink && near(first.args[1], EYE_Y)) return { look: 'dot', r: first.args[2] };
      if (e.op === 'fill' && e.state.fillStyle === '#ffffff') return { look: 'wide' };
    }
    if (e.op === 'stroke' && first.type === 'moveTo' && second?.type === 'quadraticCurveTo' && near(second.args[0], x, 1e-6) &&
      e.state.strokeStyle === C.ink && first.args[0] < x && Math.abs(first.args[1] - EYE_Y) < 0.05 * RY) {
      const drop = (second.args[1] - first.args[1]) / RY;
      const halfWidth = (x - first.args[0]) / RX;
      return { look: 'line', drop: Math.round(drop * 1000) / 1000, halfWidth: Math.round(halfWidth * 1000) / 1000 };
    }
  }
  return { look: 'none' };
}
const CLOSED = { look: 'line', drop: 0.1, halfWidth: 0.13 };
const HAPPY = { look: 'line', drop: -0.14, halfWidth: 0.13 };
const SLIT = { look: 'line', drop: 0.06, halfWidth: 0.13 };
const PEEK = { look: 'line', drop: 0.06, halfWidth: 0.09 };
const isDot = (e) => e.look === 'dot';

// The mouth stroke that spans the mouth line: [left end y, right end y] relative to my, in ry.
function mouthEnds(ctx) {
  const e = ctx.draws().find((d) => d.op === 'stroke' && d.state.strokeStyle === C.ink && d.path[0]?.type === 'moveTo' &&
    d.path[0].args[0] < -0.15 * RX && Math.abs(d.path[0].args[1] - MY) < 0.05 * RY);
  if (!e) return null;
  const last = e.path.at(-1).args;
  return [(e.path[0].args[1] - MY) / RY, (last.at(-1) - MY) / RY].map((v) => Math.round(v * 1000) / 1000);
}

const sweatFills = (ctx) => ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === '#9dd4f5');

describe('idle actions', () => {
  test('one action per entry into daze, in a fixed order that wraps after twelve', () => {
    assert.deepEqual(ACTIONS.map((a) => a.id), [
      'happy', 'laugh', 'smug', 'yawn', 'peek', 'wink', 'tongue', 'pout', 'surprise', 'curious', 'lookAround', 'earFlick',
    ]);
    const playing = (epoch) => dazeAct(epoch, 1.0).id;
    assert.equal(playing(0), 'happy', 'the first daze');
    assert.equal(playing(11), 'earFlick', 'the twelfth');
    assert.equal(playing(12), 'happy', 'the thirteenth');
    assert.equal(playing(-1), 'earFlick', 'an epoch below zero wraps to the end of the list');
    assert.equal(playing(25), 'laugh');
  });

  test('each action waits 0.7 s, then plays once for its length, fading in and out', () => {
    ACTIONS.forEach((a, epoch) => {
      assert.equal(dazeAct(epoch, 0), null, `${a.id} at once`);
      assert.equal(dazeAct(epoch, 0.699), null, `${a.id} before the lead`);
      const start = dazeAct(epoch, 0.7);
      assert.equal(start.id, a.id);
      assert.equal(start.k, 0);
      assert.equal(start.env, 0);
      assert.equal(start.label, a.label);
      const end = dazeAct(epoch, 0.7 + a.dur - 1e-6);
      assert.ok(end && end.k < 1 && end.env < 0.01, `${a.id} just before its end`);
      assert.equal(dazeAct(epoch, 0.7 + a.dur), null, `${a.id} at its end`);
      assert.equal(dazeAct(epoch, 60), null, `${a.id} long after`);
      assert.equal(dazeAct(epoch, 0.7 + 0.5 * a.dur).env, 1, `${a.id} at full strength in the middle`);
    });
  });

  test('no act while typing; a knocking nod in muyu', () => {
    assert.equal(cat.idleAction({ muyu: false, daze: false, t: 3, stateAge: 2, idleEpoch: 0 }), null);
    const knock = cat.idleAction({ muyu: true, daze: false, t: 1.1 * 0.34, glance: 0, glanceSide: 0 });
    assert.equal(knock.id, 'knock');
    assertNear(knock.bob, 1, 'the nod peaks at beat phase 0.34');
    assertNear(knock.rot, 0.028, 'nod');
    const peek = cat.idleAction({ muyu: true, daze: false, t: 0, glance: 1, glanceSide: -1 });
    assert.equal(peek.id, 'muyuPeek');
    assert.ok(peek.rot < 0 && peek.dx < 0, 'the head turns toward the glance');
  });

  test('head motion: expression actions keep the head still, curious only tilts it', () => {
    for (const id of ['happy', 'laugh', 'tongue', 'pout', 'surprise']) {
      const a = actAt(id, 0.5);
      assert.deepEqual([a.dx, a.dy, a.rot], [0, 0, 0], id);
    }
    const curious = actAt('curious', 0.5);
    assert.deepEqual([curious.rot, curious.dx, curious.dy], [-0.12, -0.008, 0.004]);
    const peek = actAt('peek', 0.5);
    assert.deepEqual([peek.rot, peek.dx, peek.dy], [0.115, 0.012, 0.004]);
    assertNear(actAt('lookAround', 0.25).rot, 0.14, 'looking around, at a quarter');
  });
});

describe('face', () => {
  test('the resting daze face blinks every 4.3 s; an action holds its own face without blinking', () => {
    const blinking = draw({ t: 4.3 + 0.065 });
    assert.deepEqual([eyeAt(blinking.ctx, -1), eyeAt(blinking.ctx, 1)], [CLOSED, CLOSED]);
    const open = draw({ t: 4.3 + 0.2 });
    assert.ok(isDot(eyeAt(open.ctx, -1)) && isDot(eyeAt(open.ctx, 1)));
    const curious = draw({ t: 4.3 + 0.065, act: actAt('curious', 0.5) });
    assert.ok(isDot(eyeAt(curious.ctx, -1)), 'no blink during an action');
  });

  test('wink closes the left eye and keeps the right a dot; smug squints both and raises the right corner', () => {
    const wink = drawAct('wink');
    assert.deepEqual(eyeAt(wink.ctx, -1), CLOSED);
    assert.ok(isDot(eyeAt(wink.ctx, 1)));
    assert.deepEqual(mouthEnds(wink.ctx), [-0.02, 0.004], 'the left corner raised');
    const smug = drawAct('smug');
    assert.deepEqual([eyeAt(smug.ctx, -1), eyeAt(smug.ctx, 1)], [SLIT, SLIT]);
    assert.deepEqual(mouthEnds(smug.ctx), [0.004, -0.02], 'the right corner raised');
  });

  test('the looks of the other actions', () => {
    const happy = drawAct('happy');
    assert.deepEqual([eyeAt(happy.ctx, -1), eyeAt(happy.ctx, 1)], [HAPPY, HAPPY]);
    const peek = drawAct('peek');
    assert.deepEqual(eyeAt(peek.ctx, 1), PEEK, 'the peeking eye is on the act\'s side');
    assert.ok(isDot(eyeAt(peek.ctx, -1)));
    const surprise = drawAct('surprise');
    assert.deepEqual(eyeAt(surprise.ctx, -1), { look: 'wide' });
    const pout = drawAct('pout');
    // The black brows: ink lines from 0.18 rx either side of the middle.
    const angryBrows = (ctx) => ctx.draws().filter((d) => d.op === 'stroke' && d.state.strokeStyle === C.ink)
      .flatMap((d) => d.path.filter((c, i) => c.type === 'moveTo' && d.path[i + 1]?.type === 'lineTo' && near(Math.abs(c.args[0]), 0.18 * RX, 1e-6)))
      .map((c) => Math.sign(c.args[0]));
    assert.deepEqual(angryBrows(pout.ctx), [-1, 1], 'two black brows while pouting');
    assert.deepEqual(angryBrows(drawAct('pout', 0.999).ctx), [], 'the brows fade out with the envelope');
  });

  test('the extra blush follows the envelope, written with three decimals', () => {
    const blushes = (ctx) => ctx.draws().filter((d) => d.op === 'fill' && String(d.state.fillStyle).startsWith('rgba(238, 120, 110,'))
      .flatMap((d) => d.path.filter((c) => c.type === 'ellipse').map((c) => [Math.sign(c.args[0]), d.state.fillStyle]));
    assert.deepEqual(blushes(drawAct('happy').ctx), [[-1, 'rgba(238, 120, 110, 0.180)'], [1, 'rgba(238, 120, 110, 0.180)']]);
    assert.deepEqual(blushes(draw({}).ctx), [], 'none on the resting face');
  });

  test('muyu: the eye on the glance side peeks and that mouth corner rises; without a glance both eyes close', () => {
    for (const side of [-1, 1]) {
      const { ctx } = draw({ muyu: true, daze: false, glance: 0.8, glanceSide: side });
      assert.deepEqual(eyeAt(ctx, side), PEEK, `peeking eye on side ${side}`);
      assert.ok(isDot(eyeAt(ctx, -side)), 'the other eye stays a dot');
      const ends = mouthEnds(ctx);
      assert.equal(side < 0 ? ends[0] : ends[1], -0.02, 'the glance-side corner raised');
    }
    for (const glance of [0, 0.02]) {
      const { ctx } = draw({ muyu: true, daze: false, glance, glanceSide: -1, t: 0.2 });
      assert.deepEqual([eyeAt(ctx, -1), eyeAt(ctx, 1)], [CLOSED, CLOSED], `glance ${glance}`);
    }
  });

  test('typing narrows the dot eyes with intensity and never closes them', () => {
    for (const [intensity, factor] of [[0, 0.8075], [1, 0.65], [5, 0.65], [-2, 0.8075]]) {
      for (const t of [1, 4.3 + 0.065]) {
        const { ctx } = draw({ daze: false, p: { intensity }, t });
        for (const sx of [-1, 1]) {
          const eye = eyeAt(ctx, sx);
          assert.equal(eye.look, 'dot', `intensity ${intensity}, t ${t}`);
          assertNear(eye.r, 0.055 * RX * factor, `radius at intensity ${intensity}`);
        }
      }
    }
  });

  test('a sweat drop only above intensity 0.265, growing to full size at 1', () => {
    for (const intensity of [0, 0.25, 0.265]) {
      assert.equal(sweatFills(draw({ daze: false, p: { intensity } }).ctx).length, 0, `intensity ${intensity}`);
    }
    assert.equal(sweatFills(draw({ daze: true, p: { intensity: 1 } }).ctx).length, 0, 'no sweat outside busy');
    const full = sweatFills(draw({ daze: false, p: { intensity: 1 } }).ctx);
    assert.equal(full.length, 1);
    assertNear(full[0].path[0].args[0], 0.72 * RX, 'drop at the right temple');
    assertNear(full[0].path[0].args[1], -0.34 * RY - 1.9 * 0.06 * RX, 'full-size drop');
    assert.equal(sweatFills(draw({ daze: false, p: { intensity: 0.27 } }).ctx).length, 1);
  });

  test('the ears flick mirror-wise during earFlick only', () => {
    const tip = (ctx, side) => {
      const ear = ctx.draws().find((d) => d.op === 'fill' && d.path.length === 6 && Math.sign(d.path[0].args[0]) === side);
      return ear.path[1].args[2];
    };
    const rest = draw({});
    const flick = drawAct('earFlick', 1 / 12);
    // At k = 1/12 the flick is at its first peak: sin(6π k) = 1.
    const shift = 0.1 * RX * actAt('earFlick', 1 / 12).env;
    assertNear(tip(flick.ctx, 1) - tip(rest.ctx, 1), shift, 'right tip');
    assertNear(tip(flick.ctx, -1) - tip(rest.ctx, -1), -shift, 'left tip');
    assert.ok(shift > 0);
  });

  test('the head: wide blob with three crown stripes, a pink nose; drawHead returns nothing', () => {
    const { ctx, result } = draw({});
    assert.equal(result, undefined);
    const head = ctx.draws().find((d) => d.op === 'fill' && vertices(d.path).length === 27);
    const xs = vertices(head.path).map((p) => Math.abs(p.x));
    assert.ok(Math.max(...xs) > 1.1 * RX && Math.max(...xs) < 1.2 * RX, 'the face is wider than rx');
    assert.equal(head.state.fillStyle, STYLE.lineTint);
    const stripes = ctx.draws().filter((d) => d.op === 'stroke' && d.state.strokeStyle === STYLE.stripe && d.path[1].type === 'lineTo');
    assert.equal(stripes.length, 1);
    const starts = stripes[0].path.filter((c) => c.type === 'moveTo');
    assert.deepEqual(starts.map((c) => Math.round(c.args[0] / (0.12 * RX))), [-1, 0, 1]);
    starts.forEach((c) => assertNear(c.args[1], -0.94 * RY, 'stripes start high on the crown'));
    assertNear(stripes[0].state.lineWidth, 0.045 * RX, 'stripe width follows the head');
    assert.equal(ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === STYLE.nose).length, 1);
  });
});

describe('tail', () => {
  const body = (rot) => ({ x: 140, y: 150, rx: 70, ry: 36, rot, seed: 2.3, path: null });

  test('drawn in the body\'s unrotated axes, whatever its rotation: a navy-outlined white tube', () => {
    const runs = [0, -0.05, 0.8].map((rot) => {
      const ctx = new FakeContext();
      cat.drawBodyDetail(ctx, W, H, U, { breathe: 0, body: body(rot) });
      return ctx.draws();
    });
    assert.deepEqual(runs[1].map((d) => d.path), runs[0].map((d) => d.path));
    assert.deepEqual(runs[2].map((d) => d.path), runs[0].map((d) => d.path));
    const [outline, fur] = runs[0];
    assert.deepEqual([outline.state.strokeStyle, fur.state.strokeStyle], [STYLE.ink, STYLE.body]);
    assertNear(outline.state.lineWidth, 0.045 * W + 2 * 2.8 * U, 'outline width');
    assertNear(fur.state.lineWidth, 0.045 * W, 'tube width');
    const b = body(0);
    assert.deepEqual(outline.path[0].args, [b.x + 0.9 * b.rx, b.y - 0.55 * b.ry]);
    assert.deepEqual(outline.path.at(-1).args.slice(2), [b.x + 1.36 * b.rx, b.y - 1.72 * b.ry]);
  });

  test('nothing without a body', () => {
    const ctx = new FakeContext();
    cat.drawBodyDetail(ctx, W, H, U, { breathe: 0 });
    cat.drawBodyDetail(ctx, W, H, U, undefined);
    assert.equal(ctx.log.length, 0);
  });
});

describe('context and determinism', () => {
  const looks = {
    busy: { daze: false, p: { intensity: 1 } },
    'daze, resting': {},
    'muyu, closed': { muyu: true, daze: false },
    'muyu, peeking': { muyu: true, daze: false, glance: 1, glanceSide: 1 },
    ...Object.fromEntries(ACTIONS.map((a) => [a.id, { act: actAt(a.id, 0.4) }])),
  };

  test('every look, the tail and the portrait put the context back and keep each step\'s settings to itself', () => {
    for (const [name, over] of Object.entries(looks)) {
      const info = headInfo(over);
      assertKeepsContext(info.ctx, () => cat.drawHead(info), { what: name });
      assert.ok(info.ctx.draws().length > 12, name);
    }
    const ctx = new FakeContext();
    assertKeepsContext(ctx, () => cat.drawBodyDetail(ctx, W, H, U, { breathe: 0, body: { x: 1, y: 2, rx: 3, ry: 4, rot: 0 } }), {
      wrapped: false,
    });
    const pctx = new FakeContext();
    assertKeepsContext(pctx, () => cat.drawPortrait({ ctx: pctx, cx: 48, cy: 52.8, S: 96, u: 1, C }), {
      own: [{ op: 'translate', args: [48, 52.8] }],
    });
  });

  test('the same input draws the same calls; the pointer does not move the eyes', () => {
    const record = (over) => {
      const { ctx } = draw(over);
      return JSON.stringify(ctx.log.map(({ op, args, prop, value }) => [op, args, prop, value]));
    };
    for (const over of Object.values(looks)) assert.equal(record(over), record(over));
    assert.equal(record({ p: { headX: -1, headY: 1, intensity: 0 } }), record({ p: { headX: 1, headY: -1, intensity: 0 } }));
  });

  test('the portrait is the resting face at card size around its centre', () => {
    const ctx = new FakeContext();
    cat.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C });
    const dots = ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === C.ink && d.path[0].type === 'arc');
    assert.equal(dots.length, 2);
    dots.forEach((d, i) => {
      assertNear(d.state.transform[4], 48, 'centred across');
      assertNear(d.path[0].args[0], (i ? 1 : -1) * 0.406 * 0.3 * 96, 'eye spacing from the card\'s head radius');
      assertNear(d.path[0].args[2], 0.055 * 0.3 * 96, 'unstrained dot');
    });
    const lines = ctx.draws().filter((d) => d.op === 'stroke').map((d) => d.state.lineWidth);
    assert.ok(lines.includes(3.4 * 0.62) && lines.includes(2.4 * 0.62), 'thinner lines on the card');
  });
});

describe('in the scene', () => {
  const inkOf = (draws, widthU, u) => draws.filter((d) => d.op === 'stroke' && near(d.state.lineWidth, widthU * u, 1e-9)).map((d) => d.state.strokeStyle);

  for (const cached of [false, true]) {
    test(`the whole scene's ink turns navy with the cat and back with the cow (${cached ? 'static layers' : 'direct'})`, () => {
      const { r, ctx } = makeRenderer({ w: 204, cached });
      const u = 1;
      const frame = (model, state = 'busy') => {
        doodle.applyStyle(models.getModel(model).style);
        ctx.log.length = 0;
        r.render(1 / 60, params({ state }));
        // The static layers are drawn again for a new colour set; take what this frame drew there.
        const layer = r.layers ? r.layers.plain.getContext('2d') : null;
        const layerDraws = layer ? layer.draws() : [];
        if (layer) layer.log.length = 0;
        if (cached) assert.ok(layerDraws.length > 0, 'the layers follow the colour set');
        return [...ctx.draws(), ...layerDraws];
      };
      try {
        const catDraws = frame('cat');
        assert.deepEqual(new Set(inkOf(catDraws, 4.2, u)), new Set([STYLE.ink]), 'body outline');
        assert.ok(inkOf(catDraws, 2.4, u).includes(STYLE.ink), 'desk edge or pad');
        assert.ok(catDraws.some((d) => d.state.strokeStyle === STYLE.stripe), 'the cat\'s own head');
        const cowDraws = frame('classic');
        assert.ok(!cowDraws.some((d) => d.state.strokeStyle === STYLE.ink || d.state.fillStyle === STYLE.ink), 'no navy left');
        assert.deepEqual(new Set(inkOf(cowDraws, 4.2, u)), new Set([doodle.DEFAULT_STYLE.ink]));
        const again = frame('cat', 'daze');
        assert.ok(inkOf(again, 2.4, u).includes(STYLE.ink), 'navy again in daze');
      } finally {
        doodle.applyStyle(null);
      }
    });
  }

  test('the registry lists the cat with its own style, and the renderer draws the tail right after the body', () => {
    assert.equal(getCharacter('cat'), cat);
    assert.deepEqual([cat.id, cat.name, cat.desc], ['cat', '小橘', '豆豆眼小胖猫，常驻腮红']);
    const { r, ctx } = makeRenderer({ w: 204 });
    doodle.applyStyle(models.getModel('cat').style);
    try {
      r.render(1 / 60, params({ state: 'daze', stateAge: 1.5, idleEpoch: 4 }));
      const draws = ctx.draws();
      const bodyAt = draws.findIndex((d) => d.op === 'stroke' && near(d.state.lineWidth, 4.2));
      const tube = draws[bodyAt + 1];
      assert.ok(near(tube.state.lineWidth, 0.045 * 204 + 5.6), 'the tail\'s outline right after the body');
    } finally {
      doodle.applyStyle(null);
    }
  });
});
