// node match_stamps.mjs INJECTED LOG LABEL: matches the latency page's stamps in the debug log LOG to
// the presses that key_injector wrote to INJECTED ("<letter> <unix ms>" per press) and prints how
// many arrived and the median, 90th and 99th percentile and largest time from injection to the page.
// Letters take turns, so a stamp belongs to the next press of its letter (lost presses are skipped).
// The page's clock steps in whole ms, so a stamp is the arrival floored to its step; the injector
// spreads the presses evenly within a step, so half a step is added to each figure.
import { readFileSync } from 'node:fs';

const [injectedFile, logFile, label] = process.argv.slice(2);
const injected = readFileSync(injectedFile, 'utf8').trim().split('\n').filter(Boolean).map((line) => {
  const [letter, at] = line.split(' ');
  return { letter, at: Number(at) };
});
const lines = readFileSync(logFile, 'utf8').split('\n');
const ready = lines.find((line) => line.includes('latency: ready')) || '';
const stamps = [];
for (const line of lines) {
  const body = line.replace(/^\[\d*\] /, '');
  if (!body.startsWith('latency: ') || body.startsWith('latency: ready')) continue;
  for (const token of body.slice('latency: '.length).split(' ')) {
    const m = /^Key([A-Y])@([\d.]+)$/.exec(token);
    if (m) stamps.push({ letter: m[1].toLowerCase(), at: Number(m[2]) });
  }
}

const step = Number((/step=([\d.]+)/.exec(ready) || [])[1] || 0);
const LETTERS = 25;
const ms = [];
let next = 0;
let strays = 0;
for (const stamp of stamps) {
  let j = next;
  while (j < injected.length && j < next + LETTERS && injected[j].letter !== stamp.letter) j++;
  if (j >= injected.length || injected[j].letter !== stamp.letter) {
    strays++;
    continue;
  }
  ms.push(stamp.at + step / 2 - injected[j].at);
  next = j + 1;
}

let text = `${label.padEnd(30)} arrived ${ms.length}/${injected.length}`;
if (ms.length > 0) {
  ms.sort((a, b) => a - b);
  const pct = (p) => ms[Math.min(ms.length - 1, Math.floor(p * ms.length))];
  const f = (v) => v.toFixed(2).padStart(7);
  text += `  median ${f(pct(0.5))} ms  p90 ${f(pct(0.9))} ms  p99 ${f(pct(0.99))} ms  max ${f(ms[ms.length - 1])} ms`;
}
if (strays > 0) text += `  (${strays} stamps matched no press)`;
text += `  (page clock step ${step} ms, half added)`;
console.log(text);
