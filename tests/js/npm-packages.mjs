// Loaded before every page test (`node --import`): a test that imports one of the npm packages of
// package.json whose install is missing fails with the package's name and how to install it,
// instead of node's bare "Cannot find package".
import { existsSync, readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';

const root = fileURLToPath(new URL('../../', import.meta.url));

/** The names of `packages` that `source` imports, statically or dynamically, in source order. */
export function importedPackages(source, packages) {
  const used = [];
  const specifier = /(?:\bfrom\s*|\bimport\s*\(\s*|\bimport\s+)(['"])([^'"]+)\1/g;
  for (const [, , name] of source.matchAll(specifier)) {
    const bare = name.startsWith('@') ? name.split('/').slice(0, 2).join('/') : name.split('/')[0];
    if (packages.includes(bare) && !used.includes(bare)) used.push(bare);
  }
  return used;
}

/** The line that names the missing packages and the ways to install them. */
export function missingMessage(missing, projectRoot) {
  const names = missing.map((name) => `'${name}'`).join(', ');
  return `the page tests need the npm package${missing.length > 1 ? 's' : ''} ${names}, which ` +
    `${missing.length > 1 ? 'are' : 'is'} not installed: run \`npm ci\` in ${projectRoot} ` +
    '(or scripts/install-deps.sh test, which also installs Node.js and npm)';
}

/** The packages that the test files import but `projectRoot/node_modules` does not hold. */
export function missingPackages(testFiles, projectRoot) {
  const manifest = JSON.parse(readFileSync(`${projectRoot}/package.json`, 'utf8'));
  const packages = Object.keys(manifest.devDependencies || {});
  const missing = [];
  for (const file of testFiles) {
    for (const name of importedPackages(readFileSync(file, 'utf8'), packages)) {
      if (!missing.includes(name) && !existsSync(`${projectRoot}/node_modules/${name}/package.json`)) {
        missing.push(name);
      }
    }
  }
  return missing;
}

const testFiles = process.argv.slice(1).filter((arg) => /\.m?js$/.test(arg) && existsSync(arg));
const missing = missingPackages(testFiles, root);
if (missing.length > 0) {
  console.error(missingMessage(missing, root));
  process.exit(1);
}
