// The pet page with the real renderer, model list and sound kit, on the shared canvas and audio
// fakes: the controller's parameters must drive the real modules through typing, a rest reminder
// with its knocks, and a model switch.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { installCanvasGlobals, FakeCanvas } from './fakes/canvas.mjs';
import { installAudio } from './fakes/audio.mjs';
import { startPetPage, loadPetModules } from '../../ui/main.js';
import { normalizeKey } from '../../ui/key-names.js';

installCanvasGlobals();
const audio = installAudio({ state: 'running' });

const settle = () => new Promise((resolve) => setImmediate(resolve));

test('typing, a rest reminder with knocks, and a model switch drive the real modules', async () => {
  const { KEY_LABELS, currentStyle } = await import('../../ui/doodle.js');
  const { MODELS } = await import('../../ui/models.js');

  let clock = 5000;
  const timers = [];
  const rafs = [];
  const handlers = new Map();
  const calls = [];
  const cfg = {
    anim_speed: 'normal',
    scale: 0.65,
    opacity: 1,
    sound_enabled: true,
    model_id: 'classic',
    usage_count: 999,
    rest_reminder: true,
    rest_interval: 1000,
    debug_dump: true,
  };
  const bridge = {
    invoke(cmd, args) {
      calls.push({ cmd, args });
      return Promise.resolve(cmd === 'get_config' ? structuredClone(cfg) : null);
    },
    listen(name, handler) {
      handlers.set(name, handler);
      return Promise.resolve();
    },
  };
  const canvas = new FakeCanvas(300, 150, { clientWidth: 221, clientHeight: 221 });
  const stage = { addEventListener() {} };
  const warnings = [];
  await startPetPage({
    bridge,
    document: { getElementById: (id) => ({ pet: canvas, stage })[id] },
    loadModules: loadPetModules,
    now: () => clock,
    setTimeout: (fn, ms) => timers.push({ fn, at: clock + ms, every: 0 }),
    setInterval: (fn, ms) => timers.push({ fn, at: clock + ms, every: ms }),
    clearTimeout() {},
    requestAnimationFrame: (fn) => rafs.push(fn),
    getComputedStyle: (el) => ({ opacity: el.style.opacity }),
    random: () => 0.5,
    console: { warn: (...args) => warnings.push(args) },
  });
  assert.equal(currentStyle().character, MODELS[0].id);

  const runTo = async (target, period = 1000 / 60) => {
    while (clock + period <= target) {
      clock += period;
      for (const timer of timers) {
        while (timer.at !== Infinity && timer.at <= clock) {
          timer.fn();
          timer.at = timer.every ? timer.at + timer.every : Infinity;
        }
      }
      const refresh = rafs.shift();
      if (refresh) refresh(clock);
      await settle();
    }
  };

  const ctx = canvas.getContext('2d');
  for (const key of ['KeyH', 'KeyI', 'Space', 'F5', 'PrintScreen']) {
    handlers.get('pet://key')({ payload: { key } });
    await runTo(clock + 100);
  }
  assert.ok(ctx.draws().length > 0, 'the renderer drew the scene');
  // The fifth input crossed 1000: the reminder drums on the wooden fish for 5 s.
  assert.deepEqual(
    calls.filter((c) => c.cmd === 'nudge_window').length,
    1,
  );
  const nodesBefore = audio.contexts[0].nodes.length;
  await runTo(clock + 3000);
  // Typing clicks are 3 nodes each, the alert 8, a knock 9: knocks have sounded during the reminder.
  const knockNodes = audio.contexts[0].nodes.length - nodesBefore;
  assert.ok(knockNodes >= 18, `${knockNodes} audio nodes during the reminder`);
  assert.deepEqual(
    calls.filter((c) => c.cmd === 'add_usage').map((c) => c.args.delta),
    [5],
  );
  assert.ok(calls.some((c) => c.cmd === 'debug_dump' && c.args.dataUrl.startsWith('data:image/png;base64,')));

  if (MODELS.length > 1) {
    handlers.get('pet://config')({ payload: { ...cfg, model_id: MODELS[1].id } });
    assert.equal(currentStyle().character, MODELS[1].id);
    await runTo(clock + 200);
  }
  assert.deepEqual(warnings, []);

  // Every label the page produces for the drawn keyboard's own keys is a cap of that keyboard.
  const onKeyboard = ['KeyA', 'KeyZ', 'Num0', 'Kp9', 'Space', 'Return', 'Backspace', 'Delete', 'Tab', 'Escape',
    'CapsLock', 'ShiftLeft', 'ShiftRight', 'ControlLeft', 'Alt', 'UpArrow', 'LeftArrow', 'Comma', 'Dot', 'Slash',
    'KpDelete', 'KpDivide'];
  for (const key of onKeyboard) assert.ok(KEY_LABELS.has(normalizeKey(key)), key);
  for (const key of ['SemiColon', 'MetaLeft', 'Home', 'F5']) assert.ok(!KEY_LABELS.has(normalizeKey(key)), key);
});
