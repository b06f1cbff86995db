// The scene renderer's frame, clocks, sizing, colour set, keyboard, mouse and static layers.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  doodle, models, params, makeRenderer, fakeCharacter, lookup, near, devicePoint, untilt, FakeCanvas, FakeContext,
} from './doodle-fixture.mjs';
import { FakeResizeObserver } from './fakes/canvas.mjs';

const { applyStyle, currentStyle, DEFAULT_STYLE, keyWorld, keyQuad, KEY_LABELS, KB_LAYOUT, drawPortrait } = doodle;

// What a frame's drawing calls show, by what each step alone paints; anything else is left out.
// The fake character marks its body detail and head with colours of their own.
const DETAIL_MARK = '#0000aa';
const HEAD_MARK = '#00aa00';
function whatIsDrawn(d, C) {
  const s = d.state;
  if (d.op === 'clearRect') return 'clear';
  if (d.op === 'fillText') return s.font.startsWith('600 7px') ? 'floating cap' : null;
  if (d.op === 'stroke') {
    if (s.strokeStyle === C.body) return 'arm';
    if (s.strokeStyle === '#c99a5b') return 'mallet';
    if (s.strokeStyle === C.ink && s.lineWidth === 4.2) return 'body';
    if (s.strokeStyle === C.ink && s.globalAlpha < 1) return 'knock lines';
    return null;
  }
  if (d.op !== 'fill' && d.op !== 'fillRect') return null;
  const named = {
    [DETAIL_MARK]: 'body detail', [HEAD_MARK]: 'head', [C.desk]: 'desk', [C.pad]: 'pad', [C.mouse]: 'mouse',
    [C.muyu]: 'wooden fish', [C.kbBody]: 'keyboard', '#fff5e6': 'bubble',
  };
  if (named[s.fillStyle]) return named[s.fillStyle];
  if (s.fillStyle === C.keyPressed && s.globalAlpha < 1) return 'key flash';
  if (/^rgba\(255,255,255,/.test(s.fillStyle)) return 'smoke';
  return null;
}

function drawnOrder(ctx) {
  const C = DEFAULT_STYLE;
  const order = [];
  for (const d of ctx.draws()) {
    const what = whatIsDrawn(d, C);
    if (what !== null && what !== order.at(-1)) order.push(what);
  }
  return order;
}

test('a frame paints its parts bottom to top, the character\'s at their places', () => {
  applyStyle(null);
  const mod = fakeCharacter({
    drawBodyDetail: (ctx) => {
      ctx.fillStyle = DETAIL_MARK;
      ctx.fillRect(0, 0, 1, 1);
    },
    drawHead: ({ ctx }) => {
      ctx.fillStyle = HEAD_MARK;
      ctx.fillRect(-1, -1, 2, 2);
      return { smokeTip: { x: 0, y: 0 } };
    },
  });
  const frame = (dt, p) => {
    const { r, ctx } = makeRenderer({ characters: lookup(mod) });
    r.render(dt, params(p));
    return { r, ctx, order: drawnOrder(ctx) };
  };
  // In muyu at t = 0.4 the knock lines show; the cigarette smokes and the bubble is up.
  const muyu = frame(0.4, { state: 'muyu', restText: '歇一下', restAge: 1 });
  assert.deepEqual(muyu.order, [
    'clear', 'body', 'body detail', 'desk', 'pad', 'wooden fish', 'keyboard', 'arm', 'mallet', 'arm', 'knock lines',
    'head', 'smoke', 'bubble',
  ]);
  // Typing: the flash over a cap lies under the head, a floating cap of a key the keyboard lacks over it.
  assert.deepEqual(frame(0.02, { lastKey: 'A', keyAge: 0.1 }).order, [
    'clear', 'body', 'body detail', 'desk', 'pad', 'mouse', 'keyboard', 'arm', 'key flash', 'head',
  ]);
  assert.deepEqual(frame(0.02, { lastKey: 'F12', keyAge: 0.2 }).order, [
    'clear', 'body', 'body detail', 'desk', 'pad', 'mouse', 'keyboard', 'arm', 'head', 'floating cap',
  ]);
  // Cleared first, in device pixels; everything but the bubble tilted, the bubble upright.
  const draws = muyu.ctx.draws();
  assert.deepEqual(draws[0].state.transform, [1, 0, 0, 1, 0, 0]);
  const tilted = draws.filter((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.desk);
  near(Math.atan2(tilted[0].state.transform[1], tilted[0].state.transform[0]), -0.07, 1e-12, 'desk tilt');
  const paper = draws.find((d) => d.op === 'fill' && d.state.fillStyle === '#fff5e6');
  near(paper.state.transform[1], 0, 1e-12, 'bubble rotation');
});

const W = 204;

test('the arms reach the paw and mouse of this frame, not of the one before', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  r.render(0.02, params({ lastKey: 'Esc', keyAge: 0, mouseX: 1 }));
  const tubes = ctx.draws().filter((d) => d.op === 'stroke' && d.state.strokeStyle === DEFAULT_STYLE.body);
  const ends = tubes.map((d) => d.path.at(-1).args.slice(-2));
  assert.ok(r.mouseOffset.x > 1 && r.hand.x > 0.9 * W, 'the first frame moved both from where they rest');
  assert.deepEqual(ends, [[0.153 * W + r.mouseOffset.x, 0.76 * W + r.mouseOffset.y], [r.hand.x, r.hand.y + 3.4]]);
});

test('clocks: t follows the speed, stateAge and idleEpoch follow the shown state, overrides win', () => {
  applyStyle(null);
  const seen = [];
  const mod = fakeCharacter({ idleAction: (info) => (seen.push(info), null) });
  const { r } = makeRenderer({ characters: lookup(mod) });
  r.render(0.05, params({ state: 'daze', speed: 0.8 }));
  assert.equal(r.t, 0.05 * 0.8);
  assert.deepEqual([seen[0].stateAge, seen[0].idleEpoch], [0, 0]);
  r.render(0.05, params({ state: 'daze', speed: 1.25 }));
  near(r.t, 0.04 + 0.0625, 1e-12, 't');
  assert.equal(seen[1].stateAge, 0.05); // unscaled
  for (const state of ['busy', 'daze', 'muyu', 'daze']) r.render(0.02, params({ state }));
  assert.equal(r.idleEpoch, 2);
  assert.equal(seen.at(-1).stateAge, 0);
  r.render(0.02, params({ state: 'daze', stateAge: 7.5, idleEpoch: 11 }));
  assert.deepEqual([seen.at(-1).stateAge, seen.at(-1).idleEpoch], [7.5, 11]);
  // Non-finite overrides are ignored; the renderer's own counts went on underneath.
  r.render(0.02, params({ state: 'daze', stateAge: NaN, idleEpoch: Infinity }));
  near(seen.at(-1).stateAge, 0.04, 1e-12, 'own stateAge');
  assert.equal(seen.at(-1).idleEpoch, 2);
});

test('busy, daze, busy, daze gives idleEpoch 0 and then 1; a first daze frame gives 0 and 0', () => {
  const { r } = makeRenderer();
  const epochs = [];
  for (const state of ['busy', 'daze', 'busy', 'daze']) {
    r.render(0.02, params({ state }));
    epochs.push(r.idleEpoch);
  }
  assert.deepEqual(epochs, [-1, 0, 0, 1]);
});

test('a parent without width draws nothing, keeps the picture and stops the smoothing', () => {
  const { r, ctx, parent } = makeRenderer();
  r.render(0.02, params({ mouseX: 1 }));
  const mouse = { ...r.mousePos };
  parent.clientWidth = 0;
  r.resize();
  ctx.clearLog();
  r.render(0.05, params({ mouseX: 1, state: 'daze' }));
  assert.equal(ctx.draws().length, 0);
  assert.deepEqual(r.mousePos, mouse);
  near(r.t, 0.07, 1e-12, 't still advances');
  assert.equal(r.idleEpoch, 0);
});

test('sizing follows the parent and the device pixel ratio read at resize time', () => {
  const saved = globalThis.devicePixelRatio;
  try {
    globalThis.devicePixelRatio = 1.5;
    const { r, canvas, ctx, parent } = makeRenderer({ w: 221 });
    assert.deepEqual([canvas.width, canvas.height, r.w, r.h], [332, 332, 221, 221]);
    assert.deepEqual(ctx.snapshot().transform, [1.5, 0, 0, 1.5, 0, 0]);
    const observer = FakeResizeObserver.instances.at(-1);
    assert.deepEqual(observer.targets, [parent]);
    // The ratio alone changing is not seen until the size changes.
    globalThis.devicePixelRatio = 2;
    r.render(0.02, params());
    assert.equal(canvas.width, 332);
    parent.clientWidth = parent.clientHeight = 340;
    observer.trigger();
    assert.deepEqual([canvas.width, canvas.height, r.w, r.ratio], [680, 680, 340, 2]);
    globalThis.devicePixelRatio = 0;
    r.resize();
    assert.equal(r.ratio, 1);
  } finally {
    globalThis.devicePixelRatio = saved;
  }
});

test('useCanvas: the next frame goes to the new canvas, sized to the parent, with the clocks running on', () => {
  const { r, canvas, ctx, parent } = makeRenderer({ w: 221 });
  r.render(0.5, params());
  const next = new FakeCanvas(300, 150, parent);
  r.useCanvas(next);
  assert.deepEqual([next.width, next.height], [221, 221]);
  const drawnBefore = ctx.log.length;
  r.render(0.25, params());
  assert.equal(r.t, 0.75, 'the clocks run on');
  assert.equal(ctx.log.length, drawnBefore, 'nothing more on the old canvas');
  assert.ok(next.getContext('2d').draws().length > 0, 'the frame is on the new one');
  assert.equal(canvas.width, 221);
});

test('keyboard layout: 55 caps, 53 labels, worked cap centres and lookups', () => {
  assert.equal(KB_LAYOUT.reduce((n, row) => n + row.keys.length, 0), 55);
  assert.equal(KEY_LABELS.size, 53);
  for (const row of KB_LAYOUT) near(row.keys.reduce((s, k) => s + k[1], 0), 12, 1e-12, 'row width');
  const cases = [
    ['Esc', 0.920, 0.903],
    ['Spc', 0.683, 0.712],
    ['Sh', 0.894, 0.760],
  ];
  for (const [label, x, y] of cases) {
    const c = keyWorld(label, 300, 200);
    near(c.x / 300, x, 0.0006, `${label} x`);
    near(c.y / 200, y, 0.0006, `${label} y`);
  }
  for (const label of ['Win', 'F5', 'Ins', 'Home', '']) {
    assert.equal(keyWorld(label, 204, 204), null);
    assert.equal(keyQuad(label, 204, 204), null);
  }
  // The quad of "Esc": far edge above the near edge, left of right.
  const [a, b, c, d] = keyQuad('Esc', 204, 204);
  assert.ok(a.x < b.x && d.x < c.x && a.y < d.y && b.y < c.y);
});

test('a key lights every cap with its label for 0.35 s, in any state', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  const litCount = (p) => {
    ctx.clearLog();
    r.drawKeyboard(r.makeFrame(params(p)));
    return ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.keyPressed).length;
  };
  const cases = [
    [{ lastKey: 'Sh', keyAge: 0 }, 2],
    [{ lastKey: 'Al', keyAge: 0.2 }, 2],
    [{ lastKey: 'A', keyAge: 0.349, state: 'daze' }, 1],
    [{ lastKey: 'A', keyAge: 0.35 }, 0],
    [{ lastKey: 'A', keyAge: -0.01 }, 0],
    [{ lastKey: 'F5', keyAge: 0 }, 0],
    [{ lastKey: null, keyAge: 0 }, 0],
  ];
  for (const [p, n] of cases) assert.equal(litCount(p), n, JSON.stringify(p));
  // A whole frame in muyu still lights the cap (and draws no key flash over it).
  ctx.clearLog();
  r.render(0.02, params({ state: 'muyu', lastKey: 'Q', keyAge: 0.1 }));
  const lit = ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.keyPressed);
  assert.equal(lit.length, 1);
  assert.equal(lit[0].state.globalAlpha, 1);
});

