// The web reader's pictures view while pictures are slow, missing or out of
// reach: what a person sees on the page itself. One Chromium, one
// publication of twelve manga frames, read on a phone held upright (390 x
// 844, touch, 3 device pixels a pixel, in Japanese) and on a desktop (1920 x
// 1080, in English). The server holds pictures back as a slow link does, a
// picture file is taken away as a host that did not get it all, and the
// network is cut off.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rename, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { encodePng } from './lib/png.mjs';
import { DESKTOP_DEVICE, PHONE_DEVICE, closeAll, launchChromium, openReader } from './lib/reader-browser.mjs';
import { hideBars } from './lib/reader-stage.mjs';
import { frameImages, shotOfBox } from './lib/screen-likeness.mjs';
import { installCli } from './lib/served-preview.mjs';
import { similarity } from './lib/ssim.mjs';
import { makeMangaFrames, publishWithPictures, servePublication } from './lib/web-pictures.mjs';

const DEVICES = [
  { name: 'phone 390 x 844', locale: 'ja-JP', options: PHONE_DEVICE },
  { name: 'desktop 1920 x 1080', locale: 'en-GB', options: DESKTOP_DEVICE },
];
// The picture of a page that the host lost (both its full and small files):
// one of the pages loaded ahead while the first is on screen.
const LOST = 2;
// A page never read before the network is cut off.
const UNREAD = 10;

let work, frames, images, pub, server, browser, meta;

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-loading-'));
  const cli = await installCli(path.join(work, 'program'));
  frames = await makeMangaFrames(path.join(work, 'frames'));
  images = frameImages(frames);
  pub = path.join(work, 'pub');
  meta = await publishWithPictures(cli, frames, pub);
  assert.ok(meta.pages.length >= 12);
  server = await servePublication(pub);
  browser = await launchChromium();
});

after(() => closeAll(browser, server, work));

const open = (device, { serviceWorkers = 'block' } = {}) =>
  openReader(browser, device.options, server.url('/web/index.html'), { locale: device.locale, serviceWorkers });

// The pages on the stage (one, or two side by side on a wide screen).
const onStage = (page) => page.evaluate(() => [...document.querySelectorAll('#stage .pg-page')].map((el) => Number(el.dataset.page)).sort((a, b) => a - b));

// Right to left: ArrowLeft goes on. Turns until page k (0-based) is on the
// stage; a page taller than the screen is walked down a step a key first.
async function turnTo(page, k) {
  const where = () => {
    const first = document.querySelector('#stage .pg-page');
    return `${first?.dataset.page} ${first?.getBoundingClientRect().top}`;
  };
  for (let keys = 0; ; keys++) {
    const at = await onStage(page);
    if (at.includes(k)) return at;
    assert.ok(keys < 40, `page ${k} never reached: ${at}`);
    const before = await page.evaluate(where);
    await page.keyboard.press(at[0] < k ? 'ArrowLeft' : 'ArrowRight');
    await page.waitForFunction(`(${where})() !== ${JSON.stringify(before)}`);
  }
}

// What is on screen inside page k's box: { box, image } in CSS pixels.
async function pageShot(page, k) {
  const box = await page.locator(`#stage .pg-page[data-page="${k}"]`).boundingBox();
  const { clip, image } = await shotOfBox(page, box);
  if (process.env.BRIXOLA_SHOTS) await writeFile(path.join(process.env.BRIXOLA_SHOTS, `loading-${Date.now()}.png`), encodePng(image));
  return { box, clip, image };
}

// The pixels of an image (or of a part of it) that satisfy `test(r, g, b)`.
function count(image, test, { x0 = 0, y0 = 0, x1 = image.width, y1 = image.height } = {}) {
  let n = 0;
  for (let y = Math.max(0, y0); y < Math.min(image.height, y1); y++) {
    for (let x = Math.max(0, x0); x < Math.min(image.width, x1); x++) {
      const o = (y * image.width + x) * 4;
      if (test(image.data[o], image.data[o + 1], image.data[o + 2])) n++;
    }
  }
  return n;
}
// The loading mark's colour (#e8a33d); the manga pages have none like it.
const markColour = (r, g, b) => r > 190 && g > 120 && g < 190 && b < 110;
const white = (r, g, b) => r > 235 && g > 235 && b > 235;

