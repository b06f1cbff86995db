// The pet page controller driven end to end without a page: a fake bridge, clock, document,
// renderer, sound kit and model list stand in for the web view and the other modules.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';

import { DEFAULT_CONFIG } from './fakes/config.mjs';
import { startPetPage } from '../../ui/main.js';
import { REST_LINES } from '../../ui/rest-lines.js';

const settle = () => new Promise((resolve) => setImmediate(resolve));

function fakeClock(start = 10000) {
  const clock = {
    t: start,
    timers: [],
    seq: 0,
    now: () => clock.t,
    setTimeout(fn, ms) {
      clock.seq += 1;
      clock.timers.push({ id: clock.seq, at: clock.t + ms, fn, every: 0 });
      return clock.seq;
    },
    setInterval(fn, ms) {
      clock.seq += 1;
      clock.timers.push({ id: clock.seq, at: clock.t + ms, fn, every: ms });
      return clock.seq;
    },
    clearTimeout(id) {
      clock.timers = clock.timers.filter((timer) => timer.id !== id);
    },
    // Runs every timer due up to `target`, in time order, letting promises settle after each.
    async advanceTo(target) {
      for (;;) {
        const due = clock.timers.filter((timer) => timer.at <= target).sort((a, b) => a.at - b.at || a.id - b.id);
        if (due.length === 0) break;
        const timer = due[0];
        clock.t = timer.at;
        if (timer.every) timer.at += timer.every;
        else clock.timers = clock.timers.filter((other) => other !== timer);
        timer.fn();
        await settle();
      }
      clock.t = target;
      await settle();
    },
    advance(ms) {
      return clock.advanceTo(clock.t + ms);
    },
  };
  return clock;
}

// replies: command -> value, or a function of the arguments that returns a value or throws.
function fakeBridge(replies) {
  const bridge = {
    calls: [],
    subscribed: [],
    handlers: new Map(),
    listenReply: () => Promise.resolve(),
    invoke(cmd, args) {
      bridge.calls.push(args === undefined ? { cmd } : { cmd, args });
      const reply = replies[cmd];
      if (typeof reply === 'function') {
        try {
          return Promise.resolve(reply(args));
        } catch (err) {
          return Promise.reject(err);
        }
      }
      return Promise.resolve(reply === undefined ? null : reply);
    },
    listen(name, handler) {
      bridge.subscribed.push(name);
      bridge.handlers.set(name, handler);
      return bridge.listenReply(name);
    },
    emit(name, payload) {
      const handler = bridge.handlers.get(name);
      if (handler) handler({ event: name, payload });
    },
    named(cmd) {
      return bridge.calls.filter((call) => call.cmd === cmd);
    },
    logs() {
      return bridge.named('debug_log').map((call) => call.args.msg);
    },
  };
  return bridge;
}

function fakeElement(extra = {}) {
  const el = {
    style: {},
    listeners: [],
    addEventListener(type, fn, options) {
      el.listeners.push({ type, fn, options });
    },
    dispatch(type, fields = {}) {
      const ev = { type, defaultPrevented: false, preventDefault() { ev.defaultPrevented = true; }, ...fields };
      for (const l of el.listeners) if (l.type === type) l.fn(ev);
      return ev;
    },
    ...extra,
  };
  return el;
}

const MODEL_IDS = ['classic', 'shiba', 'cat'];

function fakeModules(record) {
  class DoodleRenderer {
    constructor(canvas) {
      record.rendererCanvas = canvas;
      record.renderer = this;
      this.frames = [];
    }
    useCanvas(canvas) {
      record.rendererCanvas = canvas;
    }
    render(dt, params) {
      if (record.renderThrows) throw new Error('boom');
      this.frames.push({ dt, params });
    }
  }
  class SoundKit {
    constructor(isEnabled) {
      record.sound = this;
      this.isEnabled = isEnabled;
      this.played = [];
    }
    typing() {
      this.played.push(['typing', this.isEnabled()]);
    }
    muyu() {
      this.played.push(['muyu', this.isEnabled()]);
    }
    restAlert() {
      this.played.push(['restAlert', this.isEnabled()]);
    }
  }
  return {
    DoodleRenderer,
    SoundKit,
    applyStyle: (style) => record.styles.push(style),
    getModel: (id) => {
      const known = MODEL_IDS.includes(id) ? id : MODEL_IDS[0];
      return { id: known, style: { character: known, ink: `ink-${known}` } };
    },
  };
}

