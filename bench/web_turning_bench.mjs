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
import { mkdtemp, readFile, rm, stat } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PHONE_DEVICE as PHONE, launchChromium } from '../tests/e2e/lib/reader-browser.mjs';
import { publishScannedManga, quantile, throttle } from '../tests/e2e/lib/reader-bench.mjs';
import { servePublication } from '../tests/e2e/lib/web-pictures.mjs';

const FRAMES = Number(process.argv[2] ?? 110);
const paceAt = process.argv.indexOf('pace');
const PACE = paceAt > 0 ? Number(process.argv[paceAt + 1]) : 0;
const BLANK_MS = 300;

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
  // The phone data of 110 pages fit their size limit at 16 grey levels; the pages' pictures are made alike.
  const { pub, web } = await publishScannedManga(work, FRAMES, ['--colors', '16', '--size', '240', '--gray']);
  const meta = JSON.parse(await readFile(path.join(web, 'comic.json'), 'utf8'));
  let smallBytes = 0;
  for (const p of meta.pages) for (const t of p.small) smallBytes += (await stat(path.join(web, t.src))).size;
  server = await servePublication(pub);

  browser = await launchChromium();
  const context = await browser.newContext({ ...PHONE, locale: 'ja-JP', serviceWorkers: 'block' });
  const page = await context.newPage();
  const cdp = await throttle(context, page);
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
