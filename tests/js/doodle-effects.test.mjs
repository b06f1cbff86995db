// Typing paw, mallet and knocks, glance, head placement, key flash, floating cap, smoke, rest bubble.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { doodle, models, params, makeRenderer, fakeCharacter, lookup, near, untilt } from './doodle-fixture.mjs';
import { muyuAction } from '../../ui/characters/face-kit.js';
import { muyuGlance, muyuGlanceSide, muyuLift } from '../../ui/muyu-beat.js';
import { NO_LINE_START, wrapText } from '../../ui/text-wrap.js';

const { applyStyle, DEFAULT_STYLE, keyWorld } = doodle;
const W = 204;

// The typing paw as drawn: the first fill in the body colour whose own frame sits right of the body
// (the right paw's palm, drawn at the paw's centre), taken back into the untilted scene.
function drawnPaw(ctx) {
  for (const d of ctx.draws()) {
    if (d.op !== 'fill' || d.state.fillStyle !== DEFAULT_STYLE.body) continue;
    const m = d.state.transform;
    const at = untilt({ x: m[4], y: m[5] }, W, W);
    if (at.x > 0.55 * W) return at;
  }
  assert.fail('no typing paw drawn');
}

test('the typing paw goes to the struck key, lifted on each new press, held, then slammed', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  // Key ages from 0.1 s on: the press dip of the first tenth of a second stays out of the picture.
  const paw = (lastKey, keyAge) => {
    ctx.clearLog();
    r.render(0.02, params({ lastKey, keyAge }));
    return drawnPaw(ctx);
  };
  // The first frame starts over the struck key, lifted 0.12h above where it lands.
  const lifted = paw('Esc', 0.1);
  near(lifted.x / W, 0.928, 0.0006, 'over Esc');
  near(lifted.y / W, 0.887 - 0.12, 0.0006, 'lifted above Esc');
  // Held at the top for a moment, then slammed down: nearly all the way within a tenth of a second.
  assert.deepEqual([paw('Esc', 0.12), paw('Esc', 0.14)], [lifted, lifted], 'held');
  const fall = [0.16, 0.18, 0.2, 0.22, 0.24].map((age) => paw('Esc', age).y);
  [lifted.y, ...fall].reduce((above, y) => (assert.ok(y > above, `falling: ${y} after ${above}`), y));
  assert.ok(0.887 * W - fall.at(-1) < 0.1 * 0.12 * W, `down within 0.1 s: ${fall.at(-1) / W}`);
  let landed;
  for (let age = 0.26; age < 0.7; age += 0.02) landed = paw('Esc', age);
  near(landed.x / W, 0.928, 0.0006, 'landed on Esc x');
  near(landed.y / W, 0.887, 0.0006, 'landed on Esc y');

  // The same key again lifts it again; a repeat whose age dropped by less than 0.04 s does not.
  assert.deepEqual(paw('Esc', 0.1), lifted, 'second lift');
  for (const age of [0.12, 0.14, 0.16]) paw('Esc', age);
  const falling = paw('Esc', 0.18);
  assert.ok(paw('Esc', 0.15).y > falling.y, 'no new press: still falling');

  // Another key while falling: straight up over the new key, part of the way across at once, and
  // from there on its way to land on it.
  const q = keyWorld('Q', W, W);
  const jumped = paw('Q', 0.1);
  assert.ok(jumped.y < q.y - 0.1 * W, `lifted over Q: ${jumped.y / W}`);
  const across = (falling.x - jumped.x) / (falling.x - q.x);
  assert.ok(across > 0.3 && across < 0.7, `about half the way across in the first frame: ${across}`);
  let onQ;
  for (let age = 0.12; age < 0.7; age += 0.02) onQ = paw('Q', age);
  near(onQ.x, q.x, 0.01 * W, 'landed on Q x');
  near(onQ.y, q.y, 0.02 * W, 'landed on Q y');
  assert.ok(Math.abs(jumped.y - (onQ.y - 0.12 * W)) < 0.0006 * W, 'lifted as high as over Esc');
});

test('idle states and unknown labels leave the paw at rest; the dip still shows', () => {
  for (const [state, label] of [['daze', 'A'], ['muyu', 'A'], ['busy', 'F12']]) {
    const { r } = makeRenderer();
    for (let i = 0; i < 3; i++) r.render(0.02, params({ state, lastKey: label, keyAge: 0.02 * i }));
    near(r.hand.x, 0.635 * W, 1e-9, `${state} ${label} x`);
    near(r.hand.y, 0.775 * W, 1e-9, `${state} ${label} y`);
    const pose = r.armPose(r.makeFrame(params({ state, keyAge: 0.05 })));
    near(pose.right.y - r.hand.y, 3.4, 1e-12, 'dip');
    const later = r.armPose(r.makeFrame(params({ keyAge: 0.1 })));
    assert.equal(later.right.y, r.hand.y);
  }
});