// Starts the page. Returns the pieces and `frame(t)`, a display refresh at t: it runs the timers up
// to t (outside busy the frame clock draws from a timer) and then the animation frame the page
// asked for, if any.
// A canvas whose image data holds its number of reads so far in every byte.
function fakeDrawingCanvas() {
  const drawing = fakeElement({
    width: 3,
    height: 2,
    contexts: [],
    reads: 0,
    toDataURL: (type) => `data:${type};base64,DRAWN`,
    getContext(kind, options) {
      drawing.contexts.push({ kind, options });
      return {
        getImageData(x, y, w, h) {
          drawing.reads += 1;
          return { width: w, height: h, data: new Uint8ClampedArray(w * h * 4).fill(drawing.reads), at: [x, y] };
        },
      };
    },
  });
  return drawing;
}

// showFrame: the window may paint the frames itself (the bridge offers showFrame); it answers
// record.windowPaints.
async function startPage({ cfg = {}, replies = {}, random, listenReply, beforeStart, showFrame = false } = {}) {
  const clock = fakeClock();
  const record = { styles: [], warnings: [], rafs: [], shown: [], created: [], clears: 0, windowPaints: false };
  const config = { ...DEFAULT_CONFIG, ...cfg };
  const bridge = fakeBridge({ get_config: () => structuredClone(config), ...replies });
  if (showFrame) {
    bridge.showFrame = (width, height, pixels, opacity) => {
      record.shown.push({ width, height, pixels, opacity });
      return record.windowPaints;
    };
  }
  if (listenReply) bridge.listenReply = listenReply;
  // The shown canvas's image data is 0xee in every byte.
  const canvas = fakeElement({
    width: 3,
    height: 2,
    toDataURL: (type) => `data:${type};base64,AAAA`,
    getContext: () => ({
      getImageData: (x, y, w, h) => ({ width: w, height: h, data: new Uint8ClampedArray(w * h * 4).fill(0xee) }),
      clearRect: () => {
        record.clears += 1;
      },
    }),
  });
  const stage = fakeElement({ children: [] });
  stage.appendChild = (child) => {
    stage.children.push(child);
    child.remove = () => {
      stage.children = stage.children.filter((other) => other !== child);
    };
  };
  const env = {
    bridge,
    document: {
      getElementById: (id) => ({ pet: canvas, stage })[id] ?? null,
      createElement(tag) {
        const element = tag === 'canvas' ? fakeDrawingCanvas() : fakeElement();
        record.created.push({ tag, element });
        return element;
      },
    },
    loadModules: async () => fakeModules(record),
    now: clock.now,
    setTimeout: clock.setTimeout,
    clearTimeout: clock.clearTimeout,
    setInterval: clock.setInterval,
    requestAnimationFrame: (fn) => record.rafs.push(fn),
    getComputedStyle: (el) => ({ opacity: el.style.opacity ?? '1' }),
    random: random || Math.random,
    console: { warn: (...args) => record.warnings.push(args) },
  };
  if (beforeStart) beforeStart({ bridge, clock, record });
  const started = startPetPage(env);
  const page = {
    bridge,
    clock,
    record,
    canvas,
    stage,
    started,
    get frames() {
      return record.renderer.frames;
    },
    get lastParams() {
      const frames = record.renderer.frames;
      return frames[frames.length - 1].params;
    },
    async frame(t) {
      await clock.advanceTo(t);
      const fn = record.rafs.shift();
      if (fn) fn(t);
    },
    key(key) {
      bridge.emit('pet://key', { key });
    },
    click() {
      bridge.emit('pet://click', { button: 'left' });
    },
    usageSent() {
      return bridge.named('add_usage').map((call) => call.args.delta);
    },
  };
  if (!listenReply) await started;
  return page;
}

