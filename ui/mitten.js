// The pet's paw: a mitten of a palm and a thumb with creases, flat while resting on the mouse and
// a fist elsewhere.
import { blob } from './draw-kit.js';

// The two paw forms, in units of the paw radius r: palm and thumb as [x, y, rx, ry, rot], and the
// creases, one quadratic curve per entry of `at`, from (from[0]·i, from[1]) through ctrl to to.
const MITTEN_FORMS = Object.freeze({
  flat: {
    palm: [0, 0, 1.24, 0.82, 0],
    thumb: [0.92, 0.26, 0.40, 0.34, -0.3],
    crease: { width: 0.5, at: [-0.45, 0.15], from: [1.28, 0.28], ctrl: [1.12, 0.56], to: [0.92, 0.68] },
  },
  fist: {
    palm: [0, 0, 1.15, 0.95, 0],
    thumb: [-0.92, 0.34, 0.48, 0.40, 0.35],
    crease: { width: 0.55, at: [-1, 0, 1], from: [0.34, 0.12], ctrl: [0.30, 0.55], to: [0.26, 0.72] },
  },
});

// One paw at (x, y) turned by rot, radius r, outlines lw wide: the flat form while resting on the
// mouse, else the fist. Filled with the colour set's body colour and outlined in its ink.
export function mitten(ctx, C, { x, y, r, rot, lw, resting }) {
  const { palm, thumb, crease } = resting ? MITTEN_FORMS.flat : MITTEN_FORMS.fist;
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(rot);
  blob(ctx, palm[0] * r, palm[1] * r, palm[2] * r, palm[3] * r, palm[4], 4.7, C.body, lw, C.ink);
  blob(ctx, thumb[0] * r, thumb[1] * r, thumb[2] * r, thumb[3] * r, thumb[4], 7.3, C.body, lw, C.ink);
  // One stroke for all creases: the ink is opaque, so overlaps look the same and cost less.
  ctx.lineWidth = crease.width * lw;
  ctx.lineCap = 'round';
  ctx.strokeStyle = C.ink;
  ctx.beginPath();
  for (const i of crease.at) {
    ctx.moveTo(crease.from[0] * i * r, crease.from[1] * r);
    ctx.quadraticCurveTo(crease.ctrl[0] * i * r, crease.ctrl[1] * r, crease.to[0] * i * r, crease.to[1] * r);
  }
  ctx.stroke();
  ctx.restore();
}
