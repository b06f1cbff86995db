// The settings page on its real document (jsdom), with a fake bridge, fake timers and a stubbed fetch.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

import { DEFAULT_CONFIG } from './fakes/config.mjs';
import { OPACITY_RANGE, SCALE_RANGE } from '../../ui/value-ranges.js';
import {
  startSettingsPage,
  cmpVersion,
  composeFeedback,
  copyText,
  restChoice,
  REQUEST_TIME_LIMIT_MS,
  ANSWER_SIZE_CAP_BYTES,
} from '../../ui/settings.js';

const HTML = readFileSync(new URL('../../ui/settings.html', import.meta.url), 'utf8');
const CFG = { ...DEFAULT_CONFIG, usage_count: 12 };
const MODELS = [
  { id: 'classic', name: '白团子', desc: '嚣张眯眼的打工老伙计', style: { character: 'classic', ink: '#111' } },
  { id: 'shiba', name: '得意柴', desc: '趴在工位上', style: { character: 'shiba' } },
  { id: 'cat', name: '小橘', style: { character: 'cat' } },
];
const UPDATE_URL = 'https://nibblet.example/app/version.json';
const FEEDBACK_URL = 'https://records.example/api/collections/nb_feedback/records';

const settle = async () => {
  for (let i = 0; i < 5; i++) await new Promise((resolve) => setImmediate(resolve));
};
const fail = (text) => () => {
  throw text;
};

// A body that the test writes piece by piece. `ended` tells how it stopped early: 'cancelled' by
// its reader, 'aborted' by the fetch's abort signal.
function bodyStream() {
  let controller;
  const body = { ended: null, closed: false };
  body.stream = new ReadableStream({
    start: (c) => (controller = c),
    cancel: () => (body.ended ??= 'cancelled'),
  });
  body.write = (text) => controller.enqueue(new TextEncoder().encode(text));
  body.end = () => {
    body.closed = true;
    controller.close();
  };
  body.abort = (reason) => {
    if (body.closed || body.ended) return;
    body.ended = 'aborted';
    controller.error(reason);
  };
  return body;
}

// A body of `size` bytes of valid JSON that names version 0.0.1, made as it is read, 1 KiB at a
// time; `pulled` counts the bytes handed out.
function largeBody(size) {
  const head = '{"version":"0.0.1","pad":"';
  const tail = '"}';
  const byteAt = (i) => (i < head.length ? head[i] : i >= size - tail.length ? tail[i - size + tail.length] : 'x');
  const body = { pulled: 0, ended: null };
  body.stream = new ReadableStream(
    {
      pull(controller) {
        if (body.pulled >= size) return controller.close();
        let chunk = '';
        for (let i = body.pulled; i < Math.min(size, body.pulled + 1024); i++) chunk += byteAt(i);
        body.pulled += chunk.length;
        controller.enqueue(new TextEncoder().encode(chunk));
      },
      cancel: () => (body.ended ??= 'cancelled'),
    },
    { highWaterMark: 0 },
  );
  body.abort = () => (body.ended ??= 'aborted');
  return body;
}

// A fetch whose answers the test hands out one by one, as responses with a body stream; every call
// is kept. Its abort signal fails the call as a real fetch does: the promise before the answer, the
// body's stream after it.
function fakeFetch() {
  const calls = [];
  const pending = [];
  const send = (url, init) => {
    calls.push({ url, init });
    return new Promise((resolve, reject) => {
      const call = { resolve, reject, body: null };
      init.signal?.addEventListener('abort', () => {
        if (call.body) call.body.abort(init.signal.reason);
        else reject(init.signal.reason);
      });
      pending.push(call);
    });
  };
  // `body` is a text, or a body made by bodyStream() or largeBody().
  const answer = (status, body) => {
    const call = pending.shift();
    if (typeof body === 'string') {
      const text = body;
      body = bodyStream();
      body.write(text);
      body.end();
    }
    call.body = body;
    call.resolve(new Response(body.stream, { status }));
    return body;
  };
  const refuse = (err) => pending.shift().reject(err);
  return { fetch: send, calls, answer, refuse };
}

function fakeTimers() {
  let now = 0;
  let nextId = 1;
  const timers = new Map();
  return {
    setTimeout: (fn, ms) => {
      timers.set(nextId, { fn, at: now + ms });
      return nextId++;
    },
    clearTimeout: (id) => timers.delete(id),
    tick(ms) {
      now += ms;
      for (const [id, t] of [...timers]) {
        if (t.at <= now) {
          timers.delete(id);
          t.fn();
        }
      }
    },
    pending: () => timers.size,
  };
}

