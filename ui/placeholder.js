// An earlier, simpler renderer: a plain blob of a pet with two eyes. It is served with the pages
// but no page loads it; the pet is drawn by doodle.js.
import { TAU, blob } from './draw-kit.js';

const PLACEHOLDER_STYLE = { ink: '#222222', body: '#f7f4ec', eye: '#222222' };

export class PlaceholderRenderer {
  constructor(canvas) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.C = { ...PLACEHOLDER_STYLE };
    this.t = 0;
  }

  // The pet's outline in canvas pixels: centre and radii.
  shape() {
    const { width: w, height: h } = this.canvas;
    return { x: 0.5 * w, y: 0.55 * h, rx: 0.3 * w, ry: 0.26 * h };
  }

  render(dt, p = {}) {
    this.t += Number.isFinite(dt) ? dt : 0;
    const { ctx, C } = this;
    const { width: w, height: h } = this.canvas;
    const s = this.shape();
    const bob = Math.sin(this.t * 1.5) * 0.01 * h;
    ctx.clearRect(0, 0, w, h);
    blob(ctx, s.x, s.y + bob, s.rx, s.ry, 0, 2.3, C.body, Math.max(1, w / 80), C.ink);
    const look = p.state === 'daze' ? 0.35 : 1;
    ctx.fillStyle = C.eye;
    for (const sx of [-1, 1]) {
      ctx.beginPath();
      ctx.ellipse(s.x + sx * 0.1 * w, s.y + bob - 0.04 * h, 0.018 * w, 0.024 * h * look, 0, 0, TAU);
      ctx.fill();
    }
  }

  // Whether a canvas point lies on the pet.
  hitTest(x, y) {
    const s = this.shape();
    const dx = (x - s.x) / s.rx;
    const dy = (y - s.y) / s.ry;
    return dx * dx + dy * dy <= 1;
  }
}
