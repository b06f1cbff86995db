// The rest reminder's speech bubble at the top of the window, untilted: paper with a soft shadow, a
// tail towards the pet and the text wrapped to the window's width; it pops in, rises and fades.
import { rrectPath } from './draw-kit.js';
import { finiteOr } from './numbers.js';
import { blitAt } from './pose-layers.js';
import { wrapText } from './text-wrap.js';

const BUBBLE_FONT_FAMILIES = '"Microsoft YaHei", "PingFang SC", system-ui, sans-serif';

export class RestBubble {
  // createCanvas(width, height): the factory of the layer that holds a settled bubble (null draws
  // it directly on every frame).
  constructor(createCanvas) {
    this.createCanvas = createCanvas;
    this.wrapCache = null;
    this.layer = null;
  }

  layout({ ctx, w, u }, text) {
    const font = `600 ${12 * u}px ${BUBBLE_FONT_FAMILIES}`;
    const maxWidth = 0.90 * w - 14 * u;
    const W = this.wrapCache;
    if (W && W.text === text && W.font === font && W.maxWidth === maxWidth) return W;
    ctx.save();
    ctx.font = font;
    const measure = (s) => ctx.measureText(s).width;
    const lines = wrapText(measure, text, maxWidth);
    const widest = lines.reduce((m, l) => Math.max(m, measure(l)), 0);
    ctx.restore();
    this.wrapCache = { text, font, maxWidth, lines, widest };
    return this.wrapCache;
  }

  // The bubble with the frame's `restText`, `restAge` (missing: 0) and `restDur` (missing or 0: 6),
  // on a canvas of that backing size and device pixel ratio.
  draw(f, { width: pw, height: ph }, ratio) {
    const { ctx, w, h, p } = f;
    const text = p.restText;
    const age = finiteOr(p.restAge, 0);
    const dur = finiteOr(p.restDur, 0) || 6;
    const alpha = Math.max(0, Math.min(1, age / 0.18, Math.max(0, (dur - age) / 0.5)));
    if (!(alpha > 0)) return;
    const layout = this.layout(f, text);
    const pop = Math.min(1, age / 0.24);
    const back = 1 + 2.4 * (pop - 1) ** 3 + 1.4 * (pop - 1) ** 2;
    const scale = 0.82 + 0.18 * back;
    const rise = (1 - Math.min(1, age / 0.18)) * 7 * f.u;
    // Popped, risen and fully opaque, the bubble stays the same from frame to frame (its blurred
    // shadow is costly): drawn once into a layer and blitted. Moving or fading, it is drawn directly.
    if (alpha === 1 && pop === 1 && this.createCanvas) {
      const key = `${pw}x${ph}@${ratio}:${w}x${h}:${scale}:${text}`;
      let B = this.layer;
      if (!B || B.key !== key) {
        const layer = B && B.layer.width === pw && B.layer.height === ph ? B.layer : this.createCanvas(pw, ph);
        this.layer = null;
        if (layer) {
          const lctx = layer.getContext('2d');
          lctx.save();
          lctx.setTransform(1, 0, 0, 1, 0, 0);
          lctx.clearRect(0, 0, pw, ph);
          lctx.setTransform(ratio, 0, 0, ratio, 0, 0);
          this.paint({ ...f, ctx: lctx }, layout, { alpha: 1, scale, rise: 0 }, ratio);
          lctx.restore();
          B = this.layer = { key, layer };
        }
      }
      if (this.layer) {
        blitAt(ctx, this.layer.layer, 0, 0);
        return;
      }
    }
    this.paint(f, layout, { alpha, scale, rise }, ratio);
  }

  paint({ ctx, w, u }, layout, { alpha, scale, rise }, ratio) {
    const { lines, widest, font } = layout;
    const bw = Math.min(0.95 * w, widest + 14 * u);
    const bh = lines.length * 16 * u + 14 * u - 2 * u;
    const x = (w - bw) / 2;
    const y = 2 * u;
    const cx = x + bw / 2;
    const cy = y + bh / 2;
    ctx.save();
    ctx.globalAlpha = alpha;
    ctx.translate(cx, cy + rise);
    ctx.scale(scale, scale);
    ctx.translate(-cx, -cy);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';

    ctx.save();
    // Shadow sizes are in backing-store pixels, untouched by the transform.
    ctx.shadowColor = 'rgba(120, 50, 20, 0.30)';
    ctx.shadowBlur = 12 * u * ratio;
    ctx.shadowOffsetX = 0;
    ctx.shadowOffsetY = 4 * u * ratio;
    rrectPath(ctx, x, y, bw, bh, 9 * u);
    ctx.fillStyle = '#fff5e6';
    ctx.fill();
    ctx.restore();
    ctx.strokeStyle = '#b3543f';
    ctx.lineWidth = 2.6 * u;
    ctx.stroke();

    const x0 = x + 0.36 * bw;
    const B = y + bh;
    ctx.beginPath();
    ctx.moveTo(x0 - 5 * u, B - 1);
    ctx.lineTo(x0 + 0.5 * u, B + 5 * u);
    ctx.lineTo(x0 + 7 * u, B - 1);
    ctx.closePath();
    ctx.fillStyle = '#fff5e6';
    ctx.fill();
    ctx.stroke();
    ctx.beginPath();
    ctx.moveTo(x0 - 4 * u, B - 1.5 * u);
    ctx.lineTo(x0 + 6 * u, B - 1.5 * u);
    ctx.strokeStyle = '#fff5e6';
    ctx.stroke();

    ctx.fillStyle = '#3d2318';
    ctx.font = font;
    ctx.textBaseline = 'top';
    ctx.textAlign = 'left';
    for (let i = 0; i < lines.length; i++) ctx.fillText(lines[i], x + 7 * u, y + 7 * u + i * 16 * u);
    ctx.restore();
  }
}
