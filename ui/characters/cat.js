// The cat: a white, wide-faced kitten in thick navy line art, with bean-dot eyes, a permanent blush,
// three stripes on the crown, whiskers, a pink nose, an ω mouth and a tail curling up from the
// body's right side. Expressions swap line shapes; idle actions play one per daze, in a fixed order.
// The head and face are measured in the head radii, so the portrait reuses the same drawing.
// Every frame follows from the call's argument alone.
import { TAU, blobPath, fillInk, inkTube } from '../draw-kit.js';
import {
  GLANCE_THRESHOLD,
  SWEAT_MIN,
  blinkAt,
  clamp01,
  dazeAction,
  disc,
  ellipseFill,
  fillWith,
  finiteOr0,
  muyuAction,
  strokeLine,
  strokeQuad,
  strokeTraced,
  sweatDrop,
  typingStrain,
  typingSweat,
} from './face-kit.js';

export const STYLE = Object.freeze({
  body: '#fefcf8',
  lineTint: '#fefcf8',
  stripe: '#b8946a',
  nose: '#f2a0b5',
  whisker: '#b8946a',
  ink: '#1a1a2e',
});

const EYE_WHITE = '#ffffff';
const HIGHLIGHT = 'rgba(255,255,255,0.9)';
const BLUSH = 'rgba(249, 198, 207, 0.75)';
const TONGUE = '#e88f8f';
const GROOVE = 'rgba(140, 60, 60, 0.45)';
const SIDES = [-1, 1];
const BLINK_CLOSED = 0.48;

export const ACTIONS = Object.freeze([
  { id: 'happy', label: '开心', dur: 1.6, face: { eyes: 'happy', blush: 0.6 } },
  { id: 'laugh', label: '大笑', dur: 1.8, face: { eyes: 'happy', mouth: 'open', open: 1, blush: 0.7 } },
  { id: 'smug', label: '得意', dur: 1.8, side: 1, face: { eyes: 'slit', mouth: 'smirk', ms: 1 } },
  { id: 'yawn', label: '困倦', dur: 2.5, face: { eyes: 'closed', mouth: 'open', open: 0.8 } },
  { id: 'peek', label: '偷瞄', dur: 2.0, side: 1 },
  { id: 'wink', label: '眨眼放电', dur: 1.4, side: -1, face: { eyes: 'wink', mouth: 'smirk', ms: -1, blush: 0.5 } },
  { id: 'tongue', label: '吐舌卖萌', dur: 1.3, side: 1, face: { mouth: 'tongue', blush: 0.5 } },
  { id: 'pout', label: '嘟嘴生气', dur: 1.6, face: { brow: 1, mouth: 'pout', blush: 0.4 } },
  { id: 'surprise', label: '惊讶', dur: 1.5, face: { eyes: 'wide', browLift: 1, mouth: 'open', open: 0.5 } },
  { id: 'curious', label: '好奇歪头', dur: 1.8, side: -1, rot: -0.12, dx: -0.008, dy: 0.004 },
  { id: 'lookAround', label: '东张西望', dur: 2.6 },
  { id: 'earFlick', label: '抖耳朵', dur: 0.9 },
].map((a) => Object.freeze(a)));

const headFill = (C) => C.lineTint || C.body;

// A short rounded ear that rises a little above the crown; tipDx moves only its tip.
export function catEar(ctx, C, side, rx, ry, u, tipDx = 0) {
  ctx.beginPath();
  ctx.moveTo(side * 0.58 * rx, -0.68 * ry);
  ctx.quadraticCurveTo(side * 0.67 * rx, -0.96 * ry, side * 0.735 * rx + tipDx, -1.12 * ry);
  ctx.quadraticCurveTo(side * 0.82 * rx + 0.9 * tipDx, -1.16 * ry, side * 0.88 * rx, -1.0 * ry);
  ctx.quadraticCurveTo(side * 0.85 * rx, -0.82 * ry, side * 0.86 * rx, -0.5 * ry);
  ctx.quadraticCurveTo(side * 0.72 * rx, -0.44 * ry, side * 0.58 * rx, -0.68 * ry);
  ctx.closePath();
  fillInk(ctx, headFill(C), 3.4 * u, C.ink);
  strokeQuad(ctx, C.ink, 2.6 * u, side * 0.68 * rx, -0.76 * ry, side * 0.74 * rx + 0.7 * tipDx, -0.86 * ry, side * 0.78 * rx + 0.7 * tipDx, -0.72 * ry);
}

