// Settings page: preferences, model picker, about pane with the update check, feedback form and
// tip dialog. Every change goes to the native side at once as a partial configuration; the
// `pet://config` that answers it fills the controls again, so the page always shows what was stored.
// The page reports readiness last; the native side's watchdog reloads a page that never reports.

import { MODELS } from './models.js';
import { drawPortrait } from './doodle.js';
import { FEEDBACK_URL, UPDATE_URL } from './deployment.js';
import { DISPLAY_NAME } from './identity.js';
import { REST_INTERVAL_RANGE } from './value-ranges.js';
import { clamp } from './numbers.js';

const LOG_PREFIX = `[${DISPLAY_NAME}]`;
const FALLBACK_VERSION = '1.0.0';
const MIN_MESSAGE_LENGTH = 5;
const SUCCESS_STATUS_MS = 3000;
// What an outside server gets: the whole exchange, the answer's body included, within the time
// limit, and no more of the body than the cap. A server that drips or floods cannot hold a button
// disabled or fill the web process's memory.
export const REQUEST_TIME_LIMIT_MS = 15000;
export const ANSWER_SIZE_CAP_BYTES = 64 * 1024;
export const TIMED_OUT_MESSAGE = '请求超时';
export const TOO_LARGE_MESSAGE = '回答过大';

/** Compares dotted versions: positive when a is newer, negative when older, 0 when equal. */
export function cmpVersion(a, b) {
  const parts = (v) => String(v).split('.').map((part) => {
    const digits = /^\d+/.exec(part);
    return digits ? Number(digits[0]) : 0;
  });
  const pa = parts(a);
  const pb = parts(b);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const diff = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (diff !== 0) return diff > 0 ? 1 : -1;
  }
  return 0;
}

/** The folder of the update document, ending in "/"; empty when there is no update address. */
export function siteUrlOf(updateUrl) {
  return updateUrl ? new URL('.', updateUrl).href : '';
}

/**
 * The download address that an update document offers, resolved against the document's own
 * address; empty when it offers none. An empty `url` is none as well: resolved, it would name the
 * update document itself.
 */
export function downloadUrlOf(doc, updateUrl) {
  const url = doc.url;
  if (typeof url !== 'string' || url.trim() === '') return '';
  const resolved = new URL(url, updateUrl);
  // Only a web address can be opened (the native side refuses any other), so only one is offered.
  return resolved.protocol === 'http:' || resolved.protocol === 'https:' ? resolved.href : '';
}

/**
 * One request to an outside server under the time limit and the size cap. `handle` gets the
 * response and `readBody` (the body as text, at most `maxBytes` bytes, else it rejects) and runs
 * inside the time limit; its result is the result. Whatever `handle` did not read is dropped when
 * it returns. Rejects with TIMED_OUT_MESSAGE once `timeLimitMs` has passed, whether or not the
 * fetch gives up on its abort signal.
 */
export async function limitedRequest(url, init, handle, limits) {
  const { fetch: send, setTimeout: startTimer, clearTimeout: stopTimer, timeLimitMs, maxBytes } = limits;
  const controller = new AbortController();
  let timer;
  const expired = new Promise((_, reject) => {
    timer = startTimer(() => {
      const err = new Error(TIMED_OUT_MESSAGE);
      reject(err);
      controller.abort(err);
    }, timeLimitMs);
  });
  const exchange = (async () => {
    const response = await send(url, { ...init, signal: controller.signal });
    return handle(response, () => readCapped(response, maxBytes, () => controller.abort()));
  })();
  // The loser of the race below rejects unobserved.
  exchange.catch(() => {});
  try {
    return await Promise.race([exchange, expired]);
  } finally {
    stopTimer(timer);
    controller.abort();
  }
}

// The body as text, read chunk by chunk; past `maxBytes` the load is aborted (`abort`, which
// ends the download itself) and the stream cancelled.
async function readCapped(response, maxBytes, abort) {
  if (!response.body) return '';
  const reader = response.body.getReader();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.byteLength;
    if (size > maxBytes) {
      abort();
      reader.cancel().catch(() => {});
      throw new Error(TOO_LARGE_MESSAGE);
    }
    chunks.push(value);
  }
  const body = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    body.set(chunk, at);
    at += chunk.byteLength;
  }
  return new TextDecoder().decode(body);
}

