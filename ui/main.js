// Pet page controller: the only code of the pet page that talks to the native side. It turns the
// native events into the parameters of every drawn frame, plays the sounds, counts inputs, shows
// rest reminders, zooms with the wheel and runs the animation loop.
//
// The pure rules are named exports and the whole start-up takes its page, bridge, clock and
// modules from one `env` object, so node can load and drive this file without a page.

const LOG_PREFIX = '[认真的团子]';

export const SPEEDS = Object.freeze({ slow: 0.8, normal: 1, fast: 1.25 });

export const REST_SHOW_MS = 5000;

export const REST_LINES = Object.freeze([
  Object.freeze([
    '该歇五分钟了吧？',
    '先喘口气再敲！',
    '蹄子都冒烟了，停一下怎么了？',
    '先吃口草再干活！',
    '我是不是也该放个风了？',
    '先去放个水？',
  ]),
  Object.freeze([
    '该给我加把草了吧？',
    '牛马也得讲点尊严！',
    '蹄子磨穿了，连工伤都不算吗？',
    '现在就想原地卧倒！',
    '谁问过这头牛累不累？',
    '憋到现在，膀胱都快炸了！',
    '该去蹲个坑了吧？',
  ]),
  Object.freeze([
    '该把牛命也当命了吧？',
    '再不动，屁都要排队出厂了！',
    '换头牛试试，看它撑不撑得住？',
    '心疼一下这头没人疼的牛吧！',
    '这五分钟，我先撂挑子行不行？',
  ]),
]);

export const KEY_DISPLAY = Object.freeze({
  Space: 'Spc',
  Return: 'Ent',
  Backspace: 'Bk',
  Delete: 'Del',
  Tab: 'Tab',
  Escape: 'Esc',
  CapsLock: 'Cap',
  ShiftLeft: 'Sh',
  ShiftRight: 'Sh',
  ControlLeft: 'Ct',
  ControlRight: 'Ct',
  Alt: 'Al',
  AltGr: 'Al',
  MetaLeft: 'Win',
  UpArrow: '↑',
  DownArrow: '↓',
  LeftArrow: '←',
  RightArrow: '→',
  Insert: 'Ins',
  Home: 'Home',
  End: 'End',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  Comma: ',',
  Dot: '.',
  Slash: '/',
  SemiColon: ';',
  Quote: "'",
  LeftBracket: '[',
  RightBracket: ']',
  BackSlash: '\\',
  Minus: '-',
  Equal: '=',
  BackQuote: '`',
  KpPlus: '+',
  KpMinus: '-',
  KpMultiply: '*',
  KpDivide: '/',
  KpDelete: '.',
});

// Typing intensity counts the key presses of this window; ten of them are full intensity.
const TYPING_WINDOW_MS = 600;
const TYPING_FULL_COUNT = 10;
const USAGE_FLUSH_MS = 3000;
const WHEEL_GATHER_MS = 80;
const DUMP_EVERY_MS = 3000;
const OPACITY_PROBE_MS = 1500;
const IDLE_FRAME_MS = 33;
const MAX_STEP_S = 0.05;
const MOUSE_IDLE_MS = 1000;
const FAR_PAST_MS = -1e9;

// Own properties only: a key name such as "constructor" must not find Object's members.
const hasOwn = (obj, key) => Object.prototype.hasOwnProperty.call(obj, key);
const isNum = (v) => typeof v === 'number' && Number.isFinite(v);
const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
const isRecord = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const fieldsOf = (payload) => (isRecord(payload) ? payload : {});

/** Key-cap label for a key name of the input capture, or null when the key has none. */
export function normalizeKey(key) {
  if (typeof key !== 'string' || key === '') return null;
  if (hasOwn(KEY_DISPLAY, key)) return KEY_DISPLAY[key];
  let m = /^Key([A-Z])$/.exec(key);
  if (m) return m[1];
  m = /^(?:Num|Kp)([0-9])$/.exec(key);
  if (m) return m[1];
  if (/^F[0-9]{1,2}$/.test(key)) return key;
  if (Array.from(key).length === 1) return key.toUpperCase();
  return null;
}

