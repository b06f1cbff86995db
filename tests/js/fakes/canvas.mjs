// A recording fake of the canvas 2D context, Path2D and a canvas element, for node --test.
//
//   import { FakeCanvas, FakeContext, FakePath2D, installCanvasGlobals, vertices,
//            flattenPath, hygieneViolations, withHygiene } from './fakes/canvas.mjs';
//
//   const ctx = new FakeContext();          // or new FakeCanvas(w, h).getContext('2d')
//   draw(ctx);
//   ctx.log        every call in order: { op, args, depth } for methods, { op: 'set', prop, value,
//                  depth } for property writes; fill/stroke/clip/fillRect/strokeRect/clearRect/
//                  fillText/strokeText/drawImage also carry `state` (snapshot at the call) and
//                  `path` (the commands drawn: the current path, or the Path2D's commands mapped
//                  through the transform of the call). depth = save depth when the call was made.
//   ctx.draws()    only the drawing entries (fill, stroke, clip, *Rect, *Text, drawImage).
//   ctx.snapshot() every state property + transform + clipDepth + saveDepth: compare before and
//                  after a draw to prove the context comes back as it was.
//   ctx.saveDepth, ctx.clipDepth, ctx.unbalancedRestores (restore() with an empty stack).
//   ctx.isPointInPath([path,] x, y[, rule]) answers like a browser: the path goes through the
//                  current transform, the point does not; curves are flattened finely.
//   A path command is { type, args, m } with `args` in the caller's units and `m` the transform
//   in force when it was added (identity for a Path2D); flattenPath(cmds[, outer]) gives the
//   subpaths as arrays of device points and vertices(cmds) the user-space end points of
//   moveTo/lineTo.
//   hygieneViolations(ctx[, baseDepth]) lists the calls that changed a guarded setting
//   (transform, clip, alpha, composite, shadow, line settings) while the save depth was at or
//   below baseDepth, i.e. outside a save()/restore() of their own.
//
// installCanvasGlobals({ devicePixelRatio }) puts Path2D, a minimal document.createElement('canvas'),
// window, devicePixelRatio and a manual ResizeObserver on globalThis; it returns an uninstall function.
// FakeResizeObserver.instances[i].trigger() runs an observer's callback by hand.

import { multiply } from '../../../ui/pose-layers.js';

const IDENTITY = Object.freeze([1, 0, 0, 1, 0, 0]);
const TAU = Math.PI * 2;

const DEFAULT_STATE = Object.freeze({
  fillStyle: '#000000',
  strokeStyle: '#000000',
  lineWidth: 1,
  lineCap: 'butt',
  lineJoin: 'miter',
  miterLimit: 10,
  lineDashOffset: 0,
  globalAlpha: 1,
  globalCompositeOperation: 'source-over',
  shadowBlur: 0,
  shadowColor: 'rgba(0, 0, 0, 0)',
  shadowOffsetX: 0,
  shadowOffsetY: 0,
  font: '10px sans-serif',
  textAlign: 'start',
  textBaseline: 'alphabetic',
  direction: 'inherit',
  filter: 'none',
  imageSmoothingEnabled: true,
});

// Settings that a drawing step must keep inside its own save()/restore().
export const GUARDED_PROPS = new Set([
  'lineWidth', 'lineCap', 'lineJoin', 'miterLimit', 'lineDashOffset', 'globalAlpha',
  'globalCompositeOperation', 'shadowBlur', 'shadowColor', 'shadowOffsetX', 'shadowOffsetY', 'filter',
]);
export const GUARDED_OPS = new Set([
  'translate', 'rotate', 'scale', 'transform', 'setTransform', 'resetTransform', 'clip', 'setLineDash',
]);
const DRAW_OPS = new Set([
  'fill', 'stroke', 'clip', 'fillRect', 'strokeRect', 'clearRect', 'fillText', 'strokeText', 'drawImage',
]);

// m then n applied in m's frame: result = m × n (the pages' own matrix product).
export { multiply };

export function apply(m, x, y) {
  return { x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] };
}

function finite(...values) {
  return values.every((v) => Number.isFinite(v));
}