describe('start-up', () => {
  test('calls the native side in order and draws only after every subscription stands', async () => {
    const page = await startPage({ cfg: { opacity: 0.65, model_id: 'shiba' } });
    const { bridge, record } = page;
    assert.deepEqual(
      bridge.calls.map((call) => call.cmd),
      ['get_config', 'debug_log', 'debug_log'],
    );
    assert.deepEqual(bridge.logs(), ['cfg loaded, debug_dump=false, opacity=0.65', 'renderer created, model=shiba']);
    assert.deepEqual(bridge.subscribed, [
      'pet://state',
      'pet://key',
      'pet://click',
      'pet://mouse',
      'pet://config',
      'pet://quit',
      'pet://listener-error',
    ]);
    assert.equal(record.rendererCanvas, page.canvas);
    assert.deepEqual(record.styles, [{ character: 'shiba', ink: 'ink-shiba' }]);
    assert.equal(page.canvas.style.opacity, '0.65');
    assert.deepEqual(
      page.stage.listeners.map((l) => l.type),
      ['mousedown', 'contextmenu', 'wheel'],
    );
    assert.equal(record.rafs.length, 1);
    assert.equal(record.renderer.frames.length, 0);
  });

  test('each subscription is awaited before the next, and no frame is asked for before the last', async () => {
    const pending = [];
    const page = await startPage({
      listenReply: () => new Promise((resolve) => pending.push(resolve)),
    });
    for (let i = 1; i <= 7; i += 1) {
      await settle();
      assert.equal(page.bridge.subscribed.length, i);
      assert.equal(page.record.rafs.length, 0);
      pending[i - 1]();
    }
    await page.started;
    assert.equal(page.record.rafs.length, 1);
  });

  test('a refused configuration stops the page before anything else', async () => {
    const page = await startPage({
      replies: {
        get_config: () => {
          throw 'no config';
        },
      },
      listenReply: () => Promise.resolve(),
    });
    await assert.rejects(page.started, (err) => err === 'no config');
    assert.deepEqual(page.bridge.subscribed, []);
    assert.equal(page.record.rafs.length, 0);
    assert.equal(page.record.renderer, undefined);
  });

  test('a refused subscription stops the rest: no later subscriptions, handlers, timers or frames', async () => {
    const page = await startPage({
      cfg: { debug_dump: true },
      listenReply: (name) => (name === 'pet://click' ? Promise.reject('denied') : Promise.resolve()),
    });
    await assert.rejects(page.started, (err) => err === 'denied');
    assert.deepEqual(page.bridge.subscribed, ['pet://state', 'pet://key', 'pet://click']);
    assert.equal(page.stage.listeners.length, 0);
    assert.equal(page.clock.timers.length, 0);
    assert.equal(page.record.rafs.length, 0);
  });

  test('a missing bridge fails at once without calling anything', async () => {
    const record = { styles: [] };
    await assert.rejects(
      startPetPage({
        bridge: undefined,
        document: { getElementById: () => null },
        loadModules: async () => fakeModules(record),
        now: () => 0,
        console,
      }),
      TypeError,
    );
  });

  test('a configuration without opacity shows the canvas fully opaque', async () => {
    const page = await startPage({ cfg: { opacity: undefined } });
    assert.equal(page.canvas.style.opacity, '1');
    assert.equal(page.bridge.logs()[0], 'cfg loaded, debug_dump=false, opacity=undefined');
  });
});

describe('keys, clicks and the pointer', () => {
  test('a key lights its label, clicks and counts; a key without a label clicks and counts only', async () => {
    const page = await startPage();
    await page.frame(10010);
    page.key('KeyA');
    await page.frame(10100);
    assert.equal(page.lastParams.lastKey, 'A');
    assert.ok(Math.abs(page.lastParams.keyAge - 0.09) < 1e-9);
    page.clock.t = 10200;
    page.key('PrintScreen');
    page.key('Unknown(92)');
    await page.frame(10300);
    assert.equal(page.lastParams.lastKey, 'A');
    assert.ok(Math.abs(page.lastParams.keyAge - 0.29) < 1e-9);
    assert.deepEqual(
      page.record.sound.played.map(([name]) => name),
      ['typing', 'typing', 'typing'],
    );
    await page.clock.advance(5000);
    assert.deepEqual(page.usageSent(), [3]);
  });

  test('a left click counts and restarts the click age', async () => {
    const page = await startPage();
    page.clock.t = 10100;
    page.click();
    await page.frame(10350);
    assert.ok(Math.abs(page.lastParams.clickAge - 0.25) < 1e-9);
    await page.clock.advance(3000);
    assert.deepEqual(page.usageSent(), [1]);
  });

  test('the sound switch is asked at every sound and follows the configuration at once', async () => {
    const page = await startPage({ cfg: { sound_enabled: false } });
    page.key('KeyA');
    page.bridge.emit('pet://config', { ...DEFAULT_CONFIG, sound_enabled: true });
    page.key('KeyB');
    assert.deepEqual(page.record.sound.played, [
      ['typing', false],
      ['typing', true],
    ]);
  });

  test('a listener error is a console warning and nothing more', async () => {
    const page = await startPage();
    page.bridge.emit('pet://listener-error', { message: 'hook failed' });
    assert.deepEqual(page.record.warnings, [['[认真的团子] hook failed']]);
    assert.equal(page.bridge.calls.length, 3);
  });
});

