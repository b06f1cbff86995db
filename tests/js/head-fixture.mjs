// The HeadInfo that the renderer hands a character's drawHead, on a fresh recording context, for
// the character tests. headInfoFor(base) returns a builder: builder(over) = defaults, then base,
// then over.
import { FakeContext } from './fakes/canvas.mjs';

export function headInfoFor(base) {
  const { w, h } = base;
  return (over = {}) => ({
    ctx: new FakeContext(),
    u: w / 204,
    t: 0,
    p: { headX: 0, headY: 0, intensity: 0 },
    rx: 0.212 * w,
    ry: 0.2 * h,
    muyu: false,
    daze: false,
    breathe: 0,
    glance: 0,
    glanceSide: 0,
    act: null,
    headAt: { x: 100, y: 90, rot: 0.1 },
    body: null,
    ...base,
    ...over,
  });
}
