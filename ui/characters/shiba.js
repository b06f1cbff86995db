// The shiba: a tan dog with a big pear-shaped head that bulges at the cheeks, upright rounded ears, a
// cream muzzle that runs down the chin into a white chest, and a face that plays small expressions
// while the pet is idle (shiba-face.js). Every frame follows from the call's arguments; all that is
// kept between frames are the paths that depend on the size alone, built once. Each drawing step
// takes the frame object it draws in (`f`: the context, the colour set `C` and the measures w, h
// and u) and, after it, what only that step needs.
import { blobPoints, blobShape, fillInkPath } from '../draw-kit.js';
import { grown, insideConvex, polygonPath, quadCrossing, quadSplit, shapeCache } from '../path-kit.js';
import { clamp01, dazeAction as playDaze, finiteOr0, muyuAction } from './face-kit.js';
import { shibaFace, shibaHeadPoints } from './shiba-face.js';

export { muyuAction };

export const STYLE = Object.freeze({
  body: '#eed79d',
  ink: '#111111',
  muzzle: '#fffdf6',
  earInner: '#dcb878',
  nose: '#141414',
  mouth: '#5b2b26',
  tongue: '#e88f8f',
});

// The head is drawn bigger than the renderer's head size, for a chubbier face.
const HEAD_SCALE_X = 1.16;
const HEAD_SCALE_Y = 1.08;
const HEAD_SEED = 1.9;

// ---- head outline -------------------------------------------------------------------------------

export function shibaHeadShape(yOff, rx, ry, seed) {
  return headGeometry(yOff, rx, ry, seed).path;
}

// Paths that depend on the size alone are built once per size and reused.
const cached = shapeCache();

// The head outline's points (the last on top of the first) and its path.
function headGeometry(yOff, rx, ry, seed) {
  const key = `head ${yOff} ${rx} ${ry} ${seed}`;
  return cached(key, () => {
    const points = shibaHeadPoints(yOff, rx, ry, seed);
    return { key, points, path: polygonPath(points) };
  });
}

// ---- ears ---------------------------------------------------------------------------------------

const pt = (x, y) => ({ x, y });

function earPoints(side, w, h, tipY, tipDx) {
  return {
    innerBase: pt(side * 0.046 * w, -0.134 * h),
    innerCtrl: pt(side * 0.072 * w, -0.198 * h),
    tipInner: pt(side * 0.094 * w + 0.9 * tipDx, tipY + 0.03 * h),
    tipCtrl: pt(side * 0.122 * w + tipDx, tipY - 0.004 * h),
    tipOuter: pt(side * 0.152 * w + 0.8 * tipDx, tipY + 0.018 * h),
    outerCtrl: pt(side * 0.174 * w, -0.194 * h),
    outerBase: pt(side * 0.184 * w, -0.092 * h),
    rootCtrl: pt(side * 0.12 * w, -0.112 * h),
  };
}

// The inner ear's end points and controls: start, control, end, control, end, control, end,
// control back to the start.
function innerEarPoints(side, w, h, tipY, tipDx) {
  return [
    [side * 0.066 * w, -0.134 * h],
    [side * 0.086 * w, -0.188 * h],
    [side * 0.102 * w + 0.75 * tipDx, tipY + 0.052 * h],
    [side * 0.122 * w + 0.85 * tipDx, tipY + 0.024 * h],
    [side * 0.144 * w + 0.75 * tipDx, tipY + 0.04 * h],
    [side * 0.164 * w, -0.18 * h],
    [side * 0.172 * w, -0.108 * h],
    [side * 0.12 * w, -0.118 * h],
  ];
}

