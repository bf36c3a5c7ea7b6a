// Benchmark: the web reader's pictures over a slow link. A publication of
// FRAMES scanned-manga frames (make_sample_frames --manga) by
// `brixola-cli publish --web`, served from loopback as a static host serves
// it (pictures "immutable" for a year, the rest "no-cache"). Prints, for a
// phone (390 x 844, device pixel ratio 3) on a link throttled to 1.6 Mbit/s
// down with 150 ms latency: the time from opening the reader to the first
// page on screen (its small picture) and to the first page sharp (its full
// picture); the same on a second visit, a new tab opened once the service
// worker has kept the reader and the first page; the bytes served to read
// the whole comic; and the bytes served to read it again on a second visit.
//
// With "gzip", the server sends the reader's text files compressed, as most
// hosts do; without, as they are. With "preload", index.html is given the
// line that asks for the first page's small picture before any script runs
// (<link rel="preload" as="image">), when the publish did not write it.
//
//   BRIXOLA_BUILD_DIR=build node bench/web_first_page_bench.mjs [FRAMES] [RUNS] [gzip] [preload]
import { mkdtemp, readdir, readFile, rm, stat, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PHONE_DEVICE as PHONE, launchChromium } from '../tests/e2e/lib/reader-browser.mjs';
import { median, publishScannedManga, throttle } from '../tests/e2e/lib/reader-bench.mjs';
import { servePublication } from '../tests/e2e/lib/web-pictures.mjs';

const FRAMES = Number(process.argv[2] ?? 24);
const RUNS = Number(process.argv[3] ?? 3);
const GZIP = process.argv.slice(4).includes('gzip');
const PRELOAD = process.argv.slice(4).includes('preload');

const work = await mkdtemp(path.join(tmpdir(), 'brixola-first-page-'));
let browser;
let server;
try {
  const { pub, web } = await publishScannedManga(work, FRAMES, ['--colors', '256', '--size', '240', '--color']);
  const index = path.join(web, 'index.html');
  const html = await readFile(index, 'utf8');
  let preloaded = html.includes('rel="preload" as="image"') ? 'written by the publish' : 'none';
  if (PRELOAD && preloaded === 'none') {
    const first = JSON.parse(await readFile(path.join(web, 'comic.json'), 'utf8')).pages[0].small[0].src;
    await writeFile(index, html.replace('<link rel="stylesheet"', `<link rel="preload" as="image" href="${first}">\n<link rel="stylesheet"`));
    preloaded = 'added by the bench';
  }
  server = await servePublication(pub, { gzip: GZIP });

  browser = await launchChromium();
  const firstPage = [];
  const firstSharp = [];
  const againPage = [];
  const againSharp = [];
  // From navigation to the first page on screen (any picture of it) and sharp (its full one).
  const timeFirstPage = async (page) => {
    await page.waitForFunction(() => document.querySelector('#stage .pg-page[data-page="0"][data-shown]'),
      null, { timeout: 60000, polling: 'raf' });
    const shown = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
    await page.waitForFunction(() => document.querySelector('#stage .pg-page[data-page="0"][data-loaded="1"]'),
      null, { timeout: 60000, polling: 'raf' });
    const sharp = await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve(performance.now()))));
    return [shown, sharp];
  };
  let wholeRead = 0;
  let secondVisit = 0;
  for (let run = 0; run < RUNS; run++) {
    const context = await browser.newContext({ ...PHONE, locale: 'ja-JP', serviceWorkers: 'allow' });
    const page = await context.newPage();
    await throttle(context, page);
    const from = server.sent;
    await page.goto(server.url('/web/index.html'), { waitUntil: 'commit' });
    const [shown, sharp] = await timeFirstPage(page);
    firstPage.push(shown);
    firstSharp.push(sharp);
    if (run === 0) {
      // Reads on to the end (right to left: ArrowLeft goes forward).
      for (let i = 1; i < FRAMES; i++) {
        await page.keyboard.press('ArrowLeft');
        await page.waitForFunction((k) => document.querySelector(`#stage .pg-page[data-page="${k}"][data-loaded="1"]`),
          i, { timeout: 60000 });
      }
      await page.waitForTimeout(2000);
      wholeRead = server.sent - from;
      await page.evaluate(() => localStorage.clear());
      const again = server.sent;
      // The address names the last page read; the comic again from its start.
      await page.goto(server.url('/web/index.html'));
      await page.waitForFunction(() => document.querySelector('#stage .pg-page[data-page="0"][data-loaded="1"]'));
      for (let i = 1; i < FRAMES; i++) {
        await page.keyboard.press('ArrowLeft');
        await page.waitForFunction((k) => document.querySelector(`#stage .pg-page[data-page="${k}"][data-loaded="1"]`),
          i, { timeout: 60000 });
      }
      secondVisit = server.sent - again;
    }
    // The service worker in place with the reader and the first page kept:
    // a second visit, in a new tab on the same link.
    await page.evaluate(() => navigator.serviceWorker.ready);
    await page.waitForFunction(async () => {
      const kept = [];
      for (const key of await caches.keys()) kept.push(...(await (await caches.open(key)).keys()).map((r) => r.url));
      return ['/index.html', '/comic.json', '/reader.js', '/pictures.js'].every((f) => kept.some((u) => u.endsWith(f))) &&
        kept.some((u) => /\/pages\/0-/.test(u));
    }, null, { timeout: 60000, polling: 200 });
    // The first tab closed, as a reader comes back another day (at page 1).
    await page.evaluate(() => localStorage.clear());
    await page.close();
    const second = await context.newPage();
    await throttle(context, second);
    await second.goto(server.url('/web/index.html'), { waitUntil: 'commit' });
    const [shownAgain, sharpAgain] = await timeFirstPage(second);
    againPage.push(shownAgain);
    againSharp.push(sharpAgain);
    await second.close();
    await context.close();
  }
  let pictureBytes = 0;
  for (const name of await readdir(path.join(web, 'pages'))) pictureBytes += (await stat(path.join(web, 'pages', name))).size;
  const firstSmall = (await stat(path.join(web, JSON.parse(await readFile(path.join(web, 'comic.json'), 'utf8')).pages[0].small[0].src))).size;
  console.log(`${FRAMES} scanned-manga pages, phone 390 x 844 at dpr 3, link 1.6 Mbit/s down, 150 ms latency${GZIP ? ', text files gzipped' : ''}; ` +
    `first small picture ${(firstSmall / 1024).toFixed(0)} KiB, preloaded: ${preloaded}`);
  console.log(`  first page on screen: median ${median(firstPage).toFixed(0)} ms of ${RUNS} (${firstPage.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`  first page sharp (full picture): median ${median(firstSharp).toFixed(0)} ms (${firstSharp.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`  second visit, first page on screen: median ${median(againPage).toFixed(0)} ms (${againPage.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`  second visit, first page sharp: median ${median(againSharp).toFixed(0)} ms (${againSharp.map((t) => t.toFixed(0)).join(', ')})`);
  console.log(`  bytes served to read the whole comic: ${(wholeRead / 1024).toFixed(0)} KiB (${(wholeRead / 1024 / FRAMES).toFixed(0)} KiB a page; all pictures, full and small: ${(pictureBytes / 1024).toFixed(0)} KiB)`);
  console.log(`  bytes served on a second visit, read whole again: ${(secondVisit / 1024).toFixed(1)} KiB`);
} finally {
  await browser?.close();
  await server?.close();
  await rm(work, { recursive: true, force: true });
}
