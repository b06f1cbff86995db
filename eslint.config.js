// Lint for the pages, the test pages, the page tests and the benchmark scripts: a few rules that
// catch real faults (a misspelt or undeclared name, a variable left over from an edit, a local that
// hides a global or an outer variable of the same name).
import js from '@eslint/js';
import globals from 'globals';

// Window properties with everyday names. A page that forgets to declare `name` or `event` would
// silently read the window's one, so they are not known globals here: using one undeclared is an
// error, and a local of that name hides nothing a page uses.
const everydayWindowNames = new Set([
  'blur', 'close', 'closed', 'event', 'external', 'find', 'focus', 'frames', 'history', 'length',
  'model', 'name', 'open', 'opener', 'origin', 'parent', 'print', 'screen', 'scroll', 'self',
  'status', 'stop', 'top', 'when',
]);
const pageGlobals = Object.fromEntries(
  Object.entries(globals.browser).filter(([name]) => !everydayWindowNames.has(name)),
);

const faultRules = {
  'no-undef': 'error',
  'no-unused-vars': ['error', { args: 'after-used', argsIgnorePattern: '^_', caughtErrors: 'none' }],
  'no-shadow': ['error', { builtinGlobals: true, hoist: 'functions' }],
  'no-redeclare': ['error', { builtinGlobals: true }],
};

export default [
  { ignores: ['build/**', 'build-*/**', 'node_modules/**', 'out/**'] },
  js.configs.recommended,
  {
    // What runs in the web view: the pages and the test pages.
    files: ['ui/**/*.js', 'tests/**/pages/**/*.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...pageGlobals, hostBridge: 'readonly' },
    },
    rules: faultRules,
  },
  {
    // What runs in Node.js: the page tests, their fakes and the tools.
    files: ['**/*.mjs', 'eslint.config.js'],
    languageOptions: {
      ecmaVersion: 2022,
      sourceType: 'module',
      globals: { ...globals.node },
    },
    rules: faultRules,
  },
];
