// Context hygiene of whole frames, failing character hooks, and deterministic output.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hygieneViolations, GUARDED_OPS } from './fakes/canvas.mjs';
import { doodle, models, params, makeRenderer, fakeCharacter, lookup } from './doodle-fixture.mjs';
import { withoutClocks } from './fakes/no-clock.mjs';

const { applyStyle, currentStyle } = doodle;

const FRAMES = [
  ['busy with a lit key', { lastKey: 'A', keyAge: 0.05, clickAge: 0.1, mouseX: 0.4 }],
  ['busy with a floating cap', { lastKey: 'F5', keyAge: 0.2 }],
  ['daze', { state: 'daze', lastKey: 'Sh', keyAge: 0.05 }],
  ['muyu', { state: 'muyu' }],
  ['muyu with a rest bubble', { state: 'muyu', restText: '该歇五分钟了吧？先喘口气再敲！', restAge: 0.1 }],
];

function sameState(a, b) {
  return JSON.stringify(a) === JSON.stringify(b);
}

test('every frame leaves the context as it found it, each guarded step inside its own save', () => {
  applyStyle(models.getModel('classic').style);
  for (const cached of [false, true]) {
    const { r, ctx } = makeRenderer({ cached, random: () => 0.3 });
    r.render(0.4, params({ state: 'muyu' })); // smoke and layers in place
    for (const [name, p] of FRAMES) {
      const before = ctx.snapshot();
      ctx.clearLog();
      r.render(1 / 60, params(p));
      const what = `${name}${cached ? ' (cached)' : ''}`;
      assert.ok(sameState(ctx.snapshot(), before), `${what}: state changed`);
      assert.equal(ctx.unbalancedRestores, 0, what);
      const saves = ctx.log.filter((e) => e.op === 'save').length;
      assert.equal(saves, ctx.log.filter((e) => e.op === 'restore').length, `${what}: saves and restores`);
      // Cached, the head and arms come from layers: fewer steps run on the frame itself.
      assert.ok(saves > (cached ? 10 : 20), `${what}: steps are saved one by one (${saves})`);
      assert.deepEqual(hygieneViolations(ctx, 0), [], `${what}: guarded change outside a save`);
      // At the top level: the clear, the tilted scene, then the bubble (with its text measuring).
      // Inside the scene only the tilt itself changes guarded settings at the scene's level; every
      // drawing step saves its own.
      const tops = ctx.log.flatMap((e, i) => (e.op === 'save' && e.depth === 0 ? [i] : []));
      assert.ok(tops.length >= (p.restText ? 3 : 2), what);
      const scene = ctx.log.slice(tops[1], tops[2] ?? ctx.log.length);
      const guarded = (e) => (e.op === 'set' && !['fillStyle', 'strokeStyle', 'font', 'textAlign', 'textBaseline'].includes(e.prop)) || GUARDED_OPS.has(e.op);
      assert.deepEqual(scene.filter((e) => e.depth === 1 && guarded(e)).map((e) => e.op), ['translate', 'rotate', 'translate'], what);
    }
  }
  applyStyle(null);
});

// A character whose hook leaves the context in a mess and then throws.
function messy(where) {
  const fail = (ctx) => {
    ctx.save();
    ctx.save();
    ctx.translate(5, 5);
    ctx.globalAlpha = 0.2;
    ctx.lineWidth = 9;
    ctx.beginPath();
    ctx.rect(0, 0, 1, 1);
    ctx.clip();
    throw new Error(`${where} failed`);
  };
  return fakeCharacter({
    drawBodyDetail: (ctx) => where === 'drawBodyDetail' && fail(ctx),
    idleAction: () => {
      if (where === 'idleAction') throw new Error('idleAction failed');
      return null;
    },
    drawHead: (info) => (where === 'drawHead' ? fail(info.ctx) : undefined),
  });
}

