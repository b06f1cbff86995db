// Hand-drawn primitives: wobbly ellipses, ink-outlined fills and tubes, rounded rectangles and
// the cigarette. No state and no colours of its own; everything comes from the caller.
// Every function that changes line settings or the transform restores the context before it
// returns, so a caller's next step starts from the context it had.

export const TAU = Math.PI * 2;

const BLOB_SEGMENTS = 26;

export function lerp(a, b, t) {
  return a + (b - a) * t;
}

// Adds the closed wobbly ellipse to `target` (a context or a path object). The wobble depends
// only on the angle and the seed, so a shape drawn every frame with one seed never flickers.
function traceBlob(target, x, y, rx, ry, rot, seed) {
  const cr = Math.cos(rot);
  const sr = Math.sin(rot);
  for (let i = 0; i <= BLOB_SEGMENTS; i += 1) {
    const a = (TAU * i) / BLOB_SEGMENTS;
    const k = 1 + 0.02 * Math.sin(3 * a + seed) + 0.013 * Math.sin(5 * a + 1.7 * seed);
    const px = rx * k * Math.cos(a);
    const py = ry * k * Math.sin(a);
    const X = x + px * cr - py * sr;
    const Y = y + px * sr + py * cr;
    if (i === 0) target.moveTo(X, Y);
    else target.lineTo(X, Y);
  }
  target.closePath();
}

export function blobPath(ctx, x, y, rx, ry, rot, seed) {
  ctx.beginPath();
  traceBlob(ctx, x, y, rx, ry, rot, seed);
}

export function blobShape(x, y, rx, ry, rot, seed) {
  const path = new Path2D();
  traceBlob(path, x, y, rx, ry, rot, seed);
  return path;
}

// The points of the wobbly ellipse, exactly as it is traced, without the last one (which
// repeats the first).
export function blobPoints(x, y, rx, ry, rot, seed) {
  const points = [];
  const add = (px, py) => points.push({ x: px, y: py });
  traceBlob({ moveTo: add, lineTo: add, closePath() {} }, x, y, rx, ry, rot, seed);
  points.pop();
  return points;
}

// Fills the current path, then outlines it in ink with round joins and caps.
export function fillInk(ctx, fill, lw, ink) {
  ctx.save();
  ctx.fillStyle = fill;
  ctx.fill();
  ctx.strokeStyle = ink;
  ctx.lineWidth = lw;
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.stroke();
  ctx.restore();
}

// Fills the path object, then outlines it in ink with round joins.
export function fillInkPath(ctx, path, fill, lw, ink) {
  ctx.save();
  ctx.fillStyle = fill;
  ctx.fill(path);
  ctx.strokeStyle = ink;
  ctx.lineWidth = lw;
  ctx.lineJoin = 'round';
  ctx.stroke(path);
  ctx.restore();
}

export function blob(ctx, x, y, rx, ry, rot, seed, fill, lw, ink) {
  blobPath(ctx, x, y, rx, ry, rot, seed);
  fillInk(ctx, fill, lw, ink);
}

// Strokes the centre line that `draw` builds twice: a wide ink line, then the body colour over
// it, which leaves an ink outline lw wide on each side. `draw` must begin its own path.
export function inkTube(ctx, draw, width, lw, ink, body) {
  ctx.save();
  ctx.lineCap = 'round';
  ctx.lineJoin = 'round';
  ctx.strokeStyle = ink;
  ctx.lineWidth = width + 2 * lw;
  draw();
  ctx.stroke();
  ctx.strokeStyle = body;
  ctx.lineWidth = width;
  draw();
  ctx.stroke();
  ctx.restore();
}

export function rrectPath(ctx, x, y, w, h, r) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

const CIGARETTE_ANGLE = -0.12;

// Draws the cigarette anchored at (x, y), pointing along -0.12 rad, and returns its lit tip in the
// caller's frame.
export function cigarette(ctx, x, y, w, h, u, ink) {
  const len = 0.105 * w;
  ctx.save();
  ctx.translate(x, y);
  ctx.rotate(CIGARETTE_ANGLE);
  rrectPath(ctx, 0, -0.006 * h, len, 0.012 * h, 2 * u);
  fillInk(ctx, '#f4f2ec', 1.8 * u, ink);
  ctx.beginPath();
  ctx.arc(len, 0, 0.009 * w, 0, TAU);
  ctx.fillStyle = '#ff9b3d';
  ctx.fill();
  ctx.restore();
  return { x: x + Math.cos(CIGARETTE_ANGLE) * len, y: y + Math.sin(CIGARETTE_ANGLE) * len };
}
