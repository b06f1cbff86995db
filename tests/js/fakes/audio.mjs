// A fake Web Audio graph for node --test: records every node, connection, start/stop and
// AudioParam automation, and can be told to fail.
//
//   import { installAudio, chains } from './fakes/audio.mjs';
//   const audio = installAudio({ state: 'suspended', resumeRejects: true });  // globalThis.AudioContext
//   ...code under test...
//   audio.contexts          every FakeAudioContext made (the constructor calls, in order)
//   audio.constructed       how many times the constructor was called (also when it threw)
//   ctx.nodes               every node made by ctx, in order; node.type is 'buffer-source',
//                           'biquad', 'oscillator', 'gain' or 'destination'
//   node.outputs            nodes it is connected to; node.started / node.stopped: times or null
//   param.events            [{ kind: 'set' | 'setValueAtTime' | 'exponentialRamp' | 'linearRamp' |
//                             'setTarget' | 'cancel', value, time }] in call order
//   chains(ctx)             for each source node, the list of nodes from it to the destination
//   ctx.resumeCalls         how often resume() was called
//   audio.uninstall()       puts the old globals back
//
// Options of installAudio: state ('running' | 'suspended'), sampleRate, currentTime,
// resumeRejects (resume() returns a rejected promise), constructorThrows, failOn (a set of method
// names of the context or its nodes, e.g. 'createBiquadFilter', 'start', 'connect', that throw),
// missing (true: no AudioContext at all). The fake throws where a browser throws:
// exponentialRampToValueAtTime to a value <= 0, start() twice, stop() before start().

export class FakeAudioParam {
  constructor(owner, name, value) {
    this.owner = owner;
    this.name = name;
    this._value = value;
    this.events = [];
  }
  get value() { return this._value; }
  set value(v) {
    this.events.push({ kind: 'set', value: v, time: null });
    this._value = v;
  }
  setValueAtTime(value, time) {
    this.owner.ctx._maybeFail('setValueAtTime');
    this.events.push({ kind: 'setValueAtTime', value, time });
    return this;
  }
  exponentialRampToValueAtTime(value, time) {
    this.owner.ctx._maybeFail('exponentialRampToValueAtTime');
    if (!(value > 0) && !(value < 0)) throw new RangeError('exponential ramp target must be non-zero');
    this.events.push({ kind: 'exponentialRamp', value, time });
    return this;
  }
  linearRampToValueAtTime(value, time) {
    this.events.push({ kind: 'linearRamp', value, time });
    return this;
  }
  setTargetAtTime(value, time, constant) {
    this.events.push({ kind: 'setTarget', value, time, constant });
    return this;
  }
  cancelScheduledValues(time) {
    this.events.push({ kind: 'cancel', value: null, time });
    return this;
  }
}

class FakeNode {
  constructor(ctx, type) {
    this.ctx = ctx;
    this.type = type;
    this.outputs = [];
    this.inputs = [];
    this.started = null;
    this.stopped = null;
    ctx.nodes.push(this);
  }
  connect(target) {
    this.ctx._maybeFail('connect');
    if (!(target instanceof FakeNode)) throw new TypeError('connect: not a node');
    this.outputs.push(target);
    target.inputs.push(this);
    return target;
  }
  disconnect() {
    for (const t of this.outputs) t.inputs = t.inputs.filter((n) => n !== this);
    this.outputs = [];
  }
}

class FakeScheduledNode extends FakeNode {
  start(when = 0) {
    this.ctx._maybeFail('start');
    if (this.started !== null) throw new Error('InvalidStateError: start called twice');
    this.started = when;
  }
  stop(when = 0) {
    this.ctx._maybeFail('stop');
    if (this.started === null) throw new Error('InvalidStateError: stop before start');
    this.stopped = when;
  }
}

export class FakeAudioBuffer {
  constructor(channels, length, sampleRate) {
    if (!(length > 0) || !(sampleRate > 0)) throw new RangeError('bad buffer size');
    this.numberOfChannels = channels;
    this.length = length;
    this.sampleRate = sampleRate;
    this.duration = length / sampleRate;
    this._data = Array.from({ length: channels }, () => new Float32Array(length));
  }
  getChannelData(i) { return this._data[i]; }
}

