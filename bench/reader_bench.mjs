// Benchmark: the web reader of a 110-frame comic served from loopback. Prints
// the time from opening the reader to the first frame on its canvas, and
// the time of one step (a key press until the next frame is painted), in
// Chromium as a phone (390 x 844).
//
//   BRIXOLA_BUILD_DIR=build node bench/reader_bench.mjs [RUNS]   (default 3)
//
// Uses brixola-cli (publish --web, serve), nubra and make_sample_frames of
// the build. Each run opens the reader in a new tab of one browser with an
// empty cache for the comic (every file is served "no-cache").
import { mkdir, mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { installCli } from '../tests/e2e/lib/served-preview.mjs';
import { publishWithReader, startPhone, startServe } from '../tests/e2e/lib/web-reader.mjs';
import { median } from '../tests/e2e/lib/reader-bench.mjs';
import { makeSampleFrames } from '../tests/e2e/lib/sample-frames.mjs';

const runs = Number(process.argv[2] ?? 3);
const FRAMES = 110;

// When the first canvas is drawn, in the page's own clock (0 = navigation start).
const WATCH_FIRST_FRAME = `
  new MutationObserver((changes, observer) => {
    for (const c of changes) {
      if (c.target.dataset && c.target.dataset.decoded === '1') {
        requestAnimationFrame(() => { window.__firstFrameAt = performance.now(); });
        observer.disconnect();
        return;
      }
    }
  }).observe(document, { subtree: true, attributes: true, attributeFilter: ['data-decoded'] });`;

// One step: a key press until what it shows (the next frame, or the next
// part of a long frame) is painted.
const step = (key) => new Promise((resolve) => {
  const view = document.getElementById('view');
  const where = () => `${document.getElementById('count').textContent}|${view.scrollLeft}|${view.scrollTop}`;
  const before = where();
  const t0 = performance.now();
  document.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true }));
  const wait = () => requestAnimationFrame(() => {
    if (where() === before) return wait();
    resolve(performance.now() - t0);
  });
  wait();
});

const dir = await mkdtemp(path.join(tmpdir(), 'brixola-reader-bench-'));
let served;
let phone;
try {
  const frames = await makeSampleFrames(path.join(dir, 'frames'), FRAMES);
  const cli = await installCli(path.join(dir, 'program'));
  const pub = path.join(dir, 'pub');
  await mkdir(pub);
  await publishWithReader(cli, frames, pub, ['--colors', '16', '--size', '240', '--gray']);
  const chunks = (await readdir(path.join(pub, 'docomo'))).filter((n) => n.endsWith('.zpk'));
  served = await startServe(cli, pub);
  phone = await startPhone(new URL(served.url).origin);
  await phone.context.addInitScript({ content: WATCH_FIRST_FRAME });
  console.log(`${FRAMES} frames, ${chunks.length} chunks, served at ${served.url}`);
  console.log('| run | open to first frame | step (median of 20) | slowest step | jump to the last frame |');
  console.log('|---|---|---|---|---|');
  for (let run = 1; run <= runs; run++) {
    const page = await phone.context.newPage();
    // The phone data's own view: a publication with pictures opens in the pictures view.
    await page.goto(`${served.url}?view=mobile`);
    await page.waitForFunction(() => window.__firstFrameAt !== undefined, null, { timeout: 60000 });
    const firstMs = await page.evaluate(() => window.__firstFrameAt);
    // All chunks in, as a reader who has read a moment would have them.
    await page.waitForFunction(() => document.querySelectorAll('canvas[data-frame]').length > 0);
    const steps = [];
    // Right to left, the comic's default: ArrowLeft goes on.
    for (let i = 0; i < 20; i++) steps.push(await page.evaluate(step, 'ArrowLeft'));
    const jump = await page.evaluate(step, 'End');
    console.log(`| ${run} | ${firstMs.toFixed(0)} ms | ${median(steps).toFixed(1)} ms | ${Math.max(...steps).toFixed(1)} ms | ${jump.toFixed(1)} ms |`);
    await page.evaluate(() => localStorage.clear());
    await page.close();
  }
} finally {
  await phone?.close();
  await served?.stop();
  await rm(dir, { recursive: true, force: true });
}