describe('input batches', () => {
  test('inputs at 0 s, 1 s and 2.5 s go out as one batch of 3 at 3 s; one at 3.2 s starts another', async () => {
    const page = await startPage();
    const t0 = page.clock.t;
    page.key('KeyA');
    await page.clock.advanceTo(t0 + 1000);
    page.click();
    await page.clock.advanceTo(t0 + 2500);
    page.key('Space');
    await page.clock.advanceTo(t0 + 2999);
    assert.deepEqual(page.usageSent(), []);
    await page.clock.advanceTo(t0 + 3000);
    assert.deepEqual(page.usageSent(), [3]);
    await page.clock.advanceTo(t0 + 3200);
    page.key('KeyB');
    await page.clock.advanceTo(t0 + 6199);
    assert.deepEqual(page.usageSent(), [3]);
    await page.clock.advanceTo(t0 + 6200);
    assert.deepEqual(page.usageSent(), [3, 1]);
  });

  test('a failed batch is kept and goes out with the next one, 3000 ms after its first input', async () => {
    let fail = true;
    const page = await startPage({
      replies: {
        add_usage: ({ delta }) => {
          if (fail) throw 'disk full';
          return 100 + delta;
        },
      },
    });
    for (let i = 0; i < 5; i += 1) page.key('KeyA');
    await page.clock.advance(3000);
    assert.deepEqual(page.usageSent(), [5]);
    assert.deepEqual(page.record.warnings, [['[认真的团子] 计数落盘失败', 'disk full']]);
    // Nothing is retried on its own.
    await page.clock.advance(20000);
    assert.deepEqual(page.usageSent(), [5]);
    fail = false;
    const first = page.clock.t;
    page.key('KeyB');
    await page.clock.advance(1000);
    page.click();
    await page.clock.advanceTo(first + 2999);
    assert.deepEqual(page.usageSent(), [5]);
    await page.clock.advanceTo(first + 3000);
    assert.deepEqual(page.usageSent(), [5, 7]);
    await page.clock.advance(10000);
    assert.deepEqual(page.usageSent(), [5, 7]);
  });

  test('pet://quit hands over the batch not yet sent, then confirms with quit_app', async () => {
    const page = await startPage();
    for (let i = 0; i < 7; i += 1) page.key('KeyA');
    await page.clock.advance(3000);
    page.key('KeyB');
    page.click();
    page.bridge.emit('pet://quit', {});
    assert.deepEqual(page.usageSent(), [7, 2]);
    assert.deepEqual(
      page.bridge.calls.slice(-2).map((call) => call.cmd),
      ['add_usage', 'quit_app'],
    );
    // The batch's own timer finds nothing left to send.
    await page.clock.advance(3000);
    assert.deepEqual(page.usageSent(), [7, 2]);
  });

  test('pet://quit with nothing pending only confirms', async () => {
    const page = await startPage();
    page.bridge.emit('pet://quit', {});
    assert.deepEqual(page.usageSent(), []);
    assert.deepEqual(page.bridge.named('quit_app'), [{ cmd: 'quit_app' }]);
  });

  test('25 typed keys reach the native counter as 25', async () => {
    const page = await startPage();
    for (let i = 0; i < 25; i += 1) {
      page.key('KeyA');
      await page.clock.advance(150);
    }
    await page.clock.advance(3000);
    assert.equal(
      page.usageSent().reduce((a, b) => a + b, 0),
      25,
    );
    assert.ok(page.usageSent().length >= 2);
  });
});