// Ears, the wide head and the crown stripes: everything of the head but the face.
function catSkull(ctx, C, rx, ry, u, earDx) {
  catEar(ctx, C, -1, rx, ry, u, -earDx);
  catEar(ctx, C, 1, rx, ry, u, earDx);
  blobPath(ctx, 0, 0, 1.01 * 1.13 * rx, ry, 0, 2.1);
  fillInk(ctx, headFill(C), 3.4 * u, C.ink);
  strokeTraced(ctx, C.stripe, 0.045 * rx, () => {
    for (const k of [-1, 0, 1]) {
      ctx.moveTo(k * 0.12 * rx, -0.94 * ry);
      ctx.lineTo(k * 0.12 * rx, -0.68 * ry);
    }
  });
}

// The expression's parameters, from the state, the act and the clock.
function expression(o) {
  const e = {
    eyes: 'dot', winkSide: 0, peekSide: 0, mouth: 'w', mouthSide: 0, openMouth: 0,
    brow: 0, browLift: 0, blush: 0, sweat: 0, strain: 0, env: 0,
  };
  const act = o.act || null;
  const env = act ? clamp01(finiteOr0(act.env)) : 0;
  const side = act ? finiteOr0(act.side) : 0;
  e.env = env;
  if (o.muyu) {
    if (o.glance > GLANCE_THRESHOLD) {
      e.peekSide = o.glanceSide;
      e.mouth = 'smirk';
      e.mouthSide = o.glanceSide;
    } else {
      e.eyes = 'closed';
    }
  } else if (act && act.face) {
    const f = act.face;
    if (f.eyes) e.eyes = f.eyes;
    if (f.mouth) e.mouth = f.mouth;
    e.mouthSide = f.ms ?? side;
    e.openMouth = finiteOr0(f.open) * env;
    e.blush = finiteOr0(f.blush) * env;
    e.brow = finiteOr0(f.brow) * env;
    e.browLift = finiteOr0(f.browLift) * env;
    if (e.eyes === 'wink') e.winkSide = side;
  } else if (act) {
    if (act.id === 'peek') {
      e.peekSide = side;
      e.mouthSide = side;
      e.mouth = 'smirk';
    }
    // curious, lookAround and earFlick keep the plain face: only the head and ears move.
  } else if (o.busy) {
    e.mouth = 'tight';
    e.strain = typingStrain(o.intensity);
    e.sweat = typingSweat(o.intensity);
  } else if (blinkAt(finiteOr0(o.t)) > BLINK_CLOSED) {
    e.eyes = 'closed';
  }
  return e;
}

// The look of the eye on side sx.
function eyeLook(e, sx) {
  if (sx === e.peekSide) return 'peek';
  if (e.eyes === 'wink') return sx === e.winkSide ? 'closed' : 'dot';
  return e.eyes;
}

// The line looks: [start dx, start dy, control dy, end dy] in head radii; the end mirrors the start.
const EYE_LINES = {
  happy: [0.13, 0.03, -0.11],
  closed: [0.13, 0, 0.1],
  peek: [0.09, 0.01, 0.07],
  slit: [0.13, 0, 0.06],
};

function drawEye(ctx, C, rx, ry, u, look, x, y, strain) {
  if (look === 'dot') {
    const r = 0.055 * rx * (1 - 0.35 * strain);
    disc(ctx, x, y, r, C.ink);
    disc(ctx, x - 0.33 * r, y - 0.33 * r, 0.36 * r, HIGHLIGHT);
  } else if (look === 'wide') {
    ctx.beginPath();
    ctx.arc(x, y, 0.085 * rx, 0, TAU);
    fillInk(ctx, EYE_WHITE, 2.6 * u, C.ink);
    disc(ctx, x, y + 0.01 * ry, 0.042 * rx, C.ink);
  } else {
    const [dx, dy, cy] = EYE_LINES[look];
    strokeQuad(ctx, C.ink, 2.6 * u, x - dx * rx, y + dy * ry, x, y + cy * ry, x + dx * rx, y + dy * ry);
  }
}

