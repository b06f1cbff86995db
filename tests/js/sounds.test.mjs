import { test, describe, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { installAudio, chains } from './fakes/audio.mjs';
import { SoundKit } from '../../ui/sounds.js';

let audio = null;
afterEach(() => {
  audio?.uninstall();
  audio = null;
});

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

// A fixed sequence of "random" numbers, repeated.
const randoms = (...values) => {
  let i = 0;
  return () => values[i++ % values.length];
};

function events(param) {
  return param.events.map((e) => [e.kind, e.value, e.time]);
}

function assertEvents(param, want, label) {
  const got = events(param);
  assert.equal(got.length, want.length, `${label}: ${JSON.stringify(got)}`);
  want.forEach(([kind, value, time], i) => {
    assert.equal(got[i][0], kind, `${label} #${i}`);
    assert.ok(near(got[i][1], value), `${label} #${i} value ${got[i][1]} vs ${value}`);
    assert.ok(near(got[i][2], time), `${label} #${i} time ${got[i][2]} vs ${time}`);
  });
}

describe('sound on and off', () => {
  test('no audio context while sound is off, one shared context once it is on', () => {
    audio = installAudio();
    let on = false;
    const kit = new SoundKit(() => on);
    kit.typing();
    kit.muyu();
    kit.restAlert();
    assert.equal(audio.constructed, 0);
    assert.equal(kit.ctx, null);

    on = true;
    kit.typing();
    kit.muyu();
    assert.equal(audio.constructed, 1);
    const ctx = audio.contexts[0];
    const made = ctx.nodes.length;

    on = false; // switched off in the settings: the next key press is silent at once
    kit.typing();
    kit.restAlert();
    assert.equal(ctx.nodes.length, made);
    assert.equal(audio.constructed, 1);
  });

  test('a failing or missing isEnabled plays nothing and throws nothing', () => {
    audio = installAudio();
    for (const isEnabled of [() => { throw new Error('config not loaded'); }, undefined, () => undefined]) {
      const kit = new SoundKit(isEnabled);
      kit.typing();
      kit.muyu();
      kit.restAlert();
    }
    assert.equal(audio.constructed, 0);
  });
});

describe('typing click', () => {
  test('noise, band-pass, gain, output; gain 0.45 falling to 0.001 in 45 ms; stops after 50 ms', () => {
    audio = installAudio({ currentTime: 2.5 });
    const kit = new SoundKit(() => true, randoms(0.5));
    kit.typing();
    const ctx = audio.contexts[0];
    const t = 2.5;
    assert.deepEqual(chains(ctx).map((c) => c.map((n) => n.type)), [['buffer-source', 'biquad', 'gain', 'destination']]);
    assert.equal(ctx.nodes.length - 1, 3, 'three nodes besides the output');
    const [src, filter, gain] = chains(ctx)[0];
    assert.equal(src.buffer, kit.noiseBuf);
    assert.equal(filter.filterType, 'bandpass');
    assert.ok(near(filter.frequency.value, 2400 + 0.5 * 1400));
    assert.ok(near(filter.Q.value, 1.1));
    assertEvents(gain.gain, [['setValueAtTime', 0.45, t], ['exponentialRamp', 0.001, t + 0.045]], 'gain');
    assert.equal(src.started, t);
    assert.ok(near(src.stopped, t + 0.05));
  });

  test('the filter pitch spans 2400 Hz up to below 3800 Hz and changes per click; the noise is shared', () => {
    audio = installAudio();
    // The first call also fills the noise buffer from the same source, so give it its own values.
    const kit = new SoundKit(() => true, randoms(0));
    kit.noise(new (globalThis.AudioContext)());
    const seq = [0, 0.999999, 0.25];
    kit.random = randoms(...seq);
    for (let i = 0; i < seq.length; i += 1) kit.typing();
    const ctx = kit.ctx;
    const filters = ctx.nodes.filter((n) => n.type === 'biquad');
    assert.deepEqual(
      filters.map((f) => Math.round(f.frequency.value)),
      [2400, 3800, 2750].map((v, i) => (i === 1 ? Math.round(2400 + 0.999999 * 1400) : v)),
    );
    assert.ok(filters[1].frequency.value < 3800);
    const sources = ctx.nodes.filter((n) => n.type === 'buffer-source');
    assert.ok(sources.every((s) => s.buffer === kit.noiseBuf));
  });
});

describe('noise buffer', () => {
  test('one channel, 50 ms at the context rate, white noise fading linearly to the end; made once', () => {
    audio = installAudio({ sampleRate: 44100 });
    const kit = new SoundKit(() => true, randoms(1 - 1e-12, 0, 0.5, 0.75));
    kit.typing();
    const buf = kit.noiseBuf;
    assert.equal(buf.numberOfChannels, 1);
    assert.equal(buf.sampleRate, 44100);
    assert.equal(buf.length, Math.floor(44100 * 0.05));
    const data = buf.getChannelData(0);
    const n = buf.length;
    const r = [1 - 1e-12, 0, 0.5, 0.75];
    for (const i of [0, 1, 2, 3, 100, n - 1]) {
      const want = (r[i % 4] * 2 - 1) * (1 - i / n);
      assert.ok(near(data[i], want, 1e-6), `sample ${i}: ${data[i]} vs ${want}`);
    }
    kit.muyu();
    kit.typing();
    assert.equal(kit.noiseBuf, buf);
    assert.equal(audio.contexts[0].buffers.length, 1);
  });
});

describe('wooden-fish knock', () => {
  test('a strike layer and three gliding sine partials, the last ending 0.27 s after the start', () => {
    audio = installAudio({ currentTime: 10 });
    const r = 0.75; // k = 1.02
    const kit = new SoundKit(() => true, randoms(0.3));
    kit.noise(new (globalThis.AudioContext)()); // noise made beforehand, so the pitch draw is r
    kit.random = randoms(r);
    kit.muyu();
    const ctx = kit.ctx;
    const t = 10;
    const k = 1 + (r - 0.5) * 0.08;
    const f0 = 600 * k;
    assert.equal(ctx.nodes.length - 1, 9, 'nine nodes besides the output');
    const all = chains(ctx);
    assert.deepEqual(all.map((c) => c.map((n) => n.type)), [
      ['buffer-source', 'biquad', 'gain', 'destination'],
      ['oscillator', 'gain', 'destination'],
      ['oscillator', 'gain', 'destination'],
      ['oscillator', 'gain', 'destination'],
    ]);
    const [strike, filter, strikeGain] = all[0];
    assert.equal(filter.filterType, 'bandpass');
    assert.ok(near(filter.frequency.value, 2400 * k));
    assert.ok(near(filter.Q.value, 0.8));
    assertEvents(strikeGain.gain, [['setValueAtTime', 0.45, t], ['exponentialRamp', 0.001, t + 0.018]], 'strike gain');
    assert.deepEqual([strike.started, near(strike.stopped, t + 0.02)], [t, true]);

    const partials = [
      [f0, 0.55, 0.18],
      [2.2 * f0, 0.14, 0.07],
      [0.5 * f0, 0.22, 0.25],
    ];
    partials.forEach(([f, v, d], i) => {
      const [osc, gain] = all[i + 1];
      assert.equal(osc.waveform, 'sine');
      assertEvents(osc.frequency, [['setValueAtTime', f, t], ['exponentialRamp', f * 0.94, t + d]], `partial ${i} pitch`);
      assertEvents(gain.gain, [['setValueAtTime', v, t], ['exponentialRamp', 0.001, t + d]], `partial ${i} gain`);
      assert.equal(osc.started, t);
      assert.ok(near(osc.stopped, t + d + 0.02));
    });
    const end = Math.max(...ctx.nodes.filter((n) => n.stopped !== null).map((n) => n.stopped));
    assert.ok(near(end - t, 0.27));
  });

  test('the pitch varies by at most 4 % either way', () => {
    for (const [r, k] of [[0, 0.96], [0.5, 1], [0.999999, 1.04]]) {
      audio?.uninstall();
      audio = installAudio();
      const kit = new SoundKit(() => true, () => r);
      kit.muyu();
      const fundamental = kit.ctx.nodes.filter((n) => n.type === 'oscillator')[0];
      assert.ok(near(fundamental.frequency.events[0].value, 600 * k, 1e-3), `r ${r}`);
    }
  });
});

describe('rest alert', () => {
  test('two bell notes, the second 0.16 s later while the first still sounds; over after 0.88 s', () => {
    audio = installAudio({ currentTime: 1 });
    const kit = new SoundKit(() => true);
    kit.restAlert();
    const ctx = kit.ctx;
    const t = 1;
    assert.equal(kit.noiseBuf, null, 'the alert needs no noise');
    assert.equal(ctx.nodes.length - 1, 8, 'eight nodes besides the output');
    const all = chains(ctx);
    assert.deepEqual(all.map((c) => c.map((n) => n.type)), Array(4).fill(['oscillator', 'gain', 'destination']));

    const notes = [
      [988, t, 0.5, 0.28],
      [740, t + 0.16, 0.7, 0.24],
    ];
    notes.forEach(([f, a, d, v], i) => {
      const [tone, toneGain] = all[2 * i];
      const [over, overGain] = all[2 * i + 1];
      assert.equal(tone.waveform, 'triangle');
      assert.equal(over.waveform, 'sine');
      assert.ok(near(tone.frequency.events.at(-1).value, f));
      assert.ok(near(over.frequency.events.at(-1).value, 2 * f));
      assertEvents(toneGain.gain, [['setValueAtTime', 0.0001, a], ['exponentialRamp', v, a + 0.012], ['exponentialRamp', 0.0001, a + d]], `note ${i}`);
      assertEvents(overGain.gain, [['setValueAtTime', 0.0001, a], ['exponentialRamp', v * 0.25, a + 0.01], ['exponentialRamp', 0.0001, a + d * 0.7]], `overtone ${i}`);
      for (const osc of [tone, over]) {
        assert.ok(near(osc.started, a));
        assert.ok(near(osc.stopped, a + d + 0.02));
      }
    });
    const [first, second] = [all[0][0], all[2][0]];
    assert.ok(second.started < first.stopped, 'the notes overlap');
    assert.ok(near(second.stopped - t, 0.88));
  });
});

describe('audio context', () => {
  test('a suspended context is asked to resume before every sound; a refusal stays quiet', async () => {
    audio = installAudio({ state: 'suspended', resumeRejects: true });
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const kit = new SoundKit(() => true);
      kit.typing();
      kit.muyu();
      kit.restAlert();
      await new Promise((resolve) => setImmediate(resolve));
      await new Promise((resolve) => setImmediate(resolve));
      const ctx = audio.contexts[0];
      assert.equal(ctx.resumeCalls, 3);
      assert.deepEqual(unhandled, []);
      assert.ok(ctx.nodes.some((n) => n.started !== null), 'sounds are still scheduled');
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });

  test('a running context is not asked to resume; ensure() keeps one context', () => {
    audio = installAudio();
    const kit = new SoundKit(() => true);
    const a = kit.ensure();
    const b = kit.ensure();
    assert.equal(a, b);
    assert.equal(a.resumeCalls, 0);
    assert.equal(audio.constructed, 1);
  });

  test('after a sound the kit keeps only its context and noise buffer', () => {
    audio = installAudio();
    const kit = new SoundKit(() => true);
    kit.typing();
    kit.muyu();
    kit.restAlert();
    // The timer bookkeeping of the idle suspend holds no audio objects.
    const held = Object.entries(kit).filter(
      ([k, v]) => typeof v === 'object' && v !== null && !['timers', 'idleTimer'].includes(k),
    );
    assert.deepEqual(held.map(([k]) => k).sort(), ['ctx', 'noiseBuf']);
  });
});

// Timers run by hand: `advance(ms)` fires what falls due, in order.
function manualTimers() {
  let now = 0;
  let nextId = 1;
  const due = new Map();
  return {
    setTimeout(fn, ms) {
      const id = nextId++;
      due.set(id, [now + ms, fn]);
      return id;
    },
    clearTimeout(id) {
      due.delete(id);
    },
    advance(ms, ctx) {
      const end = now + ms;
      for (;;) {
        const next = [...due.entries()].sort((a, b) => a[1][0] - b[1][0])[0];
        if (!next || next[1][0] > end) break;
        due.delete(next[0]);
        now = next[1][0];
        if (ctx && ctx.state === 'running') ctx.currentTime = now / 1000;
        next[1][1]();
      }
      now = end;
      if (ctx && ctx.state === 'running') ctx.currentTime = now / 1000;
    },
    pending: () => due.size,
  };
}

describe('the audio context idles between sounds', () => {
  test('suspended 400 ms after the last sound ends, resumed by the next, never cut short', () => {
    audio = installAudio();
    const timers = manualTimers();
    const kit = new SoundKit(() => true, Math.random, timers);
    kit.restAlert(); // sounds until 0.88 s
    const ctx = audio.contexts[0];
    timers.advance(300, ctx);
    kit.typing(); // ends at 0.35 s, long before the alert
    timers.advance(979, ctx); // 1.279 s: the alert stopped at 0.88 s, the grace is 0.4 s
    assert.equal(ctx.suspendCalls, 0, 'not before 0.88 s + 0.4 s');
    assert.equal(ctx.state, 'running');
    timers.advance(2, ctx); // 1.281 s
    assert.equal(ctx.suspendCalls, 1);
    assert.equal(ctx.state, 'suspended');
    assert.equal(timers.pending(), 0, 'a suspended kit keeps no timer');

    kit.muyu();
    assert.equal(ctx.resumeCalls, 1, 'the next sound resumes it');
    assert.equal(ctx.state, 'running');
    timers.advance(10_000, ctx);
    assert.equal(ctx.suspendCalls, 2);
  });

  test('an audio clock that runs behind the page clock waits for the sound to end', () => {
    audio = installAudio();
    const timers = manualTimers();
    const kit = new SoundKit(() => true, Math.random, timers);
    kit.ensure().currentTime = 0.1;
    kit.typing(); // stops at 0.15 s on the audio clock
    const ctx2 = audio.contexts[0];
    ctx2.currentTime = 0.12; // moved when the page's timer fires, but not to the end
    timers.advance(500);
    assert.equal(ctx2.suspendCalls, 0, 'a moving clock short of the end re-arms');
    assert.equal(timers.pending(), 1);
    ctx2.currentTime = 0.2;
    timers.advance(500);
    assert.equal(ctx2.suspendCalls, 1);
  });

  test('a context the web view suspended itself is left to the next sound; a failing suspend stays quiet', () => {
    audio = installAudio();
    const timers = manualTimers();
    const kit = new SoundKit(() => true, Math.random, timers);
    kit.typing();
    const ctx = audio.contexts[0];
    ctx.state = 'suspended';
    timers.advance(5_000, ctx);
    assert.equal(ctx.suspendCalls, 0);

    kit.typing();
    ctx.suspend = () => {
      throw new Error('fake audio: suspend refused');
    };
    assert.doesNotThrow(() => timers.advance(5_000, ctx));
    assert.equal(ctx.state, 'running');
  });
});

describe('failures are swallowed', () => {
  const ALL = ['typing', 'muyu', 'restAlert'];
  const cases = [
    { name: 'no audio in the web view', options: { missing: true }, fails: ALL },
    { name: 'the context cannot be made', options: { constructorThrows: true }, fails: ALL },
    { name: 'a filter cannot be made', options: { failOn: ['createBiquadFilter'] }, fails: ['typing', 'muyu'] },
    { name: 'an oscillator cannot be made', options: { failOn: ['createOscillator'] }, fails: ['muyu', 'restAlert'] },
    { name: 'the noise buffer cannot be made', options: { failOn: ['createBuffer'] }, fails: ['typing', 'muyu'] },
    { name: 'connecting fails', options: { failOn: ['connect'] }, fails: ALL },
    { name: 'starting fails', options: { failOn: ['start'] }, fails: ALL },
    { name: 'an automation fails', options: { failOn: ['exponentialRampToValueAtTime'] }, fails: ALL },
  ];
  for (const { name, options, fails } of cases) {
    test(`${name}: no exception; a failed sound leaves nothing sounding, the others still play`, () => {
      for (const sound of ALL) {
        audio?.uninstall();
        audio = installAudio(options);
        const kit = new SoundKit(() => true);
        assert.doesNotThrow(() => kit[sound](), sound);
        const ctx = audio.contexts[0];
        if (!fails.includes(sound)) {
          assert.ok(ctx.destination.inputs.length > 0, `${sound} should still play`);
          continue;
        }
        if (!ctx) continue;
        assert.deepEqual(ctx.destination.inputs, [], `${sound}: nothing connected to the output`);
        for (const n of ctx.nodes.filter((x) => x.started !== null)) {
          assert.ok(n.stopped !== null, `${sound}: ${n.type} started but never stopped`);
        }
      }
    });
  }

  test('a context that failed to come up is tried again by the next sound', () => {
    audio = installAudio({ constructorThrows: true });
    const kit = new SoundKit(() => true);
    kit.typing();
    assert.equal(kit.ctx, null);
    audio.options.constructorThrows = false;
    kit.typing();
    assert.equal(audio.constructed, 2);
    assert.ok(kit.ctx);
    assert.equal(chains(kit.ctx).length, 1);
  });
});