// Path commands shared by the context and Path2D. `this.cmds` holds { type, args, m }.
const pathMethods = {
  _add(type, args) {
    this.cmds.push({ type, args, m: this._matrix() });
  },
  moveTo(x, y) { this._add('moveTo', [x, y]); },
  lineTo(x, y) { this._add('lineTo', [x, y]); },
  quadraticCurveTo(cx, cy, x, y) { this._add('quadraticCurveTo', [cx, cy, x, y]); },
  bezierCurveTo(c1x, c1y, c2x, c2y, x, y) { this._add('bezierCurveTo', [c1x, c1y, c2x, c2y, x, y]); },
  arc(x, y, r, a0, a1, ccw = false) {
    if (r < 0) throw new RangeError('negative radius');
    this._add('arc', [x, y, r, a0, a1, !!ccw]);
  },
  ellipse(x, y, rx, ry, rot, a0, a1, ccw = false) {
    if (rx < 0 || ry < 0) throw new RangeError('negative radius');
    this._add('ellipse', [x, y, rx, ry, rot, a0, a1, !!ccw]);
  },
  arcTo(x1, y1, x2, y2, r) { this._add('arcTo', [x1, y1, x2, y2, r]); },
  rect(x, y, w, h) { this._add('rect', [x, y, w, h]); },
  roundRect(x, y, w, h, r = 0) {
    const radii = Array.isArray(r) ? r : [r];
    for (const v of radii) {
      const n = typeof v === 'object' ? Math.min(v.x, v.y) : v;
      if (n < 0) throw new RangeError('negative radius');
    }
    this._add('roundRect', [x, y, w, h, Array.isArray(r) ? [...r] : r]);
  },
  closePath() { this._add('closePath', []); },
};

export class FakePath2D {
  constructor(source) {
    this.cmds = [];
    if (source instanceof FakePath2D) this.cmds = source.cmds.map((c) => ({ ...c }));
  }
  _matrix() { return IDENTITY; }
  addPath(path, t) {
    const m = t ? [t.a ?? 1, t.b ?? 0, t.c ?? 0, t.d ?? 1, t.e ?? 0, t.f ?? 0] : IDENTITY;
    for (const c of path.cmds) this.cmds.push({ ...c, m: multiply(m, c.m) });
  }
}
Object.assign(FakePath2D.prototype, pathMethods);

// Flattens commands into subpaths of device points. `outer` is applied after each command's own m.
export function flattenPath(cmds, outer = IDENTITY, steps = 24) {
  const subpaths = [];
  let cur = null;
  let start = null; // device point where the current subpath began
  let last = null; // current device point
  const begin = (p) => {
    cur = [p];
    subpaths.push(cur);
    start = p;
    last = p;
  };
  const to = (p) => {
    if (!cur) begin(p);
    else {
      cur.push(p);
      last = p;
    }
  };
  const ellipsePoints = (m, x, y, rx, ry, rot, a0, a1, ccw) => {
    let sweep = a1 - a0;
    if (!ccw) sweep = sweep >= TAU ? TAU : ((sweep % TAU) + TAU) % TAU;
    else sweep = -sweep >= TAU ? -TAU : -((((a0 - a1) % TAU) + TAU) % TAU);
    const n = Math.max(8, Math.ceil((Math.abs(sweep) / TAU) * 96));
    const pts = [];
    const cr = Math.cos(rot);
    const sr = Math.sin(rot);
    for (let i = 0; i <= n; i += 1) {
      const a = a0 + (sweep * i) / n;
      const px = rx * Math.cos(a);
      const py = ry * Math.sin(a);
      pts.push(apply(m, x + px * cr - py * sr, y + px * sr + py * cr));
    }
    return pts;
  };
  for (const c of cmds) {
    const m = multiply(outer, c.m);
    const a = c.args;
    switch (c.type) {
      case 'moveTo':
        if (finite(a[0], a[1])) begin(apply(m, a[0], a[1]));
        break;
      case 'lineTo':
        if (finite(a[0], a[1])) to(apply(m, a[0], a[1]));
        break;
      case 'quadraticCurveTo': {
        const p1 = apply(m, a[0], a[1]);
        const p2 = apply(m, a[2], a[3]);
        if (!cur) begin(p1);
        const p0 = last;
        for (let i = 1; i <= steps; i += 1) {
          const t = i / steps;
          const s = 1 - t;
          to({ x: s * s * p0.x + 2 * s * t * p1.x + t * t * p2.x, y: s * s * p0.y + 2 * s * t * p1.y + t * t * p2.y });
        }
        break;
      }
      case 'bezierCurveTo': {
        const p1 = apply(m, a[0], a[1]);
        const p2 = apply(m, a[2], a[3]);
        const p3 = apply(m, a[4], a[5]);
        if (!cur) begin(p1);
        const p0 = last;
        for (let i = 1; i <= steps; i += 1) {
          const t = i / steps;
          const s = 1 - t;
          const k0 = s * s * s;
          const k1 = 3 * s * s * t;
          const k2 = 3 * s * t * t;
          const k3 = t * t * t;
          to({ x: k0 * p0.x + k1 * p1.x + k2 * p2.x + k3 * p3.x, y: k0 * p0.y + k1 * p1.y + k2 * p2.y + k3 * p3.y });
        }
        break;
      }
      case 'arc':
      case 'ellipse': {
        const [x, y, rx, ry, rot, a0, a1, ccw] =
          c.type === 'arc' ? [a[0], a[1], a[2], a[2], 0, a[3], a[4], a[5]] : a;
        const pts = ellipsePoints(m, x, y, rx, ry, rot, a0, a1, ccw);
        if (!cur) begin(pts[0]);
        else to(pts[0]);
        for (const p of pts.slice(1)) to(p);
        break;
      }
      case 'arcTo':
        // Good enough for hit tests: a corner to (x1, y1).
        to(apply(m, a[0], a[1]));
        break;
      case 'rect':
      case 'roundRect': {
        const [x, y, w, h] = a;
        let r = 0;
        if (c.type === 'roundRect') {
          const first = Array.isArray(a[4]) ? a[4][0] ?? 0 : a[4];
          r = Math.min(typeof first === 'object' ? first.x : first, Math.abs(w) / 2, Math.abs(h) / 2);
        }
        const pts = [];
        if (r > 0) {
          const corners = [
            [x + w - r, y + r, -Math.PI / 2],
            [x + w - r, y + h - r, 0],
            [x + r, y + h - r, Math.PI / 2],
            [x + r, y + r, Math.PI],
          ];
          for (const [cx, cy, a0] of corners) {
            for (let i = 0; i <= 6; i += 1) {
              const ang = a0 + ((Math.PI / 2) * i) / 6;
              pts.push(apply(m, cx + r * Math.cos(ang), cy + r * Math.sin(ang)));
            }
          }
        } else {
          pts.push(apply(m, x, y), apply(m, x + w, y), apply(m, x + w, y + h), apply(m, x, y + h));
        }
        begin(pts[0]);
        for (const p of pts.slice(1)) to(p);
        to(pts[0]);
        begin(apply(m, x, y));
        break;
      }
      case 'closePath':
        if (cur && start) {
          to(start);
          begin(start);
        }
        break;
      default:
        throw new Error(`unknown path command ${c.type}`);
    }
  }
  return subpaths.filter((s) => s.length > 1);
}

