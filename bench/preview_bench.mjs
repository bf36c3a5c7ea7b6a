// Benchmark: from pressing Preview to the first picture on screen, for a
// comic of 20 frames, split into the build (brixola-cli preview --open, from
// its start until it hands the address to the browser) and the player's
// start-up (from that address until Ruffle shows picture 0 in Chromium).
//
//   node bench/preview_bench.mjs [RUNS]        (default 3)
//
// Uses the build in $BRIXOLA_BUILD_DIR (default ./build): brixola-cli with
// Ruffle beside it, nubra and make_sample_frames. The browser is started once
// before the first press, as an author's browser is already open; its own
// start is printed apart. The first run plays in a fresh profile (the player's
// 14 MB of WebAssembly fetched and compiled from scratch) with an empty frame
// cache; later runs press Preview again on the same frames, in the same
// browser: the server takes the user's own port again, so the origin is the
// same and the browser's caches serve the player, and the frame cache (in a
// folder of this run's own) serves the normalised frames. The last column is the start-up of another page of the same
// comic, as a page change costs while reading.
import { mkdtemp, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  makeGrainyFrames, normaliseLikeTheBuild, installCli, pressPreview, startBrowser, waitForPicture,
} from '../tests/e2e/lib/served-preview.mjs';

const runs = Number(process.argv[2] ?? 3);
const OPTIONS = { colors: 256, size: 240, gray: false };
const FRAMES = 20;

const dir = await mkdtemp(path.join(tmpdir(), 'brixola-preview-bench-'));
// The frames brixola-cli normalises are cached here, not in the user's cache.
process.env.XDG_CACHE_HOME = path.join(dir, 'cache');
try {
  const frames = await makeGrainyFrames(path.join(dir, 'frames'), FRAMES);
  const pictures = await normaliseLikeTheBuild(frames, path.join(dir, 'expected'), OPTIONS);
  const cli = await installCli(path.join(dir, 'program'));

  const launched = performance.now();
  const browser = await startBrowser();
  const browserMs = performance.now() - launched;
  const rows = [];
  try {
    for (let i = 0; i < runs; i++) {
      const run = await pressPreview(cli, frames, OPTIONS);
      try {
        await browser.watch(new URL(run.url).origin);
        const t0 = performance.now();
        const movie = await browser.open(run.url);
        await waitForPicture(movie, pictures.slice(0, 1));
        const startupMs = performance.now() - t0;

        // Another page of the same comic in the same tab, as reading on leads to it.
        const firstName = new URL(run.url).pathname.slice(1);
        // Pages of earlier runs stay in the work folder without their movies.
        const names = await readdir(run.workFolder);
        const other = names.find((n) => n.endsWith('.swf.html') && n !== firstName && names.includes(n.slice(0, -5)));
        const t1 = performance.now();
        await movie.page.goto(`${new URL(run.url).origin}/${other}`, { waitUntil: 'domcontentloaded' });
        const shown = await waitForPicture(movie, pictures);
        if (shown === 0) throw new Error(`${other} shows the first picture`);
        const nextPageMs = performance.now() - t1;
        await movie.page.close();
        rows.push({ run: i + 1, origin: new URL(run.url).origin, buildMs: run.buildMs, startupMs, nextPageMs });
      } finally {
        await run.stop();
      }
    }
  } finally {
    await browser.close();
  }

  const ms = (v) => `${Math.round(v)} ms`;
  console.log(`Preview of ${FRAMES} frames (${OPTIONS.colors} colours, ${OPTIONS.size} px): brixola-cli preview --open, Chromium with Ruffle`);
  console.log(`(browser launched once beforehand in ${ms(browserMs)}, not counted)`);
  console.log('| run | origin | build | player start-up | pressing Preview to first picture | a later page playing |');
  console.log('|---|---|---|---|---|---|');
  for (const r of rows) {
    console.log(`| ${r.run}${r.run === 1 ? ' (fresh profile, empty frame cache)' : ''} | ${r.origin} | ${ms(r.buildMs)} | ${ms(r.startupMs)} | ${ms(r.buildMs + r.startupMs)} | ${ms(r.nextPageMs)} |`);
  }
} finally {
  await rm(dir, { recursive: true, force: true });
}
