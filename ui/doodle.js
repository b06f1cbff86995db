// The pet scene: body, desk, keyboard, mouse pad or wooden fish, arms and paws, effects and the rest
// bubble. The head and everything species-specific is drawn by the character module that the
// renderer's colour set names.
//
// Each frame's measures, clocks, parameters and colour set travel through the drawing steps as one
// frame object (`makeFrame`), so no step reads a colour set or a measure from anywhere else.
//
// Context hygiene: every step that changes the transform, clip, alpha, shadow or line settings runs
// inside its own save()/restore(), and every call into a character module is wrapped in a save()/restore()
// that also runs when the call throws, so a failing character can end a frame but never leave the
// context or the colour set changed.
import { blobShape, fillInk, fillInkPath, blob, inkTube, rrectPath } from './draw-kit.js';
import { mitten } from './mitten.js';
import { clamp, finiteOr as num } from './numbers.js';
import { RestBubble } from './rest-bubble.js';
import { Smoke } from './smoke.js';
import { getCharacter } from './characters/index.js';
import { CAPS, KEY_LABELS, capCorners, faceCorners, keyQuad, keyWorld } from './keyboard.js';
import { guarded, resetSaveDepth, saveDepth, unwind } from './save-depth.js';
import { HeadLayers, PoseLayer, blitAt, multiply, rotation, scaling, translation } from './pose-layers.js';
import { BEAT, KNOCK_AT, beatPhase, muyuGlance, muyuGlanceSide, muyuLift } from './muyu-beat.js';

export { KB_LAYOUT, KB_ROW_BOT, KB_ROW_TOP, KB_UNIT, KEY_LABELS, kbPt, keyQuad, keyRect, keyWorld } from './keyboard.js';

export const DEFAULT_STYLE = Object.freeze({
  ink: '#111111',
  body: '#ffffff',
  desk: '#fbfaf6',
  pad: '#c9c8c3',
  mouse: '#8f8b82',
  kbBody: '#8e8c85',
  kbSide: '#6d6b64',
  kbFace: '#d9d7d0',
  kbInk: '#3d3d3d',
  keyInk: 'rgba(60,60,60,0.55)',
  keyText: '#2f2f2f',
  key: '#f3f2ed',
  keyPressed: '#5fe3ff',
  muyu: '#8f4a3a',
});

export const SCENE_ROT = -0.07;
export const SCENE_PIVOT = Object.freeze({ x: 0.5, y: 0.55 });

// A colour set: the defaults overlaid with a style. Frozen so that a character module cannot change
// the scene's colours through the object it is handed.
function makeStyle(style) {
  const st = Object.assign({}, DEFAULT_STYLE);
  if (style !== null && typeof style === 'object') Object.assign(st, style);
  return Object.freeze(st);
}

// The colour set the page chose. A renderer that was given no colour set of its own draws each
// frame with the one applied here last.
let pageStyle = makeStyle(null);

export function applyStyle(style) {
  pageStyle = makeStyle(style);
}

export function currentStyle() {
  return pageStyle;
}

const KEY_FONT_FAMILIES = '"Microsoft YaHei", "PingFang SC", sans-serif';

function quadPath(ctx, q) {
  ctx.beginPath();
  ctx.moveTo(q[0].x, q[0].y);
  for (let i = 1; i < q.length; i++) ctx.lineTo(q[i].x, q[i].y);
  ctx.closePath();
}

// Directions of the knock lines, up and to the left of the fish.
const KNOCK_RAYS = Object.freeze([-2.75, -2.35, -1.95, -1.55]);

// ---------------------------------------------------------------------------------------------------

function defaultCanvasFactory() {
  if (typeof document !== 'undefined' && typeof document.createElement === 'function') {
    return (pw, ph) => {
      const c = document.createElement('canvas');
      c.width = pw;
      c.height = ph;
      return c;
    };
  }
  if (typeof OffscreenCanvas === 'function') return (pw, ph) => new OffscreenCanvas(pw, ph);
  return null;
}

function devicePixelRatioNow() {
  const r = typeof globalThis.devicePixelRatio === 'number' ? globalThis.devicePixelRatio : 0;
  return Number.isFinite(r) && r > 0 ? r : 1;
}

const stateOf = (p) => (typeof p.state === 'string' ? p.state : 'busy');

