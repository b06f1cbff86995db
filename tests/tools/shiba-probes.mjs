// Prints the pixel probes of tests/js/pages/shiba.html for one picture, one per line:
//   X Y R G B A TOL LABEL      (expect_pixel)
//   X Y dark MAX LABEL         (expect_dark)
// Scene points are worked out from the scene's measures: the head placed as the renderer places it
// (with the idle act's offset), the shiba's own scale of its head frame, the scene's tilt of
// -0.07 rad about (0.5w, 0.55h). Usage: node shiba-probes.mjs busy|daze|muyu|portrait
import { ACTIONS, dazeAction, muyuAction, STYLE } from '../../ui/characters/shiba.js';
import { muyuGlance, muyuGlanceSide } from '../../ui/muyu-beat.js';
import { sceneTilt, inFrame } from './scene-points.mjs';

const what = process.argv[2];
const out = [];
const rgba = (label, p, [r, g, b, a], tol = 8) => out.push(`${Math.round(p.x)} ${Math.round(p.y)} ${r} ${g} ${b} ${a} ${tol} ${label}`);
const dark = (label, p, max = 80) => out.push(`${Math.round(p.x)} ${Math.round(p.y)} dark ${max} ${label}`);
const hex = (c) => [1, 3, 5].map((i) => parseInt(c.slice(i, i + 2), 16)).concat(255);

const FUR = hex(STYLE.body);
const MUZZLE = hex(STYLE.muzzle);
const EAR_INNER = hex(STYLE.earInner);
const CLEAR = [0, 0, 0, 0];
const SWEAT = [157, 212, 245, 255];
// The blush, rgba(228, 120, 110, 0.22 × 0.5), over the muzzle.
const BLUSH = MUZZLE.slice(0, 3).map((c, i) => Math.round(c + ([228, 120, 110][i] - c) * 0.11)).concat(255);

if (what === 'portrait') {
  // 96 x 96, head centred at (48, 52.8), head frame scaled by (1.74, 1.62); w = h = S = 96.
  const S = 96;
  const at = (lx, ly) => ({ x: 48 + 1.74 * lx * S, y: 52.8 + 1.62 * ly * S });
  rgba('fur on the forehead', at(0, -0.12), FUR, 10);
  rgba('muzzle below the nose', at(-0.09, 0.06), MUZZLE, 10);
  dark('nose', at(0, 0.045));
  dark('left pupil', at(-0.088 + 0.006 + 0.01, -0.022 + 0.004 + 0.004), 90);
  for (const p of [{ x: 1, y: 1 }, { x: 94, y: 1 }, { x: 1, y: 94 }, { x: 94, y: 94 }]) rgba(`clear corner ${p.x},${p.y}`, p, CLEAR, 0);
  console.log(out.join('\n'));
  process.exit(0);
}

const w = 408;
const h = 408;
const SCENES = { busy: { t: 1 }, daze: { t: 1 }, muyu: { t: 3.7 } };
const scene = SCENES[what];
if (!scene) throw new Error(`unknown picture ${what}`);
const { t } = scene;
const muyu = what === 'muyu';
const daze = what === 'daze';
const act = muyu
  ? muyuAction(t, muyuGlance(t), muyuGlanceSide(t))
  : daze
    ? dazeAction(0.7 + 0.5 * ACTIONS[0].dur, 0)
    : null;

const tilt = sceneTilt(w, h);
const breathe = Math.sin(1.5 * t) * 0.006;
const head = {
  x: 0.44 * w + (act ? act.dx : 0) * w,
  y: (muyu ? 0.47 : 0.345) * h + breathe * h + (act ? act.dy : 0) * h,
  rot: (muyu ? 0.3 : -0.03) + (daze ? 0.05 : 0) + (act ? act.rot : 0),
};
// A point of the shiba's scaled head frame, given in fractions of w and h.
const headPt = (lx, ly) => tilt(inFrame(head.x, head.y, head.rot, 1.16 * lx * w, 1.08 * ly * h));

rgba('top-left corner is transparent', { x: 1, y: 1 }, CLEAR, 0);
rgba('fur on the forehead', headPt(0, -0.12), FUR, 10);
rgba('tan band between muzzle and cheek', headPt(-0.19, 0.09), FUR, 10);
dark('nose', headPt(0, 0.045));
rgba('white chest under the chin', tilt({ x: 0.47 * w, y: 0.6 * h }), MUZZLE, 10);

const EX = 0.088;
const EY = -0.022;
if (what === 'busy') {
  // Typing hard: narrowed open eyes with the pupils low, a drop of sweat at the right temple.
  rgba('muzzle between the eyes and the mouth', headPt(-0.09, 0.06), MUZZLE, 10);
  rgba('white of the left eye', headPt(-EX - 0.024, EY), MUZZLE, 14);
  dark('left pupil', headPt(-EX + 0.006 + 0.006, EY + 0.007 + 0.003));
  rgba('sweat drop', headPt(0.196, -0.072 + 0.002), SWEAT, 12);
  rgba('inner right ear', headPt(0.128, -0.205), EAR_INNER, 12);
  // Where the body lies behind the head above the desk, the head's outline is fur, not ink: the
  // outline's lower left, at sin 0.8 / cos -0.6 of the head shape (cheek factor 1.052).
  rgba('no outline where head meets body', headPt(-0.6 * 1.06 * 0.212 * 1.052, 0.004 + 0.8 * 0.99 * 0.2), FUR, 14);
  dark('outline where the head rests on nothing: its top', headPt(0, -0.19 * 0.99 - 0.003), 90);
} else if (what === 'daze') {
  // Half-way through "happy": arched eyes, a grin, a blush on each cheek.
  dark('happy left eye arches', headPt(-EX, EY - 0.007));
  rgba('no open eye under the arch', headPt(-EX, EY + 0.012), FUR, 12);
  rgba('blush on the left cheek', headPt(-0.135, 0.03), BLUSH, 6);
  rgba('blush on the right cheek', headPt(0.135, 0.03), BLUSH, 6);
} else {
  // Glancing while knocking: half-lidded open eyes, the head lowered and turned.
  rgba('muzzle between the eyes and the mouth', headPt(-0.09, 0.06), MUZZLE, 10);
  dark('left pupil', headPt(-EX + 0.006 + 0.006, EY + 0.004 + 0.002));
  rgba('wooden fish', tilt({ x: 0.175 * w + 0.02 * w, y: 0.782 * h + 0.025 * h }), [143, 74, 58, 255], 10);
}
console.log(out.join('\n'));