export class FakeAudioContext {
  constructor(options = {}) {
    this.options = options;
    this.state = options.state ?? 'running';
    this.sampleRate = options.sampleRate ?? 48000;
    this.currentTime = options.currentTime ?? 0;
    this.failOn = options.failOn ?? new Set();
    this.resumeRejects = !!options.resumeRejects;
    this.resumeCalls = 0;
    this.suspendCalls = 0;
    this.nodes = [];
    this.buffers = [];
    this.destination = new FakeNode(this, 'destination');
  }
  _maybeFail(name) {
    if (this.failOn.has(name)) throw new Error(`fake audio: ${name} failed`);
  }
  resume() {
    this.resumeCalls += 1;
    if (this.resumeRejects) return Promise.reject(new Error('fake audio: resume refused'));
    this.state = 'running';
    return Promise.resolve();
  }
  suspend() {
    this.suspendCalls += 1;
    this.state = 'suspended';
    return Promise.resolve();
  }
  createBuffer(channels, length, sampleRate) {
    this._maybeFail('createBuffer');
    const b = new FakeAudioBuffer(channels, length, sampleRate);
    this.buffers.push(b);
    return b;
  }
  createBufferSource() {
    this._maybeFail('createBufferSource');
    const n = new FakeScheduledNode(this, 'buffer-source');
    n.buffer = null;
    n.playbackRate = new FakeAudioParam(n, 'playbackRate', 1);
    return n;
  }
  createBiquadFilter() {
    this._maybeFail('createBiquadFilter');
    const n = new FakeNode(this, 'biquad');
    n.filterType = 'lowpass';
    Object.defineProperty(n, 'type', {
      get: () => 'biquad',
      set: (v) => { n.filterType = v; },
    });
    n.frequency = new FakeAudioParam(n, 'frequency', 350);
    n.Q = new FakeAudioParam(n, 'Q', 1);
    n.gain = new FakeAudioParam(n, 'gain', 0);
    return n;
  }
  createOscillator() {
    this._maybeFail('createOscillator');
    const n = new FakeScheduledNode(this, 'oscillator');
    n.waveform = 'sine';
    Object.defineProperty(n, 'type', {
      get: () => 'oscillator',
      set: (v) => { n.waveform = v; },
    });
    n.frequency = new FakeAudioParam(n, 'frequency', 440);
    n.detune = new FakeAudioParam(n, 'detune', 0);
    return n;
  }
  createGain() {
    this._maybeFail('createGain');
    const n = new FakeNode(this, 'gain');
    n.gain = new FakeAudioParam(n, 'gain', 1);
    return n;
  }
}
// A node's `type` in the fake is its kind ('biquad', 'oscillator'); the filter type and the
// oscillator waveform the code sets through `type` land in `filterType` and `waveform`.

// For each source node (buffer source or oscillator), the chain of nodes it feeds, following the
// first output each time, up to and including the destination (or the last node reached).
export function chains(ctx) {
  return ctx.nodes
    .filter((n) => n.type === 'buffer-source' || n.type === 'oscillator')
    .map((src) => {
      const list = [src];
      let n = src;
      while (n.outputs.length > 0 && list.length < 16) {
        n = n.outputs[0];
        list.push(n);
      }
      return list;
    });
}

export function installAudio(options = {}) {
  const saved = ['AudioContext', 'webkitAudioContext'].map((n) => [n, Object.getOwnPropertyDescriptor(globalThis, n)]);
  const handle = { contexts: [], constructed: 0, options };
  if (options.missing) {
    delete globalThis.AudioContext;
    delete globalThis.webkitAudioContext;
  } else {
    globalThis.AudioContext = class extends FakeAudioContext {
      constructor() {
        handle.constructed += 1;
        if (handle.options.constructorThrows) throw new Error('fake audio: no audio device');
        super({ ...handle.options, failOn: new Set(handle.options.failOn ?? []) });
        handle.contexts.push(this);
      }
    };
    delete globalThis.webkitAudioContext;
  }
  handle.uninstall = () => {
    for (const [n, d] of saved) {
      if (d) Object.defineProperty(globalThis, n, d);
      else delete globalThis[n];
    }
  };
  return handle;
}