// The paths of both ears in one pose (the right tip shifted by earDx, the left one mirrored):
// - fur: the ears' shapes, filled over the head so they hide its outline at the roots;
// - outline: each ear's outline from where one side edge leaves the head, over the tip, to where
//   the other enters it, so no line runs across a root;
// - inner and region: the inner ears, and their clip to the outside of the head (a frame around
//   each inner ear together with the head path, under the even-odd rule), so they never bleed
//   into the face.
// The ears do not overlap, so one fill, one stroke and one clip serve both.
function earPaths(w, h, u, tipY, earDx, head) {
  const ears = [[-1, -earDx], [1, earDx]];
  const shapes = ears.map(([side, tipDx]) => earPoints(side, w, h, tipY, tipDx));
  const fur = new Path2D();
  const outline = new Path2D();
  for (const E of shapes) {
    fur.moveTo(E.innerBase.x, E.innerBase.y);
    fur.quadraticCurveTo(E.innerCtrl.x, E.innerCtrl.y, E.tipInner.x, E.tipInner.y);
    fur.quadraticCurveTo(E.tipCtrl.x, E.tipCtrl.y, E.tipOuter.x, E.tipOuter.y);
    fur.quadraticCurveTo(E.outerCtrl.x, E.outerCtrl.y, E.outerBase.x, E.outerBase.y);
    fur.quadraticCurveTo(E.rootCtrl.x, E.rootCtrl.y, E.innerBase.x, E.innerBase.y);
    fur.closePath();
    const outer = quadSplit(E.tipOuter, E.outerCtrl, E.outerBase, quadCrossing(head, E.tipOuter, E.outerCtrl, E.outerBase));
    const inner = quadSplit(E.tipInner, E.innerCtrl, E.innerBase, quadCrossing(head, E.tipInner, E.innerCtrl, E.innerBase));
    outline.moveTo(outer.end.x, outer.end.y);
    outline.quadraticCurveTo(outer.q0.x, outer.q0.y, E.tipOuter.x, E.tipOuter.y);
    outline.quadraticCurveTo(E.tipCtrl.x, E.tipCtrl.y, E.tipInner.x, E.tipInner.y);
    outline.quadraticCurveTo(inner.q0.x, inner.q0.y, inner.end.x, inner.end.y);
  }
  const region = new Path2D();
  const inner = new Path2D();
  const pad = 2 * u;
  for (const pts of ears.map(([side, tipDx]) => innerEarPoints(side, w, h, tipY, tipDx))) {
    const xs = pts.map((q) => q[0]);
    const ys = pts.map((q) => q[1]);
    const x0 = Math.min(...xs) - pad;
    const y0 = Math.min(...ys) - pad;
    region.rect(x0, y0, Math.max(...xs) + pad - x0, Math.max(...ys) + pad - y0);
    inner.moveTo(pts[0][0], pts[0][1]);
    for (let i = 1; i < pts.length; i += 2) {
      const [x, y] = pts[(i + 1) % pts.length];
      inner.quadraticCurveTo(pts[i][0], pts[i][1], x, y);
    }
    inner.closePath();
  }
  region.addPath(head);
  return { fur, outline, region, inner };
}

// Both ears, drawn over the head outline `geometry`, their tips at height tipY, the right one
// shifted by earDx.
function shibaEars({ ctx, C, w, h, u }, { geometry, tipY, earDx }) {
  const E = cached(`ears ${geometry.key} ${u} ${tipY} ${earDx}`, () => earPaths(w, h, u, tipY, earDx, geometry.path));
  ctx.save();
  ctx.fillStyle = C.body;
  ctx.fill(E.fur);
  ctx.strokeStyle = C.ink;
  ctx.lineWidth = 4 * u;
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.stroke(E.outline);
  ctx.clip(E.region, 'evenodd');
  ctx.fillStyle = C.earInner;
  ctx.fill(E.inner);
  ctx.restore();
}

// The ear tips' height: lower in muyu, folded back while typing (more the harder), and moved by
// the idle acts that prick or sag them.
const EAR_LIFT = { peek: -0.012, smug: -0.008, yawn: 0.035, muyuPeek: -0.01 };

export function earTipY(h, muyu, daze, intensity, act) {
  let y = (muyu ? -0.215 : -0.258) * h;
  if (!muyu && !daze) y += 0.008 * h * (0.4 + 0.6 * clamp01(finiteOr0(intensity)));
  if (act && EAR_LIFT[act.id] !== undefined) y += EAR_LIFT[act.id] * h * finiteOr0(act.env);
  return y;
}

// The sideways swing of the right ear's tip during `earFlick` (the left one mirrors it).
export function earFlickDx(w, act) {
  if (!act || act.id !== 'earFlick') return 0;
  return Math.sin(6 * Math.PI * finiteOr0(act.k)) * finiteOr0(act.env) * 0.03 * w;
}

// ---- neck and chest -----------------------------------------------------------------------------

const DESK_EDGE = 0.635;

