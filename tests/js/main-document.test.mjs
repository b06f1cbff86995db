// The pet page document: its structure, and the inline error forwarder run against a fake window.
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const html = readFileSync(new URL('../../ui/index.html', import.meta.url), 'utf8');
const css = readFileSync(new URL('../../ui/style.css', import.meta.url), 'utf8');

describe('document', () => {
  test('language, character set and title', () => {
    assert.match(html, /<html lang="zh-CN">/);
    assert.match(html, /<meta charset="UTF-8"/i);
    assert.match(html, /<title>认真的团子<\/title>/);
  });

  test('head: the style sheet, then the forwarder, before any module', () => {
    const head = html.slice(0, html.indexOf('</head>'));
    const sheet = head.indexOf('<link rel="stylesheet" href="style.css"');
    const inline = head.indexOf('<script>');
    assert.ok(sheet > 0 && inline > sheet);
    assert.ok(!head.includes('type="module"'));
  });

  test('body: the stage holds the pet canvas as drag region, then main.js as a module', () => {
    const body = html.slice(html.indexOf('<body>'));
    assert.match(body, /<div id="stage"><canvas id="pet" data-drag-region><\/canvas><\/div>/);
    assert.ok(body.indexOf('<script type="module" src="main.js"></script>') > body.indexOf('id="stage"'));
  });

  test('the canvas fills a transparent, unselectable page', () => {
    const rule = (selector) => {
      const m = new RegExp(`(^|\\n)${selector.replace(/[#]/g, '\\$&')}\\s*\\{([^}]*)\\}`).exec(css);
      assert.ok(m, `no rule for ${selector}`);
      return m[2];
    };
    const page = css.match(/html,\s*body\s*\{([^}]*)\}/)[1];
    for (const decl of ['margin: 0', 'padding: 0', 'width: 100%', 'height: 100%', 'background: transparent', 'overflow: hidden', 'user-select: none', 'cursor: default']) {
      assert.ok(page.includes(decl), decl);
    }
    assert.match(rule('#stage'), /position: fixed;\s*inset: 0/);
    const pet = rule('#pet');
    for (const decl of ['position: absolute', 'inset: 0', 'width: 100%', 'height: 100%', 'display: block']) {
      assert.ok(pet.includes(decl), decl);
    }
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