async function openPage({ replies = {}, cfg = CFG, start = true, ...options } = {}) {
  const dom = new JSDOM(HTML, { url: 'https://settings.test/settings.html' });
  const { window } = dom;
  const doc = window.document;
  const log = [];
  const handlers = new Map();
  const warnings = [];
  const portraits = [];
  let closed = 0;
  window.close = () => closed++;
  const bridge = {
    invoke(cmd, args) {
      log.push(args === undefined ? cmd : `${cmd} ${JSON.stringify(args)}`);
      const defaults = { app_version: '1.2.0', get_config: cfg, mac_permission_status: true };
      const reply = cmd in replies ? replies[cmd] : defaults[cmd] ?? null;
      if (typeof reply === 'function') {
        try {
          return Promise.resolve(reply(args));
        } catch (err) {
          return Promise.reject(err);
        }
      }
      return Promise.resolve(reply);
    },
    listen(name, handler) {
      log.push(`listen ${name}`);
      handlers.set(name, handler);
      return replies.listen ? replies.listen(name) : Promise.resolve();
    },
  };
  const net = fakeFetch();
  const timers = fakeTimers();
  const env = {
    bridge,
    window,
    document: doc,
    console: { warn: (...args) => warnings.push(args) },
    fetch: net.fetch,
    navigator: options.navigator ?? { userAgent: 'TestAgent/1.0' },
    setTimeout: timers.setTimeout,
    clearTimeout: timers.clearTimeout,
    feedbackUrl: options.feedbackUrl ?? '',
    updateUrl: options.updateUrl ?? '',
    models: options.models ?? MODELS,
    drawPortrait: (canvas, style) => portraits.push({ canvas, style }),
  };
  options.beforeStart?.(doc);
  const page = {
    dom, window, doc, log, handlers, warnings, portraits, net, timers, env,
    $: (id) => doc.getElementById(id),
    closed: () => closed,
    started: start ? await startSettingsPage(env) : undefined,
    sent: () => log.filter((line) => line.startsWith('set_config ')).map((line) => JSON.parse(line.slice(11)).patch),
    config: (payload) => handlers.get('pet://config')({ payload }),
    click: (id) => doc.getElementById(id).click(),
    key: (init, target = doc.body) =>
      target.dispatchEvent(new window.KeyboardEvent('keydown', { bubbles: true, ...init })),
    input: (id, value, type = 'input') => {
      const el = doc.getElementById(id);
      if (el.type === 'checkbox') el.checked = value;
      else el.value = value;
      el.dispatchEvent(new window.Event(type, { bubbles: true }));
    },
  };
  return page;
}

test('version comparison', () => {
  const cases = [
    ['1.2', '1.2.0', 0],
    ['1.10.0', '1.9.9', 1],
    ['1.2.0-beta', '1.2.0', 0],
    ['v1.3', '0.9', -1],
    ['1.2.1', '1.2.0', 1],
    ['2', '10', -1],
    [1.3, '1.2.9', 1],
  ];
  for (const [a, b, want] of cases) assert.equal(Math.sign(cmpVersion(a, b)), want, `${a} vs ${b}`);
});

describe('settings start-up', () => {
  test('reports ready only after version, configuration, subscription and listener status', async () => {
    const page = await openPage();
    assert.deepEqual(page.log, [
      'app_version',
      'get_config',
      `debug_log ${JSON.stringify({ msg: `settings.js running, cfg=${JSON.stringify(CFG)}` })}`,
      'listen pet://config',
      'listen pet://listener-error',
      'mac_permission_status',
      'settings_ready',
      'debug_log {"msg":"settings ready"}',
    ]);
    assert.equal(page.window.__settingsBooted, true);
    assert.equal(page.$('about-ver').textContent, '1.2.0');
    assert.equal(page.$('mac-warn').style.display, '');
  });

  test('each step waits for the one before it', async () => {
    let releaseConfig;
    const page = await openPage({ start: false, replies: { get_config: () => new Promise((r) => (releaseConfig = r)) } });
    const started = startSettingsPage(page.env);
    await settle();
    assert.deepEqual(page.log, ['app_version', 'get_config']);
    releaseConfig(CFG);
    await started;
    assert.equal(page.log.at(-2), 'settings_ready');
  });

  test('a failed version read keeps "1.0.0", warns and still reports ready', async () => {
    const page = await openPage({ replies: { app_version: fail('no version') } });
    assert.equal(page.$('about-ver').textContent, '1.0.0');
    assert.deepEqual(page.warnings, [['[认真的团子] 读取版本号失败', 'no version']]);
    assert.ok(page.log.includes('settings_ready'));
  });

  const stops = [
    ['get_config', { get_config: fail('x') }],
    ['the subscription', { listen: () => Promise.reject('x') }],
    ['mac_permission_status', { mac_permission_status: fail('x') }],
  ];
  for (const [what, replies] of stops) {
    test(`a failure of ${what} stops the page without reporting ready`, async () => {
      const page = await openPage({ start: false, replies });
      await assert.rejects(startSettingsPage(page.env), (err) => err === 'x');
      assert.ok(!page.log.includes('settings_ready'));
      assert.equal(page.window.__settingsBooted, true, 'the boot warning stays hidden');
    });
  }

  test('refused log lines and a refused readiness report are ignored', async () => {
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const page = await openPage({ replies: { settings_ready: fail('gone'), debug_log: fail('gone') } });
      await settle();
      assert.ok(page.log.includes('settings_ready'));
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
    assert.deepEqual(unhandled, []);
  });

  test('a failed listener shows the permission warning above every pane; its button opens the system settings', async () => {
    const page = await openPage({ replies: { mac_permission_status: false } });
    const warn = page.$('mac-warn');
    assert.equal(warn.style.display, 'block');
    assert.equal(warn.parentElement, page.doc.querySelector('main.main'));
    assert.equal(warn.nextElementSibling.id, 'pane-prefs');
    page.click('open-a11y');
    assert.equal(page.log.at(-1), 'open_mac_accessibility');
  });

  test('a listener message takes the warning text and shows the box; an empty one is ignored', async () => {
    const page = await openPage();
    const warning = page.$('mac-warn');
    const handler = page.handlers.get('pet://listener-error');
    handler({ payload: { message: '' } });
    handler({ payload: null });
    assert.notEqual(warning.style.display, 'block');
    handler({ payload: { message: 'Wayland 会话：程序运行在 XWayland 上' } });
    assert.equal(page.$('mac-warn-text').textContent, 'Wayland 会话：程序运行在 XWayland 上');
    assert.equal(warning.style.display, 'block');
    assert.ok(page.$('open-a11y'), 'the button stays');
  });
});