test('the mouse paw presses on a click outside muyu only', () => {
  const { r } = makeRenderer();
  r.render(0.02, params());
  const rest = r.armPose(r.makeFrame(params({ state: 'daze' }), { t: 0 }));
  const mid = r.armPose(r.makeFrame(params({ state: 'daze', clickAge: 0.14 }), { t: 0 }));
  near(mid.left.y - rest.left.y, 4, 1e-9, 'full press at 0.14 s');
  assert.equal(r.armPose(r.makeFrame(params({ state: 'daze', clickAge: 0.28 }), { t: 0 })).left.y, rest.left.y);
  const muyu = r.armPose(r.makeFrame(params({ state: 'muyu', clickAge: 0.14 }), { t: 0.5 }));
  assert.deepEqual(muyu.left, { x: 0.275 * W, y: 0.705 * W, rot: 0.18 });
  assert.deepEqual([muyu.handR, rest.handR], [0.038 * W, 0.042 * W]);
});

test('muyuLift: rise, hold, fast fall, rest', () => {
  const cases = [[0, 0], [0.1, Math.SQRT1_2], [0.2, 1], [0.25, 1], [0.29, 0.5], [0.32, 0], [0.9, 0]];
  for (const [phase, lift] of cases) near(muyuLift(phase), lift, 1e-9, `phase ${phase}`);
});

test('the mallet head rests on the fish and swings to about (0.185w, 0.599h) at the top', () => {
  applyStyle(null);
  // At rest the handle points along 2.832 rad (left and a little down); at the top of the lift it
  // has turned 0.85 rad further, up over the paw.
  for (const [t, x, y, angle] of [[0.5, 0.175, 0.737, 2.832], [0.23, 0.185, 0.599, 2.832 + 0.85]]) {
    const { r, ctx } = makeRenderer();
    r.render(t, params({ state: 'muyu', speed: 1 }));
    const handle = ctx.draws().find((d) => d.op === 'stroke' && d.state.strokeStyle === '#c99a5b');
    const [from, to] = handle.path.map((c) => ({ x: c.args[0], y: c.args[1] }));
    near(to.x / W, x, 0.0015, `t ${t} head x`);
    near(to.y / W, y, 0.0015, `t ${t} head y`);
    near(Math.hypot(to.x - from.x, to.y - from.y) / W, Math.hypot(0.1, 0.032), 1e-9, `t ${t} handle length`);
    near(Math.atan2(to.y - from.y, to.x - from.x) + (angle > Math.PI ? 2 * Math.PI : 0), angle, 0.001, `t ${t} drawn direction`);
  }
});

// Summed dt at each knock, frames of 1/120 s.
function knocks(speed, states) {
  const { r } = makeRenderer({ quiet: true });
  const times = [];
  let clock = 0;
  const dt = 1 / 120;
  for (const [state, seconds] of states) {
    const p = params({ state, speed, onKnock: () => times.push(clock) });
    for (let i = 0; i < Math.round(seconds / dt); i++) {
      clock += dt;
      r.render(dt, p);
    }
  }
  return { times, dt };
}

test('knocks come every 1.1 s of t: 1.375 s, 1.1 s and 0.88 s of real time at 0.8, 1 and 1.25', () => {
  for (const [speed, every] of [[0.8, 1.375], [1, 1.1], [1.25, 0.88]]) {
    const { times, dt } = knocks(speed, [['muyu', 6]]);
    near(times[0], 0.30 / speed, dt + 1e-9, `first knock at speed ${speed}`);
    assert.ok(times.length >= 4);
    for (let i = 1; i < times.length; i++) near(times[i] - times[i - 1], every, dt + 1e-9, `speed ${speed}`);
  }
});

test('the characters nod in phase with the knocks: the same point of the nod at every knock', () => {
  const { r } = makeRenderer({ quiet: true });
  const dt = 1 / 240;
  const beats = [];
  const p = params({ state: 'muyu', onKnock: () => beats.push(muyuAction(r.t, 0, 0).k) });
  for (let i = 0; i < 12 / dt; i++) r.render(dt, p);
  assert.ok(beats.length >= 10, `${beats.length} knocks`);
  for (const k of beats) near(k, beats[0], dt / 1.1 + 1e-9, 'nod phase at a knock');
});

