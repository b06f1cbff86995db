// The shiba's face: a set of expression values decided first (`shibaExpression`), then drawn from
// them (`shibaFace`) in the scaled head frame, so every look is a handful of numbers rather than a
// drawing of its own. Each drawing step takes the frame object it draws in (`f`: the context, the
// colour set `C` and the measures w, h and u) and, after it, what only that step needs. The head's
// outline lives here too, since the muzzle is cut from it.
import { TAU, blob, blobPath, blobShape } from '../draw-kit.js';
import { clamp } from '../numbers.js';
import { cubicPoints, insideConvex, polygonPath, quadPoints, shapeCache } from '../path-kit.js';
import {
  GLANCE_THRESHOLD,
  SWEAT_MIN,
  blinkAt,
  clamp01,
  disc,
  fillWith,
  finiteOr0,
  strokeQuad,
  strokeTraced,
  sweatDrop,
  typingStrain,
  typingSweat,
} from './face-kit.js';

const SIDES = [-1, 1];

const rgba = (r, g, b, a) => `rgba(${r}, ${g}, ${b}, ${a.toFixed(3)})`;
const pt = (x, y) => ({ x, y });

// Paths that depend on the size alone are built once per size and reused.
const cached = shapeCache();

// ---- head outline -------------------------------------------------------------------------------

const HEAD_POINTS = 40;

// A pear-shaped outline: the cheeks bulge below the centre, the crown narrows a little and the
// temples just above the eye line are dented. The cheeks widen the head, never lengthen it.
export function shibaHeadPoints(yOff, rx, ry, seed) {
  const points = [];
  for (let i = 0; i <= HEAD_POINTS; i += 1) {
    const a = (i / HEAD_POINTS) * TAU;
    const s = Math.sin(a);
    const c = Math.cos(a);
    const cheek =
      1 +
      0.085 * Math.exp(-(((s - 0.45) / 0.5) ** 2)) -
      0.03 * Math.max(0, -s) -
      0.045 * Math.exp(-(((s + 0.15) / 0.16) ** 2));
    const k = 1 + 0.018 * Math.sin(3 * a + seed) + 0.012 * Math.sin(5 * a + 1.7 * seed);
    points.push({ x: c * rx * cheek * k, y: yOff + s * ry * k });
  }
  return points;
}

// ---- face: expression ---------------------------------------------------------------------------

const EYE_X = 0.088;
const EYE_Y = -0.022;
const EYE_RX = 0.056;
const EYE_RY = 0.034;
const PUPIL_R = 0.026;
const NOSE_Y = 0.04;
const MOUTH_Y = 0.086;

function plainExpression() {
  return {
    mode: 'open',
    modeL: null,
    modeR: null,
    winkSide: 0,
    eyeStyle: 'smallBead',
    slitAmt: 0,
    ryScale: 1,
    pupilShift: 0,
    pupilLift: 0,
    pupilShrink: 0,
    sweat: 0,
    sparkle: 0,
    browL: 0,
    browR: 0,
    browStyle: 'raise',
    browAmt: 0,
    mouth: 'w',
    mouthSide: 0,
    openMouth: 0,
    blush: 0,
    env: 0,
  };
}

const amount = (v) => finiteOr0(v);

function fromFace(P, act, env) {
  const f = act.face;
  P.eyeStyle = f.eye || 'smallBead';
  P.ryScale = 1 - (1 - (f.ry ?? 1)) * env;
  P.pupilShift = amount(f.ps) * env;
  P.pupilShrink = amount(f.shrink) * env;
  if (f.eyes === 'happy') {
    P.modeL = 'happy';
    P.modeR = 'happy';
  } else if (f.eyes === 'closedL') {
    P.modeL = 'closed';
    P.modeR = 'open';
  }
  P.mouth = f.mouth || 'w';
  P.mouthSide = finiteOr0(act.side) || 1;
  P.openMouth = amount(f.open) * env;
  P.blush = amount(f.blush) * env;
  P.sparkle = amount(f.sparkle) * env;
  if (f.brow === 'raise') {
    P.browL = (f.browAmt ?? 1) * env;
    P.browR = P.browL;
  } else if (f.brow === 'angry') {
    P.browStyle = 'angry';
    P.browAmt = (f.browAmt ?? 1) * env;
  }
}

