// Where the harness finds the repository, its node_modules, the build and the
// browser. CTest passes these in the environment; run by hand, the defaults
// follow from this file's place in the source tree.
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));

export const sourceDir = path.resolve(process.env.BRIXOLA_SOURCE_DIR ?? path.join(here, '..', '..', '..'));
export const nodeModulesDir = path.resolve(process.env.BRIXOLA_NODE_MODULES ?? path.join(sourceDir, 'node_modules'));
export const buildDir = path.resolve(process.env.BRIXOLA_BUILD_DIR ?? path.join(sourceDir, 'build'));
export const chromiumPath = process.env.BRIXOLA_CHROMIUM ?? '/usr/bin/chromium';
export const referenceMoviesDir = path.resolve(process.env.BRIXOLA_REFERENCE_MOVIES ?? path.join(sourceDir, 'tests', 'data', 'reference-movies'));
export const ruffleDir = path.join(nodeModulesDir, '@ruffle-rs', 'ruffle');

/** Throws with a message that says what to do when a prerequisite is missing. */
export function requirePrerequisites() {
  if (!existsSync(chromiumPath)) {
    throw new Error(`Chromium not found at ${chromiumPath}: run scripts/setup.sh (Debian package "chromium") or set BRIXOLA_CHROMIUM`);
  }
  if (!existsSync(path.join(ruffleDir, 'ruffle.js'))) {
    throw new Error(`Ruffle not found in ${ruffleDir}: run "npm ci" in ${sourceDir} or set BRIXOLA_NODE_MODULES`);
  }
  if (!existsSync(path.join(nodeModulesDir, 'playwright-core'))) {
    throw new Error(`playwright-core not found in ${nodeModulesDir}: run "npm ci" in ${sourceDir}`);
  }
}

/** Loads playwright-core from the repository's node_modules, wherever the test file lives. */
export async function loadPlaywright() {
  requirePrerequisites();
  const entry = path.join(nodeModulesDir, 'playwright-core', 'index.mjs');
  return import(entry);
}