function drawMouth(ctx, C, rx, ry, u, e) {
  const my = 0.5 * ry;
  switch (e.mouth) {
    case 'smirk': {
      const end = (sx) => my + (sx === e.mouthSide ? -0.02 * ry : 0.004 * ry);
      strokeQuad(ctx, C.ink, 2.4 * u, -0.2 * rx, end(-1), 0, my + 0.02 * ry, 0.2 * rx, end(1));
      break;
    }
    case 'tight':
      strokeQuad(ctx, C.ink, 2.4 * u, -0.16 * rx, my - 0.028 * ry, 0, my - 0.018 * ry, 0.16 * rx, my - 0.028 * ry);
      break;
    case 'open': {
      const a = rx * (0.045 + 0.05 * e.openMouth);
      const b = ry * (0.018 + 0.03 * e.openMouth);
      ellipseFill(ctx, 0, my + 0.012 * ry, a, b, C.ink);
      ellipseFill(ctx, 0, my + 0.012 * ry + 0.45 * b, 0.62 * a, 0.45 * b, TONGUE);
      break;
    }
    case 'tongue': {
      strokeQuad(ctx, C.ink, 2.4 * u, -0.2 * rx, my - 0.025 * ry, 0, my + 0.015 * ry, 0.2 * rx, my - 0.03 * ry);
      const tx = e.mouthSide * 0.1 * rx;
      const tr = 0.12 * rx * (0.4 + 0.6 * e.env);
      ctx.beginPath();
      ctx.moveTo(tx - 0.75 * tr, my + 0.005 * ry);
      ctx.quadraticCurveTo(tx + 1.3 * tr, my + 0.02 * ry, tx + 0.8 * tr, my + 0.13 * ry);
      ctx.quadraticCurveTo(tx - 0.1 * tr, my + 0.16 * ry, tx - 0.75 * tr, my + 0.02 * ry);
      ctx.closePath();
      fillInk(ctx, TONGUE, 1.6 * u, C.ink);
      strokeQuad(ctx, GROOVE, 1.2 * u, tx - 0.3 * tr, my + 0.03 * ry, tx + 0.3 * tr, my + 0.06 * ry, tx + 0.45 * tr, my + 0.1 * ry);
      break;
    }
    case 'pout':
      ctx.beginPath();
      ctx.ellipse(0, my + 0.004 * ry, 0.05 * rx, 0.04 * rx, 0, 0, TAU);
      fillInk(ctx, TONGUE, 1.6 * u, C.ink);
      break;
    default: // w
      strokeTraced(ctx, C.ink, 2.4 * u, () => {
        ctx.moveTo(-0.26 * rx, my - 0.03 * ry);
        ctx.quadraticCurveTo(-0.13 * rx, my + 0.05 * ry, 0, my);
        ctx.quadraticCurveTo(0.13 * rx, my + 0.05 * ry, 0.26 * rx, my - 0.03 * ry);
      });
  }
}

const WHISKERS = [
  [0.26, 0.2],
  [0.34, 0.33],
  [0.42, 0.46],
];

// Both cheeks' blush in one fill.
function cheeks(ctx, rx, ry, colour) {
  ctx.beginPath();
  for (const sx of SIDES) {
    ctx.moveTo(sx * 0.58 * rx + 0.1 * rx, 0.04 * ry);
    ctx.ellipse(sx * 0.58 * rx, 0.04 * ry, 0.1 * rx, 0.055 * ry, 0, 0, TAU);
  }
  fillWith(ctx, colour);
}

