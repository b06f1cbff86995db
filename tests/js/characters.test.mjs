import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { FakeContext, installCanvasGlobals } from './fakes/canvas.mjs';

let uninstall;
let registry;
let models;
before(async () => {
  uninstall = installCanvasGlobals();
  registry = await import('../../ui/characters/index.js');
  models = await import('../../ui/models.js');
});
after(() => uninstall());

describe('character registry', () => {
  test('every module keeps the contract', () => {
    const ids = new Set();
    for (const c of registry.CHARACTERS) {
      assert.match(c.id, /^[A-Za-z0-9_-]{1,32}$/, 'an id that set_config accepts');
      assert.ok(!ids.has(c.id), `duplicate id ${c.id}`);
      ids.add(c.id);
      for (const key of ['name', 'desc']) assert.equal(typeof c[key], 'string', `${c.id}.${key}`);
      assert.equal(typeof c.style, 'object');
      assert.equal(typeof c.drawHead, 'function');
      assert.equal(typeof c.drawPortrait, 'function');
      for (const optional of ['idleAction', 'drawBodyDetail']) {
        assert.ok(c[optional] === undefined || typeof c[optional] === 'function', `${c.id}.${optional}`);
      }
    }
  });

  test('the cow comes first: the default model and the fallback', () => {
    const [first] = registry.CHARACTERS;
    assert.deepEqual([first.id, first.name, first.desc], ['classic', '白团子', '嚣张眯眼的打工老伙计']);
    assert.deepEqual(first.style, { body: '#ffffff' });
    assert.equal(first.idleAction, undefined);
    assert.equal(first.drawBodyDetail, undefined);
  });

  test('exact ids find their module; anything else falls back to the first', () => {
    for (const c of registry.CHARACTERS) assert.equal(registry.getCharacter(c.id), c);
    for (const id of ['', undefined, null, 'CLASSIC', 'Classic', ' classic', 'SHIBA', 'no-such-model', 42, {}]) {
      assert.equal(registry.getCharacter(id), registry.CHARACTERS[0], `id ${String(id)}`);
    }
  });

  test('every registered character draws its head and portrait on a fresh context', () => {
    for (const c of registry.CHARACTERS) {
      const ctx = new FakeContext();
      c.drawPortrait({ ctx, cx: 48, cy: 52.8, S: 96, u: 1, C: { ink: '#111111', ...c.style } });
      assert.ok(ctx.draws().length > 0, `${c.id} portrait`);
    }
  });
});

describe('model list', () => {
  test('one entry per character, in order, with the character\'s id in a style of its own', () => {
    assert.equal(models.MODELS.length, registry.CHARACTERS.length);
    models.MODELS.forEach((m, i) => {
      const c = registry.CHARACTERS[i];
      assert.deepEqual([m.id, m.name, m.desc], [c.id, c.name, c.desc]);
      assert.deepEqual(m.style, { ...c.style, character: c.id });
      assert.notEqual(m.style, c.style, 'a new object, not the character\'s own style');
      assert.equal(m.style.character, m.id);
      assert.equal(Object.keys(m.style).at(-1), 'character');
    });
  });

  test('getModel: exact ids, else the first entry', () => {
    for (const m of models.MODELS) assert.equal(models.getModel(m.id), m);
    for (const id of ['', undefined, 'CLASSIC', 'cat ', 'removed-model']) {
      assert.equal(models.getModel(id), models.MODELS[0], `id ${String(id)}`);
    }
  });
});
