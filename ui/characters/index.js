// The one list of characters. The renderer, the model list and the settings page find the
// characters only through it; the first entry stands in for every id that names no character.
import cow from './cow.js';
import shiba from './shiba.js';
import cat from './cat.js';

export const CHARACTERS = [cow, shiba, cat];

export function getCharacter(id) {
  return CHARACTERS.find((c) => c.id === id) ?? CHARACTERS[0];
}
