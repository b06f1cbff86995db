// The settings page's start-up and readiness report, with a fake bridge and document.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

import { DEFAULT_CONFIG } from './fakes/config.mjs';
import { startSettingsPage, configSummary } from '../../ui/settings.js';

const settle = () => new Promise((resolve) => setImmediate(resolve));

const CFG = { ...DEFAULT_CONFIG, usage_count: 12 };

function fakePage(replies = {}) {
  const log = [];
  const handlers = new Map();
  const elements = {};
  const element = (id) => (elements[id] ??= { id, textContent: '', style: {} });
  const warnings = [];
  const bridge = {
    invoke(cmd, args) {
      log.push(args === undefined ? cmd : `${cmd} ${JSON.stringify(args)}`);
      const reply = cmd in replies ? replies[cmd] : { app_version: '1.2.0', get_config: CFG, mac_permission_status: true }[cmd] ?? null;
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
  const win = {};
  const env = {
    bridge,
    window: win,
    document: { getElementById: element },
    console: { warn: (...args) => warnings.push(args) },
  };
  return { env, log, handlers, element, warnings, win };
}

const fail = (text) => () => {
  throw text;
};

describe('settings start-up', () => {
  test('reports ready only after version, configuration, subscription and listener status', async () => {
    const page = fakePage();
    await startSettingsPage(page.env);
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
    assert.equal(page.win.__settingsBooted, true);
    assert.equal(page.element('app-ver').textContent, '1.2.0');
    assert.equal(page.element('mac-warn').style.display, undefined);
  });

  test('each step waits for the one before it', async () => {
    let releaseConfig;
    const page = fakePage({ get_config: () => new Promise((resolve) => (releaseConfig = resolve)) });
    const started = startSettingsPage(page.env);
    await settle();
    assert.deepEqual(page.log, ['app_version', 'get_config']);
    releaseConfig(CFG);
    await started;
    assert.equal(page.log.at(-2), 'settings_ready');
  });

  test('a failed version read keeps "1.0.0", warns and still reports ready', async () => {
    const page = fakePage({ app_version: fail('no version') });
    await startSettingsPage(page.env);
    assert.equal(page.element('app-ver').textContent, '1.0.0');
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
      const page = fakePage(replies);
      await assert.rejects(startSettingsPage(page.env), (err) => err === 'x');
      assert.ok(!page.log.includes('settings_ready'));
      assert.equal(page.win.__settingsBooted, true, 'the boot warning stays hidden');
    });
  }

  test('refused log lines and a refused readiness report are ignored', async () => {
    const page = fakePage({ settings_ready: fail('gone'), debug_log: fail('gone') });
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      await startSettingsPage(page.env);
      await settle();
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
    assert.ok(page.log.includes('settings_ready'));
    assert.ok(page.log.includes('debug_log {"msg":"settings ready"}'));
    assert.deepEqual(unhandled, []);
  });

  test('a failed listener shows the warning box', async () => {
    const page = fakePage({ mac_permission_status: false });
    await startSettingsPage(page.env);
    assert.equal(page.element('mac-warn').style.display, 'block');
    assert.ok(page.log.includes('settings_ready'));
  });

  test('a listener message takes the warning box and shows it; an empty one is ignored', async () => {
    const page = fakePage();
    await startSettingsPage(page.env);
    const warning = page.element('mac-warn');
    const handler = page.handlers.get('pet://listener-error');
    handler({ payload: { message: '' } });
    handler({ payload: null });
    assert.equal(warning.style.display, undefined);
    handler({ payload: { message: 'Wayland 会话：程序运行在 XWayland 上' } });
    assert.equal(warning.textContent, 'Wayland 会话：程序运行在 XWayland 上');
    assert.equal(warning.style.display, 'block');
  });

  test('pet://config refreshes the status; a payload that is not a record is ignored', async () => {
    const page = fakePage();
    await startSettingsPage(page.env);
    const status = page.element('status');
    assert.equal(status.textContent, configSummary(CFG));
    const handler = page.handlers.get('pet://config');
    handler({ payload: { ...CFG, scale: 1, sound_enabled: false } });
    assert.equal(status.textContent, '显示大小 1.00 倍 · 不透明度 1.00 · 音效关 · 休息提醒 每 1000 次');
    handler({ payload: null });
    assert.match(status.textContent, /显示大小 1\.00 倍/);
  });
});

test('status summary: two decimals, reminder off, interval held to 1000..5000', () => {
  const cases = [
    [CFG, '显示大小 0.65 倍 · 不透明度 1.00 · 音效开 · 休息提醒 每 1000 次'],
    [{ ...CFG, rest_reminder: false }, '显示大小 0.65 倍 · 不透明度 1.00 · 音效开 · 休息提醒 关闭'],
    [{ ...CFG, rest_interval: 0 }, '显示大小 0.65 倍 · 不透明度 1.00 · 音效开 · 休息提醒 每 1000 次'],
    [{ ...CFG, rest_interval: 9000 }, '显示大小 0.65 倍 · 不透明度 1.00 · 音效开 · 休息提醒 每 5000 次'],
    [{}, '显示大小 — 倍 · 不透明度 — · 音效关 · 休息提醒 每 1000 次'],
  ];
  for (const [cfg, text] of cases) assert.equal(configSummary(cfg), text);
});

test('settings document: title, status fields and the module script', () => {
  const html = readFileSync(new URL('../../ui/settings.html', import.meta.url), 'utf8');
  assert.match(html, /<html lang="zh-CN">/);
  assert.match(html, /<title>认真的团子 · 设置<\/title>/);
  for (const id of ['boot-warn', 'mac-warn', 'app-ver', 'status']) assert.match(html, new RegExp(`id="${id}"`));
  assert.match(html, /<script type="module" src="settings.js"><\/script>/);
});
