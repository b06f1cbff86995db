// Cached layers for the parts of the scene that repeat from frame to frame: the head and the arms
// are drawn into offscreen canvases while their pose stands still and copied pixel for pixel onto
// the frame, instead of running their paths again on every frame.
//
// Every layer is drawn in device pixels with the exact transform of the frame it is copied onto, so
// a copy is a plain 1:1 blit at a whole-pixel offset: no resampling, the same pixels as drawing.

const SUBPIXEL = 4; // head positions are told apart to 1/4 pixel (see HeadLayers)
const MAX_HEAD_LAYERS = 6;

// 2D affine matrices as [a, b, c, d, e, f], as canvas transforms take them.
export function multiply(m, n) {
  return [
    m[0] * n[0] + m[2] * n[1],
    m[1] * n[0] + m[3] * n[1],
    m[0] * n[2] + m[2] * n[3],
    m[1] * n[2] + m[3] * n[3],
    m[0] * n[4] + m[2] * n[5] + m[4],
    m[1] * n[4] + m[3] * n[5] + m[5],
  ];
}
export const translation = (x, y) => [1, 0, 0, 1, x, y];
export const rotation = (a) => [Math.cos(a), Math.sin(a), -Math.sin(a), Math.cos(a), 0, 0];
export const scaling = (s) => [s, 0, 0, s, 0, 0];

// Two values the same for a drawing: equal primitives, the same object, or plain records whose own
// fields are all equal primitives (a character's idle act, the head's place).
function sameValue(a, b) {
  if (Object.is(a, b)) return true;
  if (a === null || b === null || typeof a !== 'object' || typeof b !== 'object') return false;
  if (Object.isFrozen(a) || Object.isFrozen(b)) return false; // a colour set: only itself
  const ka = Object.keys(a);
  if (ka.length !== Object.keys(b).length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && Object.is(a[k], b[k]));
}

const shallowCopy = (v) => (v !== null && typeof v === 'object' && !Object.isFrozen(v) ? { ...v } : v);

/**
 * What a drawing call reads of its argument: `watch(info)` gives a stand-in for `info` that notes
 * every field read (for `info.p`, every field of it read), skipping `ctx`. `same(info)` answers whether
 * every field noted has the same value in another argument.
 */
export class Reads {
  constructor() {
    this.fields = new Map(); // 'name' or 'p.name' -> value seen
  }

  watch(info) {
    const note = (path, value) => {
      if (!this.fields.has(path)) this.fields.set(path, shallowCopy(value));
    };
    const wrap = (target, prefix) =>
      new Proxy(target, {
        get: (obj, key) => {
          const value = obj[key];
          if (typeof key !== 'string' || (prefix === '' && key === 'ctx')) return value;
          // The frame's parameters are a new record every frame: only the fields read count.
          if (prefix === '' && key === 'p' && value !== null && typeof value === 'object') return wrap(value, 'p.');
          note(prefix + key, value);
          return value;
        },
        has: (obj, key) => {
          if (typeof key === 'string') note(prefix + key, obj[key]);
          return key in obj;
        },
      });
    return wrap(info, '');
  }

  same(info) {
    for (const [path, seen] of this.fields) {
      const value = path.startsWith('p.') ? (info.p ? info.p[path.slice(2)] : undefined) : info[path];
      if (!sameValue(seen, value)) return false;
    }
    return true;
  }
}

/**
 * The character's head, cached for as long as everything its drawHead reads stays the same and
 * only the head's place changes. A character whose drawing follows a field that changes on every
 * frame (the clock `t`, the body record) is simply drawn on every frame: the layers are made only
 * once two frames in a row read the same values.
 *
 * The head breathes, so its place moves by fractions of a pixel from frame to frame. Layers are
 * kept per position within the pixel, to 1/4 pixel, and copied at whole-pixel offsets; the
 * drawing in a layer is made at the exact position of the frame that made it, so a copy stands at
 * most 1/8 pixel from where the head would be drawn.
 */