describe('navigation', () => {
  test('a tab marks its button and pane and nothing else; nothing is sent', async () => {
    const page = await openPage();
    const before = page.log.length;
    const active = (selector) => [...page.doc.querySelectorAll(`${selector}.active`)].map((e) => e.dataset.tab ?? e.id);
    assert.deepEqual(active('.nav-btn'), ['prefs']);
    assert.deepEqual(active('.pane'), ['pane-prefs']);
    for (const tab of ['models', 'about', 'feedback', 'prefs']) {
      page.doc.querySelector(`.nav-btn[data-tab="${tab}"]`).click();
      assert.deepEqual(active('.nav-btn'), [tab]);
      assert.deepEqual(active('.pane'), [`pane-${tab}`]);
    }
    assert.equal(page.log.length, before);
  });
});

describe('preferences', () => {
  const restText = (page) => page.$('rest').selectedOptions[0].textContent;
  const restValues = (page) => [...page.$('rest').options].map((o) => o.value);

  test('controls follow the configuration with two decimals; filling sends nothing', async () => {
    const page = await openPage({ cfg: { ...CFG, scale: 1, opacity: 0.5, click_through: true, sound_enabled: false } });
    assert.equal(page.$('scale').value, '1');
    assert.equal(page.$('scale-v').textContent, '1.00');
    assert.equal(page.$('opacity-v').textContent, '0.50');
    assert.equal(page.$('ct').checked, true);
    assert.equal(page.$('snd').checked, false);
    page.config({ ...CFG, scale: 1.35, opacity: 0.2 });
    assert.equal(page.$('scale-v').textContent, '1.35');
    assert.equal(page.$('scale').value, '1.35');
    assert.equal(page.$('opacity-v').textContent, '0.20');
    assert.equal(page.$('ct').checked, false);
    assert.deepEqual(page.sent(), []);
  });

  // The document declares them, so that the first picture already has them; they must be the
  // pages' ranges.
  test('the sliders declare the pages\' ranges', () => {
    const { document: doc } = new JSDOM(HTML).window;
    for (const [id, range, value] of [['scale', SCALE_RANGE, '0.65'], ['opacity', OPACITY_RANGE, '1']]) {
      const slider = ['min', 'max', 'step', 'value'].map((a) => doc.getElementById(id).getAttribute(a));
      assert.deepEqual(slider, [range.min, range.max, range.step].map(String).concat(value), id);
    }
  });

  test('rest list: the interval held to 1000..5000, other values added once, "off" whatever the interval', async () => {
    const page = await openPage({ cfg: { ...CFG, rest_interval: 2000 } });
    assert.deepEqual(restValues(page), ['off', '1000', '3000', '5000', '2000']);
    assert.equal(restText(page), '每 2000 次');
    const cases = [
      [{ rest_interval: 1000 }, '每 1000 次'],
      [{ rest_interval: 500 }, '每 1000 次'],
      [{ rest_interval: 0 }, '每 1000 次'],
      [{ rest_interval: undefined }, '每 1000 次'],
      [{ rest_interval: 'x' }, '每 1000 次'],
      [{ rest_interval: 9000 }, '每 5000 次'],
      [{ rest_interval: 3000, rest_reminder: false }, '关闭'],
      [{ rest_interval: 2000 }, '每 2000 次'],
    ];
    for (const [change, want] of cases) {
      page.config({ ...CFG, ...change });
      assert.equal(restText(page), want, JSON.stringify(change));
    }
    assert.deepEqual(restValues(page), ['off', '1000', '3000', '5000', '2000'], 'the added option stays, once');
    assert.deepEqual(page.sent(), []);
    assert.equal(restChoice({ rest_reminder: true, rest_interval: 4321 }), '4321');
  });

  test('each change sends its patch at once, without waiting for the answer', async () => {
    const page = await openPage({ replies: { set_config: () => new Promise(() => {}) } });
    page.input('scale', '1.25');
    assert.equal(page.$('scale-v').textContent, '1.25');
    page.input('scale', '1.3');
    page.input('opacity', '0.6');
    assert.equal(page.$('opacity-v').textContent, '0.60');
    page.input('ct', true, 'change');
    page.input('snd', false, 'change');
    page.input('rest', 'off', 'change');
    page.input('rest', '3000', 'change');
    assert.deepEqual(page.sent(), [
      { scale: 1.25 },
      { scale: 1.3 },
      { opacity: 0.6 },
      { click_through: true },
      { sound_enabled: false },
      { rest_reminder: false },
      { rest_reminder: true, rest_interval: 3000 },
    ]);
  });

  test('a refused change shows nothing and keeps what the user set', async () => {
    const page = await openPage({ replies: { set_config: fail('disk full') } });
    page.input('scale', '1.5');
    await settle();
    assert.equal(page.$('scale-v').textContent, '1.50');
    assert.deepEqual(page.warnings, []);
  });
});