// The user-space end points of moveTo/lineTo, in order.
export function vertices(cmds) {
  return cmds
    .filter((c) => c.type === 'moveTo' || c.type === 'lineTo')
    .map((c) => ({ x: c.args[0], y: c.args[1] }));
}

function pointInSubpaths(subpaths, x, y, rule) {
  let winding = 0;
  let crossings = 0;
  for (const poly of subpaths) {
    const n = poly.length;
    for (let i = 0; i < n; i += 1) {
      const p = poly[i];
      const q = poly[(i + 1) % n]; // every subpath is closed for filling
      if (p.y <= y ? q.y > y : q.y <= y) {
        const xi = p.x + ((y - p.y) / (q.y - p.y)) * (q.x - p.x);
        if (xi > x) {
          crossings += 1;
          winding += q.y > p.y ? 1 : -1;
        }
      }
    }
  }
  return rule === 'evenodd' ? crossings % 2 === 1 : winding !== 0;
}

export class FakeContext {
  constructor(canvas = null) {
    this.canvas = canvas;
    this.log = [];
    this.unbalancedRestores = 0;
    this._reset();
  }

  // What a real canvas does when its size is set: state, transform, clip and path start over.
  _reset() {
    this._state = { ...DEFAULT_STATE };
    this._dash = [];
    this._m = IDENTITY;
    this._clipDepth = 0;
    this._stack = [];
    this.cmds = [];
  }

  _matrix() { return this._m; }

  _record(op, args, extra) {
    const entry = { op, args, depth: this._stack.length, ...extra };
    this.log.push(entry);
    return entry;
  }

  get saveDepth() { return this._stack.length; }
  get clipDepth() { return this._clipDepth; }

  snapshot() {
    return {
      ...this._state,
      lineDash: [...this._dash],
      transform: [...this._m],
      clipDepth: this._clipDepth,
      saveDepth: this._stack.length,
    };
  }

  draws() { return this.log.filter((e) => DRAW_OPS.has(e.op)); }
  clearLog() { this.log = []; }

