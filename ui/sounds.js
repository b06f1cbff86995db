// The pet's sounds, synthesised at run time: a typing click, a wooden-fish knock and the two-note
// bell of the rest reminder. One audio context and one 50 ms noise buffer serve every sound; the
// context is made by the first sound that plays while sound is on.

const NOISE_SECONDS = 0.05;
// A running audio context renders silence on two threads of the web process for as long as it
// lives; it is suspended this long after the last sound ends and resumed by the next one.
const IDLE_SUSPEND_MS = 400;

export class SoundKit {
  // isEnabled() answers whether sound is on; it is asked before every sound.
  // random is the source of the per-sound variation (pitch, noise).
  // timers gives setTimeout and clearTimeout (the page's own, or a test's).
  constructor(isEnabled, random = Math.random, timers = globalThis) {
    this.isEnabled = isEnabled;
    this.random = random;
    this.timers = timers;
    this.ctx = null;
    this.noiseBuf = null;
    this.soundingUntil = 0; // context time at which the last scheduled sound stops
    this.idleTimer = null;
  }

  ensure() {
    if (!this.ctx) {
      const AudioContextClass = globalThis.AudioContext || globalThis.webkitAudioContext;
      if (!AudioContextClass) throw new Error('no audio in this web view');
      this.ctx = new AudioContextClass();
    }
    if (this.ctx.state === 'suspended') {
      // Not awaited. A refusal must not surface as an unhandled rejection: the page forwards
      // those to the native log, and this would fire on every key press.
      try {
        const pending = this.ctx.resume();
        if (pending && typeof pending.catch === 'function') pending.catch(() => {});
      } catch {
        // the next sound asks again
      }
    }
    return this.ctx;
  }

  noise(ctx) {
    if (!this.noiseBuf) {
      const length = Math.floor(ctx.sampleRate * NOISE_SECONDS);
      const buffer = ctx.createBuffer(1, length, ctx.sampleRate);
      const data = buffer.getChannelData(0);
      for (let i = 0; i < length; i += 1) {
        data[i] = (this.random() * 2 - 1) * (1 - i / length);
      }
      this.noiseBuf = buffer;
    }
    return this.noiseBuf;
  }

  typing() {
    this.play((graph, t) => {
      graph.noiseBurst(t, () => 2400 + this.random() * 1400, 1.1, 0.045, 0.05);
    });
  }

  muyu() {
    this.play((graph, t) => {
      const k = 1 + (this.random() - 0.5) * 0.08;
      const f0 = 600 * k;

      graph.noiseBurst(t, () => 2400 * k, 0.8, 0.018, 0.02); // the strike

      const partials = [
        [f0, 0.55, 0.18], // fundamental
        [2.2 * f0, 0.14, 0.07], // inharmonic overtone
        [0.5 * f0, 0.22, 0.25], // hollow body an octave down
      ];
      for (const [f, v, d] of partials) {
        const osc = graph.oscillator('sine');
        osc.frequency.setValueAtTime(f, t);
        osc.frequency.exponentialRampToValueAtTime(f * 0.94, t + d);
        const gain = graph.gain();
        gain.gain.setValueAtTime(v, t);
        gain.gain.exponentialRampToValueAtTime(0.001, t + d);
        graph.chain(osc, gain);
        graph.schedule(osc, t, t + d + 0.02);
      }
    });
  }

  restAlert() {
    this.play((graph, t) => {
      const notes = [
        [988, t, 0.5, 0.28],
        [740, t + 0.16, 0.7, 0.24],
      ];
      for (const [f, a, d, v] of notes) {
        graph.swell('triangle', f, a, v, a + 0.012, a + d, a + d + 0.02);
        // A quiet overtone that makes the note sound like a small bell.
        graph.swell('sine', 2 * f, a, v * 0.25, a + 0.01, a + d * 0.7, a + d + 0.02);
      }
    });
  }

  // Builds one sound's nodes with `build(graph, t)` and starts them only when the whole graph
  // stands, so a failure part-way leaves nothing half-played. Every failure is swallowed.
  play(build) {
    let graph = null;
    try {
      if (!this.isEnabled()) return;
      const ctx = this.ensure();
      graph = new SoundGraph(ctx, this);
      build(graph, ctx.currentTime);
      graph.startAll();
      this.suspendWhenQuiet(ctx, graph.lastStop());
    } catch {
      if (graph) graph.abandon();
    }
  }