describe('models', () => {
  const cards = (page) => [...page.doc.querySelectorAll('#model-grid .model-card')];

  test('one card per model in list order, each with its portrait, name and description', async () => {
    const page = await openPage();
    assert.deepEqual(cards(page).map((c) => [c.dataset.id, c.type, c.querySelector('.mname').textContent, c.querySelector('.mdesc').textContent]), [
      ['classic', 'button', '白团子', '嚣张眯眼的打工老伙计'],
      ['shiba', 'button', '得意柴', '趴在工位上'],
      ['cat', 'button', '小橘', ''],
    ]);
    assert.equal(page.portraits.length, 3);
    page.portraits.forEach(({ canvas, style }, i) => {
      assert.equal(canvas, cards(page)[i].firstElementChild);
      assert.equal(canvas.tagName, 'CANVAS');
      assert.equal(style, MODELS[i].style);
    });
  });

  test('the current model follows pet://config; an unknown id marks none and names the first model', async () => {
    const page = await openPage();
    const marked = () => cards(page).filter((c) => c.classList.contains('active')).map((c) => c.dataset.id);
    assert.deepEqual(marked(), ['classic']);
    assert.equal(page.$('cur-model').textContent, '白团子');
    page.config({ ...CFG, model_id: 'cat' });
    assert.deepEqual(marked(), ['cat']);
    assert.equal(page.$('cur-model').textContent, '小橘');
    page.config({ ...CFG, model_id: 'gone' });
    assert.deepEqual(marked(), []);
    assert.equal(page.$('cur-model').textContent, '白团子');
  });

  test('a click sends the model id (also for the current one) and does not mark the card itself', async () => {
    const page = await openPage();
    cards(page)[1].click();
    cards(page)[0].click();
    assert.deepEqual(page.sent(), [{ model_id: 'shiba' }, { model_id: 'classic' }]);
    assert.ok(!cards(page)[1].classList.contains('active'));
  });

  test('a refused switch is written to the console', async () => {
    const page = await openPage({ replies: { set_config: fail('nope') } });
    cards(page)[2].click();
    await settle();
    assert.deepEqual(page.warnings, [['[认真的团子] 切换模型失败', 'nope']]);
  });
});

