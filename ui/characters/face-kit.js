// What the characters with a face of moving parts (the shiba and the cat) share: the timing of
// their idle actions, blinks and knocking nod, and the small stroked and filled shapes their faces
// are made of. Pure functions; every drawing step keeps its context settings to itself.
import { TAU, fillInk } from '../draw-kit.js';
import { BEAT } from '../muyu-beat.js';
import { clamp, finiteOr } from '../numbers.js';

// ---- timing -------------------------------------------------------------------------------------

// After the pet stops it stares this long before its idle action starts.
export const DAZE_LEAD = 0.7;
export const BLINK_PERIOD = 4.3;
export const BLINK_LENGTH = 0.13;
const ENV_RISE = 0.12;
const ENV_FALL = 0.22;
const NOD_CENTRE = 0.34;
const NOD_WIDTH = 0.1;
// Above this glance the knocking pet peeks sideways.
export const GLANCE_THRESHOLD = 0.02;

export function finiteOr0(v) {
  return finiteOr(v, 0);
}

export function clamp01(x) {
  return clamp(x, 0, 1);
}

// x modulo m, never negative.
export function wrap(x, m) {
  return ((x % m) + m) % m;
}

export function smooth(x) {
  const q = clamp01(x);
  return q * q * (3 - 2 * q);
}

// An action's envelope: fades in over its first 12 %, out over its last 22 %, 1 in between.
export function bump(k) {
  if (k < ENV_RISE) return smooth(k / ENV_RISE);
  if (k > 1 - ENV_FALL) return smooth((1 - k) / ENV_FALL);
  return 1;
}

// 1 is fully closed; the blink peaks halfway through its length, once per period.
export function blinkAt(t) {
  const ph = wrap(t, BLINK_PERIOD);
  return ph >= BLINK_LENGTH ? 0 : Math.sin((Math.PI * ph) / BLINK_LENGTH);
}

// How hard a face strains while typing at an intensity of 0..1: never below 0.55.
export function typingStrain(intensity) {
  return 0.55 + 0.45 * clamp01(finiteOr0(intensity));
}

// The sweat drop's size while typing: none up to intensity 0.265, full at 1. The threshold is
// compared on the intensity itself, since (0.265 - 0.25) / 0.75 comes out a hair above 0.02.
const SWEAT_FROM = 0.265;
export const SWEAT_MIN = 0.02;
export function typingSweat(intensity) {
  const it = clamp01(finiteOr0(intensity));
  return it > SWEAT_FROM ? clamp01((it - 0.25) / 0.75) : 0;
}

// Head motion of the actions that move by a rule of their own rather than a fixed offset.
const HEAD_MOTION = {
  peek: (a, k, env) => ({ rot: a.side * 0.115 * env, dx: a.side * 0.012 * env, dy: 0.004 * env }),
  smug: (a, k, env) => ({ dy: -0.012 * env, rot: -0.03 * env }),
  earFlick: (a, k, env) => ({ rot: Math.sin(6 * Math.PI * k) * 0.014 * env }),
  lookAround: (a, k, env) => ({ rot: Math.sin(TAU * k) * 0.14 * env, dx: Math.sin(TAU * k) * 0.012 * env }),
  wink: (a, k, env) => ({ rot: a.side * 0.03 * env, dy: -0.004 * env }),
  yawn: (a, k, env) => ({ dy: -0.018 * env, rot: -0.06 * env }),
};

// The idle act of a daze: each entry into daze (idleEpoch) plays the next action of `actions`, in
// order, once, after the lead; null before it starts and after it ends.
export function dazeAction(actions, stateAge, idleEpoch) {
  const age = finiteOr0(stateAge);
  if (age < DAZE_LEAD) return null;
  const a = actions[wrap(Math.trunc(finiteOr0(idleEpoch)), actions.length)];
  // Compared on the age itself: (0.7 + dur) - 0.7 can come out a hair below dur.
  if (age >= DAZE_LEAD + a.dur) return null;
  const k = (age - DAZE_LEAD) / a.dur;
  const env = bump(k);
  const side = a.side ?? 0;
  const rule = HEAD_MOTION[a.id];
  const m = rule ? rule({ ...a, side }, k, env) : { rot: finiteOr0(a.rot) * env, dx: finiteOr0(a.dx) * env, dy: finiteOr0(a.dy) * env };
  return {
    id: a.id,
    label: a.label,
    k,
    side,
    env,
    dx: m.dx ?? 0,
    dy: m.dy ?? 0,
    rot: m.rot ?? 0,
    face: a.face ?? null,
  };
}

// The knocking pose: a nod right after each knock lands, and a turn toward the side glanced at.
export function muyuAction(t, glance, glanceSide) {
  const beat = wrap(finiteOr0(t) / BEAT, 1);
  const bob = Math.exp(-(((beat - NOD_CENTRE) / NOD_WIDTH) ** 2));
  const peek = clamp01(finiteOr0(glance));
  const side = finiteOr0(glanceSide);
  return {
    id: peek > GLANCE_THRESHOLD ? 'muyuPeek' : 'knock',
    k: beat,
    side,
    env: peek,
    bob,
    dx: side * 0.008 * peek,
    dy: 0.004 * bob,
    rot: 0.028 * bob + side * 0.045 * peek,
  };
}

// ---- shapes -------------------------------------------------------------------------------------

export function fillWith(ctx, colour) {
  ctx.fillStyle = colour;
  ctx.fill();
}

export function disc(ctx, x, y, r, colour) {
  ctx.beginPath();
  ctx.arc(x, y, r, 0, TAU);
  fillWith(ctx, colour);
}

export function ellipseFill(ctx, x, y, rx, ry, colour) {
  ctx.beginPath();
  ctx.ellipse(x, y, rx, ry, 0, 0, TAU);
  fillWith(ctx, colour);
}

// Strokes the line that `trace` builds with round caps and joins, in its own saved state.
export function strokeTraced(ctx, colour, width, trace) {
  ctx.save();
  ctx.strokeStyle = colour;
  ctx.lineWidth = width;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.beginPath();
  trace();
  ctx.stroke();
  ctx.restore();
}

export function strokeQuad(ctx, colour, width, x0, y0, cx, cy, x1, y1) {
  strokeTraced(ctx, colour, width, () => {
    ctx.moveTo(x0, y0);
    ctx.quadraticCurveTo(cx, cy, x1, y1);
  });
}

export function strokeLine(ctx, colour, width, x0, y0, x1, y1) {
  strokeTraced(ctx, colour, width, () => {
    ctx.moveTo(x0, y0);
    ctx.lineTo(x1, y1);
  });
}

export const SWEAT = '#9dd4f5';

// A drop of sweat of size r centred near (x, y): pointed on top, round below.
export function sweatDrop(ctx, x, y, r, ink, width) {
  ctx.beginPath();
  ctx.moveTo(x, y - 1.9 * r);
  ctx.bezierCurveTo(x + 1.05 * r, y - 0.45 * r, x + 0.92 * r, y + 0.85 * r, x, y + 0.85 * r);
  ctx.bezierCurveTo(x - 0.92 * r, y + 0.85 * r, x - 1.05 * r, y - 0.45 * r, x, y - 1.9 * r);
  ctx.closePath();
  fillInk(ctx, SWEAT, width, ink);
}
