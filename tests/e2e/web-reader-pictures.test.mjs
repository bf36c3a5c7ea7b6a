// The web reader's pictures view as people read with it: one Chromium, one
// publication of twelve manga frames (pages with lettering, a spread, a strip
// taller than a tile), read on a phone held upright and sideways, a tablet
// and a desktop. What is on screen is compared with the author's frame
// (structural similarity), so a blurry or blocky page fails as a wrong one.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { encodePng } from './lib/png.mjs';
import { PHONE_DEVICE as PHONE, closeAll, launchChromium, openReader } from './lib/reader-browser.mjs';
import { assertWhole, hideBars, onStage, showBars, waitForStage } from './lib/reader-stage.mjs';
import { frameImages, shownAndSource } from './lib/screen-likeness.mjs';
import { installCli } from './lib/served-preview.mjs';
import { scaleImage, similarity } from './lib/ssim.mjs';
import { swipe } from './lib/web-reader.mjs';
import {
  SHARP_ENOUGH, SPREAD, TALL, makeMangaFrames, publishWithPictures, republish, servePublication,
} from './lib/web-pictures.mjs';

const N = 12;
const SIDEWAYS = { viewport: { width: 844, height: 390 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
const TABLET = { viewport: { width: 820, height: 1180 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1440, height: 900 }, deviceScaleFactor: 1 };

let work, cli, frames, images, pub, server, browser, meta;
const url = (query = '') => server.url(`/web/index.html${query}`);

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-pictures-'));
  cli = await installCli(path.join(work, 'program'));
  frames = await makeMangaFrames(path.join(work, 'frames'));
  images = frameImages(frames);
  browser = await launchChromium();
  pub = path.join(work, 'pub');
  meta = await publishWithPictures(cli, frames, pub);
  server = await servePublication(pub);
});

after(() => closeAll(browser, server, work));

const open = (device, { locale = 'ja-JP', query = '' } = {}) =>
  openReader(browser, device, url(query), { locale, serviceWorkers: 'allow', gestures: true });

// The similarity of the screen inside a page's box to the frame it shows.
async function sharpness(page, box, frame) {
  const { shown, source } = await shownAndSource(page, box, frame);
  if (process.env.BRIXOLA_SHOTS) {
    const stem = path.join(process.env.BRIXOLA_SHOTS, `${Date.now()}`);
    await writeFile(`${stem}-shown.png`, encodePng(shown));
    await writeFile(`${stem}-frame.png`, encodePng(scaleImage(source, shown.width, shown.height)));
  }
  return similarity(shown, source);
}

async function assertSharp(page, pageIndex, what, source = images) {
  const box = (await onStage(page)).find((b) => b.page === pageIndex);
  const score = await sharpness(page, box, source[pageIndex]);
  assert.ok(score >= SHARP_ENOUGH, `${what}: page ${pageIndex + 1} scores ${score.toFixed(3)} against its frame`);
  return score;
}

// Keys on the strip until its box is where `done` says, one screenful at a time.
async function walkStrip(page, key, done) {
  for (let steps = 0; !done((await onStage(page))[0]); steps++) {
    assert.ok(steps < 10, `the strip never ends: ${JSON.stringify(await onStage(page))}`);
    await page.keyboard.press(key);
    await page.waitForTimeout(100);
  }
  assert.deepEqual((await onStage(page)).map((b) => b.page), [TALL]);
}

