// Test page: runs cases that the native test sends with eval and reports each result through
// the `report` command.
import { describe } from './sub/mod.js';

const bridge = window.hostBridge;
window.received = [];
window.presses = 0;
window.addEventListener('mousedown', () => { window.presses += 1; });

window.report = (key, value) => bridge.invoke('report', { key, value: value === undefined ? null : value });

window.runCase = async (name, body) => {
  let outcome;
  try {
    outcome = { ok: true, value: await body() };
  } catch (error) {
    outcome = { ok: false, error: typeof error === 'string' ? error : String(error && error.message || error) };
  }
  if (outcome.ok && outcome.value === undefined) outcome.value = null;
  await window.report(name, outcome);
};

window.record = (event) => bridge.listen(event, (e) => {
  window.received.push({ event: e.event, text: JSON.stringify(e.payload) });
  window.report('event:' + e.event, { text: JSON.stringify(e.payload), all: window.received.map((r) => r.event) });
});

window.report('ready:' + (new URLSearchParams(location.search).get('w') || 'main'), { page: describe(), href: location.href });