test('entering muyu knocks at once, again after leaving it; no callback is no problem', () => {
  const { times } = knocks(1, [['busy', 2], ['muyu', 0.6], ['daze', 0.3], ['muyu', 0.1]]);
  assert.equal(times.length, 3);
  near(times[0], 2 + 1 / 120, 1e-9, 'first muyu frame');
  near(times[1], 2.5, 1 / 120 + 1e-9, 'next beat at t = 2.5');
  near(times[2], 2.9 + 1 / 120, 1e-9, 're-entry');
  const { r } = makeRenderer();
  for (const onKnock of [undefined, 'nope', 42]) r.render(0.3, params({ state: 'muyu', onKnock }));
  assert.equal(r.lastBeat, 0);
});

test('knock lines show between beat phases 0.30 and 0.48, fading', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  const rays = (t) => {
    ctx.clearLog();
    r.drawKnockFx(r.makeFrame(params({ state: 'muyu' }), { t }));
    return ctx.draws().filter((d) => d.op === 'stroke');
  };
  assert.equal(rays(0.29 * 1.1).length, 0);
  assert.equal(rays(0.49 * 1.1).length, 0);
  const [s] = rays(1.1 + 0.39 * 1.1);
  near(s.state.globalAlpha, 0.85 * 0.5, 1e-9, 'alpha');
  assert.equal(s.path.filter((c) => c.type === 'moveTo').length, 4);
  const first = s.path[0].args;
  const r0 = W * (0.016 + 0.010 * 0.5);
  near(first[0], 0.175 * W + Math.cos(-2.75) * r0, 1e-9, 'ray start');
  assert.equal(rays(0.39 * 1.1).length, 1);
  ctx.clearLog();
  r.drawKnockFx(r.makeFrame(params(), { t: 0.39 * 1.1 }));
  assert.equal(ctx.draws().length, 0);
});

test('glance: 1.3 s every 6.5 s of t, quick to open, slower to close, alternating sides', () => {
  const cases = [[3.2, 0], [3.25 + 0.05, 0.05 / 0.104], [3.25 + 0.104, 1], [3.25 + 0.9, 1], [3.25 + 1.3 - 0.143, 0.5], [4.6, 0]];
  for (const [t, g] of cases) near(muyuGlance(t), g, 1e-6, `t ${t}`);
  assert.deepEqual([muyuGlanceSide(1), muyuGlanceSide(7), muyuGlanceSide(14)], [-1, 1, -1]);
  const seen = [];
  const mod = fakeCharacter({ drawHead: (info) => void seen.push(info) });
  const { r } = makeRenderer({ characters: lookup(mod) });
  r.render(3.8, params({ state: 'daze' }));
  r.render(3.8, params({ state: 'busy' }));
  assert.deepEqual(seen.map((i) => [i.glance, i.glanceSide]), [[0, 0], [0, 0]]);
  const { r: r2 } = makeRenderer({ characters: lookup(mod) });
  r2.render(10.25 + 0.5, params({ state: 'muyu' }));
  assert.deepEqual([seen[2].glance, seen[2].glanceSide], [1, 1]);
});

test('head placement per state, moved and turned by the idle action; HeadInfo carries the scene', () => {
  applyStyle(models.getModel('classic').style);
  const seen = [];
  const transforms = [];
  let act = null;
  const mod = fakeCharacter({
    idleAction: () => act,
    drawHead(info) {
      seen.push(info);
      transforms.push(info.ctx.snapshot().transform);
    },
  });
  const t = 0.2;
  const breathe = Math.sin(1.5 * t) * 0.006;
  const cases = [
    ['busy', null, 0.44, 0.345, -0.03],
    ['daze', null, 0.44, 0.345, 0.02],
    ['muyu', null, 0.44, 0.470, 0.30],
    ['busy', { dx: 0.1, dy: -0.05, rot: 0.2, id: 'x' }, 0.54, 0.295, 0.17],
  ];
  for (const [state, a, x, y, rot] of cases) {
    act = a;
    const fresh = makeRenderer({ characters: lookup(mod) }).r;
    fresh.render(t, params({ state, headX: 1, headY: -1 }));
    const info = seen.at(-1);
    near(info.headAt.x, (x + 0.012) * W, 1e-9, `${state} x`);
    near(info.headAt.y, (y - 0.008 + breathe) * W, 1e-9, `${state} y`);
    near(info.headAt.rot, rot + 0.05, 1e-9, `${state} rot`);
    assert.equal(info.act, a);
    assert.deepEqual([info.rx, info.ry, info.w, info.h, info.u], [0.212 * W, 0.2 * W, W, W, 1]);
    assert.equal(info.muyu, state === 'muyu');
    assert.equal(info.daze, state === 'daze');
    assert.equal(info.body, fresh.body);
    assert.equal(info.C.character, 'classic');
    // The context is at the head centre, turned by the head angle, inside the scene tilt.
    const m = transforms.at(-1);
    near(Math.atan2(m[1], m[0]), rot + 0.05 - 0.07, 1e-9, `${state} total angle`);
  }
  applyStyle(null);
});

