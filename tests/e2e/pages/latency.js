// Stamps each pet://key with the wall clock the moment this page's handler runs and sends the stamps
// to the debug log in batches, as "latency: <key>@<unix ms> <key>@<unix ms> ...". A batch goes out
// when it is full or after a quiet spell, so that logging does not compete with a burst.
// #pet=1 also starts the real pet page (its own listeners, drawing and sounds) on this page.
const params = new URLSearchParams(location.hash.slice(1));
const BATCH = 64;
const QUIET_MS = 300;
const log = (msg) => hostBridge.invoke('debug_log', { msg }).catch(() => {});
const wallNow = () => performance.timeOrigin + performance.now();

// The smallest step of the page's clock, so the report can say how coarse the stamps are.
function clockStepMs() {
  let step = Infinity;
  for (let i = 0; i < 5; i++) {
    const a = performance.now();
    let b = a;
    while (b === a) b = performance.now();
    step = Math.min(step, b - a);
  }
  return step;
}

const stamps = [];
let quietTimer = 0;
function flush() {
  clearTimeout(quietTimer);
  quietTimer = 0;
  if (stamps.length > 0) log(`latency: ${stamps.splice(0).join(' ')}`);
}

if (params.get('pet') === '1') await import('../main.js');
await hostBridge.listen('pet://key', (event) => {
  const at = wallNow();
  const key = event && event.payload && typeof event.payload.key === 'string' ? event.payload.key : '?';
  stamps.push(`${key}@${at.toFixed(3)}`);
  if (stamps.length >= BATCH) flush();
  else {
    clearTimeout(quietTimer);
    quietTimer = setTimeout(flush, QUIET_MS);
  }
});
const skew = wallNow() - Date.now();
log(`latency: ready pet=${params.get('pet') === '1' ? 1 : 0} step=${clockStepMs().toFixed(3)} skew=${skew.toFixed(3)}`);
