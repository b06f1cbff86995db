// The 2D context has no way to ask how many states are saved. These helpers count them on a
// context so that, after a call (a character hook, or anything it calls) throws or saves without
// restoring, the caller can unwind exactly to the level it had before the call.
const DEPTH = Symbol('saveDepth');

/** Starts counting save()/restore() on ctx (once); returns the counter, whose `n` is the depth. */
export function trackSaveDepth(ctx) {
  if (ctx[DEPTH]) return ctx[DEPTH];
  const box = { n: 0 };
  const save = ctx.save;
  const restore = ctx.restore;
  ctx.save = function trackedSave() {
    box.n += 1;
    return save.apply(this, arguments);
  };
  ctx.restore = function trackedRestore() {
    if (box.n > 0) box.n -= 1;
    return restore.apply(this, arguments);
  };
  ctx[DEPTH] = box;
  return box;
}

/** Forgets the saved states: setting a canvas's size resets its context, saved states included. */
export function resetSaveDepth(ctx) {
  trackSaveDepth(ctx).n = 0;
}

/** The current depth of a tracked context. */
export function saveDepth(ctx) {
  return trackSaveDepth(ctx).n;
}

/** Restores ctx until its depth is `depth`. */
export function unwind(ctx, depth) {
  const box = trackSaveDepth(ctx);
  while (box.n > depth) ctx.restore();
}

/** Runs `call` inside its own saved state, put back even when it throws; returns its result. */
export function guarded(ctx, call) {
  const base = saveDepth(ctx);
  ctx.save();
  try {
    return call();
  } finally {
    unwind(ctx, base);
  }
}
