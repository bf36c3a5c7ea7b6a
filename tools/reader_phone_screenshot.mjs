// Makes docs/reader-phone.png, the README's picture of the web reader on a
// phone: twelve manga-like frames (make_sample_frames --manga) published with
// `brixola-cli publish --web`, served by `brixola-cli serve`, read in
// Chromium at 390 x 844 (touch, 3 device pixels a pixel) on page 2 with the
// bars shown, and saved at the screen's size in CSS pixels.
//
//   BRIXOLA_BUILD_DIR=build node tools/reader_phone_screenshot.mjs [OUT.png]
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromiumPath, loadPlaywright, sourceDir } from '../tests/e2e/lib/env.mjs';
import { CHROMIUM_ARGS } from '../tests/e2e/lib/harness.mjs';
import { installCli } from '../tests/e2e/lib/served-preview.mjs';
import { makeMangaFrames, publishWithPictures } from '../tests/e2e/lib/web-pictures.mjs';
import { startServe } from '../tests/e2e/lib/web-reader.mjs';

const out = path.resolve(process.argv[2] ?? path.join(sourceDir, 'docs', 'reader-phone.png'));
const work = await mkdtemp(path.join(tmpdir(), 'brixola-shot-'));
let browser;
let serve;
try {
  const cli = await installCli(path.join(work, 'program'));
  const frames = await makeMangaFrames(path.join(work, 'frames'));
  const pub = path.join(work, 'pub');
  await publishWithPictures(cli, frames, pub, { title: '星の見える丘' });
  serve = await startServe(cli, pub);
  const { chromium } = await loadPlaywright();
  browser = await chromium.launch({ executablePath: chromiumPath, headless: true, args: [...CHROMIUM_ARGS] });
  const context = await browser.newContext({
    viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true, locale: 'ja-JP',
  });
  const page = await context.newPage();
  await page.goto(serve.url);
  await page.locator('#stage .pg-page[data-page="0"][data-loaded="1"]').waitFor({ state: 'attached' });
  await page.keyboard.press('ArrowLeft');
  await page.locator('#stage .pg-page[data-page="1"][data-loaded="1"]').waitFor({ state: 'attached' });
  // Turning the page put the bars away; a tap in the middle brings them back.
  await page.touchscreen.tap(195, 422);
  await page.waitForFunction(() => !document.body.classList.contains('bars-hidden'));
  await page.waitForTimeout(500);
  await page.screenshot({ path: out, scale: 'css' });
  console.log(out);
} finally {
  await browser?.close();
  await serve?.stop();
  await rm(work, { recursive: true, force: true });
}