export class HeadLayers {
  constructor(createCanvas) {
    this.createCanvas = createCanvas;
    this.reads = null; // what the layers' drawing read
    this.layers = new Map();
  }

  /** Forgets every layer (another character, another size). */
  clear() {
    this.reads = null;
    this.layers.clear();
  }

  /**
   * Draws the head onto `ctx`, which is set to the head's frame: `draw(info)` is the character's
   * drawing (`info.ctx` the context to draw on), `device` the head frame's transform in device
   * pixels, `size` the layer's side in device pixels. Returns what the drawing returned.
   */
  draw(ctx, info, device, size, draw) {
    const matches = this.reads !== null && this.reads.same(info);
    if (!this.createCanvas || !matches) {
      this.layers.clear();
      const fresh = new Reads();
      const result = draw(fresh.watch(info));
      this.reads = fresh;
      return result;
    }
    const [a, b, c, d, e, f] = device;
    const se = Math.round(e * SUBPIXEL) / SUBPIXEL;
    const sf = Math.round(f * SUBPIXEL) / SUBPIXEL;
    const ie = Math.floor(se);
    const jf = Math.floor(sf);
    const key = `${a},${b},${c},${d},${se - ie},${sf - jf},${size}`;
    let entry = this.layers.get(key);
    if (!entry) {
      const layer = this.createCanvas(size, size);
      if (!layer) {
        this.createCanvas = null;
        return draw(info);
      }
      const half = Math.floor(size / 2);
      const fresh = new Reads();
      const lctx = layer.getContext('2d');
      lctx.save();
      lctx.setTransform(a, b, c, d, half + (e - ie), half + (f - jf));
      let result;
      try {
        result = draw(fresh.watch({ ...info, ctx: lctx }));
      } finally {
        lctx.restore();
      }
      if (!fresh.same(info) || fresh.fields.size !== this.reads.fields.size) {
        // This frame's drawing read something else: draw it directly and start over.
        this.layers.clear();
        this.reads = fresh;
        return draw(info);
      }
      entry = { layer, half, result };
      if (this.layers.size >= MAX_HEAD_LAYERS) this.layers.delete(this.layers.keys().next().value);
    } else {
      this.layers.delete(key); // most recently used last
    }
    this.layers.set(key, entry);
    blitAt(ctx, entry.layer, ie - entry.half, jf - entry.half);
    return entry.result;
  }
}

/**
 * A part of the scene whose picture depends on a few numbers alone (an arm's pose): drawn into a
 * layer of the canvas's size with the frame's own transform, and copied while the numbers stay.
 */
export class PoseLayer {
  constructor(createCanvas) {
    this.createCanvas = createCanvas;
    this.key = null;
    this.layer = null;
  }

  // `key`: a text that tells poses apart; `matrix`: the frame's transform in device pixels;
  // `paint(ctx)` draws the part with that transform.
  draw(ctx, key, matrix, width, height, paint) {
    if (!this.createCanvas) {
      paint(ctx);
      return;
    }
    if (this.key !== key) {
      if (!this.layer || this.layer.width !== width || this.layer.height !== height) {
        this.layer = this.createCanvas(width, height);
      }
      this.key = null;
      if (!this.layer) {
        this.createCanvas = null;
        paint(ctx);
        return;
      }
      const lctx = this.layer.getContext('2d');
      lctx.save();
      lctx.setTransform(1, 0, 0, 1, 0, 0);
      lctx.clearRect(0, 0, width, height);
      lctx.setTransform(...matrix);
      try {
        paint(lctx);
      } finally {
        lctx.restore();
      }
      this.key = key;
    }
    blitAt(ctx, this.layer, 0, 0);
  }
}

// Copies a layer onto ctx 1:1 in device pixels, its top-left corner at (x, y).
export function blitAt(ctx, layer, x, y) {
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.drawImage(layer, x, y);
  ctx.restore();
}