const isSuccess = (status) => status >= 200 && status <= 299;

/** The plain-text form of a feedback, as it goes to the clipboard. */
export function composeFeedback({ appVer, userAgent, contact, message }) {
  return [
    `${DISPLAY_NAME} 反馈`,
    `版本：v${appVer}`,
    `系统：${userAgent}`,
    contact ? `联系方式：${contact}` : '联系方式：（未填写）',
    '',
    message,
  ].join('\n');
}

/** The record that the feedback service receives, keys in this order. */
export function feedbackRecord({ appVer, userAgent, contact, message }) {
  return { message, contact, version: appVer, os: userAgent };
}

/** The rest list's value for a configuration: "off", or the interval held to its range. */
export function restChoice(c) {
  if (c.rest_reminder === false) return 'off';
  const { min, max } = REST_INTERVAL_RANGE;
  let v = Number(c.rest_interval);
  if (Number.isNaN(v) || v === 0) v = min;
  return String(clamp(v, min, max));
}

/**
 * Copies text to the clipboard: the asynchronous clipboard where the web view offers it, else the
 * copy command on a hidden text area. Rejects when the copy did not happen.
 */
export function copyText(text, { navigator: nav, document: doc }) {
  if (nav && nav.clipboard && typeof nav.clipboard.writeText === 'function') {
    return nav.clipboard.writeText(text);
  }
  const area = doc.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.top = '0';
  area.style.left = '0';
  area.style.opacity = '0';
  doc.body.appendChild(area);
  let copied = false;
  try {
    area.select();
    copied = doc.execCommand('copy') === true;
  } catch (err) {
    return Promise.reject(err);
  } finally {
    area.remove();
  }
  return copied ? Promise.resolve() : Promise.reject(new Error('复制命令没有执行'));
}

/**
 * Runs the page's start-up. `env` gives the injected `hostBridge` as `bridge`, the `window` and
 * `document`, the `console`; optionally `fetch`, `navigator`, `setTimeout`/`clearTimeout`, the
 * deployment addresses (`feedbackUrl`, `updateUrl`), the model list (`models`) and the portrait
 * drawing (`drawPortrait`), which default to the page's own. Resolves once `settings_ready` was
 * sent; rejects, without sending it, when the configuration, the subscription or the listener
 * status cannot be had.
 */
export async function startSettingsPage(env) {
  const page = pageOf(env);
  env.window.__settingsBooted = true;

  startNavigation(page);
  const appVer = await readVersion(page);
  const cfg = await page.invoke('get_config');
  ignoreFailure(page.invoke('debug_log', { msg: `settings.js running, cfg=${JSON.stringify(cfg)}` }));
  const preferences = startPreferences(page, cfg);
  const modelCards = startModels(page, cfg);
  startAbout(page, appVer);
  startFeedback(page, appVer);
  startTipDialog(page);

  await page.listen('pet://config', (event) => {
    const payload = event ? event.payload : undefined;
    if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return;
    preferences.fill(payload);
    modelCards.mark(payload);
  });
  await startListenerWarning(page);

  // Neither is awaited and a failure of either is ignored: the watchdog covers a page that
  // never reports.
  ignoreFailure(page.invoke('settings_ready'));
  ignoreFailure(page.invoke('debug_log', { msg: 'settings ready' }));
}

