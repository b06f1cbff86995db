// The check that runs before every page test: which npm packages a test imports, and the message
// when their install is missing.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { importedPackages, missingMessage, missingPackages } from './npm-packages.mjs';

test('the imports of the listed packages are found in every form, once each', () => {
  const cases = [
    ["import { JSDOM } from 'jsdom';", ['jsdom']],
    ['import {JSDOM} from "jsdom/lib/api.js";', ['jsdom']],
    ["const { JSDOM } = await import('jsdom');", ['jsdom']],
    ["import 'jsdom';\nimport { JSDOM } from 'jsdom';", ['jsdom']],
    ["import x from '@scope/pkg/sub.js';", ['@scope/pkg']],
    ["import { test } from 'node:test';\nimport './jsdom.mjs';", []],
    ["import x from 'jsdomish';", []],
    ['// jsdom is mentioned, not imported', []],
  ];
  for (const [source, expected] of cases) {
    assert.deepEqual(importedPackages(source, ['jsdom', '@scope/pkg']), expected, source);
  }
});

test('only packages that a test imports and node_modules lacks are missing', () => {
  const root = mkdtempSync(join(tmpdir(), 'nibblet-npm-'));
  try {
    writeFileSync(join(root, 'package.json'), JSON.stringify({ devDependencies: { jsdom: '1', there: '1' } }));
    mkdirSync(join(root, 'node_modules', 'there'), { recursive: true });
    writeFileSync(join(root, 'node_modules', 'there', 'package.json'), '{}');
    const uses = join(root, 'uses.test.mjs');
    writeFileSync(uses, "import { JSDOM } from 'jsdom';\nimport t from 'there';\n");
    const plain = join(root, 'plain.test.mjs');
    writeFileSync(plain, "import { test } from 'node:test';\n");
    assert.deepEqual(missingPackages([uses], root), ['jsdom']);
    assert.deepEqual(missingPackages([plain], root), []);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('the message names the package and both ways to install it', () => {
  assert.equal(
    missingMessage(['jsdom'], '/src/nibblet/'),
    "the page tests need the npm package 'jsdom', which is not installed: run `npm ci` in " +
      '/src/nibblet/ (or scripts/install-deps.sh test, which also installs Node.js and npm)',
  );
  assert.match(missingMessage(['a', 'b'], '/r/'), /^the page tests need the npm packages 'a', 'b', which are not/);
});