  // -- state
  save() {
    this._record('save', []);
    this._stack.push({ state: { ...this._state }, dash: [...this._dash], m: this._m, clip: this._clipDepth });
  }
  restore() {
    this._record('restore', []);
    const top = this._stack.pop();
    if (!top) {
      this.unbalancedRestores += 1;
      return;
    }
    this._state = top.state;
    this._dash = top.dash;
    this._m = top.m;
    this._clipDepth = top.clip;
  }
  reset() {
    this._record('reset', []);
    this._reset();
  }

  // -- transforms
  translate(x, y) {
    this._record('translate', [x, y]);
    if (finite(x, y)) this._m = multiply(this._m, [1, 0, 0, 1, x, y]);
  }
  rotate(a) {
    this._record('rotate', [a]);
    if (finite(a)) this._m = multiply(this._m, [Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0]);
  }
  scale(x, y) {
    this._record('scale', [x, y]);
    if (finite(x, y)) this._m = multiply(this._m, [x, 0, 0, y, 0, 0]);
  }
  transform(a, b, c, d, e, f) {
    this._record('transform', [a, b, c, d, e, f]);
    if (finite(a, b, c, d, e, f)) this._m = multiply(this._m, [a, b, c, d, e, f]);
  }
  setTransform(a, b, c, d, e, f) {
    if (a === undefined) {
      this._record('setTransform', []);
      this._m = IDENTITY;
    } else if (typeof a === 'object') {
      this._record('setTransform', [a]);
      this._m = [a.a ?? 1, a.b ?? 0, a.c ?? 0, a.d ?? 1, a.e ?? 0, a.f ?? 0];
    } else {
      this._record('setTransform', [a, b, c, d, e, f]);
      if (finite(a, b, c, d, e, f)) this._m = [a, b, c, d, e, f];
    }
  }
  resetTransform() {
    this._record('resetTransform', []);
    this._m = IDENTITY;
  }
  getTransform() {
    const [a, b, c, d, e, f] = this._m;
    return { a, b, c, d, e, f, is2D: true, isIdentity: this._m.every((v, i) => v === IDENTITY[i]) };
  }

  // -- line dash
  setLineDash(segments) {
    this._record('setLineDash', [[...segments]]);
    if (segments.every((s) => Number.isFinite(s) && s >= 0)) {
      this._dash = segments.length % 2 ? [...segments, ...segments] : [...segments];
    }
  }
  getLineDash() { return [...this._dash]; }

  // -- path
  beginPath() {
    this._record('beginPath', []);
    this.cmds = [];
  }

  // -- drawing
  _drawEntry(op, args, path) {
    return this._record(op, args, { state: this.snapshot(), path });
  }
  _pathOf(args) {
    const p = args[0];
    if (p instanceof FakePath2D) return p.cmds.map((c) => ({ ...c, m: multiply(this._m, c.m) }));
    return this.cmds.map((c) => ({ ...c }));
  }
  fill(...args) { this._drawEntry('fill', args, this._pathOf(args)); }
  stroke(...args) { this._drawEntry('stroke', args, this._pathOf(args)); }
  clip(...args) {
    this._drawEntry('clip', args, this._pathOf(args));
    this._clipDepth += 1;
  }
  fillRect(...args) { this._drawEntry('fillRect', args, null); }
  strokeRect(...args) { this._drawEntry('strokeRect', args, null); }
  clearRect(...args) { this._drawEntry('clearRect', args, null); }
  fillText(...args) { this._drawEntry('fillText', args, null); }
  strokeText(...args) { this._drawEntry('strokeText', args, null); }
  drawImage(...args) { this._drawEntry('drawImage', args, null); }

  isPointInPath(...args) {
    let cmds;
    let rest = args;
    if (args[0] instanceof FakePath2D) {
      cmds = args[0].cmds.map((c) => ({ ...c, m: multiply(this._m, c.m) }));
      rest = args.slice(1);
    } else {
      cmds = this.cmds;
    }
    const [x, y, rule = 'nonzero'] = rest;
    this._record('isPointInPath', [x, y, rule]);
    if (!finite(x, y)) return false;
    return pointInSubpaths(flattenPath(cmds), x, y, rule);
  }

  measureText(text) {
    this._record('measureText', [text]);
    const size = Number((/(\d+(?:\.\d+)?)px/.exec(this._state.font) || [0, 10])[1]);
    const width = String(text).length * size * 0.6;
    return {
      width,
      actualBoundingBoxLeft: 0,
      actualBoundingBoxRight: width,
      actualBoundingBoxAscent: size * 0.8,
      actualBoundingBoxDescent: size * 0.2,
    };
  }

  createLinearGradient(...args) {
    this._record('createLinearGradient', args);
    return makeGradient('linear', args);
  }
  createRadialGradient(...args) {
    this._record('createRadialGradient', args);
    return makeGradient('radial', args);
  }
}
Object.assign(FakeContext.prototype, pathMethods);

