// The drawn keyboard's geometry: the trapezoid of its face on the desk, the key layout and the
// lookups from a key-cap label to its place. Pure measures, no drawing and no colours.
//
// Face coordinates: fx across from the face's left edge (0) to its right edge (1), fy deep from
// the far edge (0, toward the character) to the near edge (1, toward the viewer). Scene points are
// CSS px for a scene of w × h.
import { lerp } from './draw-kit.js';

const KB_TL = [0.30, 0.684];
const KB_TR = [0.95, 0.684];
const KB_BR = [0.965, 0.947];
const KB_BL = [0.30, 0.947];
export const KB_UNIT = 0.93 / 12;
export const KB_ROW_TOP = 0.075;
export const KB_ROW_BOT = 0.985;
const KB_ROW_DEPTH = (KB_ROW_BOT - KB_ROW_TOP) / 5;
const KB_ROW_GAP = KB_ROW_DEPTH * 0.09;

export const KB_LAYOUT = Object.freeze([
  { stagger: 0, keys: [['Esc', 1], ['1', 1], ['2', 1], ['3', 1], ['4', 1], ['5', 1], ['6', 1], ['7', 1], ['8', 1], ['9', 1], ['0', 1], ['Bk', 1]] },
  { stagger: 0, keys: [['Tab', 1], ['Q', 1], ['W', 1], ['E', 1], ['R', 1], ['T', 1], ['Y', 1], ['U', 1], ['I', 1], ['O', 1], ['P', 1], ['Del', 1]] },
  { stagger: 0.014, keys: [['Cap', 1], ['A', 1], ['S', 1], ['D', 1], ['F', 1], ['G', 1], ['H', 1], ['J', 1], ['K', 1], ['L', 1], ['Ent', 2]] },
  { stagger: 0.028, keys: [['Sh', 1], ['Z', 1], ['X', 1], ['C', 1], ['V', 1], ['B', 1], ['N', 1], ['M', 1], [',', 0.75], ['.', 0.75], ['/', 0.75], ['Sh', 1.75]] },
  { stagger: 0, keys: [['Ct', 1], ['Al', 1], ['Spc', 6], ['Al', 1], ['←', 0.75], ['↓', 0.75], ['↑', 0.75], ['→', 0.75]] },
]);

/** Face rectangle of cap i of row r, as laid out (before the turn). */
export function keyRect(r, i) {
  const row = KB_LAYOUT[r];
  let before = 0;
  for (let k = 0; k < i; k++) before += row.keys[k][1];
  const start = 0.025 + row.stagger + before * KB_UNIT;
  return {
    fx0: start + 0.005,
    fx1: start + row.keys[i][1] * KB_UNIT - 0.005,
    fy0: KB_ROW_TOP + KB_ROW_DEPTH * r + KB_ROW_GAP,
    fy1: KB_ROW_TOP + KB_ROW_DEPTH * (r + 1) - KB_ROW_GAP,
  };
}

// Every cap in layout order, its rectangle turned by 180° on the face so the layout reads for the
// character.
export const CAPS = Object.freeze(
  KB_LAYOUT.flatMap((row, r) =>
    row.keys.map(([label], i) => {
      const k = keyRect(r, i);
      return Object.freeze({ label, row: r, index: i, left: 1 - k.fx1, right: 1 - k.fx0, far: 1 - k.fy1, near: 1 - k.fy0 });
    }),
  ),
);

// The first cap of each label in layout order: the one the paw, the flash and the lookups use.
const FIRST_CAP = new Map();
for (const cap of CAPS) if (!FIRST_CAP.has(cap.label)) FIRST_CAP.set(cap.label, cap);

export const KEY_LABELS = Object.freeze(new Set(FIRST_CAP.keys()));

/** Scene point of face point (fx, fy). */
export function kbPt(fx, fy, w, h) {
  const lx = lerp(KB_TL[0], KB_BL[0], fy);
  const ly = lerp(KB_TL[1], KB_BL[1], fy);
  const rx = lerp(KB_TR[0], KB_BR[0], fy);
  const ry = lerp(KB_TR[1], KB_BR[1], fy);
  return { x: lerp(lx, rx, fx) * w, y: lerp(ly, ry, fx) * h };
}

/** The four scene corners (far left, far right, near right, near left) of a cap, optionally grown. */
export function capCorners(cap, w, h, grow = 0, growDeep = 0) {
  const l = cap.left - grow;
  const r = cap.right + grow;
  const f = cap.far - growDeep;
  const n = cap.near + growDeep;
  return [kbPt(l, f, w, h), kbPt(r, f, w, h), kbPt(r, n, w, h), kbPt(l, n, w, h)];
}

/** Scene corners of the whole face's outline, 0..1 both ways. */
export function faceCorners(w, h, inset = null) {
  const [l, f, r, n] = inset ?? [0, 0, 1, 1];
  return [kbPt(l, f, w, h), kbPt(r, f, w, h), kbPt(r, n, w, h), kbPt(l, n, w, h)];
}

/** Centre of the first cap with this label, or null when the layout lacks it. */
export function keyWorld(label, w, h) {
  const cap = FIRST_CAP.get(label);
  if (!cap) return null;
  return kbPt((cap.left + cap.right) / 2, (cap.far + cap.near) / 2, w, h);
}

/** Corners of the first cap with this label, or null when the layout lacks it. */
export function keyQuad(label, w, h) {
  const cap = FIRST_CAP.get(label);
  return cap ? capCorners(cap, w, h) : null;
}
