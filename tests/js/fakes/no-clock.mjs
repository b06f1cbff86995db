// Makes every clock (and, if asked, Math.random) throw while `fn` runs, to show that drawing
// code reads none. `performance.now` is replaced as an own property, since older Node versions
// keep it read-only on the prototype.
export function withoutClocks(fn, { random = false } = {}) {
  const saved = { now: Date.now, random: Math.random };
  const hadOwnPerfNow = Object.prototype.hasOwnProperty.call(performance, 'now');
  const savedPerfNow = performance.now;
  const refuse = (what) => () => { throw new Error(`${what} read`); };
  Date.now = refuse('clock');
  Object.defineProperty(performance, 'now', { value: refuse('clock'), configurable: true, writable: true });
  if (random) Math.random = refuse('randomness');
  try {
    return fn();
  } finally {
    Date.now = saved.now;
    Math.random = saved.random;
    if (hadOwnPerfNow) {
      Object.defineProperty(performance, 'now', { value: savedPerfNow, configurable: true, writable: true });
    } else {
      delete performance.now;
    }
  }
}