// Record a beginPath() etc. through the shared path methods too.
for (const name of Object.keys(pathMethods).filter((n) => !n.startsWith('_'))) {
  const inner = pathMethods[name];
  FakeContext.prototype[name] = function recorded(...args) {
    this._record(name, args);
    return inner.apply(this, args);
  };
}

// Property writes are recorded (and, like a browser, invalid numbers are ignored).
for (const prop of Object.keys(DEFAULT_STATE)) {
  Object.defineProperty(FakeContext.prototype, prop, {
    get() { return this._state[prop]; },
    set(value) {
      this._record('set', undefined, { prop, value });
      if (typeof DEFAULT_STATE[prop] === 'number') {
        if (!Number.isFinite(value)) return;
        if (prop === 'lineWidth' && value <= 0) return;
        if (prop === 'globalAlpha' && (value < 0 || value > 1)) return;
      }
      this._state[prop] = value;
    },
    enumerable: true,
  });
}

function makeGradient(kind, args) {
  const stops = [];
  return { kind, args, stops, addColorStop(offset, color) { stops.push([offset, color]); } };
}

// Calls that changed a guarded setting while the save depth was at or below baseDepth.
export function hygieneViolations(ctx, baseDepth = 0) {
  return ctx.log.filter(
    (e) => e.depth <= baseDepth && ((e.op === 'set' && GUARDED_PROPS.has(e.prop)) || GUARDED_OPS.has(e.op)),
  );
}

// Runs draw(ctx) and returns what it broke: changed state after the call, unbalanced saves and the
// guarded calls made outside a save()/restore() of their own.
export function withHygiene(ctx, draw) {
  const before = ctx.snapshot();
  const start = ctx.log.length;
  const base = ctx.saveDepth;
  const result = draw(ctx);
  const after = ctx.snapshot();
  const changed = Object.keys(before).filter((k) => JSON.stringify(before[k]) !== JSON.stringify(after[k]));
  const fake = { log: ctx.log.slice(start) };
  return { result, changed, violations: hygieneViolations(fake, base) };
}

export class FakeCanvas {
  constructor(width = 300, height = 150, parent = null) {
    this._width = width;
    this._height = height;
    this.style = {};
    this.dataset = {};
    this.parentElement = parent ?? { clientWidth: width, clientHeight: height };
    this._ctx = null;
  }
  get width() { return this._width; }
  set width(v) {
    this._width = Math.max(0, Math.floor(Number(v) || 0));
    if (this._ctx) this._ctx._reset();
  }
  get height() { return this._height; }
  set height(v) {
    this._height = Math.max(0, Math.floor(Number(v) || 0));
    if (this._ctx) this._ctx._reset();
  }
  getContext(kind) {
    if (kind !== '2d') return null;
    if (!this._ctx) this._ctx = new FakeContext(this);
    return this._ctx;
  }
  getBoundingClientRect() {
    return { left: 0, top: 0, width: this._width, height: this._height, right: this._width, bottom: this._height };
  }
  toDataURL() { return 'data:image/png;base64,'; }
  addEventListener() {}
  removeEventListener() {}
}

export class FakeResizeObserver {
  static instances = [];
  constructor(callback) {
    this.callback = callback;
    this.targets = [];
    FakeResizeObserver.instances.push(this);
  }
  observe(target) { this.targets.push(target); }
  unobserve(target) { this.targets = this.targets.filter((t) => t !== target); }
  disconnect() { this.targets = []; }
  trigger() { this.callback(this.targets.map((target) => ({ target })), this); }
}

export function installCanvasGlobals({ devicePixelRatio = 1 } = {}) {
  const names = ['Path2D', 'document', 'window', 'devicePixelRatio', 'ResizeObserver'];
  const saved = names.map((n) => [n, Object.getOwnPropertyDescriptor(globalThis, n)]);
  FakeResizeObserver.instances = [];
  const created = [];
  Object.assign(globalThis, {
    Path2D: FakePath2D,
    ResizeObserver: FakeResizeObserver,
    devicePixelRatio,
    document: {
      createElement(tag) {
        if (tag !== 'canvas') throw new Error(`fake document makes only canvases, not ${tag}`);
        const canvas = new FakeCanvas();
        created.push(canvas);
        return canvas;
      },
    },
  });
  globalThis.window = globalThis;
  return Object.assign(
    () => {
      for (const [n, d] of saved) {
        if (d) Object.defineProperty(globalThis, n, d);
        else delete globalThis[n];
      }
    },
    { created },
  );
}
