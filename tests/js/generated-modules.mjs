// Loaded before every page test (`node --import`): the page modules that the build writes are not
// in ui/ (one source: ui/identity.js, the program's names, comes from cmake/Identity.cmake through
// cmake/Deployment.cmake), so a page's import of one is answered with the build's copy, from the
// build folder NIBBLET_BUILD_DIR (ctest sets it), else build/ beside the sources.
import { existsSync } from 'node:fs';
import { register } from 'node:module';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { isMainThread } from 'node:worker_threads';

const root = new URL('../../', import.meta.url);

/** The build's copy of each generated page module, by the URL the pages import it under. */
export function generatedModules(buildDir) {
  const deployment = new URL('deployment/default/', pathToFileURL(`${buildDir}/`));
  return new Map([[new URL('ui/identity.js', root).href, new URL('ui/identity.js', deployment)]]);
}

let modules = null;

export function initialize({ buildDir }) {
  modules = generatedModules(buildDir);
}

export async function resolve(specifier, context, nextResolve) {
  const relative = /^\.{1,2}\//.test(specifier) && context.parentURL;
  const wanted = relative ? new URL(specifier, context.parentURL).href : null;
  const copy = wanted && modules.get(wanted);
  if (!copy) return nextResolve(specifier, context);
  if (!existsSync(copy)) {
    throw new Error(`${fileURLToPath(wanted)} is written by the build, into ${fileURLToPath(copy)}, which ` +
      'does not exist: configure a build first (scripts/build.sh), or set NIBBLET_BUILD_DIR to one');
  }
  return { url: copy.href, shortCircuit: true };
}

// The hooks run on a thread of their own, which loads this file again: register them once.
if (isMainThread) {
  const buildDir = process.env.NIBBLET_BUILD_DIR || fileURLToPath(new URL('build', root));
  register(import.meta.url, { data: { buildDir } });
}
