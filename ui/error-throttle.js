// Reports a failure that repeats without flooding the debug log: one line per distinct text per
// minute. The pet page's animation loop keeps running through a failing frame and reports it here.

export const ERROR_REPEAT_MS = 60000;
// Past this many remembered texts, those outside the window are forgotten.
const PRUNE_ABOVE = 64;

export class ErrorThrottle {
  constructor(windowMs = ERROR_REPEAT_MS) {
    this.windowMs = windowMs;
    this.lastAt = new Map();
  }

  /** True when `text` may be reported at time t (ms): not reported within the window before. */
  admit(text, t) {
    const at = this.lastAt.get(text);
    if (at !== undefined && t - at < this.windowMs) return false;
    this.lastAt.set(text, t);
    if (this.lastAt.size > PRUNE_ABOVE) {
      for (const [key, when] of this.lastAt) if (t - when >= this.windowMs) this.lastAt.delete(key);
    }
    return true;
  }
}

const safeText = (value) => {
  try {
    return String(value);
  } catch {
    return Object.prototype.toString.call(value);
  }
};

// The first "address:line" of a stack, in the forms the engines write ("fn@url:12:3", "at fn (url:12:3)").
const STACK_PLACE = /([a-z][a-z0-9+.-]*:\/\/[^\s()@]*?|\/[^\s()@]+?):(\d+)(?::\d+)?\)?\s*$/im;

/** The debug log line of a caught error, in the page's "ERR message @ script:line" form. */
export function errorLine(err) {
  const message = err instanceof Error ? `${err.name}: ${err.message}` : safeText(err);
  const stack = err instanceof Error && typeof err.stack === 'string' ? err.stack : '';
  const lines = stack.split('\n');
  for (const line of lines) {
    const m = STACK_PLACE.exec(line);
    if (m) return `ERR ${message} @ ${m[1]}:${m[2]}`;
  }
  return `ERR ${message} @ frame`;
}