  // Arms (or re-arms) the suspend that follows the last sound. A context that is not running
  // when the timer fires (still resuming, or suspended by the web view) is left alone: the next
  // sound resumes it and arms the timer again.
  suspendWhenQuiet(ctx, stop) {
    this.soundingUntil = Math.max(this.soundingUntil, stop);
    try {
      if (this.idleTimer !== null) this.timers.clearTimeout(this.idleTimer);
      const armedAt = ctx.currentTime;
      const remainingMs = Math.max(0, (this.soundingUntil - armedAt) * 1000);
      this.idleTimer = this.timers.setTimeout(() => {
        this.idleTimer = null;
        if (ctx.state !== 'running') return;
        // A clock that stood still rendered nothing worth keeping.
        if (ctx.currentTime < this.soundingUntil && ctx.currentTime > armedAt) {
          this.suspendWhenQuiet(ctx, this.soundingUntil);
          return;
        }
        try {
          const pending = ctx.suspend();
          if (pending && typeof pending.catch === 'function') pending.catch(() => {});
        } catch {
          // a context that cannot suspend keeps running, as before
        }
      }, remainingMs + IDLE_SUSPEND_MS);
    } catch {
      // no timers: the context keeps running
    }
  }
}

// The nodes of one sound: made, wired and scheduled together.
class SoundGraph {
  constructor(ctx, kit) {
    this.ctx = ctx;
    this.kit = kit;
    this.nodes = [];
    this.schedules = [];
    this.started = [];
  }

  track(node) {
    this.nodes.push(node);
    return node;
  }

  noiseSource() {
    const src = this.track(this.ctx.createBufferSource());
    src.buffer = this.kit.noise(this.ctx);
    return src;
  }

  bandpass(frequency, q) {
    const filter = this.track(this.ctx.createBiquadFilter());
    filter.type = 'bandpass';
    filter.frequency.value = frequency;
    filter.Q.value = q;
    return filter;
  }

  oscillator(waveform) {
    const osc = this.track(this.ctx.createOscillator());
    osc.type = waveform;
    return osc;
  }

  gain() {
    return this.track(this.ctx.createGain());
  }

  // The shared noise through a band-pass filter, at volume 0.45 falling to 0.001 by t + fade and
  // stopped at t + stop. The filter's frequency is asked for once the noise exists: the first
  // noise draws on the same random source, before the pitch does.
  noiseBurst(t, frequency, q, fade, stop) {
    const src = this.noiseSource();
    const filter = this.bandpass(frequency(), q);
    const gain = this.gain();
    gain.gain.setValueAtTime(0.45, t);
    gain.gain.exponentialRampToValueAtTime(0.001, t + fade);
    this.chain(src, filter, gain);
    this.schedule(src, t, t + stop);
  }

  // An oscillator from `start` to `stop` whose volume swells from 0.0001 to `peak` at `peakAt`
  // and fades back to 0.0001 at `endAt`.
  swell(waveform, frequency, start, peak, peakAt, endAt, stop) {
    const osc = this.oscillator(waveform);
    osc.frequency.setValueAtTime(frequency, start);
    const gain = this.gain();
    gain.gain.setValueAtTime(0.0001, start);
    gain.gain.exponentialRampToValueAtTime(peak, peakAt);
    gain.gain.exponentialRampToValueAtTime(0.0001, endAt);
    this.chain(osc, gain);
    this.schedule(osc, start, stop);
  }

  // Connects the nodes in order and the last one to the output.
  chain(...nodes) {
    for (let i = 1; i < nodes.length; i += 1) nodes[i - 1].connect(nodes[i]);
    nodes[nodes.length - 1].connect(this.ctx.destination);
  }

  schedule(source, start, stop) {
    this.schedules.push([source, start, stop]);
  }

  lastStop() {
    return Math.max(0, ...this.schedules.map(([, , stop]) => stop));
  }

  startAll() {
    for (const [source, start, stop] of this.schedules) {
      source.start(start);
      this.started.push(source);
      source.stop(stop);
    }
  }

  abandon() {
    for (const source of this.started) {
      try {
        source.stop();
      } catch {
        // already stopped
      }
    }
    for (const node of this.nodes) {
      try {
        node.disconnect();
      } catch {
        // not connected
      }
    }
  }
}
