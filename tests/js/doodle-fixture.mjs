// Shared set-up for the scene renderer tests: fake canvas globals, a renderer on a fake canvas and
// a RenderParams builder with the values the pet page sends when nothing has happened yet.
import { installCanvasGlobals, FakeCanvas, FakeContext } from './fakes/canvas.mjs';

installCanvasGlobals();

export const doodle = await import('../../ui/doodle.js');
export const models = await import('../../ui/models.js');

export const FAR = 1e6; // the page's age of an input that never happened

export function params(overrides = {}) {
  return {
    state: 'busy',
    restText: null,
    restAge: 0,
    restDur: 5,
    intensity: 0,
    headX: 0,
    headY: 0,
    mouseX: 0,
    mouseY: 0,
    clickAge: FAR,
    keyAge: FAR,
    lastKey: null,
    speed: 1,
    onKnock: () => {},
    ...overrides,
  };
}

// A context that records nothing, for tests that run many frames and look only at the renderer's
// state (the recording fake snapshots every call).
function quietContext() {
  const ctx = new FakeContext();
  for (const name of ['save', 'restore', 'beginPath', 'moveTo', 'lineTo', 'quadraticCurveTo', 'arc', 'roundRect',
    'closePath', 'fill', 'stroke', 'clip', 'fillText', 'drawImage', 'clearRect', 'translate', 'rotate', 'scale',
    'setTransform']) {
    ctx[name] = () => {};
  }
  for (const prop of ['fillStyle', 'strokeStyle', 'lineWidth', 'lineCap', 'lineJoin', 'globalAlpha', 'font',
    'textAlign', 'textBaseline', 'shadowColor', 'shadowBlur', 'shadowOffsetX', 'shadowOffsetY']) {
    Object.defineProperty(ctx, prop, { value: undefined, writable: true });
  }
  ctx.measureText = (t) => ({ width: String(t).length * 6 });
  return ctx;
}

// A renderer on a fake canvas whose parent is w × h CSS px. `cached` keeps the offscreen layers on
// (fake canvases made through the fake document); otherwise everything is drawn directly. `quiet`
// records nothing.
export function makeRenderer({ w = 204, h = w, cached = false, quiet = false, ...options } = {}) {
  const parent = { clientWidth: w, clientHeight: h };
  const canvas = new FakeCanvas(300, 150, parent);
  if (quiet) {
    const ctx = quietContext();
    canvas.getContext = () => ctx;
  }
  const opts = { ...options };
  if (!cached) opts.createCanvas = null;
  const r = new doodle.DoodleRenderer(canvas, opts);
  return { r, canvas, ctx: canvas.getContext('2d'), parent };
}

// A character module that records its calls; `overrides` replaces any member.
export function fakeCharacter(overrides = {}) {
  const calls = [];
  const mod = {
    id: 'fake',
    name: 'fake',
    desc: 'fake',
    style: {},
    calls,
    drawHead(info) {
      calls.push(['drawHead', info]);
      info.ctx.beginPath();
      info.ctx.arc(0, 0, info.rx, 0, Math.PI * 2);
      info.ctx.fill();
      return undefined;
    },
    drawPortrait(info) {
      calls.push(['drawPortrait', info]);
    },
    ...overrides,
  };
  return mod;
}

export const lookup = (mod) => () => mod;

export function near(actual, expected, tol, what = '') {
  if (!(Math.abs(actual - expected) <= tol)) {
    throw new Error(`${what} expected ${expected} ± ${tol}, got ${actual}`);
  }
}

// The device point of a path command's end point.
export function devicePoint(cmd, i = 0) {
  const [x, y] = cmd.args.slice(i, i + 2);
  const m = cmd.m;
  return { x: m[0] * x + m[2] * y + m[4], y: m[1] * x + m[3] * y + m[5] };
}

// Undoes the scene tilt for a device point of a ratio-1 canvas.
export function untilt(pt, w, h) {
  const px = 0.5 * w;
  const py = 0.55 * h;
  const a = -doodle.SCENE_ROT;
  const dx = pt.x - px;
  const dy = pt.y - py;
  return { x: px + dx * Math.cos(a) - dy * Math.sin(a), y: py + dx * Math.sin(a) + dy * Math.cos(a) };
}

export { FakeCanvas, FakeContext };
