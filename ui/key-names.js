// The input capture's key names and the labels of the key caps they light, as the pet page
// shows them.

export const KEY_DISPLAY = Object.freeze({
  Space: 'Spc',
  Return: 'Ent',
  Backspace: 'Bk',
  Delete: 'Del',
  Tab: 'Tab',
  Escape: 'Esc',
  CapsLock: 'Cap',
  ShiftLeft: 'Sh',
  ShiftRight: 'Sh',
  ControlLeft: 'Ct',
  ControlRight: 'Ct',
  Alt: 'Al',
  AltGr: 'Al',
  MetaLeft: 'Win',
  UpArrow: '↑',
  DownArrow: '↓',
  LeftArrow: '←',
  RightArrow: '→',
  Insert: 'Ins',
  Home: 'Home',
  End: 'End',
  PageUp: 'PgUp',
  PageDown: 'PgDn',
  Comma: ',',
  Dot: '.',
  Slash: '/',
  SemiColon: ';',
  Quote: "'",
  LeftBracket: '[',
  RightBracket: ']',
  BackSlash: '\\',
  Minus: '-',
  Equal: '=',
  BackQuote: '`',
  KpPlus: '+',
  KpMinus: '-',
  KpMultiply: '*',
  KpDivide: '/',
  KpDelete: '.',
});

/** Key-cap label for a key name of the input capture, or null when the key has none. */
export function normalizeKey(key) {
  if (typeof key !== 'string' || key === '') return null;
  // Own properties only: a key name such as "constructor" must not find Object's members.
  if (Object.hasOwn(KEY_DISPLAY, key)) return KEY_DISPLAY[key];
  let m = /^Key([A-Z])$/.exec(key);
  if (m) return m[1];
  m = /^(?:Num|Kp)([0-9])$/.exec(key);
  if (m) return m[1];
  if (/^F[0-9]{1,2}$/.test(key)) return key;
  if (Array.from(key).length === 1) return key.toUpperCase();
  return null;
}