const setBrow = (P, sx, lift) => {
  if (sx < 0) P.browL = lift;
  else P.browR = lift;
};

// The acts without a face record that still change the face.
const BY_ID = {
  peek(P, act, env, side) {
    // The eye away from the peek narrows to a slit that opens as the act rises.
    if (side > 0) P.modeL = 'slit';
    else P.modeR = 'slit';
    P.slitAmt = env;
    P.ryScale = 1 - 0.1 * env;
    P.mouth = 'smirk';
    P.mouthSide = side;
  },
  smug(P, act, env, side) {
    P.ryScale = 0.62;
    P.pupilLift = -0.25;
    for (const sx of SIDES) setBrow(P, sx, sx === side ? env : 0.3 * env);
    P.mouth = 'smirk';
    P.mouthSide = side;
  },
  lookAround(P, act) {
    P.pupilShift = Math.sin(TAU * finiteOr0(act.k));
  },
  wink(P, act, env, side) {
    P.mode = 'wink';
    P.winkSide = side;
    P.ryScale = 0.82;
    P.pupilShift = -0.35 * env;
    for (const sx of SIDES) setBrow(P, sx, sx === side ? 0 : 0.85 * env);
    P.mouth = 'smirk';
    P.mouthSide = side;
    P.blush = 0.45 * env;
  },
  yawn(P, act, env) {
    P.mode = 'closed';
    P.mouth = 'open';
    P.openMouth = env;
  },
  earFlick(P, act) {
    const k = finiteOr0(act.k);
    if (k > 0.22 && k < 0.34) P.mode = 'closed';
  },
};

const BLINK_CLOSED = 0.48;
const BLINK_FROM = 0.02;

function blink(P, t) {
  const b = blinkAt(finiteOr0(t));
  if (b > BLINK_CLOSED) P.mode = 'closed';
  else if (b > BLINK_FROM) P.ryScale *= 1 - 0.85 * b;
}

// The expression values of one frame. The first matching case decides: muyu, an act with a face
// record, an act that changes the face by its id, typing, and otherwise the resting face.
export function shibaExpression(o) {
  const P = plainExpression();
  const act = o.act && typeof o.act === 'object' ? o.act : null;
  const env = clamp01(finiteOr0(act && act.env));
  P.env = env;
  if (o.muyu) {
    const glance = clamp01(finiteOr0(o.glance));
    if (glance > GLANCE_THRESHOLD) {
      P.ryScale = 1 - 0.45 * glance;
      P.mouth = 'smirk';
      P.mouthSide = finiteOr0(o.glanceSide);
    } else {
      P.mode = 'closed';
    }
    return P;
  }
  if (act && act.face) {
    fromFace(P, act, env);
    return P;
  }
  if (act && Object.hasOwn(BY_ID, act.id)) {
    BY_ID[act.id](P, act, env, finiteOr0(act.side));
    return P;
  }
  if (o.busy) {
    const strain = typingStrain(o.intensity);
    P.ryScale = 1 - 0.34 * strain;
    P.pupilLift = 0.32 * strain;
    P.pupilShrink = 0.5 + 0.5 * clamp01(finiteOr0(o.intensity));
    P.sweat = typingSweat(o.intensity);
    P.mouth = 'tight';
  }
  blink(P, o.t);
  return P;
}

// ---- face: drawing ------------------------------------------------------------------------------