// The file of page k that a text names.
function namedIn(text, k) {
  const file = [...meta.pages[k].full, ...meta.pages[k].small].map((t) => t.src).find((src) => text.includes(src));
  assert.ok(file, `no picture of page ${k + 1} named in "${text}"`);
  return file;
}

// Takes a page's picture files away, as a host that never got them; gives them back.
async function losePictures(k) {
  const names = [...meta.pages[k].full, ...meta.pages[k].small].map((t) => path.join(pub, 'web', t.src));
  for (const n of names) await rename(n, `${n}.away`);
  return async () => { for (const n of names) await rename(`${n}.away`, n); };
}

for (const device of DEVICES) {
  const ja = device.locale.startsWith('ja');
  describe(`on a ${device.name}`, () => {
    test('nothing in yet: a dark page with a loading mark, never a white one; then the small picture, scaled, marked while the full one comes', async () => {
      const releaseSmall = server.hold(/\/pages\/0s-[0-9a-f]+\.webp$/);
      const releaseFull = server.hold(/\/pages\/0-[0-9a-f]+\.webp$/);
      const { context, page, errors } = await open(device);
      try {
        const first = page.locator('#stage .pg-page[data-page="0"]');
        await first.waitFor({ state: 'attached' });
        await page.waitForTimeout(300);
        await hideBars(page);
        const waiting = await pageShot(page, 0);
        const { width: w, height: h } = waiting.image;
        const all = w * h;
        assert.ok(count(waiting.image, white) < all * 0.05, `a white page while nothing is in: ${count(waiting.image, white)} of ${all}`);
        // The mark turns in the middle of the page.
        const middle = { x0: w / 2 - 40, y0: h / 2 - 40, x1: w / 2 + 40, y1: h / 2 + 40 };
        assert.ok(count(waiting.image, markColour, middle) > 30, 'a loading mark in the middle of the page');

        // The small picture is all a box of this size needs, or a stand-in for the full one.
        const needsFull = meta.pages[0].small[0].width < waiting.box.width * device.options.deviceScaleFactor;
        releaseSmall();
        await page.locator(`#stage .pg-page[data-page="0"][data-shown="${needsFull ? 'small' : 'full'}"]`).waitFor({ state: 'attached' });
        await page.waitForTimeout(200);
        const small = await pageShot(page, 0);
        // The small picture fills the page's box: it looks like the frame, blown up.
        const score = similarity(small.image, images[0]);
        assert.ok(score > 0.5, `the small picture on screen scores ${score.toFixed(3)} against the frame`);
        const src = await first.locator('img.pg-tile').first().evaluate((img) => new URL(img.currentSrc).pathname);
        assert.ok(src.endsWith(meta.pages[0].small[0].src), `${src}: the first page's small picture as comic.json names it`);
        const corner = { x0: small.image.width - 50, y0: small.image.height - 50 };
        if (needsFull) {
          assert.ok(count(small.image, markColour, corner) > 10, 'a loading mark in the corner while the full picture is held back');
          releaseFull();
          await page.locator('#stage .pg-page[data-page="0"][data-loaded="1"]').waitFor({ state: 'attached' });
          await page.waitForTimeout(200);
        }
        const sharp = await pageShot(page, 0);
        assert.equal(count(sharp.image, markColour), 0, 'no loading mark once the picture the page needs is in');
        assert.ok(similarity(sharp.image, images[0]) >= score, 'the full picture is at least as close to the frame');
        assert.deepEqual(errors, []);
      } finally {
        releaseSmall();
        releaseFull();
        await context.close();
      }
    });

    test('a lost picture: only its own page says so, naming the file; a page that loads shows no message', async () => {
      const restore = await losePictures(LOST);
      const { context, page, errors } = await open(device);
      try {
        await page.locator('#stage .pg-page[data-page="0"][data-loaded="1"]').waitFor({ state: 'attached' });
        // The page ahead has been asked for and failed by now; nothing about it shows on this one.
        const asked = new RegExp(`/pages/${LOST}s?-`);
        while (!server.requests.some((r) => asked.test(r))) await page.waitForTimeout(100);
        await page.waitForTimeout(500);
        assert.equal(await page.locator('.pg-note:visible, #message:visible').count(), 0, 'a message about a page not on screen');

        await turnTo(page, LOST);
        const note = page.locator(`#stage .pg-page[data-page="${LOST}"] .pg-note`);
        await note.waitFor({ state: 'visible' });
        // It names the picture the page needs at its size: the full one, or the small one where that is enough.
        const text = await note.innerText();
        const file = namedIn(text, LOST);
        assert.ok(text.includes(ja ? `「${file}」を読み込めませんでした` : `Could not load "${file}"`), text);
        await hideBars(page);
        const shot = await pageShot(page, LOST);
        const noteRed = (r, g, b) => Math.abs(r - 90) < 12 && Math.abs(g - 29) < 12 && Math.abs(b - 29) < 12;
        assert.ok(count(shot.image, noteRed) > 2000, 'the note stands on the page');
        assert.ok(count(shot.image, white) < shot.image.width * shot.image.height * 0.05, 'no white page behind it');
        assert.equal(count(shot.image, markColour), 0, 'no loading mark on a page that cannot load');

        const next = await turnTo(page, LOST + 1);
        assert.ok(!next.includes(LOST), `pages ${next} on screen`);
        await page.locator(`#stage .pg-page[data-page="${LOST + 1}"][data-shown]`).waitFor({ state: 'attached' });
        assert.equal(await page.locator('.pg-note:visible, #message:visible').count(), 0, 'the message stays after turning to a good page');
        assert.ok(!(await page.locator('body').innerText()).includes(file));
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
        await restore();
      }
    });

    test('offline: the page read last shows again, a page never read says it needs the network, and loads once back online', async () => {
      const { context, page, errors } = await open(device, { serviceWorkers: 'allow' });
      try {
        await page.evaluate(() => navigator.serviceWorker.ready);
        for (let k = 1; k <= 4; k++) {
          await turnTo(page, k);
          await page.locator(`#stage .pg-page[data-page="${k}"][data-loaded="1"]`).waitFor({ state: 'attached' });
        }
        // Pages 1-5 kept by the service worker.
        await page.waitForFunction(async () => {
          const names = new Set();
          for (const key of await caches.keys()) {
            for (const r of await (await caches.open(key)).keys()) {
              const m = /\/pages\/(\d+)-/.exec(r.url);
              if (m) names.add(m[1]);
            }
          }
          return [0, 1, 2, 3, 4].every((k) => names.has(String(k)));
        }, null, { timeout: 15000 });
        server.offline(true);
        await context.setOffline(true);
        // The address names page 5: the reload opens there without asking.
        await page.reload();
        await page.locator('#stage .pg-page[data-page="4"][data-loaded="1"]').waitFor({ state: 'attached' });
        await page.waitForTimeout(500);
        assert.equal(await page.locator('.pg-note:visible, #message:visible').count(), 0, 'a message over the page read last');

        await turnTo(page, UNREAD);
        const note = page.locator(`#stage .pg-page[data-page="${UNREAD}"] .pg-note`);
        await note.waitFor({ state: 'visible' });
        const text = await note.innerText();
        namedIn(text, UNREAD);
        assert.match(text, ja ? /オフラインです。.*ネットワークへの接続が必要です/ : /You are offline\..*needs the network/);

        await turnTo(page, 4);
        await page.locator('#stage .pg-page[data-page="4"][data-loaded="1"]').waitFor({ state: 'attached' });
        assert.equal(await page.locator('.pg-note:visible').count(), 0, 'the message stays on a page read before');

        await turnTo(page, UNREAD);
        await note.waitFor({ state: 'visible' });
        server.offline(false);
        await context.setOffline(false);
        try {
          await page.locator(`#stage .pg-page[data-page="${UNREAD}"][data-loaded="1"]`).waitFor({ state: 'attached' });
        } catch (e) {
          const html = await page.evaluate((k) => [navigator.onLine, document.querySelector(`.pg-page[data-page="${k}"]`).outerHTML], UNREAD);
          throw new Error(`${e.message}\n${html}`);
        }
        assert.equal(await page.locator('.pg-note:visible').count(), 0, 'the message stays once the page loads');
        assert.deepEqual(errors, []);
      } finally {
        server.offline(false);
        await context.close();
      }
    });
  });
}
