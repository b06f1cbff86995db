// The pet page's model: everything the page knows between events, as plain data and rules. Events
// go in with the page's clock time (ms); out come the parameters of each drawn frame and what the
// wiring must do next (a reminder raised, a batch to send, a zoom step to ask for). No page, bridge,
// timer, sound or renderer is touched here.

import { normalizeKey } from './key-names.js';
import { clamp } from './numbers.js';
import { pickRestLine } from './rest-lines.js';
import { REST_INTERVAL_RANGE, SCALE_RANGE } from './value-ranges.js';

export const SPEEDS = Object.freeze({ slow: 0.8, normal: 1, fast: 1.25 });

export const REST_SHOW_MS = 5000;

// Typing intensity counts the key presses of this window; ten of them are full intensity.
const TYPING_WINDOW_MS = 600;
const TYPING_FULL_COUNT = 10;
const IDLE_FRAME_MS = 33;
const MAX_STEP_S = 0.05;
const MOUSE_IDLE_MS = 1000;
const FAR_PAST_MS = -1e9;
// The captured click on the pet and the page's own press of that click arrive in either order: a
// left press this soon after the click that raised a reminder is taken for that click's own
// press, not for a dismissal.
export const CLICK_PRESS_PAIR_MS = 500;

// Own properties only: a speed such as "constructor" must not find Object's members.
const hasOwn = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
export const fieldsOf = (payload) => (isRecord(payload) ? payload : {});

/** Animation speed factor for an `anim_speed` value. */
export function speedFor(animSpeed) {
  return typeof animSpeed === 'string' && hasOwn(SPEEDS, animSpeed) ? SPEEDS[animSpeed] : 1;
}

/** Target typing intensity for the number of key presses in the last 600 ms. */
export function typingTarget(recentKeys) {
  return Math.min(1, recentKeys / TYPING_FULL_COUNT);
}

/** Inputs between two rest reminders, from `rest_interval`: the shortest when it is not set. */
export function restIntervalFrom(value) {
  const { min, max } = REST_INTERVAL_RANGE;
  if (!isNum(value) || value === 0) return min;
  return clamp(value, min, max);
}

/** The lifetime input count that the configuration carries. */
export function usageFrom(value) {
  return isNum(value) ? value : 0;
}

/** Wheel movement in pixels: line-mode events count 33 pixels a line. */
export function wheelPixels(deltaY, deltaMode) {
  const d = isNum(deltaY) ? deltaY : 0;
  return deltaMode === 1 ? d * 33 : d;
}

/** Zoom notches for gathered wheel pixels: one per 100, halves upward, at most 3 either way. */
export function wheelNotches(pixels) {
  const notches = clamp(Math.round(pixels / 100), -3, 3);
  return notches === 0 ? 0 : notches; // no negative zero
}

/** The scale after `notches` zoom notches (down makes the pet smaller), in hundredths, in its range. */
export function nextScale(scale, notches) {
  const { min, max, step } = SCALE_RANGE;
  return clamp(Math.round((scale - step * notches) * 100) / 100, min, max);
}

/**
 * The controller state of one pet page. `cfg` is the configuration the page starts with; `random`
 * in [0, 1) picks reminder lines; `onKnock` goes into every frame's parameters.
 */
export class PetModel {
  constructor(cfg, { random = Math.random, onKnock = () => {} } = {}) {
    this.random = random;
    this.onKnock = onKnock;
    this.cfg = cfg;
    this.state = 'busy';
    this.typing = [];
    this.intensity = 0;
    this.head = { x: 0, y: 0, tx: 0, ty: 0 };
    this.clickAt = FAR_PAST_MS;
    this.lastKey = null;
    this.lastKeyAt = FAR_PAST_MS;
    this.mouseMove = { x: 0, y: 0 };
    this.lastMouseAt = FAR_PAST_MS;
    this.scaleReq = cfg.scale;
    this.usage = usageFrom(cfg.usage_count);
    this.usagePending = 0;
    this.restInterval = restIntervalFrom(cfg.rest_interval);
    this.restTier = Math.floor(this.usage / this.restInterval);
    // `spareUntil`: until when a left press belongs to the click that raised the reminder.
    this.rest = { text: '', at: 0, until: 0, spareUntil: FAR_PAST_MS };
    this.lastRestLine = '';
    this.wheelAccum = 0;
    this.last = 0;
    this.lastDraw = 0;
    this.drawnOnce = false;
  }

  /** The canvas's CSS opacity for the configuration. */
  get opacity() {
    const { opacity } = this.cfg;
    return opacity === undefined || opacity === null ? '1' : String(opacity);
  }

  /** `pet://config`: a whole record replaces the configuration; returns false for anything else. */
  setConfig(payload) {
    if (!isRecord(payload)) return false;
    this.cfg = payload;
    this.scaleReq = payload.scale;
    this.restInterval = restIntervalFrom(payload.rest_interval);
    // A changed interval, or reminders switched back on, never remind of inputs already counted.
    this.restTier = Math.floor(this.usage / this.restInterval);
    return true;
  }

  /** `pet://state`. */
  setState(payload) {
    const next = fieldsOf(payload).state;
    if (typeof next === 'string') this.state = next;
  }

  /** `pet://key` at time t. Returns true when it raised a rest reminder. */
  key(payload, t) {
    this.typing.push(t);
    const label = normalizeKey(fieldsOf(payload).key);
    if (label !== null) {
      this.lastKey = label;
      this.lastKeyAt = t;
    }
    return this.countInput(t);
  }