test('a throwing character hook ends the frame with the context and colour set unchanged', () => {
  applyStyle({ character: 'fake', ink: '#222222' });
  const colours = currentStyle();
  for (const where of ['drawBodyDetail', 'idleAction', 'drawHead']) {
    for (const cached of [false, true]) {
      let mod = messy(where);
      const { r, ctx } = makeRenderer({ cached, characters: () => mod });
      const before = ctx.snapshot();
      assert.throws(() => r.render(0.02, params({ state: 'daze' })), new RegExp(`${where} failed`));
      assert.ok(sameState(ctx.snapshot(), before), `${where}: context changed`);
      assert.equal(ctx.saveDepth, 0);
      assert.equal(ctx.clipDepth, 0);
      assert.equal(currentStyle(), colours);
      // The next frame draws normally, tilted once, at full opacity.
      mod = fakeCharacter();
      ctx.clearLog();
      r.render(0.02, params({ lastKey: 'F1', keyAge: 0.1 }));
      const cap = ctx.draws().find((d) => d.op === 'fillText' && d.args[0] === 'F1');
      assert.equal(cap.state.globalAlpha, 1);
      assert.equal(cap.state.clipDepth, 0);
      assert.equal(ctx.saveDepth, 0);
    }
  }
  applyStyle(null);
});

test('a hook that saves or changes settings without restoring does not reach the later steps', () => {
  applyStyle(null);
  const mod = fakeCharacter({
    drawHead(info) {
      info.ctx.save();
      info.ctx.globalAlpha = 0.1;
      info.ctx.scale(3, 3);
    },
  });
  const { r, ctx } = makeRenderer({ characters: lookup(mod) });
  ctx.clearLog();
  r.render(0.02, params({ lastKey: 'F1', keyAge: 0.2 }));
  const cap = ctx.draws().find((d) => d.op === 'fillText' && d.args[0] === 'F1');
  assert.equal(cap.state.globalAlpha, 1);
  assert.ok(Math.abs(Math.hypot(cap.state.transform[0], cap.state.transform[1]) - 1) < 1e-9);
  assert.equal(ctx.saveDepth, 0);
});

test('a character cannot change the colour set it is handed', () => {
  applyStyle({ body: '#fefefe' });
  const colours = currentStyle();
  const mod = fakeCharacter({
    drawHead(info) {
      info.C.body = '#ff0000';
    },
  });
  const { r, ctx } = makeRenderer({ characters: lookup(mod) });
  assert.throws(() => r.render(0.02, params()), TypeError);
  assert.equal(currentStyle(), colours);
  assert.equal(currentStyle().body, '#fefefe');
  assert.equal(ctx.saveDepth, 0);
  applyStyle(null);
});

test('a throwing knock callback leaves the context balanced', () => {
  const { r, ctx } = makeRenderer();
  const before = ctx.snapshot();
  assert.throws(() => r.render(0.5, params({ state: 'muyu', onKnock: () => { throw new Error('no sound'); } })), /no sound/);
  assert.ok(sameState(ctx.snapshot(), before));
});

test('the same inputs draw the same frames', () => {
  applyStyle(models.getModel('classic').style);
  const run = () => {
    let seed = 7;
    const random = () => ((seed = (seed * 48271) % 2147483647) / 2147483647);
    const { r, ctx } = makeRenderer({ w: 221, random });
    const out = [];
    const script = [
      ...Array.from({ length: 20 }, (_, i) => params({ lastKey: i % 2 ? 'K' : 'Esc', keyAge: (i % 5) * 0.03, headX: 0.3 })),
      ...Array.from({ length: 10 }, () => params({ state: 'daze' })),
      ...Array.from({ length: 40 }, (_, i) => params({ state: 'muyu', restText: i > 20 ? '再不动，屁都要排队出厂了！' : null, restAge: (i - 20) * 0.03 })),
    ];
    for (const p of script) {
      ctx.clearLog();
      r.render(1 / 30, p);
      out.push(JSON.stringify(ctx.draws()));
    }
    return out;
  };
  const a = run();
  const b = run();
  assert.equal(a.length, b.length);
  a.forEach((frame, i) => assert.equal(frame, b[i], `frame ${i}`));
  // And the frames do differ over time: the picture is animated.
  assert.notEqual(a[30], a[69]);
  applyStyle(null);
});

test('render reads no clock', () => {
  withoutClocks(() => {
    const { r } = makeRenderer({ cached: true });
    for (const [, p] of FRAMES) r.render(0.02, params(p));
  });
});