describe('update check', () => {
  const status = (page) => [page.$('update-status').textContent, page.$('update-status').classList.contains('is-warn') ? 'warn' : 'plain'];

  test('without an update address: up to date at once, and the site is not configured', async () => {
    const page = await openPage();
    page.click('check-update');
    assert.deepEqual(status(page), ['当前已是最新版本（v1.2.0）', 'plain']);
    assert.equal(page.net.calls.length, 0);
    page.click('open-site');
    assert.deepEqual(status(page), ['官网地址尚未配置。', 'warn']);
    assert.ok(!page.log.some((l) => l.startsWith('open_url')));
  });

  const outcomes = [
    ['same version', 200, '{"version":"1.2.0","url":"x.exe"}', '当前已是最新版本（v1.2.0）', 'plain', ''],
    ['older version', 200, '{"version":"1.1.9"}', '当前已是最新版本（v1.2.0）', 'plain', ''],
    ['empty version', 200, '{"version":"","url":"x.exe"}', '当前已是最新版本（v1.2.0）', 'plain', ''],
    ['newer, relative url', 200, '{"version":"1.3.0","url":"download/Setup.exe","notes":"更快"}',
      '发现新版本 v1.3.0：更快', 'warn', 'https://nibblet.example/app/download/Setup.exe'],
    ['newer, no url, empty notes', 200, '{"version":"1.2.1","notes":""}', '发现新版本 v1.2.1', 'warn', ''],
    ['newer, empty url', 200, '{"version":"1.2.1","url":""}', '发现新版本 v1.2.1', 'warn', ''],
    ['newer, absolute url', 200, '{"version":"2","url":"https://dl.example/n.exe"}', '发现新版本 v2', 'warn', 'https://dl.example/n.exe'],
    ['newer, script url', 200, '{"version":"2","url":"javascript:alert(1)"}', '发现新版本 v2', 'warn', ''],
    ['newer, file url', 200, '{"version":"2","url":"file:///etc/passwd"}', '发现新版本 v2', 'warn', ''],
    ['newer, url of the pages', 200, '{"version":"2","url":"nibblet://app/settings.html"}', '发现新版本 v2', 'warn', ''],
    ['error status', 404, 'not found', '检查失败，请稍后再试（HTTP 404）', 'warn', ''],
  ];
  for (const [what, code, body, text, kind, download] of outcomes) {
    test(`outcome: ${what}`, async () => {
      const page = await openPage({ updateUrl: UPDATE_URL });
      page.click('check-update');
      assert.equal(page.$('check-update').disabled, true);
      assert.deepEqual(status(page), ['正在检查…', 'plain']);
      assert.deepEqual(page.net.calls.map(({ url, init }) => [url, init.cache]), [[UPDATE_URL, 'no-store']]);
      page.net.answer(code, body);
      await settle();
      assert.deepEqual(status(page), [text, kind]);
      assert.equal(page.$('check-update').disabled, false);
      assert.equal(page.$('update-download').hidden, download === '');
      if (download) {
        page.click('update-download');
        assert.equal(page.log.at(-1), `open_url ${JSON.stringify({ url: download })}`);
      }
    });
  }

  test('a body that is not JSON and a network failure report their messages', async () => {
    const page = await openPage({ updateUrl: UPDATE_URL });
    page.click('check-update');
    page.net.answer(200, '<html>');
    await settle();
    assert.match(status(page)[0], /^检查失败，请稍后再试（.*JSON.*）$/);
    page.click('check-update');
    page.net.refuse(new TypeError('Load failed'));
    await settle();
    assert.deepEqual(status(page), ['检查失败，请稍后再试（Load failed）', 'warn']);
  });

  test('network text lands as text, never as markup', async () => {
    const page = await openPage({ updateUrl: UPDATE_URL });
    page.click('check-update');
    page.net.answer(200, JSON.stringify({ version: '9<img src=x onerror=alert(1)>', notes: '<b>bold</b>' }));
    await settle();
    const line = page.$('update-status');
    assert.equal(line.children.length, 0);
    assert.equal(line.textContent, '发现新版本 v9<img src=x onerror=alert(1)>：<b>bold</b>');
  });

  test('a new check hides the earlier download; refused links name the address', async () => {
    const page = await openPage({ updateUrl: UPDATE_URL, replies: { open_url: fail('scheme') } });
    page.click('check-update');
    page.net.answer(200, '{"version":"3.0","url":"n.exe"}');
    await settle();
    page.click('update-download');
    await settle();
    assert.deepEqual(status(page), ['打开下载页失败，请手动访问：https://nibblet.example/app/n.exe', 'warn']);
    page.click('open-site');
    assert.equal(page.log.at(-1), 'open_url {"url":"https://nibblet.example/app/"}');
    await settle();
    assert.deepEqual(status(page), ['打开官网失败：https://nibblet.example/app/', 'warn']);
    page.click('check-update');
    assert.equal(page.$('update-download').hidden, true);
    page.net.answer(200, '{"version":"1.0"}');
    await settle();
    const calls = page.log.length;
    page.click('update-download');
    assert.equal(page.log.length, calls, 'no address, no call');
  });
});