// The muzzle's region: below an upper edge that sags gently between the cheeks (leaving tan fur
// around the eyes), between x = ±0.208w, down to 0.30h. The edge is a cubic curve, a quadratic
// and a cubic; below each of them lies a convex piece of the region.
function muzzlePieces(w, h) {
  const P = (x, y) => pt(x * w, y * h);
  const edges = [
    cubicPoints(P(-0.208, 0.046), P(-0.208, 0.018), P(-0.15, 0.006), P(-0.05, 0.006), 16),
    quadPoints(P(-0.05, 0.006), P(0, 0.003), P(0.05, 0.006), 8),
    cubicPoints(P(0.05, 0.006), P(0.15, 0.006), P(0.208, 0.018), P(0.208, 0.046), 16),
  ];
  return edges.map((edge) => [pt(edge[0].x, 0.3 * h), ...edge, pt(edge.at(-1).x, 0.3 * h)]);
}

// The white: the inner head outline within the muzzle's region, cut once per size.
function drawMuzzle({ ctx, C, w, h }, seed) {
  const muzzle = cached(`muzzle ${w} ${h} ${seed}`, () => {
    const inner = shibaHeadPoints(0.004 * h, 0.212 * w * 1.06 * 0.958 * 0.9, 0.2 * h * 0.99 * 0.955, seed).slice(0, -1);
    const path = new Path2D();
    for (const piece of muzzlePieces(w, h)) {
      const part = insideConvex(inner, piece);
      if (part.length >= 3) path.addPath(polygonPath(part));
    }
    return path;
  });
  ctx.fillStyle = C.muzzle;
  ctx.fill(muzzle);
}

// Adds a four-pointed star of size r to the path: four tips joined by curves pulled in toward the
// centre.
function star4(ctx, x, y, r) {
  const c = 0.2 * r;
  ctx.moveTo(x, y - r);
  ctx.quadraticCurveTo(x + c, y - c, x + r, y);
  ctx.quadraticCurveTo(x + c, y + c, x, y + r);
  ctx.quadraticCurveTo(x - c, y + c, x - r, y);
  ctx.quadraticCurveTo(x - c, y - c, x, y - r);
  ctx.closePath();
}

// The pupil's offset from the eye centre, kept inside the eye however far the gaze goes.
export function pupilOffset(ax, ay, pr, gx, gy, shift, lift) {
  const m = Math.max(0, ax - 1.12 * pr);
  return { x: clamp(gx + shift * m, -m, m), y: clamp(gy + lift * 0.5 * ay, -0.5 * ay, 0.5 * ay) };
}

// An open eye's ellipse and its pupil, at eye centre (ex, ey) on side sx.
function openEyeGeometry({ w, h }, P, o, { ex, ey, sx }) {
  const ry = Math.max(0, EYE_RY * h * P.ryScale);
  const pb = Math.min(PUPIL_R * w * (1 - 0.3 * P.pupilShrink), 0.88 * ry);
  const tall = P.eyeStyle === 'tall';
  const ax = (tall ? 0.9 : 0.8) * EYE_RX * w;
  const ay = (tall ? 1.32 : 0.86) * ry;
  const pr = Math.min((tall ? 1 : 1.3) * pb, 0.92 * ay);
  const off = pupilOffset(ax, ay, pr, o.gazeX + 0.006 * w, o.gazeY + 0.004 * h, P.pupilShift, P.pupilLift);
  return { ex, ey, ax, ay, rot: -sx * (tall ? 0.03 : 0.04), tall, pr, px: ex + off.x, py: ey + off.y };
}