// What every pane works with: the bridge, the document, the console and the outside world, each
// from `env` or else the page's own.
function pageOf(env) {
  const { bridge, window: win, document: doc } = env;
  const invokeBridge = bridge.invoke.bind(bridge);
  // A call that throws at once counts as a rejected one.
  const invoke = (...call) => {
    try {
      return Promise.resolve(invokeBridge(...call));
    } catch (err) {
      return Promise.reject(err);
    }
  };
  const con = env.console ?? console;
  const startTimer = env.setTimeout ?? ((fn, ms) => win.setTimeout(fn, ms));
  const stopTimer = env.clearTimeout ?? ((id) => win.clearTimeout(id));
  return {
    win,
    doc,
    invoke,
    listen: bridge.listen.bind(bridge),
    byId: (id) => doc.getElementById(id),
    warn: (text, err) => con.warn(`${LOG_PREFIX} ${text}`, err),
    nav: env.navigator ?? win.navigator,
    startTimer,
    stopTimer,
    limits: {
      fetch: env.fetch ?? ((...args) => win.fetch(...args)),
      setTimeout: startTimer,
      clearTimeout: stopTimer,
      timeLimitMs: REQUEST_TIME_LIMIT_MS,
      maxBytes: ANSWER_SIZE_CAP_BYTES,
    },
    feedbackUrl: env.feedbackUrl ?? FEEDBACK_URL,
    updateUrl: env.updateUrl ?? UPDATE_URL,
    models: env.models ?? MODELS,
    portrait: env.drawPortrait ?? drawPortrait,
  };
}

// The side bar: a tab marks its button and shows its pane.
function startNavigation({ doc }) {
  const navButtons = [...doc.querySelectorAll('.nav-btn')];
  for (const button of navButtons) {
    button.addEventListener('click', () => {
      for (const other of navButtons) other.classList.toggle('active', other === button);
      for (const pane of doc.querySelectorAll('.pane')) {
        pane.classList.toggle('active', pane.id === `pane-${button.dataset.tab}`);
      }
    });
  }
}

// The program's version, shown in the about pane; FALLBACK_VERSION when it cannot be had.
async function readVersion({ invoke, byId, warn }) {
  let appVer = FALLBACK_VERSION;
  try {
    appVer = String(await invoke('app_version'));
  } catch (err) {
    warn('读取版本号失败', err);
  }
  byId('about-ver').textContent = appVer;
  return appVer;
}

// The preferences pane. Returns `fill`, which shows a configuration in its controls.
function startPreferences({ doc, byId, invoke }, cfg) {
  const send = (patch) => ignoreFailure(invoke('set_config', { patch }));
  const scale = byId('scale');
  const scaleText = byId('scale-v');
  const opacity = byId('opacity');
  const opacityText = byId('opacity-v');
  const rest = byId('rest');
  const clickThrough = byId('ct');
  const sound = byId('snd');
  const twoDecimals = (v) => Number(v).toFixed(2);

  const fill = (c) => {
    scale.value = String(c.scale);
    scaleText.textContent = twoDecimals(c.scale);
    opacity.value = String(c.opacity);
    opacityText.textContent = twoDecimals(c.opacity);
    clickThrough.checked = c.click_through === true;
    sound.checked = c.sound_enabled === true;
    const choice = restChoice(c);
    if (![...rest.options].some((option) => option.value === choice)) {
      const option = doc.createElement('option');
      option.value = choice;
      option.textContent = `每 ${choice} 次`;
      rest.appendChild(option);
    }
    rest.value = choice;
  };
  fill(cfg);

  scale.addEventListener('input', () => {
    scaleText.textContent = twoDecimals(scale.value);
    send({ scale: Number(scale.value) });
  });
  opacity.addEventListener('input', () => {
    opacityText.textContent = twoDecimals(opacity.value);
    send({ opacity: Number(opacity.value) });
  });
  clickThrough.addEventListener('change', () => send({ click_through: clickThrough.checked }));
  sound.addEventListener('change', () => send({ sound_enabled: sound.checked }));
  rest.addEventListener('change', () => {
    const off = rest.value === 'off';
    send(off ? { rest_reminder: false } : { rest_reminder: true, rest_interval: Number(rest.value) });
  });
  return { fill };
}