  /** `pet://click` at time t. Returns true when it raised a rest reminder. */
  click(t) {
    this.clickAt = t;
    const raised = this.countInput(t);
    if (raised) this.rest.spareUntil = t + CLICK_PRESS_PAIR_MS;
    return raised;
  }

  /**
   * A press of `button` on the stage at time t. A left press ends a reminder at once, except the
   * one press that belongs to the click that raised it.
   */
  press(button, t) {
    if (button !== 0) return;
    if (t <= this.rest.spareUntil) {
      this.rest.spareUntil = FAR_PAST_MS;
      return;
    }
    this.rest.until = 0;
  }

  /** `pet://mouse` at time t. */
  mouse(payload, t) {
    const { rx, ry, dx, dy } = fieldsOf(payload);
    this.head.tx = isNum(rx) ? rx : 0;
    this.head.ty = isNum(ry) ? ry : 0;
    if (isNum(dx) && isNum(dy)) {
      // The pet faces the user across the desk, so both directions are mirrored.
      this.mouseMove.x = clamp(this.mouseMove.x - dx / 620, -1, 1);
      this.mouseMove.y = clamp(this.mouseMove.y - dy / 520, -1, 1);
      this.lastMouseAt = t;
    }
  }

  // Counts one input; shows a reminder when the count reaches the next multiple of the interval.
  countInput(t) {
    this.usage += 1;
    this.usagePending += 1;
    if (this.cfg.rest_reminder !== true) return false;
    const tier = Math.floor(this.usage / this.restInterval);
    if (tier <= this.restTier) return false;
    this.restTier = tier;
    const text = pickRestLine(this.restTier, this.lastRestLine, this.random);
    this.lastRestLine = text;
    this.rest.text = text;
    this.rest.at = t;
    this.rest.until = t + REST_SHOW_MS;
    this.rest.spareUntil = FAR_PAST_MS;
    return true;
  }

  /** The inputs counted and not yet sent, now handed out for one batch (0 when none). */
  takePending() {
    const delta = this.usagePending;
    this.usagePending = 0;
    return delta;
  }

  /** A batch that could not be sent goes back to the pending count. */
  returnPending(delta) {
    this.usagePending += delta;
  }

  /** A wheel event over the stage. */
  wheel(deltaY, deltaMode) {
    this.wheelAccum += wheelPixels(deltaY, deltaMode);
  }

  /** One zoom step from the gathered wheel movement: the scale to ask for, or null for none. */
  zoomStep() {
    const notches = wheelNotches(this.wheelAccum);
    this.wheelAccum = 0;
    if (notches === 0) return null;
    const next = nextScale(this.scaleReq, notches);
    if (!isNum(next) || Math.abs(next - this.scaleReq) < 1e-6) return null;
    this.scaleReq = next;
    this.cfg.scale = next;
    return next;
  }

  /** The animation starts at time t; the first frame's step is measured from here. */
  start(t) {
    this.last = t;
    this.lastDraw = 0;
  }

  /** The state drawn at time t: muyu while a rest reminder shows, else the last state received. */
  shownState(t) {
    return t < this.rest.until ? 'muyu' : this.state;
  }

  /**
   * When the next frame is due, seen at time t: null while the shown state is busy (a frame at
   * every display refresh), else the time of the earliest next frame, 33 ms after the last drawn
   * one (at once before the first), or the end of a rest reminder when that comes first, since the
   * shown state changes there.
   */
  nextFrameAt(t) {
    if (this.shownState(t) === 'busy') return null;
    const due = this.drawnOnce ? this.lastDraw + IDLE_FRAME_MS : t;
    return t < this.rest.until ? Math.min(due, this.rest.until) : due;
  }

  /**
   * The animation frame at time t: advances the smoothings and returns the frame to draw,
   * { step, params }, or null when this refresh draws nothing (outside busy, under 33 ms since the
   * last drawn frame).
   */
  frame(t) {
    // A frame's time stamp can lie a little before the clock read at start-up: never step back.
    const dt = Math.min(MAX_STEP_S, Math.max(0, (t - this.last) / 1000));
    this.last = t;

    const { typing, head, mouseMove, rest } = this;
    while (typing.length > 0 && typing[0] < t - TYPING_WINDOW_MS) typing.shift();
    this.intensity += (typingTarget(typing.length) - this.intensity) * Math.min(1, 8 * dt);

    const kHead = Math.min(1, 10 * dt);
    head.x += (head.tx - head.x) * kHead;
    head.y += (head.ty - head.y) * kHead;

    if (t - this.lastMouseAt > MOUSE_IDLE_MS) {
      const k = Math.min(1, 2.2 * dt);
      mouseMove.x -= mouseMove.x * k;
      mouseMove.y -= mouseMove.y * k;
    }

    const resting = t < rest.until;
    const shown = this.shownState(t);
    if (shown !== 'busy' && t - this.lastDraw < IDLE_FRAME_MS) return null;
    const step = this.drawnOnce ? Math.min(MAX_STEP_S, Math.max(0, (t - this.lastDraw) / 1000)) : dt;
    this.drawnOnce = true;
    this.lastDraw = t;
    return {
      step,
      params: {
        state: shown,
        restText: resting ? rest.text : null,
        restAge: resting ? Math.max(0, (t - rest.at) / 1000) : 0,
        restDur: REST_SHOW_MS / 1000,
        intensity: this.intensity,
        headX: head.x,
        headY: head.y,
        mouseX: mouseMove.x,
        mouseY: mouseMove.y,
        clickAge: (t - this.clickAt) / 1000,
        keyAge: (t - this.lastKeyAt) / 1000,
        lastKey: this.lastKey,
        speed: speedFor(this.cfg.anim_speed),
        onKnock: this.onKnock,
      },
    };
  }
}