test('key flash over the pressed cap for 0.45 s, only while busy', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  const flash = (p, idle = false) => {
    ctx.clearLog();
    r.drawKeyFlash(r.makeFrame(params({ ...p, state: idle ? 'daze' : 'busy' })));
    return ctx.draws();
  };
  const [fill, stroke] = flash({ lastKey: 'A', keyAge: 0.09 });
  near(fill.state.globalAlpha, 0.7 * 0.8, 1e-9, 'fill alpha');
  near(stroke.state.globalAlpha, 0.8, 1e-9, 'stroke alpha');
  assert.equal(stroke.state.lineWidth, 1.6);
  assert.equal(fill.state.fillStyle, DEFAULT_STYLE.keyPressed);
  const quad = doodle.keyQuad('A', W, W);
  assert.deepEqual(fill.path.filter((c) => c.type !== 'closePath').map((c) => ({ x: c.args[0], y: c.args[1] })), quad);
  for (const [p, idle] of [[{ lastKey: 'A', keyAge: 0.45 }, false], [{ lastKey: 'A', keyAge: 0.1 }, true], [{ lastKey: 'F1', keyAge: 0.1 }, false], [{ lastKey: 'A', keyAge: -1 }, false]]) {
    assert.equal(flash(p, idle).length, 0, JSON.stringify(p));
  }
});

test('a label the keyboard lacks floats a cap over the resting paw: 0.147w wide for "F12"', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  r.render(0.02, params());
  const cap = (keyAge, state = 'busy') => {
    ctx.clearLog();
    r.drawOffKey(r.makeFrame(params({ lastKey: 'F12', keyAge, state })));
    return ctx.draws();
  };
  const [fill, , text] = cap(0.2);
  const rr = fill.path.find((c) => c.type === 'roundRect');
  near(rr.args[2], 0.147 * W, 1e-9, 'width');
  near(rr.args[3], 0.06 * W, 1e-9, 'height');
  assert.equal(fill.state.fillStyle, DEFAULT_STYLE.keyPressed);
  assert.equal(text.args[0], 'F12');
  assert.match(text.state.font, /^600 7px "Microsoft YaHei"/);
  const m = fill.state.transform;
  near(m[4], r.hand.x, 1e-9, 'over the paw');
  near(m[5], r.hand.y - 0.11 * W, 1e-9, '0.11h above');
  near(Math.atan2(m[1], m[0]), -0.12, 1e-9, 'turned');
  near(Math.hypot(cap(0.04)[0].state.transform[0], cap(0.04)[0].state.transform[1]), 0.5, 1e-9, 'popping');
  const late = cap(0.45);
  assert.equal(late[0].state.fillStyle, DEFAULT_STYLE.key);
  near(late[0].state.globalAlpha, 0.5, 1e-9, 'fading');
  assert.equal(cap(0.55).length, 0);
  assert.equal(cap(0.2, 'daze').length, 0);
});