// Where the body lies behind the head above the desk, the head's outline is painted over with fur
// so head and body read as one piece, and a white strip under the chin joins muzzle and chest.
// The clip is the body's outline as the renderer drew it and the scene above the desk edge, set in
// scene coordinates; the frame then goes back to the head's. The fur over the outline is the head
// grown by half the width of a 5.6u line along its outline, filled: inside the head there is only
// fur at this point, so it paints what stroking the outline 5.6u wide would, at a fraction of the
// cost of a wide stroke.
function drawNeck({ ctx, C, w, h, u, headAt, body }, geometry) {
  const fur = cached(`fur ${geometry.key} ${u}`, () => polygonPath(grown(geometry.points, 2.8 * u)));
  const strip = cached(`strip ${w} ${h}`, () => blobShape(0, 0.205 * h, 0.09 * w, 0.04 * h, 0, 7.3));
  // The fur's and the strip's points in scene units around the head's centre: when the lowest of
  // them, turned with the head, stays above the desk edge, the desk's clip would cut nothing and
  // is left out.
  const reach = cached(`reach ${geometry.key} ${u}`, () =>
    [...grown(geometry.points, 2.8 * u), ...blobPoints(0, 0.205 * h, 0.09 * w, 0.04 * h, 0, 7.3)].map((p) => ({
      x: p.x * HEAD_SCALE_X,
      y: p.y * HEAD_SCALE_Y,
    })),
  );
  const c = Math.cos(headAt.rot);
  const s = Math.sin(headAt.rot);
  const lowest = reach.reduce((m, p) => Math.max(m, p.x * s + p.y * c), -Infinity);
  ctx.save();
  ctx.scale(1 / HEAD_SCALE_X, 1 / HEAD_SCALE_Y);
  ctx.rotate(-headAt.rot);
  ctx.translate(-headAt.x, -headAt.y);
  ctx.clip(body.path);
  if (headAt.y + lowest > DESK_EDGE * h) {
    ctx.beginPath();
    ctx.rect(headAt.x - 2 * w, -2 * h, 4 * w, DESK_EDGE * h + 2 * h);
    ctx.clip();
  }
  ctx.translate(headAt.x, headAt.y);
  ctx.rotate(headAt.rot);
  ctx.scale(HEAD_SCALE_X, HEAD_SCALE_Y);
  ctx.fillStyle = C.body;
  ctx.fill(fur);
  ctx.fillStyle = C.muzzle;
  ctx.fill(strip);
  ctx.restore();
}

// The white chest on the body, inside its outline; the desk and arms drawn afterwards cover its
// lower part. The chest and the body's outline (both convex) are cut once per size, relative to
// the body's centre, which moves as it breathes.
function drawBodyDetail(ctx, w, h, u, detail) {
  const body = detail && detail.body;
  if (!body) return;
  const chest = cached(`chest ${w} ${h} ${body.rx} ${body.ry} ${body.rot} ${body.seed}`, () => {
    const outline = blobPoints(0, 0, body.rx, body.ry, body.rot, body.seed);
    return polygonPath(insideConvex(blobPoints(0, -0.01 * h, 0.168 * w, 0.15 * h, body.rot, 5.4), outline));
  });
  ctx.save();
  ctx.translate(body.x, body.y);
  ctx.fillStyle = STYLE.muzzle;
  ctx.fill(chest);
  ctx.restore();
}

// ---- idle actions -------------------------------------------------------------------------------

// One per entry into daze, in this order. Actions without a `face` make their expression by id
// (shibaExpression in shiba-face.js); those without a head offset move by a rule of their own (face-kit).
export const ACTIONS = Object.freeze([
  { id: 'happy', label: '开心', dur: 1.6, side: 1, rot: 0.03, dy: -0.003, face: { eyes: 'happy', mouth: 'grin', open: 0.32, blush: 0.5 } },
  { id: 'laugh', label: '大笑', dur: 1.8, side: -1, rot: -0.035, dy: -0.007, face: { eyes: 'happy', mouth: 'grin', open: 1.0, blush: 0.6 } },
  { id: 'smug', label: '得意', dur: 1.8, side: 1 },
  { id: 'yawn', label: '困倦', dur: 2.5, side: 0 },
  { id: 'peek', label: '单眼偷瞄', dur: 2.0, side: 1 },
  { id: 'wink', label: '眨眼放电', dur: 1.4, side: -1 },
  { id: 'tongue', label: '吐舌卖萌', dur: 1.3, side: 1, rot: 0.05, dx: 0.006, face: { eyes: 'happy', mouth: 'tongue', blush: 0.5 } },
  { id: 'snicker', label: '偷笑', dur: 1.5, side: 1, rot: 0.06, face: { eyes: 'happy', mouth: 'smirk', blush: 0.6 } },
  { id: 'curious', label: '好奇歪头', dur: 1.8, side: -1, rot: -0.12, dx: -0.008, dy: 0.004, face: { eye: 'tall', ry: 0.95, shrink: 0.3, mouth: 'open', open: 0.22 } },
  { id: 'coquette', label: '撒娇', dur: 1.6, side: -1, rot: -0.06, dy: 0.004, face: { ry: 0.95, sparkle: 0.9, mouth: 'pout', blush: 0.6 } },
  { id: 'pout', label: '嘟嘴生气', dur: 1.6, side: 0, dy: 0.004, face: { brow: 'angry', browAmt: 0.9, ry: 0.6, mouth: 'pout', blush: 0.5 } },
  { id: 'surprise', label: '惊讶', dur: 1.5, side: 0, dy: -0.01, face: { eye: 'tall', brow: 'raise', browAmt: 1.0, shrink: 0.5, mouth: 'open', open: 0.45 } },
  { id: 'grimace', label: '做鬼脸', dur: 1.3, side: 1, rot: 0.06, dx: 0.006, face: { eyes: 'closedL', mouth: 'tongue', blush: 0.5, ps: -0.35 } },
  { id: 'hum', label: '哼歌', dur: 1.8, side: -1, rot: -0.04, dy: -0.004, face: { eyes: 'happy', mouth: 'open', open: 0.35, blush: 0.45 } },
  { id: 'lookAround', label: '东张西望', dur: 2.6, side: 0 },
  { id: 'earFlick', label: '抖耳朵', dur: 0.9, side: -1 },
].map((a) => Object.freeze({ ...a, face: a.face ? Object.freeze(a.face) : undefined })));