describe('feedback', () => {
  const status = (page) => [page.$('fb-status').textContent, page.$('fb-status').classList.contains('is-warn') ? 'warn' : 'plain'];
  const write = (page, message, contact = '') => {
    page.$('fb-message').value = message;
    page.$('fb-contact').value = contact;
  };

  test('fewer than five characters after trimming: a warning, the focus in the message, nothing sent', async () => {
    for (const text of ['四个字符', '      ', ' abcd  ']) {
      const page = await openPage({ feedbackUrl: FEEDBACK_URL });
      write(page, text);
      page.click('fb-submit');
      assert.deepEqual(status(page), ['再多写几个字吧，方便我们理解问题。', 'warn']);
      assert.equal(page.doc.activeElement, page.$('fb-message'));
      assert.equal(page.net.calls.length, 0);
    }
  });

  test('without a feedback address the six-line form goes to the clipboard and the fields stay', async () => {
    const copied = [];
    const nav = { userAgent: 'TestAgent/1.0', clipboard: { writeText: async (t) => copied.push(t) } };
    const page = await openPage({ navigator: nav });
    write(page, '  五个字符了  ', '');
    page.click('fb-submit');
    await settle();
    assert.deepEqual(copied, ['认真的团子 反馈\n版本：v1.2.0\n系统：TestAgent/1.0\n联系方式：（未填写）\n\n五个字符了']);
    assert.deepEqual(status(page), ['反馈通道尚未接入，内容已复制到剪贴板。', 'warn']);
    assert.equal(page.$('fb-message').value, '  五个字符了  ');
    assert.equal(page.net.calls.length, 0);
    assert.equal(
      composeFeedback({ appVer: '1', userAgent: 'UA', contact: 'me@x', message: 'hello' }),
      '认真的团子 反馈\n版本：v1\n系统：UA\n联系方式：me@x\n\nhello',
    );
  });

  test('a refused clipboard write is reported', async () => {
    const nav = { userAgent: 'UA', clipboard: { writeText: () => Promise.reject(new Error('denied')) } };
    const page = await openPage({ navigator: nav });
    write(page, 'hello world');
    page.click('fb-submit');
    await settle();
    assert.deepEqual(status(page), ['反馈通道尚未接入，复制也失败了：Error: denied', 'warn']);
  });

  test('the copy command fallback: success only when the command copied, the text area removed', async () => {
    const page = await openPage({ navigator: { userAgent: 'UA' } });
    const seen = [];
    for (const answer of [true, false]) {
      page.doc.execCommand = (cmd) => {
        const area = page.doc.querySelector('body > textarea');
        seen.push([cmd, area.value, area.style.position, area.style.opacity, area.selectionStart === 0 && area.selectionEnd === area.value.length]);
        return answer;
      };
      write(page, 'hello world');
      page.click('fb-submit');
      await settle();
      assert.equal(page.doc.querySelector('body > textarea'), null);
      assert.deepEqual(
        status(page)[0],
        answer ? '反馈通道尚未接入，内容已复制到剪贴板。' : '反馈通道尚未接入，复制也失败了：Error: 复制命令没有执行',
      );
    }
    assert.deepEqual(seen.map((s) => s[0] + s[2] + s[3] + s[4]), ['copyfixed0true', 'copyfixed0true']);
    assert.match(seen[0][1], /\n\nhello world$/);
    await assert.rejects(copyText('x', { navigator: {}, document: Object.assign(page.doc, { execCommand: () => false }) }));
  });

  test('a post: the record in key order as JSON, once for two quick clicks; success empties the message only', async () => {
    const page = await openPage({ feedbackUrl: FEEDBACK_URL });
    write(page, '  it keeps crashing  ', ' qq 123 ');
    page.click('fb-submit');
    page.click('fb-submit');
    assert.equal(page.net.calls.length, 1);
    const [{ url, init }] = page.net.calls;
    assert.equal(url, FEEDBACK_URL);
    assert.equal(init.method, 'POST');
    assert.deepEqual(init.headers, { 'Content-Type': 'application/json' });
    assert.equal(init.body, '{"message":"it keeps crashing","contact":"qq 123","version":"1.2.0","os":"TestAgent/1.0"}');
    assert.equal(page.$('fb-submit').disabled, true);
    assert.deepEqual(status(page), ['正在发送…', 'plain']);
    page.net.answer(201, '');
    await settle();
    assert.deepEqual(status(page), ['提交成功，谢谢你的反馈。', 'plain']);
    assert.equal(page.$('fb-message').value, '');
    assert.equal(page.$('fb-contact').value, ' qq 123 ');
    assert.equal(page.$('fb-submit').disabled, false);
    page.timers.tick(2999);
    assert.equal(status(page)[0], '提交成功，谢谢你的反馈。');
    page.timers.tick(1);
    assert.equal(status(page)[0], '');
  });

  test('a newer status cancels the pending emptying', async () => {
    const page = await openPage({ feedbackUrl: FEEDBACK_URL });
    write(page, 'first message');
    page.click('fb-submit');
    page.net.answer(200, '');
    await settle();
    page.click('fb-submit');
    assert.equal(page.timers.pending(), 0);
    page.timers.tick(5000);
    assert.deepEqual(status(page), ['再多写几个字吧，方便我们理解问题。', 'warn']);
  });

  test('text typed while the send is under way is kept', async () => {
    const page = await openPage({ feedbackUrl: FEEDBACK_URL });
    write(page, 'first thought');
    page.click('fb-submit');
    page.$('fb-message').value = 'first thought, and more';
    page.net.answer(200, '');
    await settle();
    assert.equal(status(page)[0], '提交成功，谢谢你的反馈。');
    assert.equal(page.$('fb-message').value, 'first thought, and more');
  });

  test('a refused or failed post keeps both fields and names the failure', async () => {
    const page = await openPage({ feedbackUrl: FEEDBACK_URL });
    write(page, 'something broke', 'me');
    page.click('fb-submit');
    page.net.answer(400, '');
    await settle();
    assert.deepEqual(status(page), ['发送失败，请稍后再试（HTTP 400）', 'warn']);
    page.click('fb-submit');
    page.net.refuse(new TypeError('Load failed'));
    await settle();
    assert.deepEqual(status(page), ['发送失败，请稍后再试（Load failed）', 'warn']);
    assert.equal(page.$('fb-message').value, 'something broke');
    assert.equal(page.$('fb-contact').value, 'me');
    assert.equal(page.$('fb-submit').disabled, false);
    assert.equal(page.timers.pending(), 0);
  });
});