describe('rest reminders', () => {
  test('crossing the interval shows a line of pool 1, rings, shakes and drums for 5 s', async () => {
    const page = await startPage({ cfg: { usage_count: 999 } });
    await page.frame(10000);
    page.key('KeyA');
    await page.frame(10016);
    assert.equal(page.frames.length, 1, 'muyu is drawn at most every 33 ms');
    assert.equal(page.record.rafs.length, 0, 'outside busy the page waits on a timer, not on refreshes');
    await page.frame(10040);
    const p = page.lastParams;
    assert.equal(p.state, 'muyu');
    assert.ok(REST_LINES[0].includes(p.restText), p.restText);
    assert.equal(p.restDur, 5);
    // The timer wakes the page when the frame is due; the refresh it asks for draws it.
    assert.ok(Math.abs(p.restAge - 0.04) < 1e-9, String(p.restAge));
    assert.deepEqual(
      page.record.sound.played.map(([name]) => name),
      ['typing', 'restAlert'],
    );
    assert.deepEqual(page.bridge.named('nudge_window'), [{ cmd: 'nudge_window' }]);
    // Typing on during the reminder: still the wooden fish and the bubble.
    for (let t = 10050; t < 14990; t += 50) {
      page.key('KeyB');
      await page.frame(t);
    }
    assert.equal(page.lastParams.state, 'muyu');
    assert.equal(page.lastParams.restText, p.restText);
    await page.frame(15001);
    assert.equal(page.lastParams.state, 'busy');
    assert.equal(page.lastParams.restText, null);
    assert.equal(page.lastParams.restAge, 0);
  });

  test('the onKnock callback plays the wooden-fish knock', async () => {
    const page = await startPage();
    await page.frame(10000);
    page.lastParams.onKnock();
    assert.deepEqual(page.record.sound.played, [['muyu', true]]);
  });

  test('a failed shake is ignored', async () => {
    const page = await startPage({
      cfg: { usage_count: 999 },
      replies: {
        nudge_window: () => {
          throw 'busy';
        },
      },
    });
    page.click();
    await settle();
    assert.equal(page.bridge.named('nudge_window').length, 1);
    assert.deepEqual(page.record.warnings, []);
  });

  test('a left press ends a reminder at once; other buttons do not', async () => {
    const page = await startPage({ cfg: { usage_count: 999 } });
    await page.frame(10000);
    page.key('KeyA');
    page.stage.dispatch('mousedown', { button: 2 });
    await page.frame(10100);
    assert.equal(page.lastParams.state, 'muyu');
    page.stage.dispatch('mousedown', { button: 0 });
    await page.frame(10200);
    assert.equal(page.lastParams.state, 'busy');
    assert.equal(page.lastParams.restText, null);
  });

  // The captured click on the pet can arrive before the page's own press of the same click.
  test('the press of the click that raised a reminder keeps it; a later press ends it', async () => {
    const cases = [
      { name: 'own press, then a later one', presses: [10005, 12000], shownAt: [10100, 11900], endsBy: 12100 },
      { name: 'own press late on a loaded machine', presses: [10450, 10900], shownAt: [10600], endsBy: 11000 },
      { name: 'a second press right after the own one', presses: [10005, 10040], shownAt: [10035], endsBy: 10100 },
      { name: 'a click elsewhere: the first press after the pairing time ends it', presses: [10600], shownAt: [10550], endsBy: 10700 },
    ];
    for (const { name, presses, shownAt, endsBy } of cases) {
      const page = await startPage({ cfg: { usage_count: 999 } });
      await page.frame(10000);
      page.click();
      const checks = [
        ...presses.map((t) => ({ t, press: true })),
        ...shownAt.map((t) => ({ t, shown: true })),
        { t: endsBy, shown: false },
      ].sort((a, b) => a.t - b.t || (a.press ? -1 : 1));
      for (const check of checks) {
        if (check.press) {
          await page.clock.advanceTo(check.t);
          page.stage.dispatch('mousedown', { button: 0 });
          continue;
        }
        await page.frame(check.t);
        assert.equal(page.lastParams.state, check.shown ? 'muyu' : 'busy', `${name} at ${check.t}`);
        assert.equal(page.lastParams.restText !== null, check.shown, `${name} at ${check.t}`);
      }
      assert.equal(page.bridge.named('nudge_window').length, 1, name);
    }
  });

  test('a press before a click that raises a reminder does not keep the next reminder from ending', async () => {
    const page = await startPage({ cfg: { usage_count: 1998 } });
    await page.frame(10000);
    page.key('KeyA'); // 1999
    page.stage.dispatch('mousedown', { button: 0 });
    page.click(); // 2000: raised by the click
    page.stage.dispatch('mousedown', { button: 0 }); // that click's own press
    await page.frame(10100);
    assert.equal(page.lastParams.state, 'muyu');
    await page.clock.advanceTo(11000);
    page.stage.dispatch('mousedown', { button: 0 });
    await page.frame(11100);
    assert.equal(page.lastParams.state, 'busy');
  });

});

