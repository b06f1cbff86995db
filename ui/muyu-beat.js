// The wooden fish's beat in seconds, and the timing that follows from it. The renderer lifts the
// mallet and sounds each knock on it and the characters nod on it, so both read it from here and
// stay in phase.
export const BEAT = 1.1;

// A knock sounds this many seconds past each beat of the renderer's clock.
export const KNOCK_AT = 0.30;

// Every so often the pet glances up from the fish, to either side by turns.
const GLANCE_PERIOD = 6.5;

const fract = (v) => v - Math.floor(v);

// Where in its beat time t falls, 0..1.
export function beatPhase(t) {
  return fract(t / BEAT);
}

// The mallet's height over a beat's phase: up, held, down fast to the knock, then at rest.
export function muyuLift(phase) {
  if (phase < 0.20) return Math.sin((phase / 0.20) * Math.PI / 2);
  if (phase < 0.26) return 1;
  if (phase < 0.32) return Math.max(0, 1 - (phase - 0.26) / 0.06);
  return 0;
}

// How far the pet glances up at time t, 0..1.
export function muyuGlance(t) {
  const ph = fract(t / GLANCE_PERIOD);
  if (ph < 0.50 || ph > 0.70) return 0;
  const k = (ph - 0.50) / 0.20;
  if (k < 0.08) return k / 0.08;
  if (k > 0.78) return (1 - k) / 0.22;
  return 1;
}

// The side of the glance at time t: -1 or 1.
export function muyuGlanceSide(t) {
  return Math.floor(t / GLANCE_PERIOD) % 2 === 0 ? -1 : 1;
}