// The open eyes: whites, then pupils and glints clipped to the whites, then the rims last so that
// no pupil covers one. The eyes do not overlap, so they share one clip.
function openEyes({ ctx, C, w, u }, P, eyes) {
  const key = eyes.map((g) => `${g.ex} ${g.ey} ${g.ax} ${g.ay} ${g.rot}`).join(' ');
  const path = cached(`whites ${key}`, () => {
    const p = new Path2D();
    for (const g of eyes) {
      p.moveTo(g.ex + g.ax * Math.cos(g.rot), g.ey + g.ax * Math.sin(g.rot));
      p.ellipse(g.ex, g.ey, g.ax, g.ay, g.rot, 0, TAU);
    }
    return p;
  });
  ctx.save();
  ctx.fillStyle = C.muzzle;
  ctx.fill(path);
  ctx.save();
  ctx.clip(path);
  ctx.beginPath();
  for (const { tall, pr, px, py } of eyes) {
    ctx.moveTo(px + (tall ? 0.8 : 1) * pr, py);
    if (tall) ctx.ellipse(px, py, 0.8 * pr, 1.35 * pr, 0, 0, TAU);
    else ctx.arc(px, py, pr, 0, TAU);
  }
  fillWith(ctx, C.ink);
  ctx.beginPath();
  for (const { tall, pr, px, py } of eyes) {
    if (P.sparkle > 0.01) {
      star4(ctx, px - 0.3 * pr, py - 0.4 * pr, pr * (0.5 + 0.24 * P.sparkle));
      star4(ctx, px + 0.33 * pr, py + 0.25 * pr, 0.22 * pr);
    } else {
      const r = Math.max(0.004 * w, (tall ? 0.22 : 0.36) * pr);
      ctx.moveTo(px - 0.3 * pr + r, py - 0.4 * pr);
      ctx.arc(px - 0.3 * pr, py - 0.4 * pr, r, 0, TAU);
    }
  }
  fillWith(ctx, 'rgba(255,255,255,0.92)');
  ctx.restore();
  ctx.strokeStyle = C.ink;
  ctx.lineWidth = 3.2 * u;
  ctx.lineJoin = 'round';
  ctx.stroke(path);
  ctx.restore();
}

function slitEye({ ctx, C, w, h, u }, P, { ex, ey, sx }) {
  const ry = h * (0.005 + 0.011 * P.slitAmt);
  ctx.save();
  blob(ctx, ex, ey, 1.02 * EYE_RX * w, ry, sx * 0.1, sx < 0 ? 3.1 : 4.7, C.muzzle, 2.6 * u, C.ink);
  disc(ctx, ex + P.pupilShift * 0.026 * w * P.slitAmt, ey, 0.0105 * w, C.ink);
  ctx.restore();
}

function eyeMode(P, sx) {
  if (P.mode === 'wink') return sx === P.winkSide ? 'closed' : 'open';
  return (sx < 0 ? P.modeL : P.modeR) ?? P.mode;
}

function drawEyes(f, P, o) {
  const { ctx, C, w, h, u } = f;
  const open = [];
  for (const sx of SIDES) {
    const ex = sx * EYE_X * w;
    const ey = EYE_Y * h;
    switch (eyeMode(P, sx)) {
      case 'closed':
        strokeQuad(ctx, C.ink, 3.4 * u, ex - 0.032 * w, ey, ex, ey + 0.026 * h, ex + 0.032 * w, ey);
        break;
      case 'happy':
        strokeQuad(ctx, C.ink, 3.4 * u, ex - 0.03 * w, ey + 0.009 * h, ex, ey - 0.023 * h, ex + 0.03 * w, ey + 0.009 * h);
        break;
      case 'slit':
        slitEye(f, P, { ex, ey, sx });
        break;
      default:
        open.push(openEyeGeometry(f, P, o, { ex, ey, sx }));
    }
  }
  if (open.length > 0) openEyes(f, P, open);
}

const BROW_MIN = 0.02;