describe('outside servers: time limit and size cap', () => {
  const line = (page, id) => [page.$(id).textContent, page.$(id).classList.contains('is-warn') ? 'warn' : 'plain'];
  const requests = {
    'update check': {
      start: (page) => page.click('check-update'),
      button: 'check-update',
      status: 'update-status',
      busy: '正在检查…',
      timedOut: '检查失败，请稍后再试（请求超时）',
    },
    feedback: {
      start: (page) => {
        page.$('fb-message').value = 'the pet froze';
        page.click('fb-submit');
      },
      button: 'fb-submit',
      status: 'fb-status',
      busy: '正在发送…',
      timedOut: '发送失败，请稍后再试（请求超时）',
    },
  };
  const openBoth = () => openPage({ updateUrl: UPDATE_URL, feedbackUrl: FEEDBACK_URL });

  // Servers that never finish: no answer at all, or (for the update check, which reads the body)
  // the headers and then one byte every 2 s.
  const stalls = [
    ['update check', 'no answer', () => {}],
    ['feedback', 'no answer', () => {}],
    ['update check', 'one byte every 2 s', (page) => page.net.answer(200, bodyStream())],
  ];
  for (const [which, how, serve] of stalls) {
    test(`${which}, ${how}: gives up after the time limit and the button works again`, async () => {
      const request = requests[which];
      const page = await openBoth();
      request.start(page);
      const body = serve(page);
      for (let waited = 0; waited < REQUEST_TIME_LIMIT_MS - 1000; waited += 2000) {
        body?.write('{');
        page.timers.tick(2000);
        await settle();
      }
      page.timers.tick(999 - ((REQUEST_TIME_LIMIT_MS - 1000) % 2000));
      await settle();
      assert.deepEqual(line(page, request.status), [request.busy, 'plain'], 'still waiting just before the limit');
      assert.equal(page.$(request.button).disabled, true);
      page.timers.tick(1);
      await settle();
      assert.deepEqual(line(page, request.status), [request.timedOut, 'warn']);
      assert.equal(page.$(request.button).disabled, false);
      assert.equal(page.net.calls[0].init.signal.aborted, true, 'the request is abandoned');
      if (body) assert.notEqual(body.ended, null, 'the body is no longer read');
      assert.equal(page.timers.pending(), 0);
    });
  }

  test('an answer on time clears its time limit', async () => {
    const page = await openBoth();
    page.click('check-update');
    page.net.answer(200, '{"version":"1.0"}');
    await settle();
    assert.deepEqual(line(page, 'update-status'), ['当前已是最新版本（v1.2.0）', 'plain']);
    assert.equal(page.timers.pending(), 0);
    page.timers.tick(REQUEST_TIME_LIMIT_MS);
    assert.deepEqual(line(page, 'update-status'), ['当前已是最新版本（v1.2.0）', 'plain']);
  });

  const sizes = [
    ['exactly the cap', ANSWER_SIZE_CAP_BYTES, ['当前已是最新版本（v1.2.0）', 'plain']],
    ['one byte over the cap', ANSWER_SIZE_CAP_BYTES + 1, ['检查失败，请稍后再试（回答过大）', 'warn']],
    ['300 MB', 300 * 1024 * 1024, ['检查失败，请稍后再试（回答过大）', 'warn']],
  ];
  for (const [what, size, want] of sizes) {
    test(`update document of ${what}`, async () => {
      const page = await openBoth();
      page.click('check-update');
      const body = page.net.answer(200, largeBody(size));
      for (let i = 0; i < 200 && page.$('check-update').disabled; i++) await settle();
      assert.deepEqual(line(page, 'update-status'), want);
      assert.equal(page.$('check-update').disabled, false);
      assert.ok(body.pulled <= ANSWER_SIZE_CAP_BYTES + 1024, `read ${body.pulled} bytes`);
      // The request is aborted, which ends the download, not only this reader's stream.
      if (size > ANSWER_SIZE_CAP_BYTES) assert.equal(body.ended, 'aborted', 'the rest is not loaded');
    });
  }

  test('the feedback answer is not read: success at its status, the body dropped', async () => {
    const page = await openBoth();
    requests.feedback.start(page);
    const body = page.net.answer(201, bodyStream());
    body.write('{"id":');
    await settle();
    assert.deepEqual(line(page, 'fb-status'), ['提交成功，谢谢你的反馈。', 'plain']);
    assert.notEqual(body.ended, null);
  });
});