test('smoke: at most eight puffs from the cigarette tip, deterministic, gone with the cigarette', () => {
  applyStyle(models.getModel('classic').style);
  let seed = 1;
  const random = () => ((seed = (seed * 16807) % 2147483647) / 2147483647);
  const { r, ctx } = makeRenderer({ random });
  let most = 0;
  for (let i = 0; i < 150; i++) {
    ctx.clearLog();
    r.render(1 / 30, params({ state: 'muyu' }));
    most = Math.max(most, r.smoke.puffs.length);
    const puffs = ctx.draws().filter((d) => d.op === 'fill' && /^rgba\(255,255,255,/.test(d.state.fillStyle));
    assert.equal(puffs.length, r.smoke.puffs.length);
    for (const d of puffs) assert.match(d.state.fillStyle, /^rgba\(255,255,255,(0|0\.\d{1,3})\)$/);
  }
  assert.ok(most >= 7 && most <= 8, `most puffs ${most}`);
  // A non-smoking character clears the smoke on its first frame, even in muyu.
  r.characters = lookup(fakeCharacter());
  r.render(1 / 30, params({ state: 'muyu' }));
  assert.equal(r.smoke.puffs.length, 0);
  assert.equal(r.smoke.tip, null);
  applyStyle(null);
});

test('smoke tip: head coordinates turned and moved into the scene', () => {
  const mod = fakeCharacter({ drawHead: () => ({ smokeTip: { x: 10, y: 0 } }) });
  const { r } = makeRenderer({ characters: lookup(mod), random: () => 0.5 });
  r.render(0.5, params({ state: 'muyu' }));
  const a = 0.30;
  const hx = 0.44 * W;
  const hy = 0.47 * W + Math.sin(0.75) * 0.006 * W;
  const { tip, puffs } = r.smoke;
  near(tip.x, hx + 10 * Math.cos(a), 1e-9, 'tip x');
  near(tip.y, hy + 10 * Math.sin(a), 1e-9, 'tip y');
  assert.equal(puffs.length, 1);
  near(puffs[0].x, tip.x, 1e-9, 'born at the tip');
  near(puffs[0].y, tip.y - 30 * 0.5, 1e-9, 'and rose for one step');
});

const measure = (s) => Array.from(s).length * 10;

test('wrapping by character keeps closing punctuation off the start of a line', () => {
  const cases = [
    ['abcdef', 30, ['abc', 'def']],
    ['ab，cd', 20, ['ab，', 'cd']],
    ['abc！？。', 30, ['abc！？。']],
    ['', 30, []],
    ['x', 0, ['x']],
    ['蹄子都冒烟了，停一下怎么了？', 60, ['蹄子都冒烟了，', '停一下怎么了？']],
  ];
  for (const [text, width, lines] of cases) assert.deepEqual(wrapText(measure, text, width), lines, text);
  assert.equal(NO_LINE_START.size, Array.from('，。、！？；：…—）」』》〉】,.;:!?)]}%').length);
  // A surrogate pair is one character.
  assert.deepEqual(wrapText(measure, '😀😀😀', 20), ['😀😀', '😀']);
});

test('rest bubble: size from the wrapped lines, pop with overshoot, fade, rise, untilted', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  const text = '蹄子磨穿了，连工伤都不算吗？蹄子磨穿了，连工伤都不算吗？';
  const bubble = (age, dur = 5) => {
    ctx.clearLog();
    r.restBubble.draw(r.makeFrame(params({ restText: text, restAge: age, restDur: dur })), r.canvas, r.ratio);
    return ctx.draws();
  };
  const draws = bubble(1);
  const paper = draws[0];
  const rr = paper.path.find((c) => c.type === 'roundRect').args;
  // The fake measures 0.6 × 12 px per character: 7.2; the wrap width is 0.9w − 14.
  const perLine = Math.floor((0.9 * W - 14) / 7.2);
  const lines = wrapText((s) => Array.from(s).length * 7.2, text, 0.9 * W - 14);
  assert.ok(lines.length >= 2 && lines[0].length <= perLine + 1);
  const widest = Math.max(...lines.map((l) => Array.from(l).length * 7.2));
  near(rr[2], Math.min(0.95 * W, widest + 14), 1e-9, 'width');
  near(rr[3], lines.length * 16 + 12, 1e-9, 'height');
  near(rr[0], (W - rr[2]) / 2, 1e-9, 'centred');
  assert.equal(rr[1], 2);
  assert.equal(rr[4], 9);
  assert.equal(paper.state.shadowColor, 'rgba(120, 50, 20, 0.30)');
  assert.deepEqual([paper.state.shadowBlur, paper.state.shadowOffsetY], [12, 4]);
  const border = draws[1];
  assert.deepEqual([border.op, border.state.strokeStyle, border.state.shadowBlur], ['stroke', '#b3543f', 0]);
  const texts = draws.filter((d) => d.op === 'fillText');
  assert.deepEqual(texts.map((d) => d.args[0]), lines);
  texts.forEach((d, i) => assert.deepEqual(d.args.slice(1), [rr[0] + 7, 2 + 7 + 16 * i]));
  assert.deepEqual([texts[0].state.textBaseline, texts[0].state.textAlign], ['top', 'left']);
  assert.deepEqual(paper.state.transform, [1, 0, 0, 1, 0, 0]);
  // Tail at 0.36 of the width.
  const tail = draws.find((d) => d.op === 'fill' && d.path[0].type === 'moveTo');
  const x0 = rr[0] + 0.36 * rr[2];
  const B = 2 + rr[3];
  assert.deepEqual(tail.path.slice(0, 3).map((c) => c.args), [[x0 - 5, B - 1], [x0 + 0.5, B + 5], [x0 + 7, B - 1]]);

  // Pop and rise: scale about the centre, drawn lower at first.
  const at = (age) => bubble(age)[0].state;
  near(at(0.147).transform[0], 1.013, 0.0005, 'overshoot');
  near(at(0.24).transform[0], 1, 1e-12, 'settled');
  const s0 = at(0.09);
  const pop = 0.09 / 0.24;
  const scale = 0.82 + 0.18 * (1 + 2.4 * (pop - 1) ** 3 + 1.4 * (pop - 1) ** 2);
  near(s0.transform[0], scale, 1e-12, 'pop scale');
  const cy = 2 + rr[3] / 2;
  near(s0.transform[5], cy + 3.5 - scale * cy, 1e-9, 'half risen');
  near(s0.globalAlpha, 0.5, 1e-12, 'fading in');
  near(at(4.75).globalAlpha, 0.5, 1e-12, 'fading out');
  assert.equal(bubble(5).length, 0);
  assert.equal(bubble(6).length, 0);
});

