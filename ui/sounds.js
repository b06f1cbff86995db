// The pet's sounds, synthesised at run time: a typing click, a wooden-fish knock and the two-note
// bell of the rest reminder. One audio context and one 50 ms noise buffer serve every sound; the
// context is made by the first sound that plays while sound is on.

const NOISE_SECONDS = 0.05;

export class SoundKit {
  // isEnabled() answers whether sound is on; it is asked before every sound.
  // random is the source of the per-sound variation (pitch, noise).
  constructor(isEnabled, random = Math.random) {
    this.isEnabled = isEnabled;
    this.random = random;
    this.ctx = null;
    this.noiseBuf = null;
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
      const src = graph.noiseSource();
      const filter = graph.bandpass(2400 + this.random() * 1400, 1.1);
      const gain = graph.gain();
      gain.gain.setValueAtTime(0.45, t);
      gain.gain.exponentialRampToValueAtTime(0.001, t + 0.045);
      graph.chain(src, filter, gain);
      graph.schedule(src, t, t + 0.05);
    });
  }

  muyu() {
    this.play((graph, t) => {
      const k = 1 + (this.random() - 0.5) * 0.08;
      const f0 = 600 * k;

      const strike = graph.noiseSource();
      const filter = graph.bandpass(2400 * k, 0.8);
      const strikeGain = graph.gain();
      strikeGain.gain.setValueAtTime(0.45, t);
      strikeGain.gain.exponentialRampToValueAtTime(0.001, t + 0.018);
      graph.chain(strike, filter, strikeGain);
      graph.schedule(strike, t, t + 0.02);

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
        const tone = graph.oscillator('triangle');
        tone.frequency.setValueAtTime(f, a);
        const toneGain = graph.gain();
        toneGain.gain.setValueAtTime(0.0001, a);
        toneGain.gain.exponentialRampToValueAtTime(v, a + 0.012);
        toneGain.gain.exponentialRampToValueAtTime(0.0001, a + d);
        graph.chain(tone, toneGain);

        const overtone = graph.oscillator('sine');
        overtone.frequency.setValueAtTime(2 * f, a);
        const overtoneGain = graph.gain();
        overtoneGain.gain.setValueAtTime(0.0001, a);
        overtoneGain.gain.exponentialRampToValueAtTime(v * 0.25, a + 0.01);
        overtoneGain.gain.exponentialRampToValueAtTime(0.0001, a + d * 0.7);
        graph.chain(overtone, overtoneGain);

        graph.schedule(tone, a, a + d + 0.02);
        graph.schedule(overtone, a, a + d + 0.02);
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
    } catch {
      if (graph) graph.abandon();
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

  // Connects the nodes in order and the last one to the output.
  chain(...nodes) {
    for (let i = 1; i < nodes.length; i += 1) nodes[i - 1].connect(nodes[i]);
    nodes[nodes.length - 1].connect(this.ctx.destination);
  }

  schedule(source, start, stop) {
    this.schedules.push([source, start, stop]);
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