describe('tip dialog and Escape', () => {
  const loading = (doc) => Object.defineProperty(doc.getElementById('reward-img'), 'complete', { value: false });

  test('opens from the button; the close button and the backdrop close it, the card does not', async () => {
    const page = await openPage({ beforeStart: loading });
    const modal = page.$('reward-modal');
    assert.equal(modal.hidden, true);
    assert.equal(modal.getAttribute('role'), 'dialog');
    assert.equal(modal.getAttribute('aria-label'), '打赏二维码');
    for (const closer of ['reward-close', 'reward-mask']) {
      page.click('fb-reward');
      assert.equal(modal.hidden, false);
      modal.querySelector('.modal-card').click();
      assert.equal(modal.hidden, false);
      page.click(closer);
      assert.equal(modal.hidden, true);
    }
    assert.equal(page.$('reward-empty').hidden, true, 'a loading image is not broken');
  });

  test('a missing image shows "二维码暂未配置", whether it failed before or after the script started', async () => {
    const late = await openPage({ beforeStart: loading });
    late.$('reward-img').dispatchEvent(new late.window.Event('error'));
    const early = await openPage({
      beforeStart: (doc) => Object.defineProperty(doc.getElementById('reward-img'), 'complete', { value: true }),
    });
    for (const page of [late, early]) {
      assert.equal(page.$('reward-figure').hidden, true);
      assert.equal(page.$('reward-empty').hidden, false);
      assert.equal(page.$('reward-empty').textContent, '二维码暂未配置');
    }
  });

  test('Escape closes the dialog first, then the window, also from a text field; other keys do nothing', async () => {
    const page = await openPage({ beforeStart: loading });
    page.click('fb-reward');
    page.key({ key: 'Escape' });
    assert.equal(page.$('reward-modal').hidden, true);
    assert.equal(page.closed(), 0);
    page.key({ key: 'Enter' });
    page.key({ key: 'a' });
    assert.equal(page.closed(), 0);
    page.key({ key: 'Escape' }, page.$('fb-message'));
    assert.equal(page.closed(), 1);
  });

  test('Escape that an input method is composing with stays with the input method', async () => {
    const page = await openPage();
    page.key({ key: 'Escape', isComposing: true }, page.$('fb-message'));
    assert.equal(page.closed(), 0);
    page.click('fb-reward');
    page.key({ key: 'Escape', isComposing: true });
    assert.equal(page.$('reward-modal').hidden, false);
  });
});

describe('boot warning', () => {
  // The document's own inline script, run by jsdom with its timers replaced; the module script
  // does not load there, as when an import fails.
  const boot = () => {
    const timers = [];
    const { window } = new JSDOM(HTML, {
      runScripts: 'dangerously',
      beforeParse(win) {
        win.setTimeout = (fn, ms) => timers.push({ fn, ms });
      },
    });
    return { window, timers, shown: () => window.document.getElementById('boot-warn').style.display === 'block' };
  };

  test('shown 5 s after load when the page script has not started, never otherwise', () => {
    const stalled = boot();
    assert.deepEqual(stalled.timers.map((t) => t.ms), [5000]);
    assert.equal(stalled.shown(), false);
    stalled.timers[0].fn();
    assert.equal(stalled.shown(), true);

    const started = boot();
    started.window.__settingsBooted = true;
    started.timers[0].fn();
    assert.equal(started.shown(), false);
  });
});

test('settings document: title, warnings, panes, controls and the module script', () => {
  const { document: doc } = new JSDOM(HTML).window;
  assert.equal(doc.documentElement.lang, 'zh-CN');
  assert.equal(doc.title, '认真的团子 · 设置');
  const sheet = doc.querySelector('head link[rel="stylesheet"]').getAttribute('href');
  assert.ok(existsSync(new URL(`../../ui/${sheet}`, import.meta.url)), `${sheet} is a page asset`);
  const body = [...doc.body.children].map((e) => e.id || e.className || e.tagName);
  assert.deepEqual(body, ['boot-warn', 'SCRIPT', 'app', 'reward-modal', 'SCRIPT']);
  assert.equal(doc.body.lastElementChild.getAttribute('type'), 'module');
  assert.equal(doc.body.lastElementChild.getAttribute('src'), 'settings.js');
  assert.match(doc.getElementById('boot-warn').textContent, /nibblet_debug\.log/);
  assert.doesNotMatch(doc.getElementById('boot-warn').textContent, /%TEMP%/);
  assert.deepEqual([...doc.querySelectorAll('.pane')].map((p) => p.id), ['pane-prefs', 'pane-models', 'pane-about', 'pane-feedback']);
  assert.deepEqual([...doc.getElementById('rest').options].map((o) => [o.value, o.textContent]), [
    ['off', '关闭'], ['1000', '每 1000 次'], ['3000', '每 3000 次'], ['5000', '每 5000 次'],
  ]);
  for (const id of ['scale', 'opacity', 'rest', 'fb-message', 'fb-contact']) {
    assert.ok(doc.querySelector(`label[for="${id}"]`), `${id} has its label`);
  }
  assert.equal(doc.getElementById('fb-message').maxLength, 2000);
  assert.equal(doc.getElementById('fb-contact').maxLength, 120);
  assert.equal(doc.getElementById('update-download').hidden, true);
});
