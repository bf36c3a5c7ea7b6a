// Comic frames drawn by this build's make_sample_frames, for the browser
// tests and benchmarks that publish them.
import { mkdir, readdir } from 'node:fs/promises';
import path from 'node:path';
import { runTool } from './tools.mjs';

/**
 * Draws `count` frames into `dir` with make_sample_frames, `args` after the
 * count (sizes such as '1000x1500', '--manga'); gives the PNG paths in order.
 * Throws with the program's output when it fails.
 */
export async function makeSampleFrames(dir, count, args = [], { timeoutMs } = {}) {
  await mkdir(dir, { recursive: true });
  const run = await runTool('make_sample_frames', [dir, String(count), ...args], { timeoutMs });
  if (run.status !== 0) throw new Error(`make_sample_frames failed:\n${run.stdout}${run.stderr}`);
  return (await readdir(dir)).filter((n) => n.endsWith('.png')).sort().map((n) => path.join(dir, n));
}
