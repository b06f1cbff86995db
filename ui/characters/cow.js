// The cow: a white, thick-outlined cow with drooping ears, a pale muzzle, squinting black eyes
// whose pupils follow the mouse, a frown while working and a cigarette while it drums.
// It draws only its head (and its portrait); everything follows from the call's argument.
import { lerp, blob, blobPath, cigarette } from '../draw-kit.js';
import { disc, fillWith, finiteOr0, strokeLine, strokeQuad } from './face-kit.js';

const INNER_EAR = '#e5e0d4';
const MUZZLE = '#f2efe7';

// Blob seeds of the left and the right feature.
const EYE_SEEDS = { [-1]: 3.4, [1]: 5.1 };
const NOSTRIL_SEEDS = { [-1]: 2.2, [1]: 4.4 };
const SIDES = [-1, 1];

const GLANCE_THRESHOLD = 0.02;

// Brow heights relative to the brow line, as fractions of h: [outer, control, inner].
const BROW_FROWN = [-0.008, 0.002, 0.016];
const BROW_RELAXED = [0.003, 0.002, 0.001];
const BROW_RAISED = [-0.028, -0.033, -0.02];
const BROW_PRESSED = [0.006, 0.007, 0.01];

// An ear hanging from (x, y), turned by rot; the inner ear sits toward the outer end (side).
export function cowEar(ctx, C, x, y, rx, ry, rot, side, seed, lw) {
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(rot);
  blob(ctx, 0, 0, rx, ry, 0, seed, C.body, lw, C.ink);
  blobPath(ctx, side * 0.18 * rx, 0, 0.36 * rx, 0.36 * ry, 0, seed + 1.7);
  fillWith(ctx, INNER_EAR);
  ctx.restore();
}

function faceLook(muyu, daze, glance) {
  if (muyu) return glance > GLANCE_THRESHOLD ? 'glancing' : 'closed';
  return daze ? 'daze' : 'working';
}

function drawEyes(ctx, look, { w, h, u, C, gazeX, gazeY, glance, glanceSide }) {
  const eyeX = 0.083 * w;
  const eyeY = -0.048 * h;
  for (const sx of SIDES) {
    const ex = sx * eyeX;
    switch (look) {
      case 'working':
        blobPath(ctx, ex, eyeY, 0.034 * w, 0.026 * h, sx * 0.12, EYE_SEEDS[sx]);
        fillWith(ctx, C.ink);
        disc(ctx, ex + gazeX, eyeY + gazeY, 0.0105 * w, C.body);
        break;
      case 'daze':
        blobPath(ctx, ex, eyeY, 0.034 * w, 0.011 * h, sx * 0.12, EYE_SEEDS[sx]);
        fillWith(ctx, C.ink);
        disc(ctx, ex + gazeX, eyeY + gazeY - 0.001 * h, 0.0105 * w, C.body);
        strokeLine(ctx, C.ink, 3 * u, ex - 0.034 * w, eyeY - 0.008 * h, ex + 0.034 * w, eyeY - 0.008 * h);
        break;
      case 'closed':
        strokeQuad(ctx, C.ink, 3.4 * u, ex - 0.032 * w, eyeY, ex, eyeY + 0.028 * h, ex + 0.032 * w, eyeY);
        break;
      default: // glancing
        blobPath(ctx, ex, eyeY, 0.048 * w, h * (0.006 + 0.009 * glance), sx * 0.22, EYE_SEEDS[sx]);
        fillWith(ctx, C.ink);
        disc(ctx, ex + glanceSide * 0.031 * w * glance, eyeY - 0.0015 * h * glance, 0.01 * w, C.body);
        break;
    }
  }
}

function drawBrows(ctx, look, { w, h, u, C, glance, glanceSide }) {
  const browY = -0.048 * h - 0.05 * h;
  const muyu = look === 'closed' || look === 'glancing';
  for (const sx of SIDES) {
    let heights = BROW_FROWN;
    if (muyu) {
      const target = sx === glanceSide ? BROW_RAISED : BROW_PRESSED;
      heights = BROW_RELAXED.map((v, i) => lerp(v, target[i], glance));
    }
    const [oy, cy, iy] = heights.map((v) => browY + v * h);
    strokeQuad(ctx, C.ink, 4 * u, sx * 0.123 * w, oy, sx * 0.075 * w, cy, sx * 0.03 * w, iy);
  }
  if (!muyu) {
    strokeQuad(ctx, C.ink, 2.4 * u, 0, browY + 0.006 * h, 0.002 * w, browY + 0.014 * h, 0, browY + 0.024 * h);
  }
}

