// Running this build's programs (vexmo, nubra, pelloc, brixola-cli, ...) from a
// browser test, and the throw-away work folders they run in.
import { execFile } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, copyFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { buildDir } from './env.mjs';

// Where CMake puts each program under the build folder, when no BRIXOLA_TOOL_<NAME> says otherwise.
const SUBDIRS = ['segmenter', 'normaliser', 'packer', 'builder', 'builder/app', 'tools', ''];

/** The path of program `name` of this build; throws, saying what to build, when it is missing. */
export function toolPath(name) {
  const fromEnv = process.env[`BRIXOLA_TOOL_${name.toUpperCase().replace(/[^A-Z0-9]/g, '_')}`];
  if (fromEnv) {
    if (!existsSync(fromEnv)) throw new Error(`${name}: ${fromEnv} does not exist: build it with "cmake --build ${buildDir} --target ${name}"`);
    return fromEnv;
  }
  for (const sub of SUBDIRS) {
    const candidate = path.join(buildDir, sub, name);
    if (existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} not found under ${buildDir}: build it with "cmake --build ${buildDir} --target ${name}"`);
}

/**
 * Runs program (a name of this build, or a path) with args, without a shell, in cwd.
 * Gives { status, signal, stdout, stderr }; a run longer than timeoutMs is killed.
 */
export async function runTool(program, args, { cwd, timeoutMs = 60000, env = process.env } = {}) {
  const file = program.includes('/') ? program : toolPath(program);
  return new Promise((resolve, reject) => {
    execFile(file, args, { cwd, env, timeout: timeoutMs, killSignal: 'SIGKILL', maxBuffer: 16 << 20, encoding: 'latin1' }, (error, stdout, stderr) => {
      if (error && typeof error.code === 'string') return reject(new Error(`${file}: ${error.message}`, { cause: error }));
      resolve({ status: error ? error.code ?? null : 0, signal: error?.signal ?? null, stdout, stderr });
    });
  });
}

/**
 * A fresh folder under the system's temporary folder, holding copies of `files`
 * ({ targetName: sourcePath }). Gives { dir, remove() }.
 */
export async function makeWorkFolder(files = {}) {
  const dir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-work-'));
  for (const [name, source] of Object.entries(files)) await copyFile(source, path.join(dir, name));
  return { dir, remove: () => rm(dir, { recursive: true, force: true }) };
}
