// Pet page controller: the only code of the pet page that talks to the native side. The page's
// state and rules live in the model (pet-model.js); this file is the wiring around it: it reads
// the configuration, subscribes to the native events and hands them to the model, and carries out
// what the model asks for (sounds, input batches, reminders, zoom steps, the animation loop).
//
// The whole start-up takes its page, bridge, clock and modules from one `env` object, so node can
// load and drive this file without a page.
import { PetModel, fieldsOf } from './pet-model.js';
import { ErrorThrottle, errorLine } from './error-throttle.js';
import { FrameClock, refreshTicks } from './frame-clock.js';
import { DISPLAY_NAME } from './identity.js';

const LOG_PREFIX = `[${DISPLAY_NAME}]`;

const USAGE_FLUSH_MS = 3000;
const WHEEL_GATHER_MS = 80;
const DUMP_EVERY_MS = 3000;
const OPACITY_PROBE_MS = 1500;

/**
 * Runs the pet page. `env` gives everything the page touches:
 *   bridge                     the injected `hostBridge`
 *   document                   for the canvas `pet` and the element `stage`
 *   loadModules()              resolves to { DoodleRenderer, applyStyle, SoundKit, getModel }
 *   now()                      the page's monotonic clock in ms
 *   setTimeout, clearTimeout, setInterval, requestAnimationFrame, getComputedStyle
 *   random()                   in [0, 1)
 *   console                    for warnings
 * Resolves once the animation loop is running; rejects (and stops) when the configuration or a
 * subscription cannot be had.
 */