// Both brows hang on the eye's unscaled height, so a narrowed eye does not pull them down.
function drawBrows({ ctx, C, w, h, u }, P) {
  const by = (EYE_Y - EYE_RY - 0.012) * h;
  for (const sx of SIDES) {
    const bx = sx * EYE_X * w;
    if (P.browStyle === 'angry') {
      if (P.browAmt <= BROW_MIN) continue;
      const d = 0.017 * h * P.browAmt;
      strokeQuad(ctx, C.ink, 3 * u, bx - sx * 0.021 * w, by + d, bx, by + 0.15 * d, bx + sx * 0.032 * w, by - 0.5 * d);
    } else {
      const lift = sx < 0 ? P.browL : P.browR;
      if (lift <= BROW_MIN) continue;
      strokeQuad(ctx, C.ink, 2.8 * u, bx - sx * 0.016 * w, by + 0.003 * h, bx, by - 0.016 * h * lift, bx + sx * 0.03 * w, by - 0.002 * h + (1 - lift) * 0.004 * h);
    }
  }
}

function nosePaths(w, h) {
  const ny = NOSE_Y * h;
  const shape = new Path2D();
  shape.moveTo(-0.037 * w, ny - 0.007 * h);
  shape.quadraticCurveTo(0, ny - 0.024 * h, 0.037 * w, ny - 0.007 * h);
  shape.quadraticCurveTo(0.035 * w, ny + 0.014 * h, 0, ny + 0.027 * h);
  shape.quadraticCurveTo(-0.035 * w, ny + 0.014 * h, -0.037 * w, ny - 0.007 * h);
  shape.closePath();
  const line = new Path2D();
  line.moveTo(0, ny + 0.022 * h);
  line.lineTo(0, MOUTH_Y * h);
  return { shape, highlight: blobShape(-0.01 * w, ny - 0.002 * h, 0.007 * w, 0.004 * h, -0.3, 8.8), line };
}

// The nose with its highlight, and the line from the nose down to the mouth.
function drawNose({ ctx, C, w, h, u }) {
  const N = cached(`nose ${w} ${h}`, () => nosePaths(w, h));
  ctx.save();
  ctx.fillStyle = C.nose;
  ctx.fill(N.shape);
  ctx.fillStyle = 'rgba(255,255,255,0.85)';
  ctx.fill(N.highlight);
  ctx.strokeStyle = C.ink;
  ctx.lineWidth = 2.8 * u;
  ctx.lineCap = 'round';
  ctx.stroke(N.line);
  ctx.restore();
}

// Fills the closed shape that `trace` builds, paints `inside` clipped to it, then outlines it.
function filledMouth({ ctx, C }, lw, fill, trace, inside) {
  ctx.save();
  ctx.beginPath();
  trace();
  fillWith(ctx, fill);
  if (inside) {
    ctx.save();
    ctx.clip();
    inside();
    ctx.restore();
  }
  strokeTraced(ctx, C.ink, lw, trace);
  ctx.restore();
}

