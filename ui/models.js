// The models that the pages show and apply, one per character. Each style carries the
// character's id as `character`, which tells the renderer whom to draw.
import { CHARACTERS } from './characters/index.js';

export const MODELS = CHARACTERS.map((c) => ({
  id: c.id,
  name: c.name,
  desc: c.desc,
  style: { ...c.style, character: c.id },
}));

export function getModel(id) {
  return MODELS.find((m) => m.id === id) ?? MODELS[0];
}
