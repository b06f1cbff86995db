// The cigarette's smoke while the pet drums on the wooden fish: a puff from the tip every 0.22 s,
// rising, drifting, growing and fading for 1.7 s, at most eight at a time.
import { TAU } from './draw-kit.js';

const SMOKE_LIFE = 1.7;
const SMOKE_EVERY = 0.22;
const SMOKE_MAX = 8;

export class Smoke {
  // random: a uniform source in 0..1 for each puff's place, size and drift.
  constructor(random) {
    this.random = random;
    this.puffs = [];
    this.timer = 0;
    this.tip = null; // the cigarette's tip in scene coordinates, null without a cigarette
  }

  // Where the tip is in this frame; no tip takes the puffs with it.
  setTip(tip) {
    this.tip = tip;
    if (!tip) this.puffs.length = 0;
  }

  // Ages the puffs by dt, lets a new one out when it is time and draws them.
  draw({ ctx, u, dt }) {
    if (!this.tip) return;
    this.timer -= dt;
    if (this.timer <= 0) {
      this.timer = SMOKE_EVERY;
      const a = this.random();
      const b = this.random();
      const c = this.random();
      this.puffs.push({
        x: this.tip.x + (a - 0.5) * 4 * u,
        y: this.tip.y,
        r: (1.6 + 1.2 * b) * u,
        life: SMOKE_LIFE,
        max: SMOKE_LIFE,
        vx: (c - 0.5) * 28 * u,
        vy: -30 * u,
      });
    }
    // Aged and the spent ones dropped in place: no new list on every frame.
    let alive = 0;
    for (const s of this.puffs) {
      s.life -= dt;
      s.x += s.vx * dt;
      s.y += s.vy * dt;
      s.r += 7 * u * dt;
      if (s.life > 0) this.puffs[alive++] = s;
    }
    this.puffs.length = alive;
    if (this.puffs.length > SMOKE_MAX) this.puffs.splice(0, this.puffs.length - SMOKE_MAX);
    ctx.save();
    for (const s of this.puffs) {
      const alpha = Math.round(Math.max(0, s.life / s.max) * 0.55 * 1000) / 1000;
      ctx.fillStyle = `rgba(255,255,255,${alpha})`;
      ctx.beginPath();
      ctx.arc(s.x, s.y, s.r, 0, TAU);
      ctx.fill();
    }
    ctx.restore();
  }
}
