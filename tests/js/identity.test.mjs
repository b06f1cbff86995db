// The names the pages show are the program's names of cmake/Identity.cmake: the page module that
// the build writes from it (read from the build folder, tests/js/generated-modules.mjs) and the two
// documents, which carry the names as text so that the first paint needs no script.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { JSDOM } from 'jsdom';

import { DISPLAY_NAME, PRODUCT_NAME } from '../../ui/identity.js';
import { composeFeedback } from '../../ui/settings.js';

function cmakeNames() {
  const text = readFileSync(new URL('../../cmake/Identity.cmake', import.meta.url), 'utf8');
  const value = (name) => {
    const match = text.match(new RegExp(`^set\\(${name}\\s+"?([^")]*)"?\\)`, 'm'));
    assert.ok(match, `no ${name} in cmake/Identity.cmake`);
    return match[1];
  };
  return { display: value('NIBBLET_DISPLAY_NAME'), product: value('NIBBLET_PRODUCT_NAME') };
}

async function documentOf(page) {
  const dom = await JSDOM.fromFile(new URL(`../../ui/${page}`, import.meta.url).pathname);
  return dom.window.document;
}

test('the pages\' module holds the names that the build configures', () => {
  assert.deepEqual({ display: DISPLAY_NAME, product: PRODUCT_NAME }, cmakeNames());
});

test('the documents and the feedback text show those names', async () => {
  const pet = await documentOf('index.html');
  assert.equal(pet.title, DISPLAY_NAME);
  const settings = await documentOf('settings.html');
  assert.equal(settings.title, `${DISPLAY_NAME} · 设置`);
  const heading = settings.querySelector('.title');
  assert.equal(heading.querySelector('.sub').textContent, PRODUCT_NAME);
  assert.equal(heading.firstChild.textContent, DISPLAY_NAME);
  const text = composeFeedback({ appVer: '1.0.0', userAgent: 'UA', contact: '', message: '你好你好你' });
  assert.equal(text.split('\n')[0], `${DISPLAY_NAME} 反馈`);
});
