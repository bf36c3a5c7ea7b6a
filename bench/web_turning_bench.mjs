// Benchmark: turning the pages of the web reader faster than the link
// carries them. A publication of FRAMES scanned-manga frames
// (make_sample_frames --manga) by `brixola-cli publish --web`, served from
// loopback as a static host serves it; Chromium as a phone (390 x 844,
// device pixel ratio 3) on a link throttled to 1.6 Mbit/s down with 150 ms
// latency, on a first visit (no service worker, whose own fetches CDP would
// not throttle).
//
// Once the first page is sharp, the reader turns at the fastest pace at
// which every page still shows something: the next key press as soon as
// any picture of the page is on screen. Prints, over the FRAMES - 1 turns,
// the time from the key press until something of the page is on screen
// (median, 90th percentile, slowest), and how many turns showed the page
// with nothing but its loading mark for more than 0.3 s. With "pace MS", a
// key press every MS milliseconds instead, whatever is on screen; then it
// prints how many pages showed a picture before they were turned.
//
//   BRIXOLA_BUILD_DIR=build node bench/web_turning_bench.mjs [FRAMES] [pace MS]
import { mkdir, mkdtemp, readdir, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromiumPath, loadPlaywright } from '../tests/e2e/lib/env.mjs';
import { CHROMIUM_ARGS } from '../tests/e2e/lib/harness.mjs';
import { installCli } from '../tests/e2e/lib/served-preview.mjs';
import { servePublication } from '../tests/e2e/lib/web-pictures.mjs';
import { publishWithReader } from '../tests/e2e/lib/web-reader.mjs';
import { runTool } from '../tests/e2e/lib/tools.mjs';

const FRAMES = Number(process.argv[2] ?? 110);
const paceAt = process.argv.indexOf('pace');
const PACE = paceAt > 0 ? Number(process.argv[paceAt + 1]) : 0;
const LINK = { offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 };
const PHONE = { viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const BLANK_MS = 300;
const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];

// One turn (right to left: ArrowLeft goes on) until page k shows a picture, in the page's clock.
const turnUntilShown = (k) => new Promise((resolve) => {
  const t0 = performance.now();
  document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
  const check = () => {
    if (document.querySelector(`#stage .pg-page[data-page="${k}"][data-shown]`)) {
      requestAnimationFrame(() => resolve(performance.now() - t0));
    } else {
      requestAnimationFrame(check);
    }
  };
  check();
});

// Turns every `pace` ms through `count` pages; gives for each page whether a picture of it showed before the next turn.
const turnAtPace = ({ count, pace }) => new Promise((resolve) => {
  const seen = [];
  let k = 0;
  const step = () => {
    if (k > 0) seen.push(!!document.querySelector(`#stage .pg-page[data-page="${k}"][data-shown]`));
    if (++k >= count) {
      resolve(seen);
      return;
    }
    document.dispatchEvent(new KeyboardEvent('keydown', { key: 'ArrowLeft', bubbles: true }));
    setTimeout(step, pace);
  };
  step();
});

const work = await mkdtemp(path.join(tmpdir(), 'brixola-turning-'));
let browser;
let server;
try {
  const frames = path.join(work, 'frames');
  const made = await runTool('make_sample_frames', [frames, String(FRAMES), '1200x1700', '1000x1400', '1700x2600',
    '1100x1000', '1300x1800', '--manga'], { timeoutMs: 600000 });
  if (made.status !== 0) throw new Error(made.stderr);
  const files = (await readdir(frames)).filter((n) => n.endsWith('.png')).sort().map((n) => path.join(frames, n));
  const cli = await installCli(path.join(work, 'program'));
  const web = path.join(work, 'pub', 'web');
  await mkdir(path.dirname(web), { recursive: true });
  await publishWithReader(cli, files, path.join(work, 'pub'),
    // The phone data of 110 pages fit their size limit at 16 grey levels; the pages' pictures are made alike.
    ['--jobs', '2', '--colors', '16', '--size', '240', '--gray', '--title', 'Bench', '--direction', 'rtl']);
  const meta = JSON.parse(await readFile(path.join(web, 'comic.json'), 'utf8'));
  let smallBytes = 0;
  for (const p of meta.pages) for (const t of p.small) smallBytes += (await stat(path.join(web, t.src))).size;
  server = await servePublication(path.join(work, 'pub'));

  const { chromium } = await loadPlaywright();
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: [...CHROMIUM_ARGS] });
  const context = await browser.newContext({ ...PHONE, locale: 'ja-JP', serviceWorkers: 'block' });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', LINK);
  await page.goto(server.url('/web/index.html'));
  await page.waitForFunction(() => document.querySelector('#stage .pg-page[data-page="0"][data-loaded="1"]'),
    null, { timeout: 60000, polling: 'raf' });
  // What crossed the throttled link, and the loads the reader let go of.
  let received = 0;
  let cancelled = 0;
  cdp.on('Network.dataReceived', (e) => { received += e.encodedDataLength; });
  cdp.on('Network.loadingFailed', (e) => { if (e.canceled) cancelled++; });
  const started = Date.now();
  console.log(`${FRAMES} scanned-manga pages, phone 390 x 844 at dpr 3, link 1.6 Mbit/s down, 150 ms latency; ` +
    `small pictures ${(smallBytes / 1024 / meta.pages.length).toFixed(0)} KiB a page on average`);
  if (PACE > 0) {
    const seen = await page.evaluate(turnAtPace, { count: FRAMES, pace: PACE });
    const shown = seen.filter(Boolean).length;
    console.log(`  a turn every ${PACE} ms: ${shown} of ${seen.length} pages showed a picture before the next turn`);
  } else {
    const times = [];
    for (let k = 1; k < FRAMES; k++) times.push(await page.evaluate(turnUntilShown, k));
    const slow = times.filter((t) => t > BLANK_MS).length;
    console.log(`  turning as soon as something shows: until something of the page is on screen, median ${quantile(times, 0.5).toFixed(0)} ms, ` +
      `90th percentile ${quantile(times, 0.9).toFixed(0)} ms, slowest ${Math.max(...times).toFixed(0)} ms`);
    console.log(`  turns with only the loading mark for more than ${BLANK_MS} ms: ${slow} of ${times.length}`);
  }
  const seconds = (Date.now() - started) / 1000;
  console.log(`  ${seconds.toFixed(1)} s for the turns; ${(received / 1024).toFixed(0)} KiB came over the link ` +
    `(${(received * 8 / 1e6 / seconds).toFixed(2)} Mbit/s); ${cancelled} loads let go`);
  await context.close();
} finally {
  await browser?.close();
  await server?.close();
  await rm(work, { recursive: true, force: true });
}
