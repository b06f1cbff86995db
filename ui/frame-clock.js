// The pet page's frame clock. While the shown state is busy the page draws at every display refresh,
// so the clock asks for an animation frame at every refresh. Otherwise frames are at least 33 ms
// apart, and the clock sleeps on a timer until the next one is due and then asks for the one
// animation frame that draws it: an animation frame asked for at every refresh only to draw nothing
// wakes the web view's rendering path twice as often, and drawing straight from the timer (outside
// the web view's rendering update) measured dearer still.
//
// One wake-up is outstanding at a time, either an animation frame or a timer.
//
// A page whose frames the window paints itself (main.js, showFrame) has nothing for the web view to
// show, so it does not wake the web view's rendering path at all: refreshTicks() stands in for the
// animation frame with a timer on a steady 60 Hz grid.

// The timer fires this much before the frame is due: a frame can only be drawn at a refresh, and a
// timer that fires late would let the first refresh after the due time pass by (20 frames a second
// at 60 Hz instead of 30). A refresh that still comes too early draws nothing and asks for the next.
const TIMER_LEAD_MS = 4;

export class FrameClock {
  /**
   * env: now() (ms), requestAnimationFrame(fn), setTimeout(fn, ms), clearTimeout(id).
   * step(t): one animation step at time t (ms): advances the page and draws when a frame is due.
   * nextAt(t): when the next frame is due, seen at time t: null while every refresh is wanted, else
   *   the time (ms) of the earliest next frame.
   */
  constructor(env, { step, nextAt }) {
    this.env = env;
    this.step = step;
    this.nextAt = nextAt;
    this.waiting = null; // null, 'refresh' or 'timer'
    this.timer = 0;
    this.onRefresh = (t) => this.wake(t);
    this.onTimer = () => {
      if (this.waiting !== 'timer') return; // gave way to a refresh
      this.timer = 0;
      this.askRefresh();
    };
  }

  /** Starts the clock: the first step comes with the next refresh. */
  start() {
    this.askRefresh();
  }

  /**
   * Something happened that may change the shown state (an event, a press): when it now wants every
   * refresh while the clock sleeps on a timer, the timer gives way to the next refresh.
   */
  poke() {
    if (this.waiting !== 'timer') return;
    if (this.nextAt(this.env.now()) !== null) return;
    this.env.clearTimeout(this.timer);
    this.timer = 0;
    this.askRefresh();
  }

  wake(t) {
    if (this.waiting !== 'refresh') return;
    this.waiting = null;
    try {
      this.step(t);
    } finally {
      this.schedule(t);
    }
  }

  schedule(t) {
    const next = this.nextAt(t);
    const wait = next === null ? 0 : Math.ceil(next - TIMER_LEAD_MS - this.env.now());
    if (wait <= 0) {
      this.askRefresh();
      return;
    }
    this.waiting = 'timer';
    this.timer = this.env.setTimeout(this.onTimer, wait);
  }

  askRefresh() {
    this.waiting = 'refresh';
    this.env.requestAnimationFrame(this.onRefresh);
  }
}

const REFRESH_MS = 1000 / 60;

/**
 * A requestAnimationFrame(fn) made of timers (env: now(), setTimeout(fn, ms)): fn(t) runs at the
 * next tick of a 60 Hz grid that starts at the first call, never at the tick it was asked in.
 */
export function refreshTicks(env) {
  let origin = null;
  return (fn) => {
    const now = env.now();
    if (origin === null) origin = now;
    // A call on a tick (give or take rounding) waits for the one after it.
    const ticks = Math.floor((now - origin) / REFRESH_MS + 1e-6) + 1;
    env.setTimeout(() => fn(env.now()), Math.max(1, Math.ceil(origin + ticks * REFRESH_MS - now)));
  };
}