// The models pane: a card per model. Returns `mark`, which marks the configuration's model.
function startModels({ doc, byId, invoke, warn, models, portrait }, cfg) {
  const grid = byId('model-grid');
  const cards = [];
  for (const model of models) {
    const card = doc.createElement('button');
    card.type = 'button';
    card.className = 'model-card';
    card.dataset.id = model.id;
    const canvas = doc.createElement('canvas');
    portrait(canvas, model.style);
    const name = doc.createElement('div');
    name.className = 'mname';
    name.textContent = model.name;
    const desc = doc.createElement('div');
    desc.className = 'mdesc';
    desc.textContent = model.desc ?? '';
    card.append(canvas, name, desc);
    card.addEventListener('click', () => {
      invoke('set_config', { patch: { model_id: model.id } }).catch((err) =>
        warn('切换模型失败', err),
      );
    });
    grid.appendChild(card);
    cards.push(card);
  }
  const mark = (c) => {
    for (const card of cards) card.classList.toggle('active', card.dataset.id === c.model_id);
    const current = models.find((m) => m.id === c.model_id) ?? models[0];
    byId('cur-model').textContent = current ? current.name : '—';
  };
  mark(cfg);
  return { mark };
}

// The about pane: the site link and the update check.
function startAbout({ byId, invoke, limits, updateUrl }, appVer) {
  const siteUrl = siteUrlOf(updateUrl);
  const checkButton = byId('check-update');
  const downloadButton = byId('update-download');
  const updateStatus = byId('update-status');
  let offeredDownload = '';
  const setUpdateStatus = (text, kind) => setStatusLine(updateStatus, text, kind);

  byId('open-site').addEventListener('click', () => {
    if (!siteUrl) {
      setUpdateStatus('官网地址尚未配置。', 'warn');
      return;
    }
    invoke('open_url', { url: siteUrl }).catch(() =>
      setUpdateStatus(`打开官网失败：${siteUrl}`, 'warn'),
    );
  });
  downloadButton.addEventListener('click', () => {
    const url = offeredDownload;
    if (!url) return;
    invoke('open_url', { url }).catch(() =>
      setUpdateStatus(`打开下载页失败，请手动访问：${url}`, 'warn'),
    );
  });
  checkButton.addEventListener('click', async () => {
    downloadButton.hidden = true;
    offeredDownload = '';
    const upToDate = () => setUpdateStatus(`当前已是最新版本（v${appVer}）`, 'plain');
    if (!updateUrl) {
      upToDate();
      return;
    }
    checkButton.disabled = true;
    setUpdateStatus('正在检查…', 'plain');
    try {
      const latest = await limitedRequest(
        updateUrl,
        { cache: 'no-store' },
        async (response, readBody) => {
          if (!isSuccess(response.status)) throw new Error(`HTTP ${response.status}`);
          return JSON.parse(await readBody());
        },
        limits,
      );
      const version = latest.version;
      const named = version !== undefined && version !== null && String(version) !== '';
      if (named && cmpVersion(version, appVer) > 0) {
        offeredDownload = downloadUrlOf(latest, updateUrl);
        downloadButton.hidden = offeredDownload === '';
        const notes = latest.notes === undefined || latest.notes === null ? '' : String(latest.notes);
        setUpdateStatus(`发现新版本 v${version}${notes ? `：${notes}` : ''}`, 'warn');
      } else {
        upToDate();
      }
    } catch (err) {
      setUpdateStatus(`检查失败，请稍后再试（${errorMessage(err)}）`, 'warn');
    } finally {
      checkButton.disabled = false;
    }
  });
}