describe('wheel zoom', () => {
  async function wheel(page, events, wait = 80) {
    const results = events.map(([deltaY, deltaMode = 0]) => page.stage.dispatch('wheel', { deltaY, deltaMode }));
    await page.clock.advance(wait);
    return results;
  }
  const scalesSent = (page) => page.bridge.named('set_config').map((call) => call.args.patch);

  test('the wheel handler is not passive and stops scrolling', async () => {
    const page = await startPage();
    const listener = page.stage.listeners.find((l) => l.type === 'wheel');
    assert.equal(listener.options.passive, false);
    const [ev] = await wheel(page, [[10]]);
    assert.equal(ev.defaultPrevented, true);
  });

  test('one step per 80 ms; the next step starts from the scale asked for', async () => {
    const page = await startPage();
    page.stage.dispatch('wheel', { deltaY: 100, deltaMode: 0 });
    await page.clock.advance(79);
    assert.deepEqual(scalesSent(page), []);
    await page.clock.advance(1);
    await wheel(page, [[100]]);
    assert.deepEqual(scalesSent(page), [{ scale: 0.6 }, { scale: 0.55 }]);
  });

  test('the configuration that comes back sets the base of the next step', async () => {
    const page = await startPage();
    await wheel(page, [[100]]);
    page.bridge.emit('pet://config', { ...DEFAULT_CONFIG, scale: 1.0 });
    await wheel(page, [[100]]);
    assert.deepEqual(scalesSent(page), [{ scale: 0.6 }, { scale: 0.95 }]);
  });

  test('a refused zoom is a warning and keeps the asked-for scale', async () => {
    const page = await startPage({
      replies: {
        set_config: () => {
          throw 'save failed';
        },
      },
    });
    await wheel(page, [[100]]);
    assert.deepEqual(page.record.warnings, [['[认真的团子] 缩放失败', 'save failed']]);
    await wheel(page, [[100]]);
    assert.deepEqual(scalesSent(page), [{ scale: 0.6 }, { scale: 0.55 }]);
  });

  test('the context menu is prevented', async () => {
    const page = await startPage();
    assert.equal(page.stage.dispatch('contextmenu').defaultPrevented, true);
  });
});

describe('configuration changes', () => {
  test('opacity, model and speed follow each configuration; the input count does not', async () => {
    const page = await startPage({ cfg: { usage_count: 10 } });
    page.bridge.emit('pet://config', {
      ...DEFAULT_CONFIG,
      opacity: 0.4,
      model_id: 'cat',
      anim_speed: 'slow',
      usage_count: 5000,
    });
    assert.equal(page.canvas.style.opacity, '0.4');
    assert.deepEqual(page.record.styles.at(-1), { character: 'cat', ink: 'ink-cat' });
    await page.frame(10000);
    assert.equal(page.lastParams.speed, 0.8);
    page.bridge.emit('pet://config', { ...DEFAULT_CONFIG, opacity: undefined, model_id: 'nobody' });
    assert.equal(page.canvas.style.opacity, '1');
    assert.deepEqual(page.record.styles.at(-1), { character: 'classic', ink: 'ink-classic' });
    page.click();
    await page.clock.advance(3000);
    assert.deepEqual(page.usageSent(), [1]);
    // Counting went on from 10: the 1000 crossing is still ahead.
    await page.frame(13100);
    assert.equal(page.lastParams.restText, null);
  });

  test('a payload that is not a record is ignored', async () => {
    const page = await startPage({ cfg: { opacity: 0.5 } });
    page.bridge.emit('pet://config', null);
    page.bridge.emit('pet://config', [1, 2]);
    assert.equal(page.canvas.style.opacity, '0.5');
    page.key('KeyA');
    await page.frame(10000);
    assert.equal(page.lastParams.lastKey, 'A');
  });
});

describe('animation loop', () => {
  test('a frame that throws is logged once a minute per distinct error, and the loop goes on', async () => {
    const page = await startPage();
    const errors = () => page.bridge.logs().filter((line) => line.startsWith('ERR '));
    let failure = null;
    const render = page.record.renderer.render.bind(page.record.renderer);
    page.record.renderer.render = (dt, params) => {
      if (failure) throw failure;
      render(dt, params);
    };
    failure = new TypeError('boom');
    let t = 10000;
    for (let i = 0; i < 120; i += 1) await page.frame((t += 50)); // 6 s of failing frames
    assert.equal(errors().length, 1);
    assert.match(errors()[0], /^ERR TypeError: boom @ \S+:\d+$/);
    assert.equal(page.record.rafs.length, 1, 'the next frame is asked for');
    failure = 'another';
    await page.frame((t += 50));
    await page.frame((t += 50));
    assert.deepEqual(errors().slice(1), ['ERR another @ frame']);
    // Drawing recovers at once.
    failure = null;
    const drawn = page.frames.length;
    await page.frame((t += 50));
    assert.equal(page.frames.length, drawn + 1);
    // A minute after the first report the same error is reported again, once.
    failure = new TypeError('boom');
    while (t < 10000 + 50 + 60000) await page.frame((t += 500));
    await page.frame((t += 50));
    assert.equal(errors().filter((line) => line.includes('boom')).length, 2);
    assert.deepEqual(page.record.warnings, []);
  });

  test('a failing debug log does not stop the loop either', async () => {
    const page = await startPage({
      replies: {
        debug_log: ({ msg }) => {
          if (msg.startsWith('ERR ')) throw 'log gone';
          return null;
        },
      },
    });
    page.record.renderThrows = true;
    for (let t = 10050; t < 10500; t += 50) await page.frame(t);
    assert.equal(page.record.rafs.length, 1);
    assert.equal(page.bridge.logs().filter((line) => line.startsWith('ERR ')).length, 1);
  });

});