export async function startPetPage(env) {
  const { bridge, document: doc, now } = env;
  const warn = (...args) => env.console.warn(...args);

  const { DoodleRenderer, applyStyle, SoundKit, getModel } = await env.loadModules();

  const invoke = bridge.invoke.bind(bridge);
  const listen = bridge.listen.bind(bridge);
  // Debug log lines are neither awaited nor caught by the page's own steps.
  const log = (msg) => invoke('debug_log', { msg });

  // Each start-up step waits for the one before it; nothing is drawn before the loop starts.
  const cfg = await invoke('get_config');
  log(`cfg loaded, debug_dump=${cfg.debug_dump}, opacity=${cfg.opacity}`);

  // Asked at every sound, so a later configuration switches sound at once.
  const sound = new SoundKit(() => model.cfg.sound_enabled === true);

  const canvas = doc.getElementById('pet');
  const stage = doc.getElementById('stage');
  // A window that may paint the frames itself offers showFrame. The page hands it each drawn
  // frame's pixels; once it answers that the window paints them, the page draws into a canvas that
  // is not shown, so the web view has nothing to repaint, and the shown canvas, cleared, still
  // takes the presses, the drag and the opacity. Until then, and whenever it answers no, the page
  // draws into the shown canvas as without it. Once it answers that no frame can be handed over
  // any more, the page stops reading its frames back and lets the unshown canvas go: the web view
  // then needs the memory for the frames it shows.
  let showFrame = typeof bridge.showFrame === 'function' ? bridge.showFrame.bind(bridge) : null;
  let unshown = showFrame ? unshownCanvas(doc, stage) : null;
  let windowPaints = false;
  let drawing = canvas;
  const renderer = new DoodleRenderer(drawing);
  applyStyle(getModel(cfg.model_id).style);
  log(`renderer created, model=${cfg.model_id}`);

  const model = new PetModel(cfg, { random: env.random || Math.random, onKnock: () => sound.muyu() });
  const applyOpacity = () => {
    canvas.style.opacity = model.opacity;
  };
  applyOpacity();

  let usageFlushTimer = 0;
  let wheelTimer = 0;

  function flushUsage() {
    usageFlushTimer = 0;
    const delta = model.takePending();
    if (delta === 0) return;
    invoke('add_usage', { delta }).catch((err) => {
      // Kept for the batch that the next counted input schedules.
      model.returnPending(delta);
      warn(`${LOG_PREFIX} 计数落盘失败`, err);
    });
  }

  // After each counted input: the batch it joins, and the reminder it may have raised.
  function counted(raised) {
    if (!usageFlushTimer) usageFlushTimer = env.setTimeout(flushUsage, USAGE_FLUSH_MS);
    if (!raised) return;
    sound.restAlert();
    // The native side answers without shaking while a shake runs; any failure is ignored.
    try {
      invoke('nudge_window').catch(() => {});
    } catch {
      /* ignored as well */
    }
  }

  // Quitting: the native side waits (briefly) for the inputs counted but not yet sent, then for
  // quit_app, which ends the program; commands are answered in the order they are sent.
  function handOverUsage() {
    const delta = model.takePending();
    if (delta > 0) invoke('add_usage', { delta }).catch(() => {});
    invoke('quit_app').catch(() => {});
  }

  function applyWheelZoom() {
    wheelTimer = 0;
    const scale = model.zoomStep();
    if (scale === null) return;
    invoke('set_config', { patch: { scale } }).catch((err) => {
      warn(`${LOG_PREFIX} 缩放失败`, err);
    });
  }

  // Frames the window paints need no refresh of the web view: a timer grid wakes the clock instead.
  const ticks = showFrame ? refreshTicks(env) : null;
  const clockEnv = showFrame
    ? { ...env, requestAnimationFrame: (fn) => (windowPaints ? ticks(fn) : env.requestAnimationFrame(fn)) }
    : env;
  const clock = new FrameClock(clockEnv, { step: (t) => frame(t), nextAt: (t) => model.nextFrameAt(t) });

  // One handler per native event, subscribed in this order.
  const handlers = {
    'pet://state': (payload) => model.setState(payload),
    'pet://key': (payload) => {
      const raised = model.key(payload, now());
      sound.typing();
      counted(raised);
    },
    'pet://click': () => counted(model.click(now())),
    'pet://mouse': (payload) => model.mouse(payload, now()),
    'pet://config': (payload) => {
      if (!model.setConfig(payload)) return;
      applyOpacity();
      applyStyle(getModel(model.cfg.model_id).style);
    },
    'pet://quit': handOverUsage,
    'pet://listener-error': (payload) => {
      warn(`${LOG_PREFIX} ${fieldsOf(payload).message}`);
    },
  };

  // Subscriptions, one after the other; an event sent before its subscription stands is lost,
  // but a new pet://state listener hears the current state at once, so the first frame shows it.
  // After each event the frame clock checks whether the shown state now wants every refresh.
  for (const [name, handle] of Object.entries(handlers)) {
    await listen(name, (event) => {
      try {
        handle(event ? event.payload : undefined);
      } finally {
        clock.poke();
      }
    });
  }

  // Diagnostics, fixed by the configuration at this moment; later changes neither start nor stop them.
  if (cfg.debug_dump === true) {
    env.setTimeout(() => {
      log(`computed canvas opacity=${env.getComputedStyle(canvas).opacity}`);
    }, OPACITY_PROBE_MS);
    env.setInterval(async () => {
      try {
        await invoke('debug_dump', { dataUrl: drawing.toDataURL('image/png') });
      } catch (err) {
        warn(`${LOG_PREFIX} dump 失败`, err);
      }
    }, DUMP_EVERY_MS);
  }

  stage.addEventListener('mousedown', (ev) => {
    model.press(ev.button, now());
    clock.poke();
  });
  stage.addEventListener('contextmenu', (ev) => ev.preventDefault());
  stage.addEventListener(
    'wheel',
    (ev) => {
      ev.preventDefault();
      model.wheel(ev.deltaY, ev.deltaMode);
      if (!wheelTimer) wheelTimer = env.setTimeout(applyWheelZoom, WHEEL_GATHER_MS);
    },
    { passive: false },
  );

  // Animation loop: every refresh while busy, at least 33 ms apart otherwise, each woken by the
  // frame clock. A frame that throws is reported (once a minute per distinct error) and the next one
  // is asked for all the same, so one bad frame never freezes the pet.
  const frameErrors = new ErrorThrottle();
  function frame(t) {
    try {
      const drawn = model.frame(t);
      if (!drawn) return;
      const switched = showFrame && drawWhereShown();
      renderer.render(drawn.step, drawn.params);
      if (showFrame) handOver();
      // The window paints this frame: the web view drops its copy of the one before.
      if (switched && windowPaints) canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
    } catch (err) {
      reportFrameError(err, t);
    }
  }

  // Hands the frame over; the answer says where the next one is drawn.
  function handOver() {
    const { width, height } = drawing;
    const image = drawing.getContext('2d').getImageData(0, 0, width, height);
    const answer = showFrame(width, height, image.data, Number(model.opacity));
    windowPaints = answer === true;
    if (answer === null) handNoMore();
  }

  // No frame can be handed over any more: from the next frame on the page draws into the shown
  // canvas only, as without showFrame.
  function handNoMore() {
    showFrame = null;
    if (drawing === unshown) {
      drawing = canvas;
      renderer.useCanvas(drawing);
    }
    unshown.width = 0;
    unshown.height = 0;
    unshown.remove();
    unshown = null;
  }

  // Before a frame is drawn: moves the drawing to the canvas that the window's last answer asks
  // for. Until then the canvas drawn last keeps its frame (the frame dump reads it).
  function drawWhereShown() {
    const target = windowPaints ? unshown : canvas;
    if (target === drawing) return false;
    drawing = target;
    renderer.useCanvas(drawing);
    return true;
  }

  function reportFrameError(err, t) {
    try {
      const line = errorLine(err);
      if (!frameErrors.admit(line, t)) return;
      const pending = log(line);
      if (pending && typeof pending.catch === 'function') pending.catch(() => {});
    } catch {
      /* nowhere left to report it */
    }
  }

  model.start(now());
  clock.start();
}

// A canvas in the stage (whose size the renderer follows) that is never shown, its pixels read back
// after every frame.
function unshownCanvas(doc, stage) {
  const drawing = doc.createElement('canvas');
  drawing.style.display = 'none';
  stage.appendChild(drawing);
  drawing.getContext('2d', { willReadFrequently: true });
  return drawing;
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
    clearTimeout: (id) => window.clearTimeout(id),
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