const MOUTHS = {
  w({ ctx, C, w, h, u }, P, my) {
    strokeTraced(ctx, C.ink, 2.8 * u, () => {
      ctx.moveTo(-0.043 * w, my);
      ctx.quadraticCurveTo(-0.021 * w, my + 0.018 * h, 0, my);
      ctx.quadraticCurveTo(0.021 * w, my + 0.018 * h, 0.043 * w, my);
    });
  },
  smirk({ ctx, C, w, h, u }, P, my) {
    const e = (sx) => (sx === P.mouthSide ? -0.011 * h : 0.004 * h);
    strokeQuad(ctx, C.ink, 2.8 * u, -0.043 * w, my + e(-1), 0, my + 0.011 * h, 0.043 * w, my + e(1));
  },
  tight({ ctx, C, w, h, u }, P, my) {
    strokeQuad(ctx, C.ink, 2.8 * u, -0.029 * w, my + 0.001 * h, 0, my + 0.008 * h, 0.029 * w, my + 0.001 * h);
  },
  open(f, P, my) {
    const { ctx, C, w, h, u } = f;
    const a = w * (0.018 + 0.016 * P.openMouth);
    const b = h * (0.012 + 0.018 * P.openMouth);
    const cy = my + 0.01 * h;
    filledMouth(f, 2.4 * u, C.mouth, () => blobPath(ctx, 0, cy, a, b, 0, 7.1), () => {
      blobPath(ctx, 0, cy + 0.55 * b, 0.7 * a, 0.55 * b, 0, 3.9);
      fillWith(ctx, C.tongue);
    });
  },
  grin(f, P, my) {
    const { ctx, C, w, h, u } = f;
    const gw = 0.04 * w;
    const gh = h * (0.014 + 0.008 * P.openMouth);
    const trace = () => {
      ctx.moveTo(-gw, my);
      ctx.quadraticCurveTo(0, my - 0.008 * h, gw, my);
      ctx.quadraticCurveTo(0.85 * gw, my + gh, 0, my + gh);
      ctx.quadraticCurveTo(-0.85 * gw, my + gh, -gw, my);
      ctx.closePath();
    };
    filledMouth(f, 2.4 * u, C.mouth, trace, () => {
      ctx.fillStyle = C.muzzle;
      ctx.fillRect(-gw, my - 0.005 * h, 2 * gw, 0.48 * gh);
    });
  },
  tongue(f, P, my) {
    const { ctx, C, w, h, u } = f;
    strokeQuad(ctx, C.ink, 2.8 * u, -0.034 * w, my + 0.003 * h, 0, my + 0.013 * h, 0.034 * w, my + 0.001 * h);
    const tx = P.mouthSide * 0.018 * w;
    const tr = 0.014 * w * (0.35 + 0.65 * P.env);
    filledMouth(f, 2.2 * u, C.tongue, () => {
      ctx.moveTo(tx - 0.85 * tr, my + 0.005 * h);
      ctx.quadraticCurveTo(tx + 1.15 * tr, my + 0.012 * h, tx + 0.75 * tr, my + 0.034 * h);
      ctx.quadraticCurveTo(tx - 0.15 * tr, my + 0.043 * h, tx - 0.85 * tr, my + 0.018 * h);
      ctx.closePath();
    });
    strokeQuad(ctx, 'rgba(140, 60, 60, 0.45)', 1.4 * u, tx, my + 0.014 * h, tx + 0.18 * tr, my + 0.026 * h, tx, my + 0.034 * h);
  },
  pout(f, P, my) {
    const { ctx, C, w, h, u } = f;
    const r = 0.0115 * w;
    filledMouth(f, 2 * u, C.tongue, () => ctx.ellipse(0, my + 0.007 * h, r, 0.8 * r, 0, 0, TAU));
  },
};

// Draws the face for one frame in the scaled head frame: muzzle, blush, eyes, brows, nose,
// mouth, sweat and the chin dot.
export function shibaFace(f, options) {
  const { ctx, C, w, h, u } = f;
  const o = {
    ...options,
    gazeX: finiteOr0(options.gazeX),
    gazeY: finiteOr0(options.gazeY),
    seed: finiteOr0(options.seed),
  };
  const P = shibaExpression(o);
  const my = MOUTH_Y * h;
  ctx.save();
  drawMuzzle(f, o.seed);
  if (P.blush > 0.01) {
    for (const sx of SIDES) {
      blobPath(ctx, sx * 0.135 * w, 0.03 * h, 0.026 * w, 0.011 * h, 0, 4.2);
      fillWith(ctx, rgba(228, 120, 110, 0.22 * P.blush));
    }
  }
  drawEyes(f, P, o);
  drawBrows(f, P);
  drawNose(f);
  (MOUTHS[P.mouth] ?? MOUTHS.w)(f, P, my);
  if (P.sweat > SWEAT_MIN) sweatDrop(ctx, 0.196 * w, -0.072 * h, w * (0.006 + 0.006 * P.sweat), C.ink, 1.8 * u);
  disc(ctx, 0, my + 0.021 * h, 1.2 * u, C.ink);
  ctx.restore();
}