describe('frames painted by the window', () => {
  test('until the window answers, the page draws into the shown canvas and hands each frame over', async () => {
    const page = await startPage({ showFrame: true, cfg: { opacity: 0.65, debug_dump: true } });
    const { record } = page;
    // The unshown canvas waits in the stage, whose size the renderer follows.
    assert.equal(record.created.length, 1);
    const unshown = record.created[0].element;
    assert.equal(record.created[0].tag, 'canvas');
    assert.deepEqual(page.stage.children, [unshown]);
    assert.equal(unshown.style.display, 'none');
    assert.deepEqual(unshown.contexts[0], { kind: '2d', options: { willReadFrequently: true } });
    assert.equal(record.rendererCanvas, page.canvas, 'the shown canvas, as without showFrame');

    // The web view's animation frames wake the clock, as on its own path.
    await page.frame(10000);
    await page.frame(10017);
    assert.equal(page.frames.length, 2);
    assert.equal(record.shown.length, 2, 'every drawn frame is handed over');
    assert.deepEqual([record.shown[0].width, record.shown[0].height, record.shown[0].opacity], [3, 2, 0.65]);
    assert.deepEqual(record.shown[0].pixels, new Uint8ClampedArray(24).fill(0xee), 'the shown canvas\'s frame');
    assert.equal(record.rafs.length, 1);
    assert.equal(record.clears, 0);
    // A window that never answers (no extension to take the channel): the frame dump is the shown canvas's.
    await page.clock.advance(3000);
    assert.deepEqual(page.bridge.named('debug_dump')[0].args, { dataUrl: 'data:image/png;base64,AAAA' });
  });

  test('once the window paints them, the page draws into the unshown canvas on a timer grid', async () => {
    const page = await startPage({ showFrame: true, cfg: { opacity: 0.65, debug_dump: true } });
    const { record } = page;
    const unshown = record.created[0].element;
    await page.frame(10000);
    // The window took a frame and paints it: the next frame the page hands over hears so.
    record.windowPaints = true;
    await page.frame(10017);
    assert.equal(record.rendererCanvas, page.canvas, 'that frame stays where it was drawn');
    assert.equal(record.clears, 0);
    // No animation frame of the web view any more: a 60 Hz timer grid wakes the clock.
    assert.deepEqual(record.rafs, [], 'the next wake-up is a tick of the grid');
    await page.clock.advance(17);
    assert.equal(page.frames.length, 3);
    assert.equal(record.rendererCanvas, unshown, 'the next frame is drawn where it is not shown');
    assert.equal(record.clears, 1, 'the web view drops its copy of the frame before');
    const before = page.frames.length;
    await page.clock.advance(1000);
    assert.ok(page.frames.length - before >= 58 && page.frames.length - before <= 61, `${page.frames.length - before}`);
    assert.deepEqual(record.rafs, []);
    assert.equal(page.frames.length, record.shown.length, 'one frame handed over per drawn frame');
    assert.deepEqual(record.shown.at(-1).pixels, new Uint8ClampedArray(24).fill(unshown.reads & 0xff), 'the unshown canvas\'s frame');
    // Outside busy at most one frame per 33 ms.
    page.bridge.emit('pet://state', { state: 'muyu' });
    const busyEnd = page.frames.length;
    await page.clock.advance(1000);
    assert.ok(page.frames.length - busyEnd >= 28 && page.frames.length - busyEnd <= 31, `${page.frames.length - busyEnd}`);
    // A new opacity goes with the next drawn frame, as a number.
    page.bridge.emit('pet://config', { ...DEFAULT_CONFIG, opacity: 0.4 });
    await page.clock.advance(40);
    assert.equal(record.shown.at(-1).opacity, 0.4);
    assert.equal(Number(page.canvas.style.opacity), 0.4, 'the shown canvas keeps the opacity');
    // The frame dump shows the frame drawn, not the empty shown canvas.
    await page.clock.advance(3000);
    assert.deepEqual(page.bridge.named('debug_dump').at(-1).args, { dataUrl: 'data:image/png;base64,DRAWN' });
    assert.equal(record.clears, 1);
  });

  test('when the window stops painting them, the page draws into the shown canvas again', async () => {
    const page = await startPage({ showFrame: true });
    const { record } = page;
    record.windowPaints = true;
    await page.frame(10000);
    await page.clock.advance(17);
    assert.equal(record.rendererCanvas, record.created[0].element);
    record.windowPaints = false;
    await page.clock.advance(17);
    assert.equal(page.frames.length, 3);
    assert.equal(record.rafs.length, 1, 'the web view\'s animation frames wake the clock again');
    await page.frame(10051);
    assert.equal(page.frames.length, 4);
    assert.equal(record.rendererCanvas, page.canvas);
    assert.equal(record.clears, 1);
  });

  test('once no frame can be handed over, the page draws shown, reads nothing back and lets the unshown canvas go', async () => {
    const page = await startPage({ showFrame: true, cfg: { debug_dump: true } });
    const { record } = page;
    const unshown = record.created[0].element;
    record.windowPaints = true;
    await page.frame(10000);
    await page.clock.advance(17);
    assert.equal(record.rendererCanvas, unshown);
    // The window painted the frames; a larger frame finds no channel, for good.
    record.windowPaints = null;
    await page.clock.advance(17);
    const handedOver = record.shown.length;
    const reads = unshown.reads;
    assert.equal(unshown.width * unshown.height, 0, 'the unshown canvas holds no pixels');
    assert.ok(!page.stage.children.includes(unshown), 'nor is it in the stage');
    assert.equal(record.rafs.length, 1, 'the web view\'s animation frames wake the clock again');
    for (let t = 10051; t < 10400; t += 17) await page.frame(t);
    assert.ok(page.frames.length >= 8, `${page.frames.length}`);
    assert.equal(record.shown.length, handedOver, 'no frame handed over or read back any more');
    assert.equal(unshown.reads, reads);
    assert.equal(record.rendererCanvas, page.canvas, 'the frames are drawn where they are shown');
    await page.clock.advance(3000);
    assert.deepEqual(page.bridge.named('debug_dump').at(-1).args, { dataUrl: 'data:image/png;base64,AAAA' },
      'the frame dump is the shown canvas\'s');
  });

  test('a frame that throws is not handed over; without showFrame nothing is read back', async () => {
    const page = await startPage({ showFrame: true });
    page.record.renderThrows = true;
    await page.frame(10000);
    assert.deepEqual(page.record.shown, []);
    page.record.renderThrows = false;
    await page.frame(10017);
    assert.equal(page.record.shown.length, 1);

    const plain = await startPage();
    await plain.frame(10000);
    assert.equal(plain.record.rendererCanvas, plain.canvas);
    assert.deepEqual(plain.record.created, []);
    assert.equal(plain.frames.length, 1);
  });
});