describe('on wider screens', () => {
  test('a phone held sideways (844 x 390): two pages side by side, right to left; the spread alone', async () => {
    const { context, page } = await open(SIDEWAYS);
    try {
      await waitForStage(page, [0], 'the cover alone');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [2, 1], 'pages 2 and 3, page 2 on the right');
      const [left, right] = await onStage(page);
      assert.ok(Math.abs(left.x + left.width - right.x) < 1, 'side by side, no gap');
      for (const b of [left, right]) assertWhole(b, SIDEWAYS.viewport, `page ${b.page + 1}`);
      await showBars(page);
      for (const id of ['#count', '#slider-count']) assert.equal(await page.locator(id).innerText(), `2–3 / ${N}`, id);
      await hideBars(page);
      await assertSharp(page, 1, 'sideways, right');
      await assertSharp(page, 2, 'sideways, left');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [3], 'page 4 alone before the spread');
      await page.touchscreen.tap(40, 200);
      await waitForStage(page, [SPREAD], 'the spread alone');
      assertWhole((await onStage(page))[0], SIDEWAYS.viewport, 'the spread');
    } finally {
      await context.close();
    }
  });

  test('a tablet (820 x 1180): the whole page sharp at start, taps right to left', async () => {
    const { context, page } = await open(TABLET);
    try {
      await waitForStage(page, [0], 'start');
      assertWhole((await onStage(page))[0], TABLET.viewport, 'page 1');
      await hideBars(page);
      await assertSharp(page, 0, 'tablet');
      await page.touchscreen.tap(60, 900);
      await waitForStage(page, [1], 'tap left');
      await page.touchscreen.tap(760, 900);
      await waitForStage(page, [0], 'tap right');
    } finally {
      await context.close();
    }
  });

  test('a desktop (1440 x 900), in English: two pages side by side, fitted whole or to the width, keys and labels', async () => {
    const { context, page, errors } = await open(DESKTOP, { locale: 'en-US' });
    try {
      await waitForStage(page, [0], 'start');
      assertWhole((await onStage(page))[0], DESKTOP.viewport, 'page 1');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [2, 1], 'ArrowLeft');
      const boxes = await onStage(page);
      for (const b of boxes) assertWhole(b, DESKTOP.viewport, `page ${b.page + 1}`);
      assert.ok(Math.abs(boxes[0].height - 900) < 1);
      await hideBars(page);
      await assertSharp(page, 1, 'desktop');
      await page.mouse.click(100, 450);
      await waitForStage(page, [3], 'a click on the left third');
      // Every control has a label and is reached by Tab.
      for (const id of ['#menu-button', '#fullscreen', '#slider']) {
        const label = await page.locator(id).evaluate((el) => el.getAttribute('aria-label') || el.textContent);
        assert.ok(label && label.trim(), `${id} has a label`);
      }
      const reached = new Set();
      for (let k = 0; k < 6; k++) {
        await page.keyboard.press('Tab');
        reached.add(await page.evaluate(() => document.activeElement?.id));
      }
      for (const id of ['menu-button', 'fullscreen', 'slider']) assert.ok(reached.has(id), `Tab reaches ${id}: ${[...reached]}`);
      await showBars(page);
      await page.locator('#menu-button').click();
      await page.getByRole('button', { name: 'Fit to width', exact: true }).click();
      await page.waitForFunction(() => Math.abs(document.querySelector('#stage').getBoundingClientRect().width - 1440) < 1);
      await page.goto(url()); // the comic's address, no page in it
      await page.locator('#resume').waitFor({ state: 'visible' });
      assert.equal(await page.locator('#resume-yes').innerText(), 'Go on');
      assert.equal(await page.locator('#resume-no').innerText(), 'Start over');
      await page.locator('#resume-no').click();
      // Fitted to the width, the last page is walked down before the end.
      await page.keyboard.press('End');
      for (let k = 0; k < 5 && !(await page.locator('#end').isVisible()); k++) {
        await page.keyboard.press('ArrowLeft');
        await page.waitForTimeout(100);
      }
      await page.locator('#end').waitFor({ state: 'visible' });
      assert.equal((await page.locator('#end-text').innerText()).trim(), 'The end');
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });
});