test('cap labels are drawn upside down with the clamped and width-fitted font size', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  ctx.clearLog();
  r.drawKeyboard(r.makeFrame(params()));
  const texts = ctx.draws().filter((d) => d.op === 'fillText');
  assert.equal(texts.length, 55);
  const probe = new FakeContext();
  for (const label of ['Esc', 'Spc', ',', 'Ent', '←']) {
    const entry = texts.find((d) => d.args[0] === label);
    const [a, b, c, d] = keyQuad(label, 204, 204);
    const kw = (Math.hypot(b.x - a.x, b.y - a.y) + Math.hypot(c.x - d.x, c.y - d.y)) / 2;
    const kh = (Math.hypot(d.x - a.x, d.y - a.y) + Math.hypot(c.x - b.x, c.y - b.y)) / 2;
    let fs = Math.min(8.5, Math.max(3.4, 0.6 * kh));
    probe.font = `500 ${fs}px x`;
    const mw = probe.measureText(label).width;
    if (mw > 0.8 * kw) fs = Math.max(3.4, (fs * 0.8 * kw) / mw);
    const size = Number(/([\d.]+)px/.exec(entry.state.font)[1]);
    near(size, fs, 1e-9, `${label} font size`);
    assert.match(entry.state.font, /^500 [\d.]+px "Microsoft YaHei", "PingFang SC", sans-serif$/);
    const m = entry.state.transform;
    near(m[0], -1, 1e-12, `${label} turned`);
    near(m[4], (a.x + c.x) / 2, 1e-9, `${label} centre x`);
    near(m[5], (a.y + c.y) / 2, 1e-9, `${label} centre y`);
    assert.deepEqual([entry.state.textAlign, entry.state.textBaseline], ['center', 'middle']);
  }
});