describe('frame dump', () => {
  test('with debug_dump at start: the opacity line at 1500 ms and a dump every 3000 ms', async () => {
    const page = await startPage({ cfg: { debug_dump: true, opacity: 0.8 } });
    assert.equal(page.bridge.logs()[0], 'cfg loaded, debug_dump=true, opacity=0.8');
    await page.clock.advance(1499);
    assert.equal(page.bridge.logs().length, 2);
    await page.clock.advance(1);
    assert.equal(page.bridge.logs()[2], 'computed canvas opacity=0.8');
    await page.clock.advance(1500);
    assert.deepEqual(page.bridge.named('debug_dump'), [
      { cmd: 'debug_dump', args: { dataUrl: 'data:image/png;base64,AAAA' } },
    ]);
    await page.clock.advance(6000);
    assert.equal(page.bridge.named('debug_dump').length, 3);
    assert.equal(page.bridge.logs().length, 3);
  });

  test('a failed dump is a warning, and the next one follows', async () => {
    const page = await startPage({
      cfg: { debug_dump: true },
      replies: {
        debug_dump: () => {
          throw 'bad data url';
        },
      },
    });
    await page.clock.advance(6000);
    assert.equal(page.bridge.named('debug_dump').length, 2);
    assert.deepEqual(page.record.warnings, [
      ['[认真的团子] dump 失败', 'bad data url'],
      ['[认真的团子] dump 失败', 'bad data url'],
    ]);
  });

  test('without debug_dump at start there is no dump, also after it is switched on', async () => {
    const page = await startPage();
    page.bridge.emit('pet://config', { ...DEFAULT_CONFIG, debug_dump: true });
    await page.clock.advance(10000);
    assert.deepEqual(page.bridge.named('debug_dump'), []);
    assert.equal(page.bridge.logs().length, 2);
  });
});
