// Settings page: reads the version, the configuration and the listener status, follows
// `pet://config`, and reports readiness to the native side, whose watchdog reloads a page that
// never reports.

const LOG_PREFIX = '[认真的团子]';
const FALLBACK_VERSION = '1.0.0';

/** One-line summary of a configuration for the status field. */
export function configSummary(c) {
  const cfg = c !== null && typeof c === 'object' ? c : {};
  const two = (v) => (typeof v === 'number' && Number.isFinite(v) ? v.toFixed(2) : '—');
  const sound = cfg.sound_enabled === true ? '开' : '关';
  const interval = typeof cfg.rest_interval === 'number' && cfg.rest_interval > 0 ? cfg.rest_interval : 1000;
  const rest = cfg.rest_reminder === false ? '关闭' : `每 ${Math.min(5000, Math.max(1000, interval))} 次`;
  return `显示大小 ${two(cfg.scale)} 倍 · 不透明度 ${two(cfg.opacity)} · 音效${sound} · 休息提醒 ${rest}`;
}

/**
 * Runs the page's start-up. `env` gives the injected `hostBridge` as `bridge`, the `window`
 * (for the boot flag), the `document` and the `console`. Resolves once `settings_ready` was sent;
 * rejects, without sending it, when the configuration, the subscription or the listener status
 * cannot be had.
 */
export async function startSettingsPage(env) {
  const { bridge, window: win, document: doc } = env;
  const invoke = bridge.invoke.bind(bridge);
  const listen = bridge.listen.bind(bridge);
  win.__settingsBooted = true;

  const byId = (id) => doc.getElementById(id);
  const status = byId('status');

  let appVer = FALLBACK_VERSION;
  try {
    appVer = await invoke('app_version');
  } catch (err) {
    env.console.warn(`${LOG_PREFIX} 读取版本号失败`, err);
  }
  byId('app-ver').textContent = String(appVer);

  let cfg = await invoke('get_config');
  sendIgnoringFailure(invoke, 'debug_log', { msg: `settings.js running, cfg=${JSON.stringify(cfg)}` });
  status.textContent = configSummary(cfg);

  await listen('pet://config', (event) => {
    const payload = event ? event.payload : undefined;
    if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return;
    cfg = payload;
    status.textContent = configSummary(cfg);
  });

  // What limits the input capture (a session where the program sees only part of the input)
  // arrives as a message after `settings_ready`: it takes the warning box's place and shows it.
  await listen('pet://listener-error', (event) => {
    const message = event && event.payload ? event.payload.message : undefined;
    if (typeof message !== 'string' || message === '') return;
    const warning = byId('mac-warn');
    warning.textContent = message;
    warning.style.display = 'block';
  });

  const listenerOk = await invoke('mac_permission_status');
  if (listenerOk === false) byId('mac-warn').style.display = 'block';

  // Neither is awaited and a failure of either is ignored: the watchdog covers a page that
  // never reports.
  sendIgnoringFailure(invoke, 'settings_ready');
  sendIgnoringFailure(invoke, 'debug_log', { msg: 'settings ready' });
}

function sendIgnoringFailure(invoke, ...call) {
  try {
    Promise.resolve(invoke(...call)).catch(() => {});
  } catch {
    /* ignored as well */
  }
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  // A failure stops the start-up here; the watchdog then reloads the page.
  startSettingsPage({ bridge: window.hostBridge, window, document, console });
}