export class DoodleRenderer {
  // options (for tests and benchmarks): random, a uniform source in 0..1 for the smoke; characters, a
  // lookup from id to character module; createCanvas(width, height), the factory of the offscreen
  // canvases that hold the static layers (null draws everything directly on every frame); style, a
  // colour set of this renderer's own (else it follows the module's `applyStyle`).
  constructor(canvas, options = {}) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.random = typeof options.random === 'function' ? options.random : Math.random;
    this.characters = typeof options.characters === 'function' ? options.characters : getCharacter;
    this.createCanvas = 'createCanvas' in options ? options.createCanvas : defaultCanvasFactory();
    this.ownStyle = 'style' in options ? makeStyle(options.style) : null;
    this.C = this.ownStyle ?? pageStyle;
    this.ratio = 1;
    this.w = 0;
    this.h = 0;
    this.t = 0;
    this.lastState = null;
    this.stateAge = 0;
    this.idleEpoch = -1;
    this.mousePos = { x: 0, y: 0 };
    this.mouseOffset = { x: 0, y: 0 };
    this.hand = null;
    this.handKey = null;
    this.prevKeyAge = 999;
    this.tapT = 999;
    this.liftY = 0;
    this.lastBeat = -1;
    this.smoke = new Smoke(() => this.random());
    this.body = null;
    this.layers = null;
    this.capLabels = null;
    this.restBubble = new RestBubble(this.createCanvas);
    this.scene = null; // the tilted scene's device transform for a size
    this.headLayers = new HeadLayers(this.createCanvas);
    this.headOf = null; // the character module and colour set whose head the layers hold
    this.headStyle = null;
    this.armLayers = { left: new PoseLayer(this.createCanvas), right: new PoseLayer(this.createCanvas) };
    const parent = canvas.parentElement;
    if (parent && typeof ResizeObserver === 'function') {
      this.observer = new ResizeObserver(() => this.resize());
      this.observer.observe(parent);
    }
    this.resize();
  }

  // Draws from now on into `canvas`, in the same parent, with this renderer's clocks, layers and
  // state as they are (the page's frames move between a shown and an unshown canvas).
  useCanvas(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.resize();
  }

  // Gives this renderer a colour set of its own, which it keeps whatever the page applies.
  applyStyle(style) {
    this.ownStyle = makeStyle(style);
    this.C = this.ownStyle;
  }

  resize() {
    this.ratio = devicePixelRatioNow();
    const parent = this.canvas.parentElement;
    this.w = parent ? num(parent.clientWidth, 0) : 0;
    this.h = parent ? num(parent.clientHeight, 0) : 0;
    this.canvas.width = Math.max(1, Math.round(this.w * this.ratio));
    this.canvas.height = Math.max(1, Math.round(this.h * this.ratio));
    resetSaveDepth(this.ctx); // a new size resets the context, its saved states included
    this.ctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
  }

  // The frame object that every drawing step of one frame reads: context, measures, clocks, the
  // frame's parameters and state flags, and the colour set. `extra` overrides any field.
  makeFrame(p, extra = {}) {
    const state = stateOf(p);
    const muyu = state === 'muyu';
    const daze = state === 'daze';
    const t = 't' in extra ? extra.t : this.t;
    return {
      ctx: this.ctx,
      w: this.w,
      h: this.h,
      u: this.w / 204,
      t,
      dt: 0,
      p,
      C: this.C,
      state,
      muyu,
      daze,
      idle: muyu || daze,
      breathe: Math.sin(1.5 * t) * 0.006,
      stateAge: num(p.stateAge, this.stateAge),
      idleEpoch: num(p.idleEpoch, this.idleEpoch),
      ...extra,
    };
  }

  render(dt, p) {
    p = p !== null && typeof p === 'object' ? p : {};
    dt = Math.max(0, num(dt, 0));
    const speed = num(p.speed, 1);
    this.t += dt * Math.max(0, speed);

    const state = stateOf(p);
    if (state !== this.lastState) {
      if (state === 'daze') this.idleEpoch += 1;
      this.lastState = state;
      this.stateAge = 0;
    } else {
      this.stateAge += dt;
    }

    if (!(this.w > 0 && this.h > 0)) return;
    if (!this.ownStyle) this.C = pageStyle;
    const f = this.makeFrame(p, { dt });
    const { ctx } = f;

    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, this.canvas.width, this.canvas.height);
    ctx.restore();

    this.computeMouseOffset(f);
    this.updateHand(f);
    this.prepareLayers(f);

    const base = saveDepth(ctx);
    try {
      ctx.save();
      this.applyTilt(ctx, f.w, f.h);
      this.drawBody(f);
      this.drawBodyDetail(f);
      this.drawDesk(f);
      this.drawMouseArea(f);
      this.drawKeyboard(f);
      this.knock(f);
      this.drawArms(f, this.armPose(f));
      this.drawKnockFx(f);
      this.drawKeyFlash(f);
      this.drawHead(f);
      this.drawOffKey(f);
      if (f.muyu) this.smoke.draw(f);
      unwind(ctx, base);
      if (typeof p.restText === 'string' && p.restText.length > 0) this.restBubble.draw(f, this.canvas, this.ratio);
    } finally {
      unwind(ctx, base);
    }
  }

  applyTilt(ctx, w, h) {
    const px = SCENE_PIVOT.x * w;
    const py = SCENE_PIVOT.y * h;
    ctx.translate(px, py);
    ctx.rotate(SCENE_ROT);
    ctx.translate(-px, -py);
  }

  // The tilted scene's transform in device pixels.
  sceneMatrix(w, h) {
    const S = this.scene;
    if (S && S.w === w && S.h === h && S.ratio === this.ratio) return S.matrix;
    const px = SCENE_PIVOT.x * w;
    const py = SCENE_PIVOT.y * h;
    const matrix = [scaling(this.ratio), translation(px, py), rotation(SCENE_ROT), translation(-px, -py)].reduce(multiply);
    this.scene = { w, h, ratio: this.ratio, matrix };
    return matrix;
  }

  // ---- body ----------------------------------------------------------------------------------------

  drawBody({ ctx, w, h, u, C, breathe }) {
    const body = { x: 0.47 * w, y: 0.60 * h + breathe * h, rx: 0.235 * w, ry: 0.15 * h, rot: -0.05, seed: 2.3 };
    body.path = blobShape(body.x, body.y, body.rx, body.ry, body.rot, body.seed);
    this.body = body;
    fillInkPath(ctx, body.path, C.body, 4.2 * u, C.ink);
  }

  drawBodyDetail({ ctx, w, h, u, C, breathe }) {
    const mod = this.characters(C.character);
    if (!mod || typeof mod.drawBodyDetail !== 'function') return;
    guarded(ctx, () => mod.drawBodyDetail(ctx, w, h, u, { breathe, body: this.body }));
  }

  // ---- static layers -------------------------------------------------------------------------------
  // Desk, pad and keyboard change only with the size and the colour set. They are drawn once into two
  // canvas-sized layers, with the same transform as the scene so the blit needs no resampling: one with
  // every cap plain and one with every cap lit. A lit cap is the lit layer clipped to that cap.

  prepareLayers(f) {
    if (!this.createCanvas) return;
    const { w, h, C } = f;
    const pw = this.canvas.width;
    const ph = this.canvas.height;
    const L = this.layers;
    if (L && L.style === C && L.w === w && L.h === h && L.pw === pw && L.ph === ph && L.ratio === this.ratio) return;
    const plain = L && L.pw === pw && L.ph === ph ? L.plain : this.createCanvas(pw, ph);
    const lit = L && L.pw === pw && L.ph === ph ? L.lit : this.createCanvas(pw, ph);
    this.layers = null;
    if (!plain || !lit) return;
    for (const [layer, litAll] of [[plain, false], [lit, true]]) {
      const lctx = layer.getContext('2d');
      const lf = { ...f, ctx: lctx };
      lctx.save();
      lctx.setTransform(1, 0, 0, 1, 0, 0);
      lctx.clearRect(0, 0, pw, ph);
      lctx.setTransform(this.ratio, 0, 0, this.ratio, 0, 0);
      this.applyTilt(lctx, w, h);
      this.paintDesk(lf);
      this.paintPad(lf);
      this.paintKeyboard(lf, () => litAll);
      lctx.restore();
    }
    this.layers = { style: C, w, h, pw, ph, ratio: this.ratio, plain, lit };
  }


  // ---- desk ----------------------------------------------------------------------------------------

  drawDesk(f) {
    if (this.layers) blitAt(f.ctx, this.layers.plain, 0, 0);
    else this.paintDesk(f);
  }

  paintDesk({ ctx, w, h, u, C }) {
    ctx.save();
    ctx.beginPath();
    ctx.moveTo(-0.30 * w, 0.635 * h);
    ctx.lineTo(1.30 * w, 0.635 * h);
    ctx.lineTo(1.30 * w, 1.50 * h);
    ctx.lineTo(-0.30 * w, 1.50 * h);
    ctx.closePath();
    ctx.fillStyle = C.desk;
    ctx.fill();
    ctx.beginPath();
    ctx.moveTo(-0.30 * w, 0.635 * h);
    ctx.lineTo(1.30 * w, 0.635 * h);
    ctx.strokeStyle = C.ink;
    ctx.lineWidth = 2.4 * u;
    ctx.lineCap = 'round';
    ctx.stroke();
    ctx.restore();
  }

  // ---- mouse pad, mouse, wooden fish ---------------------------------------------------------------

  computeMouseOffset({ dt, p, w, h }) {
    const m = clamp(num(p.mouseX, 0), -1, 1);
    const n = clamp(num(p.mouseY, 0), -1, 1);
    const k = 1 - Math.exp(-24 * dt);
    this.mousePos.x += (m * 0.040 * w - this.mousePos.x) * k;
    this.mousePos.y += (n * 0.058 * h - this.mousePos.y) * k;
    this.mouseOffset.x = this.mousePos.x;
    this.mouseOffset.y = this.mousePos.y;
    return this.mouseOffset;
  }

  drawMouseArea(f) {
    const { ctx, w, h, u, C } = f;
    if (!this.layers) this.paintPad(f);
    ctx.save();
    ctx.translate(0.145 * w, 0.79 * h);
    if (f.muyu) {
      const mx = 0.030 * w;
      const my = -0.008 * h;
      blob(ctx, mx, my, 0.068 * w, 0.050 * h, 0.08, 6.1, C.muyu, 3.2 * u, C.ink);
      ctx.lineCap = 'round';
      ctx.strokeStyle = C.ink;
      ctx.lineWidth = 2.0 * u;
      ctx.beginPath();
      ctx.moveTo(mx - 0.045 * w, my - 0.009 * h);
      ctx.quadraticCurveTo(mx, my + 0.011 * h, mx + 0.047 * w, my - 0.005 * h);
      ctx.stroke();
      ctx.strokeStyle = 'rgba(255,255,255,0.35)';
      ctx.lineWidth = 1.4 * u;
      ctx.beginPath();
      ctx.moveTo(mx - 0.029 * w, my - 0.027 * h);
      ctx.quadraticCurveTo(mx - 0.036 * w, my - 0.016 * h, mx - 0.030 * w, my - 0.003 * h);
      ctx.stroke();
    } else {
      const mx = this.mouseOffset.x;
      const my = this.mouseOffset.y;
      blob(ctx, mx, my, 0.066 * w, 0.054 * h, -0.12, 9.2, C.mouse, 2.8 * u, C.ink);
      ctx.lineCap = 'round';
      ctx.strokeStyle = C.ink;
      ctx.lineWidth = 1.6 * u;
      ctx.beginPath();
      ctx.moveTo(mx, my - 0.054 * h);
      ctx.quadraticCurveTo(mx - 0.005 * w, my - 0.077 * h, mx - 0.036 * w, my - 0.092 * h);
      ctx.moveTo(mx + 0.002 * w, my + 0.024 * h);
      ctx.lineTo(mx + 0.005 * w, my + 0.052 * h);
      ctx.moveTo(mx, my - 0.030 * h);
      ctx.lineTo(mx, my - 0.014 * h);
      ctx.stroke();
    }
    ctx.restore();
  }

  paintPad({ ctx, w, h, u, C }) {
    ctx.save();
    rrectPath(ctx, 0.145 * w - 0.095 * w, 0.79 * h - 0.105 * h, 0.19 * w, 0.21 * h, 8 * u);
    fillInk(ctx, C.pad, 2.4 * u, C.ink);
    ctx.restore();
  }

  // ---- keyboard ------------------------------------------------------------------------------------

  litLabel(p) {
    const age = num(p.keyAge, -1);
    return typeof p.lastKey === 'string' && age >= 0 && age < 0.35 ? p.lastKey : null;
  }

  drawKeyboard(f) {
    const { ctx, w, h } = f;
    const lit = this.litLabel(f.p);
    if (!this.layers) {
      this.paintKeyboard(f, (cap) => cap.label === lit);
      return;
    }
    if (lit === null || !KEY_LABELS.has(lit)) return;
    // Grown by less than half the gap to the next cap: takes in this cap's outline, never a neighbour's.
    for (const cap of CAPS) {
      if (cap.label !== lit) continue;
      ctx.save();
      quadPath(ctx, capCorners(cap, w, h, 0.0025, 0.006));
      ctx.clip();
      blitAt(ctx, this.layers.lit, 0, 0);
      ctx.restore();
    }
  }

  paintKeyboard(f, isLit) {
    const { ctx, w, h, u, C } = f;
    const body = faceCorners(w, h);
    ctx.save();
    ctx.lineJoin = 'round';
    ctx.lineWidth = 1.8 * u;
    ctx.strokeStyle = C.kbInk;
    quadPath(ctx, body.map((q) => ({ x: q.x, y: q.y + 0.022 * h })));
    ctx.fillStyle = C.kbSide;
    ctx.fill();
    ctx.stroke();
    quadPath(ctx, body);
    ctx.fillStyle = C.kbBody;
    ctx.fill();
    ctx.stroke();
    quadPath(ctx, faceCorners(w, h, [0.015, 0.03, 0.99, 0.99]));
    ctx.fillStyle = C.kbFace;
    ctx.fill();
    ctx.restore();
    const labels = this.capLabelGeometry(f);
    for (let i = 0; i < CAPS.length; i++) this.drawKey(f, CAPS[i], isLit(CAPS[i]), labels[i]);
  }

  // Corners, label centre and label font of every cap; they depend on the size alone.
  capLabelGeometry({ ctx, w, h, u }) {
    const G = this.capLabels;
    if (G && G.w === w && G.h === h) return G.caps;
    const caps = CAPS.map((cap) => {
      const q = capCorners(cap, w, h);
      const [a, b, c, d] = q;
      const kw = (Math.hypot(b.x - a.x, b.y - a.y) + Math.hypot(c.x - d.x, c.y - d.y)) / 2;
      const kh = (Math.hypot(d.x - a.x, d.y - a.y) + Math.hypot(c.x - b.x, c.y - b.y)) / 2;
      let fs = clamp(0.60 * kh, 3.4 * u, 8.5 * u);
      ctx.save();
      ctx.font = `500 ${fs}px ${KEY_FONT_FAMILIES}`;
      const mw = ctx.measureText(cap.label).width;
      ctx.restore();
      if (mw > 0.80 * kw) fs = Math.max(3.4 * u, (fs * 0.80 * kw) / mw);
      return { quad: q, cx: (a.x + c.x) / 2, cy: (a.y + c.y) / 2, kw, kh, fs, font: `500 ${fs}px ${KEY_FONT_FAMILIES}` };
    });
    this.capLabels = { w, h, caps };
    return caps;
  }

  // One cap, with its corners, label centre and font from `capLabelGeometry`.
  drawKey({ ctx, u, C }, cap, lit, g) {
    ctx.save();
    quadPath(ctx, g.quad);
    ctx.fillStyle = lit ? C.keyPressed : C.key;
    ctx.fill();
    ctx.strokeStyle = C.keyInk;
    ctx.lineWidth = 0.6 * u;
    ctx.lineJoin = 'round';
    ctx.stroke();
    ctx.translate(g.cx, g.cy);
    ctx.rotate(Math.PI);
    ctx.fillStyle = C.keyText;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.font = g.font;
    ctx.fillText(cap.label, 0, 0);
    ctx.restore();
  }

  // ---- typing paw ----------------------------------------------------------------------------------

  updateHand({ dt, p, w, h, idle }) {
    const keyAge = num(p.keyAge, 1e9);
    const lastKey = typeof p.lastKey === 'string' ? p.lastKey : null;
    const struck = !idle && lastKey !== null && keyAge >= 0 && keyAge < 1.2 ? lastKey : null;
    let tx = 0.635 * w;
    let ty = 0.775 * h;
    let onKey = false;
    const at = struck !== null ? keyWorld(struck, w, h) : null;
    if (at) {
      tx = at.x + 0.008 * w;
      ty = at.y - 0.016 * h;
      onKey = true;
    }
    if (!this.hand) this.hand = { x: tx, y: ty };
    const press = onKey && (lastKey !== this.handKey || keyAge < this.prevKeyAge - 0.04);
    if (press) {
      this.tapT = 0;
      this.liftY = ty - 0.12 * h;
      this.hand.y = this.liftY;
      this.hand.x += (tx - this.hand.x) * 0.3;
      this.handKey = lastKey;
    } else {
      this.tapT += dt;
    }
    this.prevKeyAge = keyAge;
    if (!press && this.tapT >= 0.055) this.hand.y += (ty - this.hand.y) * (1 - Math.exp(-32 * dt));
    this.hand.x += (tx - this.hand.x) * (1 - Math.exp(-20 * dt));
  }

  // ---- muyu beat -----------------------------------------------------------------------------------

  knock({ t, p, muyu }) {
    if (!muyu || t < KNOCK_AT) {
      this.lastBeat = -1;
      return;
    }
    const beat = Math.floor((t - KNOCK_AT) / BEAT);
    if (beat === this.lastBeat) return;
    this.lastBeat = beat;
    if (typeof p.onKnock === 'function') p.onKnock();
  }

  // ---- arms, paws, mallet --------------------------------------------------------------------------

  armPose({ w, h, u, t, p, muyu }) {
    const clickAge = num(p.clickAge, -1);
    const keyAge = num(p.keyAge, -1);
    const press = clickAge >= 0 && clickAge < 0.28 ? 4 * u * Math.sin((Math.PI * clickAge) / 0.28) : 0;
    const dip = keyAge >= 0 && keyAge < 0.1 ? 3.4 * u : 0;
    const lift = muyu ? muyuLift(beatPhase(t)) * 0.052 * h : 0;
    const mouseX = 0.145 * w + this.mouseOffset.x;
    const mouseY = 0.79 * h + this.mouseOffset.y;
    const hand = this.hand || { x: 0.635 * w, y: 0.775 * h };
    return {
      right: { x: hand.x, y: hand.y + dip, rot: -0.35 },
      left: muyu
        ? { x: 0.275 * w, y: 0.705 * h - lift, rot: 0.18 }
        : { x: mouseX + 0.008 * w, y: mouseY - 0.030 * h + press, rot: 0.50 },
      handR: muyu ? 0.038 * w : 0.042 * w,
      muyu,
      lift,
    };
  }

  // The left arm (with the mallet in muyu) and the right arm each come from a layer of their own
  // while their pose stands; they never overlap, so the two can be drawn in either order.
  drawArms(f, pose) {
    const { ctx, w, h, u, C } = f;
    const lw = 3.2 * u;
    const { left, right } = pose;
    const tube = (c, sx, sy, cx, cy, ex, ey) => {
      c.save();
      inkTube(
        c,
        () => {
          c.beginPath();
          c.moveTo(sx, sy);
          c.quadraticCurveTo(cx, cy, ex, ey);
        },
        0.048 * w,
        lw,
        C.ink,
        C.body,
      );
      c.restore();
    };
    const matrix = this.sceneMatrix(w, h);
    const { width, height } = this.canvas;
    const frameKey = `${width}x${height}@${this.ratio}:${w}x${h}:${pose.handR}`;
    if (this.armsStyle !== C) {
      this.armsStyle = C;
      this.armLayers.left.key = this.armLayers.right.key = null;
    }
    const lsx = 0.32 * w;
    const lsy = 0.555 * h;
    const leftKey = `${frameKey}:${pose.muyu}:${left.x},${left.y},${left.rot}:${pose.lift}`;
    this.armLayers.left.draw(ctx, leftKey, matrix, width, height, (c) => {
      if (pose.muyu) tube(c, lsx, lsy, 0.322 * w, 0.646 * h, left.x, left.y);
      else tube(c, lsx, lsy, (lsx + left.x) / 2 - 0.06 * w, (lsy + left.y) / 2 + 0.02 * h, left.x, left.y);
      if (pose.muyu) {
        const k = clamp(pose.lift / (0.052 * h), 0, 1);
        const angle = Math.atan2(0.032 * h, -0.100 * w) + 0.85 * k;
        this.drawMallet({ ...f, ctx: c }, { x: left.x, y: left.y, angle, len: Math.hypot(0.100 * w, 0.032 * h) });
      }
      mitten(c, C, { ...left, r: pose.handR, lw, resting: !pose.muyu });
    });
    const rsx = 0.60 * w;
    const rsy = 0.555 * h;
    const rightKey = `${frameKey}:${right.x},${right.y},${right.rot}`;
    this.armLayers.right.draw(ctx, rightKey, matrix, width, height, (c) => {
      tube(c, rsx, rsy, (rsx + right.x) / 2 + 0.09 * w, (rsy + right.y) / 2 - 0.01 * h, right.x, right.y);
      mitten(c, C, { ...right, r: pose.handR, lw, resting: false });
    });
  }

  // The mallet from the paw at (x, y), pointing along `angle`, `len` long; returns its head's centre.
  drawMallet({ ctx, w, h, u, C }, { x, y, angle, len }) {
    const hx = x + len * Math.cos(angle);
    const hy = y + len * Math.sin(angle);
    ctx.save();
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(x, y);
    ctx.lineTo(hx, hy);
    ctx.strokeStyle = C.ink;
    ctx.lineWidth = 3.0 * u;
    ctx.stroke();
    ctx.strokeStyle = '#c99a5b';
    ctx.lineWidth = 1.6 * u;
    ctx.stroke();
    ctx.translate(hx, hy);
    ctx.rotate(angle + Math.PI / 2);
    const bw = 0.056 * w;
    const bh = 0.034 * h;
    rrectPath(ctx, -bw / 2, -bh / 2, bw, bh, 3.2 * u);
    fillInk(ctx, '#c99a5b', 2.6 * u, C.ink);
    ctx.strokeStyle = 'rgba(90,60,30,0.55)';
    ctx.lineWidth = 1.2 * u;
    ctx.lineCap = 'round';
    ctx.beginPath();
    ctx.moveTo(-0.28 * bw, -0.05 * bh);
    ctx.quadraticCurveTo(0, 0.14 * bh, 0.28 * bw, -0.05 * bh);
    ctx.stroke();
    ctx.restore();
    return { x: hx, y: hy };
  }

  drawKnockFx({ ctx, w, h, u, t, C, muyu }) {
    if (!muyu) return;
    const phase = beatPhase(t);
    if (phase < 0.30 || phase > 0.48) return;
    const k = 1 - (phase - 0.30) / 0.18;
    const cx = 0.175 * w;
    const cy = 0.735 * h;
    const r0 = w * (0.016 + 0.010 * (1 - k));
    const r1 = r0 + 0.030 * w * k + 0.010 * w;
    ctx.save();
    ctx.globalAlpha = 0.85 * k;
    ctx.strokeStyle = C.ink;
    ctx.lineWidth = 2.4 * u;
    ctx.lineCap = 'round';
    ctx.beginPath();
    for (const a of KNOCK_RAYS) {
      ctx.moveTo(cx + Math.cos(a) * r0, cy + Math.sin(a) * r0);
      ctx.lineTo(cx + Math.cos(a) * r1, cy + Math.sin(a) * r1);
    }
    ctx.stroke();
    ctx.restore();
  }

  // ---- key flash and floating cap ------------------------------------------------------------------

  drawKeyFlash({ ctx, w, h, u, p, C, idle }) {
    const age = num(p.keyAge, -1);
    if (idle || typeof p.lastKey !== 'string' || !(age >= 0 && age < 0.45)) return;
    const q = keyQuad(p.lastKey, w, h);
    if (!q) return;
    const k = 1 - age / 0.45;
    ctx.save();
    quadPath(ctx, q);
    ctx.fillStyle = C.keyPressed;
    ctx.strokeStyle = C.keyPressed;
    ctx.globalAlpha = 0.7 * k;
    ctx.fill();
    ctx.globalAlpha = k;
    ctx.lineWidth = 1.6 * u;
    ctx.lineJoin = 'round';
    ctx.stroke();
    ctx.restore();
  }

  drawOffKey({ ctx, w, h, u, p, C, idle }) {
    const age = num(p.keyAge, -1);
    const label = p.lastKey;
    if (idle || typeof label !== 'string' || label === '' || KEY_LABELS.has(label)) return;
    if (!(age >= 0 && age < 0.55) || !this.hand) return;
    const pop = Math.min(1, age / 0.08);
    const alpha = age < 0.35 ? 1 : Math.max(0, 1 - (age - 0.35) / 0.20);
    const n = Array.from(label).length;
    const bw = 0.095 * w + (n - 1) * 0.026 * w;
    const bh = 0.06 * h;
    ctx.save();
    ctx.globalAlpha = alpha;
    ctx.translate(this.hand.x, this.hand.y - 0.11 * h);
    ctx.rotate(-0.12);
    ctx.scale(pop, pop);
    rrectPath(ctx, -bw / 2, -bh / 2, bw, bh, 4 * u);
    fillInk(ctx, age < 0.35 ? C.keyPressed : C.key, 1.6 * u, C.ink);
    ctx.fillStyle = C.ink;
    ctx.font = `600 ${7 * u}px ${KEY_FONT_FAMILIES}`;
    ctx.textAlign = 'center';
    ctx.textBaseline = 'middle';
    ctx.fillText(label, 0, 0);
    ctx.restore();
  }

  // ---- head ----------------------------------------------------------------------------------------

  drawHead(f) {
    const { ctx, w, h, u, t, p, C, muyu, daze, breathe, stateAge, idleEpoch } = f;
    const mod = this.characters(C.character);
    const glance = muyu ? muyuGlance(t) : 0;
    const glanceSide = muyu ? muyuGlanceSide(t) : 0;
    let act = null;
    if (typeof mod.idleAction === 'function') {
      const r = guarded(ctx, () => mod.idleAction({ t, stateAge, idleEpoch, p, muyu, daze, glance, glanceSide, w, h, u }));
      act = r !== null && typeof r === 'object' ? r : null;
    }
    const headX = num(p.headX, 0);
    const headY = num(p.headY, 0);
    const x = 0.44 * w + headX * 0.012 * w + num(act && act.dx, 0) * w;
    const y = (muyu ? 0.470 : 0.345) * h + headY * 0.008 * h + breathe * h + num(act && act.dy, 0) * h;
    const rot = (muyu ? 0.30 : -0.03) + headX * 0.05 + (daze ? 0.05 : 0) + num(act && act.rot, 0);
    if (this.headOf !== mod || this.headStyle !== C) {
      this.headOf = mod;
      this.headStyle = C;
      this.headLayers.clear();
    }
    const res = guarded(ctx, () => {
      ctx.translate(x, y);
      ctx.rotate(rot);
      const info = {
        ctx, w, h, u, t, p, rx: 0.212 * w, ry: 0.200 * h, muyu, daze, breathe, glance, glanceSide, C, act,
        headAt: { x, y, rot }, body: this.body,
      };
      // The layer's side: the head with its ears and anything it holds, 0.48 w around its centre.
      const side = Math.ceil(0.96 * Math.max(w, h) * this.ratio);
      const device = multiply(this.sceneMatrix(w, h), multiply(translation(x, y), rotation(rot)));
      return this.headLayers.draw(ctx, info, device, side, (i) => mod.drawHead(i));
    });
    const tip = res && res.smokeTip;
    if (tip && Number.isFinite(tip.x) && Number.isFinite(tip.y)) {
      const c = Math.cos(rot);
      const s = Math.sin(rot);
      this.smoke.setTip({ x: x + tip.x * c - tip.y * s, y: y + tip.x * s + tip.y * c });
    } else {
      this.smoke.setTip(null);
    }
  }

}

// The model card portrait of the character that style names, in a 96 by 96 box. The portrait's
// colour set goes to the character alone; no renderer's or page's colour set changes.
export function drawPortrait(canvas, style) {
  const st = makeStyle(style);
  const ratio = devicePixelRatioNow();
  canvas.width = Math.round(96 * ratio);
  canvas.height = Math.round(96 * ratio);
  const ctx = canvas.getContext('2d');
  resetSaveDepth(ctx); // setting the size reset the context
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
  guarded(ctx, () => getCharacter(st.character).drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C: st }));
}
