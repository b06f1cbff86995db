// Prints the pixel probes of tests/js/pages/doodle-scene.html for one state and size, one per line:
//   X Y R G B A TOL LABEL      (expect_pixel)
//   X Y dark MAX LABEL         (expect_dark)
// Points are worked out from the scene's measures (fractions of w and h, tilted by -0.07 rad about
// (0.5w, 0.55h)), and placed away from outlines and labels. Usage: node doodle-probes.mjs STATE SIZE
import { keyQuad, KEY_LABELS } from '../../ui/doodle.js';
import { sceneTilt, inFrame } from './scene-points.mjs';

const [state, sizeArg] = process.argv.slice(2);
const w = Number(sizeArg || 408);
const h = w;
const u = w / 204;

const tilt = sceneTilt(w, h);
const lerp = (a, b, t) => a + (b - a) * t;
// A point of a cap: fraction `across` from its left edge, `deep` from its far edge.
const inCap = (label, across, deep, which = 0) => {
  const quad = which === 1 ? secondShift() : keyQuad(label, w, h);
  const [a, b, c, d] = quad;
  const far = { x: lerp(a.x, b.x, across), y: lerp(a.y, b.y, across) };
  const near = { x: lerp(d.x, c.x, across), y: lerp(d.y, c.y, across) };
  return { x: lerp(far.x, near.x, deep), y: lerp(far.y, near.y, deep) };
};
// The wide "Sh" of row 3 (1.75 key units, last in its row) turned to the viewer's left: face
// coordinates from the layout's rule, mapped like the keyboard face.
function secondShift() {
  const unit = 0.93 / 12;
  const start = 0.025 + 0.028 + (8 + 3 * 0.75) * unit;
  const fx0 = start + 0.005;
  const fx1 = start + 1.75 * unit - 0.005;
  const depth = (0.985 - 0.075) / 5;
  const fy0 = 0.075 + depth * 3 + depth * 0.09;
  const fy1 = 0.075 + depth * 4 - depth * 0.09;
  const pt = (fx, fy) => {
    const lx = 0.30;
    const ly = lerp(0.684, 0.947, fy);
    const rx = lerp(0.95, 0.965, fy);
    return { x: lerp(lx, rx, fx) * w, y: ly * h };
  };
  const [l, r, f, n] = [1 - fx1, 1 - fx0, 1 - fy1, 1 - fy0];
  return [pt(l, f), pt(r, f), pt(r, n), pt(l, n)];
}

const out = [];
const rgba = (label, p, [r, g, b, a], tol = 8) => out.push(`${Math.round(p.x)} ${Math.round(p.y)} ${r} ${g} ${b} ${a} ${tol} ${label}`);
const dark = (label, p, max = 80) => out.push(`${Math.round(p.x)} ${Math.round(p.y)} dark ${max} ${label}`);

const WHITE = [255, 255, 255, 255];
const CLEAR = [0, 0, 0, 0];
const DESK = [251, 250, 246, 255];
const PAD = [201, 200, 195, 255];
const MOUSE = [143, 139, 130, 255];
const KEY = [243, 242, 237, 255];
const KEY_LIT = [95, 227, 255, 255];

if (!KEY_LABELS.has('Sh')) throw new Error('layout without "Sh"');
const muyu = state === 'muyu' || state === 'rest';
const t = { busy: 0, daze: 0, muyu: 0.242, rest: 0.9 }[state];
if (t === undefined) throw new Error(`unknown state ${state}`);
const breathe = Math.sin(1.5 * t) * 0.006;
const head = {
  x: 0.44 * w,
  y: (muyu ? 0.470 : 0.345) * h + breathe * h,
  rot: (muyu ? 0.30 : -0.03) + (state === 'daze' ? 0.05 : 0),
};
const headPt = (lx, ly) => tilt(inFrame(head.x, head.y, head.rot, lx, ly));

rgba('top-left corner is transparent', { x: 1, y: 1 }, CLEAR, 0);
rgba('desk at the bottom left', { x: 2, y: h - 3 }, DESK);
rgba('pad beside the mouse', tilt({ x: 0.075 * w, y: 0.87 * h }), PAD);
rgba('plain cap "Spc"', tilt(inCap('Spc', 0.15, 0.5)), KEY);

if (!muyu) {
  rgba('head colour at the head centre', headPt(0, 0), WHITE);
  rgba('mouse shell in front of the paw', tilt({ x: 0.145 * w - 0.03 * w, y: 0.79 * h + 0.02 * h }), MOUSE);
  // Below the left eye's centre: inside the working eye, outside the daze eye's squashed one.
  const belowEye = headPt(-0.083 * w, -0.048 * h + 0.018 * h);
  if (state === 'busy') {
    dark('working eye is ink', belowEye);
    rgba('both "Sh" caps light: the one at the left', tilt(inCap('Sh', 0.2, 0.5, 1)), KEY_LIT, 12);
  } else {
    rgba('daze eye is squashed', belowEye, WHITE);
    dark('daze upper lid', headPt(-0.083 * w + 0.02 * w, -0.048 * h - 0.008 * h));
  }
} else {
  // Mallet at the top of its lift: from the paw (0.275w, 0.705h - 0.052h), angle base + 0.85.
  const angle = Math.atan2(0.032 * h, -0.100 * w) + 0.85;
  const len = Math.hypot(0.100 * w, 0.032 * h);
  const px = 0.275 * w;
  const py = 0.705 * h - 0.052 * h;
  if (state === 'muyu') {
    const hx = px + len * Math.cos(angle);
    const hy = py + len * Math.sin(angle);
    rgba('mallet head wood', tilt(inFrame(hx, hy, angle + Math.PI / 2, 0, -0.25 * 0.034 * h)), [201, 154, 91, 255], 10);
  }
  rgba('wooden fish', tilt({ x: 0.175 * w + 0.02 * w, y: 0.782 * h + 0.025 * h }), [143, 74, 58, 255], 10);
  const ember = { x: 0.095 * w + Math.cos(-0.12) * 0.105 * w, y: 0.082 * h + Math.sin(-0.12) * 0.105 * w };
  rgba('lit end of the cigarette', headPt(ember.x, ember.y), [255, 155, 61, 255], 30);
  dark('closed eye arc', headPt(-0.083 * w, -0.048 * h + 0.014 * h));
}
if (state === 'rest') {
  // Upright bubble against the top edge, centred: its border runs level across the window.
  rgba('bubble paper', { x: w / 2, y: 2 * u + 4 * u }, [255, 245, 230, 255], 6);
  for (const x of [0.2 * w, 0.5 * w, 0.8 * w]) rgba(`bubble border level at x ${Math.round(x)}`, { x, y: 2 * u }, [179, 84, 63, 255], 12);
}
console.log(out.join('\n'));
