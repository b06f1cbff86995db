// Line breaking of the rest bubble's text.

export const NO_LINE_START = Object.freeze(new Set(Array.from('，。、！？；：…—）」』》〉】,.;:!?)]}%')));

// Character by character (by code point), so Chinese and English wrap alike; closing punctuation never
// starts a line, even if that makes the line before run past the width.
export function wrapText(measure, text, maxWidth) {
  const lines = [];
  let line = '';
  for (const ch of text) {
    const next = line + ch;
    if (line === '' || measure(next) <= maxWidth || NO_LINE_START.has(ch)) {
      line = next;
    } else {
      lines.push(line);
      line = ch;
    }
  }
  if (line !== '') lines.push(line);
  return lines;
}