test('rest bubble in a frame: only with a non-empty text; restDur missing or 0 means 6 s', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer();
  const paper = (p) => {
    ctx.clearLog();
    r.render(0.02, params(p));
    return ctx.draws().find((d) => d.op === 'fill' && d.state.fillStyle === '#fff5e6');
  };
  assert.equal(paper({ restText: '' }), undefined);
  assert.equal(paper({ restText: 42 }), undefined);
  near(paper({ restText: '歇', restAge: 5.75, restDur: 0 }).state.globalAlpha, 0.5, 1e-12, 'dur 0');
  near(paper({ restText: '歇', restAge: 5.75, restDur: undefined }).state.globalAlpha, 0.5, 1e-12, 'dur missing');
  assert.equal(paper({ restText: '歇', restAge: undefined }), undefined, 'a missing age is 0: not yet visible');
  // A very long line of punctuation cannot wrap and is held to 0.95w.
  const long = paper({ restText: 'a' + '！'.repeat(60), restAge: 1 });
  near(long.path.find((c) => c.type === 'roundRect').args[2], 0.95 * W, 1e-9, 'capped width');
});

test('a settled, opaque bubble is drawn once into a layer; popping and fading ones directly', () => {
  applyStyle(null);
  const { r, ctx } = makeRenderer({ cached: true });
  const frame = (restText, restAge) => {
    ctx.clearLog();
    r.render(0.02, params({ state: 'muyu', restText, restAge }));
    return ctx.draws();
  };
  const text = '该给我加把草了吧？';
  const onMain = (draws) => draws.filter((d) => d.op === 'fillText' && d.args[0] === text).length;
  assert.equal(onMain(frame(text, 0.1)), 1, 'popping: direct');
  assert.equal(r.restBubble.layer, null);
  assert.equal(onMain(frame(text, 1)), 0, 'settled: blitted');
  const { layer } = r.restBubble.layer;
  const lctx = layer.getContext('2d');
  const texts = lctx.draws().filter((d) => d.op === 'fillText');
  assert.deepEqual(texts.map((d) => d.args[0]), [text]);
  const paper = lctx.draws().find((d) => d.op === 'fill' && d.state.fillStyle === '#fff5e6');
  assert.deepEqual([paper.state.globalAlpha, paper.state.transform], [1, [1, 0, 0, 1, 0, 0]]);
  const blit = frame(text, 2).filter((d) => d.op === 'drawImage' && d.args[0] === layer);
  assert.equal(blit.length, 1);
  assert.deepEqual([blit[0].state.transform, blit[0].state.globalAlpha], [[1, 0, 0, 1, 0, 0], 1]);
  const drawn = lctx.log.length;
  frame(text, 3);
  assert.equal(lctx.log.length, drawn, 'kept while nothing changes');
  assert.equal(onMain(frame(text, 4.8)), 1, 'fading: direct');
  frame('先去放个水？', 1);
  assert.deepEqual(lctx.draws().filter((d) => d.op === 'fillText').map((d) => d.args[0]), [text, '先去放个水？']);
});