describe('on a slow link', () => {
  test('the first page shows from its small picture, the full one covers it in place, then the pages ahead load', async () => {
    // Full pictures of pages ahead; their small ones come early, beside the page on screen.
    const fullAhead = (r) => /\/pages\/[1-9]\d*-/.test(r);
    // The full picture of page 1 held back on the server: only its small one can arrive.
    const release = server.hold(/\/pages\/0-[0-9a-f]+\.webp$/);
    const from = server.requests.length;
    const { context, page, errors } = await open(PHONE);
    try {
      const first = '#stage .pg-page[data-page="0"]';
      await page.locator(`${first}[data-shown="small"]`).waitFor({ state: 'attached' });
      const shown = await page.evaluate((sel) => [...document.querySelectorAll(`${sel} img.pg-tile`)].map((img) => ({
        src: new URL(img.currentSrc || img.src).pathname, complete: img.complete, width: img.naturalWidth,
        opacity: getComputedStyle(img).opacity,
      })), first);
      const small = shown.filter((t) => /\/pages\/0s-/.test(t.src));
      assert.ok(small.length === 1 && small[0].complete && small[0].width <= 720, JSON.stringify(shown));
      assert.ok(shown.filter((t) => t !== small[0]).every((t) => t.opacity === '0'), `the full picture waits unseen: ${JSON.stringify(shown)}`);
      await hideBars(page);
      const [before] = await onStage(page);
      assertWhole(before, PHONE.viewport, 'page 1 from its small picture');
      await assertSharp(page, 0, 'from the small picture alone');
      const ahead = () => server.requests.slice(from).filter(fullAhead);
      assert.deepEqual(ahead(), [], 'no full picture of a page ahead is asked for before the page on screen is in');

      release();
      await page.locator(`${first}[data-loaded="1"]`).waitFor({ state: 'attached' });
      await page.waitForFunction((sel) => !document.querySelector(`${sel} img.pg-small`), first);
      const [after] = await onStage(page);
      assert.deepEqual(after, before, 'the full picture takes the small one\'s place');
      const src = await page.locator(`${first} img.pg-tile`).evaluate((img) => new URL(img.currentSrc).pathname);
      assert.match(src, /\/pages\/0-/);
      await assertSharp(page, 0, 'with the full picture');
      await page.waitForFunction(() => document.querySelector('#ahead .pg-page[data-page="3"][data-loaded="1"]'));
      const order = ahead().map((r) => Number(/\/pages\/(\d+)/.exec(r)[1]));
      assert.deepEqual(order.slice(0, 3), [1, 2, 3], `pages ahead in reading order: ${ahead()}`);
      assert.deepEqual(errors, []);
    } finally {
      release();
      await context.close();
    }
  });
});