function drawMuzzle(ctx, { w, h, C }) {
  blobPath(ctx, 0, 0.068 * h, 0.102 * w, 0.047 * h, 0, 7.7);
  fillWith(ctx, MUZZLE);
  for (const sx of SIDES) {
    blobPath(ctx, sx * 0.019 * w, 0.061 * h, 0.0068 * w, 0.0042 * h, sx * 0.35, NOSTRIL_SEEDS[sx]);
    fillWith(ctx, C.ink);
  }
}

function drawMouth(ctx, look, { w, h, u, C, glance, glanceSide }) {
  const my = 0.125 * h;
  if (look === 'glancing') {
    const lift = (sx) => (sx === glanceSide ? 0.008 * h * glance : 0);
    strokeQuad(ctx, C.ink, 2.8 * u, -0.031 * w, my + 0.002 * h - lift(-1), 0, my + 0.001 * h, 0.031 * w, my - 0.002 * h - lift(1));
  } else {
    strokeLine(ctx, C.ink, 2.8 * u, -0.031 * w, my + 0.002 * h, 0.031 * w, my - 0.002 * h);
  }
}

function drawHead(info) {
  const { ctx, w, h, u, rx, ry, C } = info;
  const muyu = !!info.muyu;
  const glance = finiteOr0(info.glance);
  const face = {
    w,
    h,
    u,
    C,
    glance,
    glanceSide: finiteOr0(info.glanceSide),
    gazeX: finiteOr0(info.p?.headX) * 0.016 * w,
    gazeY: finiteOr0(info.p?.headY) * 0.011 * h,
  };
  const look = faceLook(muyu, !!info.daze, glance);

  ctx.save();
  try {
    cowEar(ctx, C, -0.196 * w, -0.108 * h, 0.06 * w, 0.033 * h, -0.35, -1, 2.9, 3.6 * u);
    cowEar(ctx, C, 0.196 * w, -0.108 * h, 0.06 * w, 0.033 * h, 0.35, 1, 6.3, 3.6 * u);
    blob(ctx, 0, 0, rx, ry, 0, 1.7, C.body, 4.4 * u, C.ink);
    drawEyes(ctx, look, face);
    drawBrows(ctx, look, face);
    drawMuzzle(ctx, face);
    drawMouth(ctx, look, face);
    return { smokeTip: muyu ? cigarette(ctx, 0.095 * w, 0.082 * h, w, h, u, C.ink) : null };
  } finally {
    ctx.restore();
  }
}

// The working face at card size, unrotated, around (cx, cy).
function drawPortrait(info) {
  const { ctx, cx, cy, S, u, C } = info;
  ctx.save();
  try {
    for (const sx of SIDES) {
      cowEar(ctx, C, cx + sx * 0.335 * S, cy - 0.175 * S, 0.1 * S, 0.052 * S, sx * 0.35, sx, sx < 0 ? 2.9 : 6.3, 3.4 * u);
    }
    blob(ctx, cx, cy, 0.35 * S, 0.32 * S, 0, 1.7, C.body, 4.2 * u, C.ink);
    for (const sx of SIDES) {
      const ex = cx + sx * 0.07 * S;
      const ey = cy - 0.024 * S;
      blobPath(ctx, ex, ey, 0.028 * S, 0.021 * S, sx * 0.12, EYE_SEEDS[sx]);
      fillWith(ctx, C.ink);
      disc(ctx, ex, ey, 0.0085 * S, C.body);
    }
    for (const sx of SIDES) {
      strokeQuad(ctx, C.ink, 3.4 * u, cx + sx * 0.104 * S, cy - 0.072 * S, cx + sx * 0.064 * S, cy - 0.052 * S, cx + sx * 0.026 * S, cy - 0.036 * S);
    }
    blobPath(ctx, cx, cy + 0.072 * S, 0.085 * S, 0.039 * S, 0, 7.7);
    fillWith(ctx, MUZZLE);
    for (const sx of SIDES) {
      blobPath(ctx, cx + sx * 0.016 * S, cy + 0.066 * S, 0.0058 * S, 0.0036 * S, sx * 0.35, NOSTRIL_SEEDS[sx]);
      fillWith(ctx, C.ink);
    }
    strokeLine(ctx, C.ink, 2.4 * u, cx - 0.026 * S, cy + 0.129 * S, cx + 0.026 * S, cy + 0.126 * S);
  } finally {
    ctx.restore();
  }
}

export default {
  id: 'classic',
  name: '白团子',
  desc: '嚣张眯眼的打工老伙计',
  style: { body: '#ffffff' },
  drawHead,
  drawPortrait,
};
