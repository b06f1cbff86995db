// Scene geometry shared by the picture probes, worked out from the scene's own measures rather than
// taken from the renderer: the tilt of the whole scene and points of a turned frame.

// The scene of a w × h window turned by -0.07 rad about (0.5w, 0.55h): maps a scene point to a pixel.
export function sceneTilt(w, h) {
  const a = -0.07;
  const px = 0.5 * w;
  const py = 0.55 * h;
  return ({ x, y }) => {
    const dx = x - px;
    const dy = y - py;
    return { x: px + dx * Math.cos(a) - dy * Math.sin(a), y: py + dx * Math.sin(a) + dy * Math.cos(a) };
  };
}

// A point (lx, ly) of a frame at (ox, oy) turned by rot.
export const inFrame = (ox, oy, rot, lx, ly) => ({
  x: ox + lx * Math.cos(rot) - ly * Math.sin(rot),
  y: oy + lx * Math.sin(rot) + ly * Math.cos(rot),
});
