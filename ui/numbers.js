// Number helpers that the pages share.

// v held to lo..hi.
export const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// v when it is a finite number, else the fallback.
export const finiteOr = (v, fallback) => (Number.isFinite(v) ? v : fallback);