describe('on a phone (390 x 844, touch, 3 device pixels a pixel)', () => {
  let phone;
  before(async () => { phone = await open(PHONE); });
  after(async () => { await phone.context.close(); });

  test('the first page whole and sharp on screen at start, with the comic\'s title and the page\'s alt text', async () => {
    const { page } = phone;
    await waitForStage(page, [0], 'start');
    assert.equal(await page.title(), 'テスト漫画');
    assert.equal(await page.locator('#title').textContent(), 'テスト漫画');
    assert.equal(await page.locator('#stage img.pg-tile').first().getAttribute('alt'), `ページ 1 / ${N}`);
    const [box] = await onStage(page);
    assertWhole(box, PHONE.viewport, 'page 1');
    assert.ok(Math.abs(box.width - 390) < 1, `page 1 is ${box.width} wide`);
    await hideBars(page);
    await assertSharp(page, 0, 'at start');
  });

  test('right to left: a tap on the left third, a swipe to the right and ArrowLeft go on; the end screen; and back', async () => {
    const { page, cdp } = phone;
    const forward = [
      ['tap left', () => page.touchscreen.tap(40, 600)],
      ['swipe right', () => swipe(page, cdp, 60, 600, 330, 610)],
      ['ArrowLeft', () => page.keyboard.press('ArrowLeft')],
    ];
    for (let k = 1; k < N; k++) {
      const [name, act] = forward[k % forward.length];
      await act();
      await waitForStage(page, [k], `${name} from page ${k}`);
      if (k === SPREAD) {
        const [box] = await onStage(page);
        assertWhole(box, PHONE.viewport, `page ${k + 1}`);
        await assertSharp(page, k, 'the spread, whole across the screen');
      }
      if (k === TALL) {
        assert.equal(await page.locator(`#stage .pg-page[data-page="${TALL}"] img.pg-tile:not(.pg-under)`).count(), 2, 'the strip in two tiles');
        // Too tall for the phone's shape: across the width, walked down before the next page.
        assert.ok(Math.abs((await onStage(page))[0].width - PHONE.viewport.width) < 1);
        await assertSharp(page, k, 'the tall strip, its top across the screen');
        await walkStrip(page, 'ArrowLeft', (box) => box.y + box.height <= PHONE.viewport.height + 1);
      }
    }
    await page.touchscreen.tap(40, 600);
    await page.locator('#end').waitFor({ state: 'visible' });
    assert.equal((await page.locator('#end-text').innerText()).trim(), 'おわり');
    await page.locator('#end-first').tap();
    await page.locator('#end').waitFor({ state: 'hidden' });
    await waitForStage(page, [0], 'the end screen\'s button');

    await page.keyboard.press('End');
    await waitForStage(page, [N - 1], 'End');
    const backward = [
      ['tap right', () => page.touchscreen.tap(350, 600)],
      ['swipe left', () => swipe(page, cdp, 330, 600, 60, 590)],
      ['ArrowRight', () => page.keyboard.press('ArrowRight')],
    ];
    for (let k = N - 2; k >= N - 5; k--) {
      const [name, act] = backward[k % backward.length];
      await act();
      await waitForStage(page, [k], `${name} back to page ${k + 1}`);
      // Back into the strip at its bottom, and up it.
      if (k === TALL) await walkStrip(page, 'ArrowRight', (box) => box.y >= -1);
    }
  });

  test('pinch and double tap zoom the page, up to 4 times, and never turn it', async () => {
    const { page, cdp } = phone;
    await page.keyboard.press('Home');
    await waitForStage(page, [0], 'Home');
    const width = async () => (await onStage(page))[0].width;
    const touch = (type, points) => cdp.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({ x, y, id, radiusX: 2, radiusY: 2, force: 1 })),
    });
    const pinch = async (from, to) => {
      await touch('touchStart', [[195 - from, 420], [195 + from, 420]]);
      for (let k = 1; k <= 6; k++) {
        const d = from + ((to - from) * k) / 6;
        await touch('touchMove', [[195 - d, 420], [195 + d, 420]]);
      }
      await touch('touchEnd', []);
    };
    await pinch(40, 170);
    await page.waitForTimeout(400);
    const zoomed = await width();
    assert.ok(zoomed > 390 * 3 && zoomed <= 390 * 4 + 1, `pinched out: ${zoomed} wide`);
    await pinch(20, 190);
    await page.waitForTimeout(400);
    assert.ok(Math.abs((await width()) - 390 * 4) < 1, 'at most 4 times');
    // The zoomed picture is as sharp as the page: the full picture drawn at its size.
    await hideBars(page);
    const [box] = await onStage(page);
    const score = await sharpness(page, box, images[0]);
    assert.ok(score >= SHARP_ENOUGH, `zoomed: ${score.toFixed(3)}`);
    // A swipe pans a zoomed page instead of turning it.
    await swipe(page, cdp, 60, 600, 330, 610);
    await page.waitForTimeout(400);
    assert.deepEqual((await onStage(page)).map((b) => b.page), [0]);
    await pinch(190, 10);
    await page.waitForTimeout(400);
    assert.ok(Math.abs((await width()) - 390) < 1, 'pinched back to the fit');
    assert.deepEqual((await onStage(page)).map((b) => b.page), [0], 'no pinch turns the page');

    await page.touchscreen.tap(100, 400);
    await page.touchscreen.tap(100, 400);
    await page.waitForFunction(() => document.querySelector('#stage .pg-page').getBoundingClientRect().width > 900);
    assert.ok(Math.abs((await width()) - 390 * 2.5) < 1);
    await page.touchscreen.tap(100, 400);
    await page.touchscreen.tap(100, 400);
    await page.waitForFunction(() => document.querySelector('#stage .pg-page').getBoundingClientRect().width < 400);
    assert.deepEqual((await onStage(page)).map((b) => b.page), [0], 'no double tap turns the page');
  });

  test('a tap in the middle shows and hides the bars, a page turned puts them away; the slider says "i / n" and jumps', async () => {
    const { page } = phone;
    const hidden = () => page.evaluate(() => document.body.classList.contains('bars-hidden'));
    const before = await hidden();
    await page.touchscreen.tap(195, 500);
    await page.waitForFunction((b) => document.body.classList.contains('bars-hidden') !== b, before);
    await page.touchscreen.tap(195, 500);
    await page.waitForFunction((b) => document.body.classList.contains('bars-hidden') === b, before);
    if (await hidden()) await page.touchscreen.tap(195, 500);
    await page.locator('#footer').waitFor({ state: 'visible' });
    // A tap on the left third turns to the next page and both bars leave
    // the screen, so nothing lies over the page's top and bottom.
    const [at] = (await onStage(page)).map((b) => b.page);
    await page.touchscreen.tap(30, 500);
    await waitForStage(page, [at + 1], 'a tap forward with the bars shown');
    await page.waitForFunction(() => document.querySelector('#bar').getBoundingClientRect().bottom <= 0
      && document.querySelector('#footer').getBoundingClientRect().top >= window.innerHeight);
    await showBars(page);
    assert.equal(await page.locator('#slider').getAttribute('aria-label'), 'ページ');
    await page.locator('#slider').fill('6');
    await waitForStage(page, [5], 'the slider at 6');
    assert.equal(await page.locator('#slider-count').textContent(), `6 / ${N}`);
  });

  test('opened again, it offers to go on with two labelled buttons, and the offer takes the taps while it is open', async () => {
    const { page } = phone;
    await page.goto(url()); // the comic's address, no page in it
    const box = page.locator('#resume');
    await box.waitFor({ state: 'visible' });
    assert.match(await page.locator('#resume-text').innerText(), new RegExp(`6 / ${N}`));
    assert.equal(await page.locator('#resume-yes').innerText(), '続きから');
    assert.equal(await page.locator('#resume-no').innerText(), '最初から');
    for (const id of ['#resume-yes', '#resume-no']) assert.ok((await page.locator(id).boundingBox()).width > 40, id);
    // Left unanswered, the offer keeps the place: a reload offers it again.
    await page.reload();
    await box.waitFor({ state: 'visible' });
    assert.match(await page.locator('#resume-text').innerText(), new RegExp(`6 / ${N}`));
    assert.equal(new URL(page.url()).hash, '', 'the address names no page under the offer');
    await page.touchscreen.tap(40, 780);
    await page.keyboard.press('ArrowLeft');
    await page.waitForTimeout(500);
    assert.ok(await box.isVisible());
    assert.deepEqual((await onStage(page)).map((b) => b.page), [0], 'nothing turned under the offer');
    await page.locator('#resume-yes').tap();
    await waitForStage(page, [5], 'going on');
  });

  test('the menu: "左から右" turns the other way and is remembered; "縦スクロール" one page below the other', async () => {
    const { page } = phone;
    const choose = async (text) => {
      await showBars(page);
      await page.locator('#menu-button').tap();
      await page.getByRole('button', { name: text, exact: true }).tap();
      await page.locator('#menu').waitFor({ state: 'hidden' });
    };
    await choose('左から右');
    await page.touchscreen.tap(350, 600);
    await waitForStage(page, [6], 'tap right, left to right');
    await page.keyboard.press('ArrowRight');
    await waitForStage(page, [7], 'ArrowRight, left to right');
    await page.keyboard.press('ArrowLeft');
    await waitForStage(page, [6], 'ArrowLeft, left to right');
    await page.goto(url()); // the comic's address, no page in it
    await page.locator('#resume-no').tap();
    await waitForStage(page, [0], 'starting over');
    await page.keyboard.press('ArrowRight');
    await waitForStage(page, [1], 'ArrowRight after a reload');

    await choose('縦スクロール');
    await page.waitForFunction(() => document.body.classList.contains('pg-vertical'));
    const tops = await page.evaluate(() => [...document.querySelectorAll('#column .pg-page')].slice(0, 3).map((el) => {
      const r = el.getBoundingClientRect();
      return [Number(el.dataset.page), Math.round(r.top + document.getElementById('view').scrollTop), Math.round(r.width)];
    }));
    assert.deepEqual(tops.map((t) => t[0]), [0, 1, 2]);
    assert.ok(tops[0][1] < tops[1][1] && tops[1][1] < tops[2][1], JSON.stringify(tops));
    assert.equal(tops[0][2], 390);
    // Scrolling down the column puts the bars away; a tap in the middle brings them back.
    await showBars(page);
    const at = await page.evaluate(() => document.getElementById('view').scrollTop);
    await page.mouse.wheel(0, 300);
    await page.waitForFunction(() => document.querySelector('#bar').getBoundingClientRect().bottom <= 0
      && document.querySelector('#footer').getBoundingClientRect().top >= window.innerHeight);
    await showBars(page);
    // The slider scrolls the column itself and keeps its bar on screen.
    await page.locator('#slider').fill('5');
    await page.waitForFunction(() => Math.abs(document.querySelector('#column .pg-page[data-page="4"]').getBoundingClientRect().top) < 2);
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => document.body.classList.contains('bars-hidden')), false, 'the slider keeps its bar');
    await page.locator('#slider').blur();
    await page.evaluate((top) => { document.getElementById('view').scrollTop = top; }, at);
    await page.waitForTimeout(200);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => {
      const el = document.querySelector('#column .pg-page[data-page="2"]');
      return Math.abs(el.getBoundingClientRect().top) < 2;
    });
    await choose('右から左');
    await page.keyboard.press('Home');
    await waitForStage(page, [0], 'right to left again');
  });

  test('after a read through, opened again with the network cut off, it reads the comic', async () => {
    const { page } = phone;
    await page.evaluate(() => navigator.serviceWorker.ready);
    for (let k = 1; k < N; k++) {
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [k], 'reading through');
      if (k === TALL) await walkStrip(page, 'ArrowLeft', (box) => box.y + box.height <= PHONE.viewport.height + 1);
    }
    // Every page the reader showed is kept.
    await page.waitForFunction(async (n) => {
      const names = new Set();
      for (const key of await caches.keys()) {
        for (const r of await (await caches.open(key)).keys()) {
          const m = /\/pages\/(\d+)/.exec(r.url);
          if (m) names.add(m[1]);
        }
      }
      return names.size >= n;
    }, N, { timeout: 15000 });
    server.offline(true);
    try {
      await page.goto(url()); // the comic's address, no page in it
      await page.locator('#resume-no').tap();
      await waitForStage(page, [0], 'offline start');
      await hideBars(page);
      await assertSharp(page, 0, 'offline');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [1], 'offline, the next page');
      await page.keyboard.press('End');
      await waitForStage(page, [N - 1], 'offline, the last page');
    } finally {
      server.offline(false);
    }
  });

  test('the mobile data view is on the menu and reads the chunks', async () => {
    const { page } = phone;
    await showBars(page);
    await page.locator('#menu-button').tap();
    const link = page.getByRole('link', { name: '携帯版で見る' });
    await link.tap();
    await page.waitForURL(/view=mobile/);
    await page.locator('canvas[data-frame="0"][data-decoded="1"]').waitFor({ state: 'attached' });
    assert.equal(await page.locator('.pg-page').count(), 0);
  });

  test('a second publication into the same folder shows after one reload; a missing picture is named on its page', async () => {
    const { page } = phone;
    const order = [...frames.keys()].reverse();
    const secondImages = frameImages(order.map((i) => frames[i]));
    // Its 9th page (frame 3) did not reach the host.
    const next = await republish(cli, frames, pub, { order, title: '第二版', missing: [8] });
    assert.notEqual(next.version, meta.version);
    await page.goto(url());
    await page.reload();
    await page.waitForFunction(() => document.title === '第二版');
    // Published again into its folder, the comic keeps its readers' places.
    await page.locator('#resume').waitFor({ state: 'visible' });
    assert.match(await page.locator('#resume-text').innerText(), new RegExp(`${N} / ${N}`));
    await page.locator('#resume-no').tap();
    await waitForStage(page, [0], 'the second publication');
    const src = await page.locator('#stage img.pg-tile').first().evaluate((img) => new URL(img.currentSrc).pathname);
    assert.ok(next.pages[0].full.concat(next.pages[0].small).some((t) => src.endsWith(t.src)), src);
    await hideBars(page);
    await assertSharp(page, 0, 'second publication', secondImages);

    await showBars(page);
    await page.locator('#slider').fill('9');
    const note = page.locator('#stage .pg-page[data-page="8"] .pg-note');
    await note.waitFor({ state: 'visible' });
    assert.match(await note.innerText(), /「pages\/8s?-[0-9a-f]{16}\.webp」を読み込めませんでした/);
    assert.equal(await page.locator('#message').isVisible(), false);
    assert.deepEqual(phone.errors, []);
  });
});
