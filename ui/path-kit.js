// Geometry on points and paths for drawings that are cut and joined rather than stroked freely:
// points on curves, polygons as paths, a polygon clipped to a convex one, an outline grown along
// its normals, where a curve crosses a path, and a small cache for paths that depend on the size
// alone. Points are { x, y }; nothing here draws on a caller's context.

export function quadAt(p0, p1, p2, t) {
  const s = 1 - t;
  return { x: s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x, y: s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y };
}

// Splits the quadratic p0 → p1 → p2 at t: the first part is p0 → q0 → end, the second end → q1 → p2.
export function quadSplit(p0, p1, p2, t) {
  const q0 = { x: p0.x + (p1.x - p0.x) * t, y: p0.y + (p1.y - p0.y) * t };
  const q1 = { x: p1.x + (p2.x - p1.x) * t, y: p1.y + (p2.y - p1.y) * t };
  return { q0, q1, end: { x: q0.x + (q1.x - q0.x) * t, y: q0.y + (q1.y - q0.y) * t } };
}

// n + 1 points along the quadratic, both ends included.
export function quadPoints(p0, p1, p2, n) {
  const out = [];
  for (let i = 0; i <= n; i += 1) out.push(quadAt(p0, p1, p2, i / n));
  return out;
}

// n + 1 points along the cubic, both ends included.
export function cubicPoints(p0, p1, p2, p3, n) {
  const out = [];
  for (let i = 0; i <= n; i += 1) {
    const t = i / n;
    const s = 1 - t;
    const k = [s * s * s, 3 * s * s * t, 3 * s * t * t, t * t * t];
    out.push({ x: k[0] * p0.x + k[1] * p1.x + k[2] * p2.x + k[3] * p3.x, y: k[0] * p0.y + k[1] * p1.y + k[2] * p2.y + k[3] * p3.y });
  }
  return out;
}

export function polygonPath(points) {
  const path = new Path2D();
  points.forEach((p, i) => (i === 0 ? path.moveTo(p.x, p.y) : path.lineTo(p.x, p.y)));
  path.closePath();
  return path;
}

// The part of polygon `subject` inside the convex polygon `convex`, cut edge by edge. Filling it
// paints what filling `subject` under a clip to `convex` would, without the clip's mask.
export function insideConvex(subject, convex) {
  let area = 0;
  convex.forEach((a, i) => {
    const b = convex[(i + 1) % convex.length];
    area += a.x * b.y - b.x * a.y;
  });
  const turn = Math.sign(area);
  let out = subject;
  convex.forEach((a, i) => {
    const b = convex[(i + 1) % convex.length];
    const side = (p) => turn * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x));
    const src = out;
    out = [];
    src.forEach((p, j) => {
      const q = src[(j + 1) % src.length];
      const sp = side(p);
      const sq = side(q);
      if (sp >= 0) out.push(p);
      if (sp >= 0 !== sq >= 0) {
        const t = sp / (sp - sq);
        out.push({ x: p.x + (q.x - p.x) * t, y: p.y + (q.y - p.y) * t });
      }
    });
  });
  return out;
}

// The closed outline (its last point on top of the first) moved outward by d along its normals.
// The outline runs clockwise on screen, so the outward normal of a step (dx, dy) is (dy, -dx).
export function grown(outline, d) {
  const n = outline.length - 1;
  const out = [];
  for (let i = 0; i < n; i += 1) {
    const prev = outline[(i + n - 1) % n];
    const next = outline[(i + 1) % n];
    const tx = next.x - prev.x;
    const ty = next.y - prev.y;
    const len = Math.hypot(tx, ty) || 1;
    out.push({ x: outline[i].x + (ty / len) * d, y: outline[i].y - (tx / len) * d });
  }
  return out;
}

// A detached context with the identity transform: a canvas's point-in-path test runs the path
// through the current transform but not the point, so a path and points in the same units are
// compared here rather than on a drawing context.
let probeCtx = null;

function probe() {
  if (probeCtx) return probeCtx;
  if (typeof document !== 'undefined' && typeof document.createElement === 'function') {
    probeCtx = document.createElement('canvas').getContext('2d');
  } else if (typeof OffscreenCanvas === 'function') {
    probeCtx = new OffscreenCanvas(1, 1).getContext('2d');
  }
  return probeCtx;
}

const CROSSING_STEPS = 24;
const CROSSING_BISECTIONS = 8;

// Where the quadratic p0 → p1 → p2 first crosses the outline of `path`, as a curve parameter; 1
// when it never does.
export function quadCrossing(path, p0, p1, p2) {
  const inside = (t) => {
    const p = quadAt(p0, p1, p2, t);
    return probe().isPointInPath(path, p.x, p.y);
  };
  let prevT = 0;
  let prev = inside(0);
  for (let i = 1; i <= CROSSING_STEPS; i += 1) {
    const t = i / CROSSING_STEPS;
    const here = inside(t);
    if (here !== prev) {
      let lo = prevT;
      let hi = t;
      for (let j = 0; j < CROSSING_BISECTIONS; j += 1) {
        const mid = (lo + hi) / 2;
        if (inside(mid) === prev) lo = mid;
        else hi = mid;
      }
      return (lo + hi) / 2;
    }
    prevT = t;
  }
  return 1;
}

// A cache for paths that depend on the size alone: every point of a path costs a call into the
// canvas, far more than the arithmetic behind it. What it holds changes nothing that is drawn; it
// is emptied when it grows past `limit` entries. Returns cached(key, make).
export function shapeCache(limit = 64) {
  const shapes = new Map();
  return (key, make) => {
    let v = shapes.get(key);
    if (v === undefined) {
      if (shapes.size >= limit) shapes.clear();
      v = make();
      shapes.set(key, v);
    }
    return v;
  };
}