// The feedback pane: the form, posted or copied to the clipboard.
function startFeedback({ doc, byId, nav, limits, feedbackUrl, startTimer, stopTimer }, appVer) {
  const message = byId('fb-message');
  const contact = byId('fb-contact');
  const submit = byId('fb-submit');
  const feedbackStatus = byId('fb-status');
  let statusTimer = null;
  let sending = false;
  const setStatus = (text, kind, clearAfterMs) => {
    if (statusTimer !== null) stopTimer(statusTimer);
    statusTimer = null;
    setStatusLine(feedbackStatus, text, kind);
    if (clearAfterMs) {
      statusTimer = startTimer(() => {
        statusTimer = null;
        setStatusLine(feedbackStatus, '', 'plain');
      }, clearAfterMs);
    }
  };

  submit.addEventListener('click', async () => {
    if (sending) return;
    const sentText = message.value;
    const text = sentText.trim();
    const contactText = contact.value.trim();
    if (text.length < MIN_MESSAGE_LENGTH) {
      setStatus('再多写几个字吧，方便我们理解问题。', 'warn');
      message.focus();
      return;
    }
    const feedback = { appVer, userAgent: nav ? nav.userAgent : '', contact: contactText, message: text };
    if (!feedbackUrl) {
      try {
        await copyText(composeFeedback(feedback), { navigator: nav, document: doc });
        setStatus('反馈通道尚未接入，内容已复制到剪贴板。', 'warn');
      } catch (err) {
        setStatus(`反馈通道尚未接入，复制也失败了：${String(err)}`, 'warn');
      }
      return;
    }
    sending = true;
    submit.disabled = true;
    setStatus('正在发送…', 'plain');
    try {
      // The answer's body is not read: it is dropped once the status is known.
      await limitedRequest(
        feedbackUrl,
        {
          method: 'POST',
          headers: { 'Content-Type': 'application/json' },
          body: JSON.stringify(feedbackRecord(feedback)),
        },
        (response) => {
          if (!isSuccess(response.status)) throw new Error(`HTTP ${response.status}`);
        },
        limits,
      );
      setStatus('提交成功，谢谢你的反馈。', 'plain', SUCCESS_STATUS_MS);
      // What the user typed while the send was under way stays.
      if (message.value === sentText) message.value = '';
    } catch (err) {
      setStatus(`发送失败，请稍后再试（${errorMessage(err)}）`, 'warn');
    } finally {
      sending = false;
      submit.disabled = false;
    }
  });
}

// The tip dialog, and Escape: it closes the dialog, else the window; an input method that is
// composing keeps it.
function startTipDialog({ win, doc, byId }) {
  const modal = byId('reward-modal');
  const rewardImage = byId('reward-img');
  const setRewardOpen = (open) => {
    modal.hidden = !open;
  };
  const hideBrokenQr = () => {
    byId('reward-figure').hidden = true;
    byId('reward-empty').hidden = false;
  };
  byId('fb-reward').addEventListener('click', () => setRewardOpen(true));
  byId('reward-close').addEventListener('click', () => setRewardOpen(false));
  byId('reward-mask').addEventListener('click', () => setRewardOpen(false));
  rewardImage.addEventListener('error', hideBrokenQr);
  // It may have failed before this script could listen.
  if (rewardImage.complete && rewardImage.naturalWidth === 0) hideBrokenQr();

  doc.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape' || event.isComposing) return;
    if (!modal.hidden) {
      setRewardOpen(false);
      return;
    }
    win.close();
  });
}

// The warning above every pane: what limits the input capture (a session where the program sees
// only part of the input) arrives as a message after `settings_ready` and takes the warning's
// text; a listener that failed shows the warning as it stands.
async function startListenerWarning({ byId, invoke, listen }) {
  await listen('pet://listener-error', (event) => {
    const message = event && event.payload ? event.payload.message : undefined;
    if (typeof message !== 'string' || message === '') return;
    byId('mac-warn-text').textContent = message;
    byId('mac-warn').style.display = 'block';
  });
  if ((await invoke('mac_permission_status')) === false) byId('mac-warn').style.display = 'block';
  byId('open-a11y').addEventListener('click', () => ignoreFailure(invoke('open_mac_accessibility')));
}

// Status lines: the warning kind in the warning colour; an empty line is not displayed.
function setStatusLine(element, text, kind) {
  element.textContent = text;
  element.classList.toggle('is-warn', kind === 'warn');
}

function errorMessage(err) {
  return err && typeof err === 'object' && 'message' in err ? String(err.message) : String(err);
}

function ignoreFailure(pending) {
  pending.catch(() => {});
}

if (typeof window !== 'undefined' && typeof document !== 'undefined' && window.hostBridge) {
  // A failure stops the start-up here; the watchdog then reloads the page.
  startSettingsPage({ bridge: window.hostBridge, window, document, console });
}
