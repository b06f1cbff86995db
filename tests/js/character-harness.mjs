// What the tests of every character share (cow, shiba and cat; a new character's tests start
// here): the page's canvas globals, the character's module, the HeadInfo that the renderer hands
// its drawHead on a fresh recording context, and one check that a drawing call keeps the context
// to itself.
import assert from 'node:assert/strict';
import { FakeContext, hygieneViolations, installCanvasGlobals } from './fakes/canvas.mjs';

installCanvasGlobals();

// w and h differ on purpose, so a length taken from the wrong one shows.
export const W = 300;
export const H = 240;
export const U = W / 204;

// The HeadInfo builder: builder(over) = the renderer's defaults, then base, then over.
export function headInfoFor(base) {
  const { w, h } = base;
  return (over = {}) => ({
    ctx: new FakeContext(),
    u: w / 204,
    t: 0,
    p: { headX: 0, headY: 0, intensity: 0 },
    rx: 0.212 * w,
    ry: 0.2 * h,
    muyu: false,
    daze: false,
    breathe: 0,
    glance: 0,
    glanceSide: 0,
    act: null,
    headAt: { x: 100, y: 90, rot: 0.1 },
    body: null,
    ...base,
    ...over,
  });
}

// The character ui/characters/<id>.js at W × H: its module, its default export, the HeadInfo
// builder with `base` over the defaults, and draw(over), which draws the head of headInfo(over)
// and gives back its context and what drawHead returned.
export async function characterHarness(id, base = {}) {
  const loaded = await import(`../../ui/characters/${id}.js`);
  const character = loaded.default;
  const headInfo = headInfoFor({ w: W, h: H, ...base });
  const draw = (over) => {
    const info = headInfo(over);
    const result = character.drawHead(info);
    return { ctx: info.ctx, result };
  };
  return { module: loaded, character, headInfo, draw };
}

// Runs `run` on ctx moved, turned and restyled first, and checks that the context comes back as it
// was, restores no more than it saves, and that no step changes a guarded setting outside a save of
// its own. `wrapped`: the call saves once around all its steps, so each step must save again;
// `own`: the calls ({ op, args }) the call itself may make inside that outermost save. Gives back
// what run returned.
export function assertKeepsContext(ctx, run, { wrapped = true, own = [], what = '' } = {}) {
  ctx.translate(120, 80);
  ctx.rotate(0.2);
  ctx.lineWidth = 9;
  ctx.globalAlpha = 0.5;
  const before = ctx.snapshot();
  const start = ctx.log.length;
  const result = run();
  assert.deepEqual(ctx.snapshot(), before, what);
  const outermost = before.saveDepth + 1;
  const allowed = (v) => v.depth === outermost && own.some((o) => o.op === v.op && String(o.args) === String(v.args));
  const violations = hygieneViolations({ log: ctx.log.slice(start) }, before.saveDepth + (wrapped ? 1 : 0));
  assert.deepEqual(violations.filter((v) => !allowed(v)), [], what);
  assert.equal(ctx.unbalancedRestores, 0, what);
  return result;
}