/** Animation speed factor for an `anim_speed` value. */
export function speedFor(animSpeed) {
  return typeof animSpeed === 'string' && hasOwn(SPEEDS, animSpeed) ? SPEEDS[animSpeed] : 1;
}

/** Target typing intensity for the number of key presses in the last 600 ms. */
export function typingTarget(recentKeys) {
  return Math.min(1, recentKeys / TYPING_FULL_COUNT);
}

/** Inputs between two rest reminders, from `rest_interval`. */
export function restIntervalFrom(value) {
  if (!isNum(value) || value === 0) return 1000;
  return clamp(value, 1000, 5000);
}

/** The lifetime input count that the configuration carries. */
export function usageFrom(value) {
  return isNum(value) ? value : 0;
}

/** Index (0, 1 or 2) of the line pool for a reached tier: 1-4, 5-8, 9 and above. */
export function restPoolIndex(tier) {
  return Math.min(2, Math.floor(Math.max(0, tier - 1) / 4));
}

/** A line of the tier's pool other than `previous`, chosen with `random` in [0, 1). */
export function pickRestLine(tier, previous, random = Math.random) {
  const pool = REST_LINES[restPoolIndex(tier)];
  const rest = pool.filter((line) => line !== previous);
  if (rest.length === 0) return pool[0];
  const i = Math.min(rest.length - 1, Math.floor(random() * rest.length));
  return rest[i];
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

/** The scale after `notches` zoom notches (down makes the pet smaller), in hundredths, 0.3..2.0. */
export function nextScale(scale, notches) {
  return clamp(Math.round((scale - 0.05 * notches) * 100) / 100, 0.3, 2.0);
}

/**
 * Runs the pet page. `env` gives everything the page touches:
 *   bridge                     the injected `hostBridge`
 *   document                   for the canvas `pet` and the element `stage`
 *   loadModules()              resolves to { DoodleRenderer, applyStyle, SoundKit, getModel }
 *   now()                      the page's monotonic clock in ms
 *   setTimeout, setInterval, requestAnimationFrame, getComputedStyle
 *   random()                   in [0, 1)
 *   console                    for warnings
 * Resolves once the animation loop is running; rejects (and stops) when the configuration or a
 * subscription cannot be had.
 */
export async function startPetPage(env) {
  const { bridge, document: doc, now } = env;
  const random = env.random || Math.random;
  const warn = (...args) => env.console.warn(...args);

  const { DoodleRenderer, applyStyle, SoundKit, getModel } = await env.loadModules();

  const invoke = bridge.invoke.bind(bridge);
  const listen = bridge.listen.bind(bridge);

  // Each start-up step waits for the one before it; nothing is drawn before the loop starts.
  let cfg = await invoke('get_config');
  invoke('debug_log', {
    msg: `cfg loaded, debug_dump=${cfg.debug_dump}, opacity=${cfg.opacity}`,
  });

  // Asked at every sound, so a later configuration switches sound at once.
  const sound = new SoundKit(() => cfg.sound_enabled === true);

  const canvas = doc.getElementById('pet');
  const stage = doc.getElementById('stage');
  const renderer = new DoodleRenderer(canvas);
  const applyModel = () => applyStyle(getModel(cfg.model_id).style);
  applyModel();
  invoke('debug_log', { msg: `renderer created, model=${cfg.model_id}` });

  // Controller state; times are on the page's monotonic clock, in ms.
  let state = 'busy';
  const typing = [];
  let intensity = 0;
  const head = { x: 0, y: 0, tx: 0, ty: 0 };
  let clickAt = FAR_PAST_MS;
  let lastKey = null;
  let lastKeyAt = FAR_PAST_MS;
  const mouseMove = { x: 0, y: 0 };
  let lastMouseAt = FAR_PAST_MS;
  let scaleReq = cfg.scale;
  let usage = usageFrom(cfg.usage_count);
  let usagePending = 0;
  let usageFlushTimer = 0;
  let restInterval = restIntervalFrom(cfg.rest_interval);
  let restTier = Math.floor(usage / restInterval);
  const rest = { text: '', at: 0, until: 0 };
  let lastRestLine = '';
  let wheelAccum = 0;
  let wheelTimer = 0;
  let last = 0;
  let lastDraw = 0;
  let drawnOnce = false;

  const applyOpacity = () => {
    canvas.style.opacity = cfg.opacity === undefined || cfg.opacity === null ? '1' : String(cfg.opacity);
  };
  applyOpacity();

  const onKnock = () => sound.muyu();

  function showRest() {
    const text = pickRestLine(restTier, lastRestLine, random);
    lastRestLine = text;
    const t = now();
    rest.text = text;
    rest.at = t;
    rest.until = t + REST_SHOW_MS;
    sound.restAlert();
    // The native side answers without shaking while a shake runs; any failure is ignored.
    try {
      invoke('nudge_window').catch(() => {});
    } catch {
      /* ignored as well */
    }
  }

  function flushUsage() {
    usageFlushTimer = 0;
    if (usagePending === 0) return;
    const delta = usagePending;
    usagePending = 0;
    invoke('add_usage', { delta }).catch((err) => {
      // Kept for the batch that the next counted input schedules.
      usagePending += delta;
      warn(`${LOG_PREFIX} 计数落盘失败`, err);
    });
  }

  // Quitting: the native side waits (briefly) for the inputs counted but not yet sent, then for
  // quit_app, which ends the program; commands are answered in the order they are sent.
  function handOverUsage() {
    const delta = usagePending;
    usagePending = 0;
    if (delta > 0) invoke('add_usage', { delta }).catch(() => {});
    invoke('quit_app').catch(() => {});
  }

  function countUsage() {
    usage += 1;
    usagePending += 1;
    if (!usageFlushTimer) usageFlushTimer = env.setTimeout(flushUsage, USAGE_FLUSH_MS);
    if (cfg.rest_reminder === true) {
      const tier = Math.floor(usage / restInterval);
      if (tier > restTier) {
        restTier = tier;
        showRest();
      }
    }
  }

  function applyWheelZoom() {
    wheelTimer = 0;
    const notches = wheelNotches(wheelAccum);
    wheelAccum = 0;
    if (notches === 0) return;
    const next = nextScale(scaleReq, notches);
    if (!isNum(next) || Math.abs(next - scaleReq) < 1e-6) return;
    scaleReq = next;
    cfg.scale = next;
    invoke('set_config', { patch: { scale: next } }).catch((err) => {
      warn(`${LOG_PREFIX} 缩放失败`, err);
    });
  }

  const handlers = {
    'pet://state': (payload) => {
      const next = fieldsOf(payload).state;
      if (typeof next === 'string') state = next;
    },
    'pet://key': (payload) => {
      const t = now();
      typing.push(t);
      const label = normalizeKey(fieldsOf(payload).key);
      if (label !== null) {
        lastKey = label;
        lastKeyAt = t;
      }
      sound.typing();
      countUsage();
    },
    'pet://click': () => {
      clickAt = now();
      countUsage();
    },
    'pet://mouse': (payload) => {
      const { rx, ry, dx, dy } = fieldsOf(payload);
      head.tx = isNum(rx) ? rx : 0;
      head.ty = isNum(ry) ? ry : 0;
      if (isNum(dx) && isNum(dy)) {
        // The pet faces the user across the desk, so both directions are mirrored.
        mouseMove.x = clamp(mouseMove.x - dx / 620, -1, 1);
        mouseMove.y = clamp(mouseMove.y - dy / 520, -1, 1);
        lastMouseAt = now();
      }
    },
    'pet://config': (payload) => {
      // Only a whole record replaces the configuration.
      if (!isRecord(payload)) return;
      cfg = payload;
      scaleReq = cfg.scale;
      applyOpacity();
      applyModel();
      restInterval = restIntervalFrom(cfg.rest_interval);
      // A changed interval, or reminders switched back on, never remind of inputs already counted.
      restTier = Math.floor(usage / restInterval);
    },
    'pet://quit': handOverUsage,
    'pet://listener-error': (payload) => {
      warn(`${LOG_PREFIX} ${fieldsOf(payload).message}`);
    },
  };

  // Subscriptions, one after the other; an event sent before its subscription stands is lost.
  for (const [name, handle] of Object.entries(handlers)) {
    await listen(name, (event) => handle(event ? event.payload : undefined));
  }

  // Diagnostics, fixed by the configuration at this moment; later changes neither start nor stop them.
  if (cfg.debug_dump === true) {
    env.setTimeout(() => {
      invoke('debug_log', { msg: `computed canvas opacity=${env.getComputedStyle(canvas).opacity}` });
    }, OPACITY_PROBE_MS);
    env.setInterval(async () => {
      try {
        await invoke('debug_dump', { dataUrl: canvas.toDataURL('image/png') });
      } catch (err) {
        warn(`${LOG_PREFIX} dump 失败`, err);
      }
    }, DUMP_EVERY_MS);
  }

  stage.addEventListener('mousedown', (ev) => {
    if (ev.button === 0) rest.until = 0;
  });
  stage.addEventListener('contextmenu', (ev) => ev.preventDefault());
  stage.addEventListener(
    'wheel',
    (ev) => {
      ev.preventDefault();
      wheelAccum += wheelPixels(ev.deltaY, ev.deltaMode);
      if (!wheelTimer) wheelTimer = env.setTimeout(applyWheelZoom, WHEEL_GATHER_MS);
    },
    { passive: false },
  );

  // Animation loop: every refresh while busy, at least 33 ms apart otherwise.
  function frame(t) {
    // A frame's time stamp can lie a little before the clock read at start-up: never step back.
    const dt = Math.min(MAX_STEP_S, Math.max(0, (t - last) / 1000));
    last = t;

    while (typing.length > 0 && typing[0] < t - TYPING_WINDOW_MS) typing.shift();
    intensity += (typingTarget(typing.length) - intensity) * Math.min(1, 8 * dt);

    const kHead = Math.min(1, 10 * dt);
    head.x += (head.tx - head.x) * kHead;
    head.y += (head.ty - head.y) * kHead;

    if (t - lastMouseAt > MOUSE_IDLE_MS) {
      const k = Math.min(1, 2.2 * dt);
      mouseMove.x -= mouseMove.x * k;
      mouseMove.y -= mouseMove.y * k;
    }

    const resting = t < rest.until;
    const shown = resting ? 'muyu' : state;
    if (shown === 'busy' || t - lastDraw >= IDLE_FRAME_MS) {
      const step = drawnOnce ? Math.min(MAX_STEP_S, Math.max(0, (t - lastDraw) / 1000)) : dt;
      drawnOnce = true;
      lastDraw = t;
      renderer.render(step, {
        state: shown,
        restText: resting ? rest.text : null,
        restAge: resting ? Math.max(0, (t - rest.at) / 1000) : 0,
        restDur: REST_SHOW_MS / 1000,
        intensity,
        headX: head.x,
        headY: head.y,
        mouseX: mouseMove.x,
        mouseY: mouseMove.y,
        clickAge: (t - clickAt) / 1000,
        keyAge: (t - lastKeyAt) / 1000,
        lastKey,
        speed: speedFor(cfg.anim_speed),
        onKnock,
      });
    }
    // Only after a frame that drew without throwing: a failing renderer stops the loop with one
    // forwarded error instead of flooding the debug log on every refresh.
    env.requestAnimationFrame(frame);
  }

  last = now();
  lastDraw = 0;
  env.requestAnimationFrame(frame);
}

/**
 * The renderer, sound kit and model list that the page runs with. Loaded here rather than by
 * static imports so that a module that fails to load reaches the debug log through the rejection
 * forwarder.
 */
export async function loadPetModules() {
  const [doodle, sounds, models] = await Promise.all([
    import('./doodle.js'),
    import('./sounds.js'),
    import('./models.js'),
  ]);
  return {
    DoodleRenderer: doodle.DoodleRenderer,
    applyStyle: doodle.applyStyle,
    SoundKit: sounds.SoundKit,
    getModel: models.getModel,
  };
}

function browserEnv() {
  return {
    bridge: window.hostBridge,
    document,
    loadModules: loadPetModules,
    now: () => performance.now(),
    setTimeout: (fn, ms) => window.setTimeout(fn, ms),
    setInterval: (fn, ms) => window.setInterval(fn, ms),
    requestAnimationFrame: (fn) => window.requestAnimationFrame(fn),
    getComputedStyle: (el) => window.getComputedStyle(el),
    random: Math.random,
    console,
  };
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  // A failure propagates as an unhandled rejection, which the page's forwarder logs.
  startPetPage(browserEnv());
}