// The face, from the options muyu, busy, glance, glanceSide, act, t and intensity.
export function catFace(ctx, C, rx, ry, u, o) {
  const e = expression({
    ...o,
    glance: finiteOr0(o.glance),
    glanceSide: finiteOr0(o.glanceSide),
  });
  const eyeX = 0.406 * rx;
  const eyeY = -0.1 * ry;
  for (const sx of SIDES) drawEye(ctx, C, rx, ry, u, eyeLook(e, sx), sx * eyeX, eyeY, e.strain);

  const browY = -ry * (0.24 - 0.06 * e.browLift);
  // Features that come in pairs of one colour and width are built as one path and drawn at once.
  strokeTraced(ctx, C.stripe, 2.2 * u, () => {
    for (const sx of SIDES) {
      ctx.moveTo(sx * 0.3 * rx, browY);
      ctx.quadraticCurveTo(sx * 0.4 * rx, browY - 0.02 * ry, sx * 0.5 * rx, browY - 0.005 * ry);
    }
  });
  if (e.brow > 0.02) {
    strokeTraced(ctx, C.ink, 2.4 * u, () => {
      for (const sx of SIDES) {
        ctx.moveTo(sx * 0.18 * rx, -0.2 * ry);
        ctx.lineTo(sx * 0.38 * rx, -ry * (0.2 + 0.09 * e.brow));
      }
    });
  }

  cheeks(ctx, rx, ry, BLUSH);
  if (e.blush > 0.01) cheeks(ctx, rx, ry, `rgba(238, 120, 110, ${(0.3 * e.blush).toFixed(3)})`);

  ctx.beginPath();
  ctx.moveTo(-0.08 * rx, 0.34 * ry);
  ctx.lineTo(0.08 * rx, 0.34 * ry);
  ctx.lineTo(0, 0.39 * ry);
  ctx.closePath();
  ctx.fillStyle = C.nose;
  ctx.fill();
  strokeLine(ctx, C.ink, 2 * u, 0, 0.39 * ry, 0, 0.45 * ry);

  drawMouth(ctx, C, rx, ry, u, e);

  strokeTraced(ctx, C.whisker, 2 * u, () => {
    for (const sx of SIDES) {
      for (const [y0, y1] of WHISKERS) {
        ctx.moveTo(sx * 0.5 * rx, y0 * ry);
        ctx.quadraticCurveTo(sx * 0.7 * rx, ((y0 + y1) / 2) * ry, sx * 0.88 * rx, y1 * ry);
      }
    }
  });

  if (e.sweat > SWEAT_MIN) sweatDrop(ctx, 0.72 * rx, -0.34 * ry, rx * (0.03 + 0.03 * e.sweat), C.ink, 1.4 * u);
}

function idleAction(info) {
  if (info.muyu) return muyuAction(info.t, info.glance || 0, info.glanceSide || 0);
  if (!info.daze) return null;
  return dazeAction(ACTIONS, info.stateAge || 0, info.idleEpoch || 0);
}

// The tail, up and out from the body's right shoulder and curling back at the tip. It follows the
// body's centre and radii but not its rotation.
function drawBodyDetail(ctx, w, h, u, detail) {
  const body = detail && detail.body;
  if (!body) return;
  const { x: bx, y: by, rx: brx, ry: bry } = body;
  inkTube(
    ctx,
    () => {
      ctx.beginPath();
      ctx.moveTo(bx + 0.9 * brx, by - 0.55 * bry);
      ctx.quadraticCurveTo(bx + 1.55 * brx, by - 1.15 * bry, bx + 1.48 * brx, by - 1.55 * bry);
      ctx.quadraticCurveTo(bx + 1.44 * brx, by - 1.78 * bry, bx + 1.36 * brx, by - 1.72 * bry);
    },
    0.045 * w,
    2.8 * u,
    STYLE.ink,
    STYLE.body,
  );
}

function drawHead(info) {
  const { ctx, u, rx, ry, C } = info;
  const muyu = !!info.muyu;
  const daze = !!info.daze;
  const act = info.act || null;
  const flick = act && act.id === 'earFlick' ? Math.sin(6 * Math.PI * finiteOr0(act.k)) * finiteOr0(act.env) : 0;
  ctx.save();
  try {
    catSkull(ctx, C, rx, ry, u, flick * 0.1 * rx);
    catFace(ctx, C, rx, ry, u, {
      muyu,
      busy: !muyu && !daze,
      glance: info.glance,
      glanceSide: info.glanceSide,
      act,
      t: info.t,
      intensity: info.p && info.p.intensity,
    });
  } finally {
    ctx.restore();
  }
}

// The resting face at card size, with thinner lines; the translation stays inside the call.
function drawPortrait(info) {
  const { ctx, cx, cy, S, u, C } = info;
  const lw = 0.62 * u;
  const rx = 0.3 * S;
  const ry = 0.28 * S;
  ctx.save();
  try {
    ctx.translate(cx, cy);
    catSkull(ctx, C, rx, ry, lw, 0);
    catFace(ctx, C, rx, ry, lw, { muyu: false, busy: false, glance: 0, glanceSide: 0, act: null, t: 0, intensity: 0 });
  } finally {
    ctx.restore();
  }
}

export default {
  id: 'cat',
  name: '小橘',
  desc: '豆豆眼小胖猫，常驻腮红',
  style: STYLE,
  drawHead,
  drawPortrait,
  idleAction,
  drawBodyDetail,
};
