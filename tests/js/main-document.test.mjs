// The pet page document as a browser builds it (jsdom, its style sheet loaded), and the inline
// error forwarder run against a fake window.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';
import { JSDOM } from 'jsdom';

const pageUrl = new URL('../../ui/index.html', import.meta.url);
const html = readFileSync(pageUrl, 'utf8');

// The page loaded from its file with its style sheet; scripts run only when `bridge` is given
// (then as window.hostBridge, there before the first script).
async function loadPage(bridge) {
  const options = { resources: 'usable', pretendToBeVisual: true };
  if (bridge) {
    options.runScripts = 'dangerously';
    options.beforeParse = (window) => {
      window.hostBridge = bridge;
    };
  }
  const dom = await JSDOM.fromFile(pageUrl.pathname, options);
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  return dom.window;
}

describe('document', () => {
  test('language, character set and title', async () => {
    const { document } = await loadPage();
    assert.equal(document.documentElement.lang, 'zh-CN');
    assert.equal(document.characterSet, 'UTF-8');
    assert.equal(document.title, '认真的团子');
  });

  test('head: the style sheet, then the forwarder, which runs before any module', async () => {
    const { document } = await loadPage();
    const links = document.head.querySelectorAll('link[rel="stylesheet"]');
    assert.deepEqual([...links].map((l) => l.href), [new URL('style.css', pageUrl).href]);
    assert.ok(links[0].sheet.cssRules.length > 0, 'loaded');
    const [forwarder, ...rest] = document.scripts;
    assert.equal(forwarder.parentElement, document.head);
    assert.deepEqual([forwarder.type, forwarder.src], ['', ''], 'an inline classic script');
    assert.ok(links[0].compareDocumentPosition(forwarder) & document.defaultView.Node.DOCUMENT_POSITION_FOLLOWING);
    assert.deepEqual(rest.map((s) => [s.type, s.src]), [['module', new URL('main.js', pageUrl).href]]);

    // Its listeners are in place once the head is parsed.
    const sent = [];
    const window = await loadPage({ invoke: (cmd, args) => sent.push([cmd, args.msg]) });
    window.dispatchEvent(new window.ErrorEvent('error', { message: 'boom', filename: 'f.js', lineno: 3 }));
    assert.deepEqual(sent, [['debug_log', 'ERR boom @ f.js:3']]);
  });

  test('body: the stage holds the pet canvas as drag region, then main.js as a module', async () => {
    const { document } = await loadPage();
    const stage = document.getElementById('stage');
    assert.equal(stage.parentElement, document.body);
    assert.deepEqual([...stage.children].map((e) => [e.localName, e.id]), [['canvas', 'pet']]);
    assert.ok(document.getElementById('pet').hasAttribute('data-drag-region'));
    const main = document.scripts[1];
    assert.equal(main.parentElement, document.body);
    assert.ok(stage.compareDocumentPosition(main) & document.defaultView.Node.DOCUMENT_POSITION_FOLLOWING);
  });

  test('the canvas fills a transparent, unselectable page', async () => {
    const window = await loadPage();
    const { document } = window;
    const style = (el, names) => Object.fromEntries(names.map((n) => [n, window.getComputedStyle(el).getPropertyValue(n)]));
    const page = {
      margin: '0px', padding: '0px', width: '100%', height: '100%', 'background-color': 'rgba(0, 0, 0, 0)',
      overflow: 'hidden', 'user-select': 'none', cursor: 'default',
    };
    for (const el of [document.documentElement, document.body]) assert.deepEqual(style(el, Object.keys(page)), page, el.localName);
    assert.deepEqual(style(document.getElementById('stage'), ['position', 'inset']), { position: 'fixed', inset: '0' });
    const pet = { position: 'absolute', inset: '0', width: '100%', height: '100%', display: 'block' };
    assert.deepEqual(style(document.getElementById('pet'), Object.keys(pet)), pet);
  });
});

function runForwarder(bridge) {
  const source = html.slice(html.indexOf('<script>') + '<script>'.length, html.indexOf('</script>'));
  const listeners = {};
  const window = {
    hostBridge: bridge,
    addEventListener(type, fn) {
      listeners[type] = fn;
    },
  };
  vm.runInNewContext(source, { window, String, Object });
  return {
    fire(type, ev) {
      assert.doesNotThrow(() => listeners[type](ev));
    },
  };
}

function recordingBridge(reply = () => Promise.resolve(null)) {
  const sent = [];
  return {
    sent,
    invoke(cmd, args) {
      sent.push([cmd, { ...args }]); // a plain copy: the forwarder builds it in another realm
      return reply();
    },
  };
}

describe('error forwarding', () => {
  test('an error becomes "ERR message @ script:line"', () => {
    const bridge = recordingBridge();
    const page = runForwarder(bridge);
    page.fire('error', { message: 'TypeError: x is undefined', filename: 'nibblet://app/main.js', lineno: 42 });
    assert.deepEqual(bridge.sent, [['debug_log', { msg: 'ERR TypeError: x is undefined @ nibblet://app/main.js:42' }]]);
  });

  test('an unhandled rejection becomes "REJ reason"', () => {
    const bridge = recordingBridge();
    const page = runForwarder(bridge);
    page.fire('unhandledrejection', { reason: new Error('no config') });
    page.fire('unhandledrejection', { reason: 'denied' });
    page.fire('unhandledrejection', { reason: Object.create(null) });
    assert.deepEqual(bridge.sent.map(([, args]) => args.msg), [
      'REJ Error: no config',
      'REJ denied',
      'REJ [object Object]',
    ]);
  });

  test('no bridge, a bridge that throws, or a refused forward: nothing happens and nothing escapes', async () => {
    runForwarder(undefined).fire('error', { message: 'm', filename: 'f', lineno: 1 });
    runForwarder({}).fire('error', { message: 'm', filename: 'f', lineno: 1 });
    const throwing = recordingBridge(() => {
      throw new Error('gone');
    });
    runForwarder(throwing).fire('unhandledrejection', { reason: 'x' });
    assert.equal(throwing.sent.length, 1);

    // A refused forward must not surface as a new unhandled rejection.
    const unhandled = [];
    const onUnhandled = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', onUnhandled);
    try {
      const refusing = recordingBridge(() => Promise.reject(new Error('refused')));
      runForwarder(refusing).fire('unhandledrejection', { reason: 'x' });
      await new Promise((resolve) => setImmediate(resolve));
      assert.deepEqual(unhandled, []);
      assert.equal(refusing.sent.length, 1);
    } finally {
      process.off('unhandledRejection', onUnhandled);
    }
  });
});