export function dazeAction(stateAge, idleEpoch) {
  return playDaze(ACTIONS, stateAge, idleEpoch);
}

function idleAction(info) {
  if (info.muyu) return muyuAction(info.t, info.glance || 0, info.glanceSide || 0);
  if (!info.daze) return null;
  return dazeAction(info.stateAge || 0, info.idleEpoch || 0);
}

// ---- the module's hooks -------------------------------------------------------------------------

// The head info is the frame every step draws in.
function drawHead(info) {
  const { ctx, w, h, u, rx, ry, C } = info;
  const muyu = !!info.muyu;
  const daze = !!info.daze;
  const act = info.act && typeof info.act === 'object' ? info.act : null;
  const p = info.p || {};
  ctx.save();
  try {
    ctx.scale(HEAD_SCALE_X, HEAD_SCALE_Y);
    const geometry = headGeometry(0.004 * h, 1.06 * rx, 0.99 * ry, HEAD_SEED);
    fillInkPath(ctx, geometry.path, C.body, 3.8 * u, C.ink);
    shibaEars(info, { geometry, tipY: earTipY(h, muyu, daze, p.intensity, act), earDx: earFlickDx(w, act) });
    if (info.headAt && info.body && info.body.path) drawNeck(info, geometry);
    shibaFace(info, {
      busy: !muyu && !daze,
      muyu,
      glance: finiteOr0(info.glance),
      glanceSide: finiteOr0(info.glanceSide),
      gazeX: finiteOr0(p.headX) * 0.014 * w,
      gazeY: finiteOr0(p.headY) * 0.01 * h,
      seed: HEAD_SEED,
      act,
      t: finiteOr0(info.t),
      intensity: finiteOr0(p.intensity),
    });
  } finally {
    ctx.restore();
  }
}

// The calm face with open eyes at card size; no neck and no chest.
function drawPortrait(info) {
  const { ctx, cx, cy, S, u, C } = info;
  const f = { ctx, C, w: S, h: S, u: 0.62 * u };
  ctx.save();
  try {
    ctx.translate(cx, cy);
    ctx.scale(1.5 * HEAD_SCALE_X, 1.5 * HEAD_SCALE_Y);
    const geometry = headGeometry(0.004 * S, 1.06 * 0.212 * S, 0.99 * 0.2 * S, HEAD_SEED);
    fillInkPath(ctx, geometry.path, C.body, 3.8 * f.u, C.ink);
    shibaEars(f, { geometry, tipY: -0.258 * S, earDx: 0 });
    shibaFace(f, {
      busy: false,
      muyu: false,
      glance: 0,
      glanceSide: 0,
      gazeX: 0.004 * S,
      gazeY: 0,
      seed: HEAD_SEED,
      act: null,
      t: 0,
      intensity: 0,
    });
  } finally {
    ctx.restore();
  }
}

export default {
  id: 'shiba',
  name: '得意柴',
  desc: '趴在工位上、一脸“你懂的”',
  style: STYLE,
  drawHead,
  drawPortrait,
  idleAction,
  drawBodyDetail,
};