test('the mouse eases to its clamped target and keeps easing while the wooden fish shows', () => {
  const { r } = makeRenderer({ quiet: true });
  r.render(0.02, params({ mouseX: 5, mouseY: -3 }));
  const k = 1 - Math.exp(-24 * 0.02);
  near(r.mousePos.x, 0.040 * 204 * k, 1e-9, 'first step x');
  near(r.mousePos.y, -0.058 * 204 * k, 1e-9, 'first step y');
  for (let i = 0; i < 100; i++) r.render(0.05, params({ state: 'muyu', mouseX: 5 }));
  near(r.mousePos.x, 0.040 * 204, 1e-6, 'settled x');
  near(r.mousePos.y, 0, 1e-6, 'missing mouseY counts as 0');
  const { r: r2 } = makeRenderer({ quiet: true });
  for (let i = 0; i < 100; i++) r2.render(0.05, params({ mouseX: 1, mouseY: undefined }));
  near(r2.mouseOffset.x, 0.040 * 204, 1e-6, 'mouseX 1');
  // The mouse shell is drawn around the pad's centre plus the offset.
  const ctx = new FakeContext();
  r2.drawMouseArea(r2.makeFrame(params(), { ctx }));
  const shell = ctx.draws().find((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.mouse);
  const xs = shell.path.filter((c) => c.type === 'lineTo' || c.type === 'moveTo').map((c) => devicePoint(c).x);
  near((Math.min(...xs) + Math.max(...xs)) / 2 - 204 * 0.145, 0.040 * 204, 0.4, 'shell centre');
  // In muyu the fish takes its place, at the pad's centre plus (0.030w, -0.008h).
  ctx.clearLog();
  r2.drawMouseArea(r2.makeFrame(params({ state: 'muyu' }), { ctx }));
  const draws = ctx.draws();
  assert.ok(!draws.some((d) => d.state.fillStyle === DEFAULT_STYLE.mouse));
  const fish = draws.find((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.muyu);
  const fx = fish.path.filter((c) => c.type === 'lineTo').map((c) => devicePoint(c));
  near(fx.reduce((s, p) => s + p.x, 0) / fx.length, 0.175 * 204, 0.3, 'fish x');
  near(fx.reduce((s, p) => s + p.y, 0) / fx.length, 0.782 * 204, 0.3, 'fish y');
});

test('the colour set: overlay, frozen, shared ink, separate keyboard outlines, first character', () => {
  applyStyle({ ink: '#1a1a2e', extra: 'x' });
  const C = currentStyle();
  assert.equal(C.ink, '#1a1a2e');
  assert.equal(C.desk, DEFAULT_STYLE.desk);
  assert.equal(C.extra, 'x');
  assert.ok(Object.isFrozen(C));
  const { r, ctx } = makeRenderer();
  ctx.clearLog();
  r.render(0.02, params({ mouseX: 0.2 }));
  const strokes = ctx.draws().filter((d) => d.op === 'stroke');
  const inks = new Set(strokes.map((d) => d.state.strokeStyle));
  assert.ok(!inks.has(DEFAULT_STYLE.ink), 'no default ink left');
  assert.ok(inks.has('#1a1a2e') && inks.has(DEFAULT_STYLE.kbInk) && inks.has(DEFAULT_STYLE.keyInk));
  // Body, desk edge, pad and mouse outlines all in the style's ink.
  const widths = new Set(strokes.filter((d) => d.state.strokeStyle === '#1a1a2e').map((d) => d.state.lineWidth));
  for (const lw of [4.2, 2.4, 2.8]) assert.ok(widths.has(lw), `ink outline ${lw}u`);
  applyStyle(undefined);
  assert.deepEqual({ ...currentStyle() }, { ...DEFAULT_STYLE });
  assert.equal(currentStyle().character, undefined);
});

test('a renderer given its own colour set keeps it; others follow the page, also across a portrait', () => {
  applyStyle({ body: '#0000aa' });
  const own = makeRenderer({ cached: true, style: { body: '#00aa00' } });
  const page = makeRenderer({ cached: true });
  const bodyFills = ({ r, ctx }) => {
    ctx.clearLog();
    r.render(0.02, params());
    return new Set(ctx.draws().filter((d) => d.op === 'fill' && d.path.length > 20).map((d) => d.state.fillStyle));
  };
  assert.ok(bodyFills(own).has('#00aa00') && !bodyFills(own).has('#0000aa'));
  assert.ok(bodyFills(page).has('#0000aa'));
  // A portrait drawn between two frames changes neither renderer's colours.
  drawPortrait(new FakeCanvas(10, 10), { body: '#aa0000' });
  applyStyle({ body: '#aaaa00' });
  assert.ok(bodyFills(own).has('#00aa00'));
  assert.ok(bodyFills(page).has('#aaaa00'));
  own.r.applyStyle({ body: '#00aaaa' });
  assert.ok(bodyFills(own).has('#00aaaa'));
  assert.equal(own.r.layers.style.body, '#00aaaa', 'the static layers follow the new colour set');
  assert.equal(currentStyle().body, '#aaaa00');
  applyStyle(null);
});

test('every model draws its own character; an unknown one draws the first', () => {
  for (const model of models.MODELS) {
    applyStyle(model.style);
    const seen = [];
    const { r } = makeRenderer({ characters: (id) => (seen.push(id), fakeCharacter()) });
    r.render(0.02, params());
    assert.ok(seen.length > 0 && seen.every((id) => id === model.id));
  }
  // With the real registry: no character key and an unknown one both give the cow's head.
  for (const style of [null, { character: 'nobody' }]) {
    applyStyle(style);
    const { r, ctx } = makeRenderer();
    r.render(0.02, params());
    const muzzle = ctx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === '#f2efe7');
    assert.equal(muzzle.length, 1);
  }
  applyStyle(null);
});

test('drawPortrait: 96 px box scaled by the ratio, the named or first character, colours put back', () => {
  applyStyle(models.getModel('classic').style);
  const before = currentStyle();
  const canvas = new FakeCanvas(10, 10);
  drawPortrait(canvas, { character: 'nobody', body: '#abcdef' });
  assert.deepEqual([canvas.width, canvas.height], [96, 96]);
  const ctx = canvas.getContext('2d');
  const head = ctx.draws().find((d) => d.op === 'fill' && d.state.fillStyle === '#abcdef');
  assert.ok(head, 'the cow portrait drawn with the given body colour');
  assert.equal(ctx.saveDepth, 0);
  assert.equal(currentStyle(), before);

  // A portrait that throws part-way leaves the colour set and the context as they were.
  class Failing extends FakeCanvas {
    getContext(kind) {
      const c = super.getContext(kind);
      let n = 0;
      c.fill = function fill() {
        n += 1;
        if (n === 3) throw new Error('broken');
        return FakeContext.prototype.fill.apply(this, arguments);
      };
      return c;
    }
  }
  const bad = new Failing(10, 10);
  assert.throws(() => drawPortrait(bad, { ink: 'red' }), /broken/);
  assert.equal(currentStyle(), before);
  assert.equal(bad.getContext('2d').saveDepth, 0);
  assert.deepEqual(bad.getContext('2d').snapshot().transform, [1, 0, 0, 1, 0, 0]);
});

test('static layers: drawn once per size and colour set, blitted untransformed, lit caps clipped in', () => {
  applyStyle(null);
  const { r, ctx, canvas, parent } = makeRenderer({ cached: true });
  r.render(0.02, params());
  const { plain, lit } = r.layers;
  assert.deepEqual([plain.width, plain.height], [canvas.width, canvas.height]);
  const plainCtx = plain.getContext('2d');
  const litCtx = lit.getContext('2d');
  const plainTexts = plainCtx.draws().filter((d) => d.op === 'fillText');
  assert.equal(plainTexts.length, 55);
  assert.equal(plainCtx.draws().filter((d) => d.state.fillStyle === DEFAULT_STYLE.keyPressed).length, 0);
  assert.equal(litCtx.draws().filter((d) => d.op === 'fill' && d.state.fillStyle === DEFAULT_STYLE.keyPressed).length, 55);
  // Same picture in both but the cap fills.
  const shape = (d) => JSON.stringify([d.op, d.args, d.path, { ...d.state, fillStyle: 0 }]);
  assert.deepEqual(plainCtx.draws().map(shape), litCtx.draws().map(shape));
  // The layer carries the scene tilt itself; the blit is at the identity.
  const blits = ctx.draws().filter((d) => d.op === 'drawImage' && d.args[0] === plain);
  assert.equal(blits.length, 1);
  assert.deepEqual(blits[0].state.transform, [1, 0, 0, 1, 0, 0]);
  assert.equal(ctx.draws().filter((d) => d.op === 'fillText').length, 0);

  // Next frames reuse the layers: nothing new is drawn into them.
  const n = plainCtx.log.length;
  ctx.clearLog();
  r.render(0.02, params({ lastKey: 'Sh', keyAge: 0.1 }));
  assert.equal(plainCtx.log.length, n);
  const clips = ctx.draws().filter((d) => d.op === 'clip');
  assert.equal(clips.length, 2, 'both Sh caps');
  const litBlits = ctx.draws().filter((d) => d.op === 'drawImage' && d.args[0] === lit);
  assert.equal(litBlits.length, 2);
  assert.ok(litBlits.every((d) => d.state.clipDepth === 1));
  // The clip holds the cap and stays clear of its neighbours.
  const clipPts = clips.map((d) => d.path.filter((c) => c.type !== 'closePath').map((c) => untilt(devicePoint(c), 204, 204)));
  const sh = keyWorld('Sh', 204, 204);
  assert.ok(clipPts.some((pts) => inside(pts, sh)), 'first Sh cap centre inside its clip');
  const z = keyWorld('Z', 204, 204);
  const slash = keyWorld('/', 204, 204);
  assert.ok(clipPts.every((pts) => !inside(pts, z) && !inside(pts, slash)));

  // A new colour set or a new size draws the layers again.
  applyStyle({ desk: '#000000' });
  r.render(0.02, params());
  assert.ok(plainCtx.log.length > n);
  assert.ok(plainCtx.draws().some((d) => d.state.fillStyle === '#000000'));
  parent.clientWidth = parent.clientHeight = 300;
  r.resize();
  r.render(0.02, params());
  assert.deepEqual([r.layers.plain.width, r.layers.plain.height], [300, 300]);
  applyStyle(null);
});

function inside(poly, pt) {
  let c = false;
  for (let i = 0, j = poly.length - 1; i < poly.length; j = i++) {
    const a = poly[i];
    const b = poly[j];
    if (a.y > pt.y !== b.y > pt.y && pt.x < ((b.x - a.x) * (pt.y - a.y)) / (b.y - a.y) + a.x) c = !c;
  }
  return c;
}

test('the body record is this frame\'s outline, breathing with t', () => {
  const { r } = makeRenderer();
  r.render(0.3, params());
  const b = r.body;
  near(b.x, 0.47 * 204, 1e-9, 'x');
  near(b.y, 0.60 * 204 + Math.sin(1.5 * 0.3) * 0.006 * 204, 1e-9, 'y');
  assert.deepEqual([b.rx, b.ry, b.rot, b.seed], [0.235 * 204, 0.15 * 204, -0.05, 2.3]);
  assert.ok(b.path instanceof globalThis.Path2D);
  assert.equal(b.path.cmds.length, 28);
});
