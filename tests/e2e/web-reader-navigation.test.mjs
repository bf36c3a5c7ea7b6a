// Finding one's way in the web reader's pictures view, as people read: a
// colour comic of fourteen pages with a title banner, a spread and a
// webtoon strip, on a phone (390 x 844, touch) and a desktop (1920 x 1080).
// The strip is walked down, never paired; the banner stands whole and
// alone; the end screen is left the way a page is; a rotation keeps the
// page; the wheel scrolls and turns; the address names the page; the place
// read is kept per publication; a page opened as a file says what to do.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { DESKTOP_DEVICE as HD, PHONE_DEVICE as PHONE, closeAll, launchChromium, openReader } from './lib/reader-browser.mjs';
import { assertWhole, hideBars, onStage, showBars, waitForStage } from './lib/reader-stage.mjs';
import { makeSampleFrames } from './lib/sample-frames.mjs';
import { frameImages, likeness } from './lib/screen-likeness.mjs';
import { installCli } from './lib/served-preview.mjs';
import { swipe } from './lib/web-reader.mjs';
import { publishWithPictures, servePublication } from './lib/web-pictures.mjs';

const A4 = '1240x1754';
// Page 2 a title banner, page 5 a spread, page 8 a strip seven screens tall on a phone.
const SIZES = [A4, '1240x330', A4, A4, '2480x1754', A4, A4, '800x5600', A4, A4, A4, A4, A4, A4];
const N = SIZES.length;
const BANNER = 1;
const SPREAD = 4;
const TALL = 7;
const TITLE = '道しるべ';
// A picture on screen at least this similar to its part of the author's frame is that part.
const LOOKS_LIKE = 0.8;

let work, cli, frames, images, pub, server, browser;
const url = (hash = '', folder = '') => server.url(`${folder}/web/index.html${hash}`);

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-navigation-'));
  cli = await installCli(path.join(work, 'program'));
  frames = await makeSampleFrames(path.join(work, 'frames'), N, SIZES);
  images = frameImages(frames);
  pub = path.join(work, 'pub');
  await mkdir(pub);
  await publishWithPictures(cli, frames, pub, { title: TITLE });
  server = await servePublication(pub);
  browser = await launchChromium();
});

after(() => closeAll(browser, server, work));

const open = (device, address = url(), { locale = 'ja-JP' } = {}) => openReader(browser, device, address, { locale, gestures: true });

async function assertShows(page, index, what) {
  const box = (await onStage(page)).find((b) => b.page === index);
  assert.ok(box, `${what}: page ${index + 1} is not on the stage`);
  const score = await likeness(page, box, images[index]);
  assert.ok(score >= LOOKS_LIKE, `${what}: page ${index + 1} on screen scores ${score.toFixed(3)} against its frame`);
}

const visibleCount = (page) => page.locator('#count').textContent();

// The slider moved to page k (from 1), as a finger leaves it, the keyboard left where it was.
const jump = (page, k) => page.locator('#slider').evaluate((slider, value) => {
  slider.value = value;
  slider.dispatchEvent(new Event('input', { bubbles: true }));
}, String(k));

// The likeness of the column's page `index` on screen to its frame.
async function assertColumnShows(page, index, what) {
  const box = await page.locator(`#column .pg-page[data-page="${index}"]`).boundingBox();
  const score = await likeness(page, box, images[index]);
  assert.ok(score >= LOOKS_LIKE, `${what}: page ${index + 1} on screen scores ${score.toFixed(3)} against its frame`);
}

describe('on a desktop (1920 x 1080)', () => {
  test('the banner whole and alone, the pages after it paired again, the strip walked down by Space, never paired', async () => {
    const { context, page, errors } = await open(HD);
    try {
      await waitForStage(page, [0], 'start');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [BANNER], 'the banner alone');
      const [banner] = await onStage(page);
      assertWhole(banner, HD.viewport, 'the banner');
      assert.ok(Math.abs(banner.width - 1920) < 1, `the banner across the screen: ${banner.width}`);
      await hideBars(page);
      await assertShows(page, BANNER, 'the banner');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [3, 2], 'pages 3 and 4 side by side after the banner');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [SPREAD], 'the spread');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [6, 5], 'pages 6 and 7');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [TALL], 'the strip alone');

      // Fitted to a column's width, centred, its top first.
      let [strip] = await onStage(page);
      assert.ok(Math.abs(strip.width - 900) < 1 && Math.abs(strip.x - 510) < 1, JSON.stringify(strip));
      assert.ok(Math.abs(strip.y) < 1 && strip.height > 6000, JSON.stringify(strip));
      await assertShows(page, TALL, 'the top of the strip');
      const tops = [strip.y];
      for (let k = 0; k < 12; k++) {
        await page.keyboard.press('Space');
        await page.waitForTimeout(150);
        const stage = await onStage(page);
        if (stage[0].page !== TALL) break;
        [strip] = stage;
        tops.push(strip.y);
        if (k === 2) await assertShows(page, TALL, 'the strip, two screens down');
      }
      await waitForStage(page, [9, 8], 'the pages after the strip');
      assert.ok(tops.length >= 6, `walked in ${tops.length} screens: ${tops}`);
      for (let k = 1; k < tops.length; k++) {
        const step = tops[k - 1] - tops[k];
        assert.ok(step > 0 && step < 1080, `screen ${k}: moved ${step}`);
      }
      assert.ok(Math.abs(tops.at(-1) + strip.height - 1080) < 1, `the strip's bottom on screen before the turn: ${tops}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('the wheel: a notch turns an ordinary page, scrolls the strip and turns at its ends; Ctrl+wheel zooms', async () => {
    const { context, page } = await open(HD);
    try {
      await waitForStage(page, [0], 'start');
      await page.mouse.move(960, 540);
      await page.mouse.wheel(0, 100);
      await waitForStage(page, [BANNER], 'a notch down');
      await page.waitForTimeout(400);
      await page.mouse.wheel(0, -100);
      await waitForStage(page, [0], 'a notch up');

      await jump(page, TALL + 1);
      await waitForStage(page, [TALL], 'the strip');
      await page.waitForTimeout(400);
      const y0 = (await onStage(page))[0].y;
      await page.mouse.wheel(0, 300);
      await page.waitForFunction((y) => Math.abs(document.querySelector('#stage .pg-page').getBoundingClientRect().y - (y - 300)) < 1, y0);
      // Up at its top: back to the page before.
      await page.waitForTimeout(400);
      await page.mouse.wheel(0, -300);
      await page.waitForTimeout(400);
      assert.deepEqual((await onStage(page)).map((b) => b.page), [TALL], 'the stream that scrolled does not turn');
      await page.mouse.wheel(0, -100);
      await waitForStage(page, [6, 5], 'a notch up at the strip\'s top');

      // Ctrl+wheel zooms the page, and turns nothing.
      const before = (await onStage(page))[0].width;
      await page.keyboard.down('Control');
      await page.mouse.wheel(0, -200);
      await page.keyboard.up('Control');
      await page.waitForFunction((w) => document.querySelector('#stage .pg-page').getBoundingClientRect().width > w * 1.5, before);
      assert.deepEqual((await onStage(page)).map((b) => b.page), [6, 5]);
    } finally {
      await context.close();
    }
  });

  test('"縦スクロール": Space moves a screen less an overlap, nothing of the strip skipped; the last page reaches the top', async () => {
    const { context, page } = await open(HD);
    try {
      await waitForStage(page, [0], 'start');
      await page.locator('#menu-button').click();
      await page.getByRole('button', { name: '縦スクロール', exact: true }).click();
      await page.waitForFunction(() => document.body.classList.contains('pg-vertical'));
      await jump(page, TALL + 1);
      await page.waitForFunction((i) => Math.abs(document.querySelector(`#column .pg-page[data-page="${i}"]`).getBoundingClientRect().top) < 2, TALL);
      await page.locator('#view').focus();
      const scrollTop = () => page.evaluate(() => document.getElementById('view').scrollTop);
      const height = await page.evaluate(() => document.getElementById('view').clientHeight);
      for (const [key, sign] of [['Space', 1], ['PageDown', 1], ['PageUp', -1], ['Shift+Space', -1]]) {
        const from = await scrollTop();
        await page.keyboard.press(key);
        await page.waitForFunction((f) => document.getElementById('view').scrollTop !== f, from);
        await page.waitForTimeout(300);
        const moved = (await scrollTop()) - from;
        assert.ok(sign * moved > height * 0.85 && sign * moved < height, `${key} moved ${moved} of ${height}`);
      }
      await page.waitForTimeout(300);
      assert.equal(await visibleCount(page), `${TALL + 1} / ${N}`);

      // Scrolled down to the end: the last page, taller than the screen here, is counted.
      await page.mouse.move(960, 540);
      for (let k = 0; k < 40; k++) await page.mouse.wheel(0, 2000);
      await page.waitForFunction((text) => document.getElementById('count').textContent === text, `${N} / ${N}`);
      // Space at the bottom of the column shows the end screen.
      await page.keyboard.press('Space');
      await page.locator('#end').waitFor({ state: 'visible' });
      await page.keyboard.press('Shift+Space');
      await page.locator('#end').waitFor({ state: 'hidden' });
      assert.equal(await visibleCount(page), `${N} / ${N}`);
    } finally {
      await context.close();
    }
  });

  test('"#12" opens page 12 before any offer to go on; the address follows the page read without history', async () => {
    const { context, page } = await open(HD);
    try {
      await waitForStage(page, [0], 'start');
      for (let k = 0; k < 3; k++) await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [SPREAD], 'the spread');
      assert.equal(new URL(page.url()).hash, `#${SPREAD + 1}`);
      const length = await page.evaluate(() => history.length);
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [6, 5], 'pages 6 and 7');
      assert.equal(new URL(page.url()).hash, '#6');
      assert.equal(await page.evaluate(() => history.length), length, 'no history entry a page');

      // A link to page 12 in another tab, with a place to go on from saved: page 12, no offer.
      const linked = await context.newPage();
      await linked.goto(url('#12'));
      await waitForStage(linked, [11, 10], 'page 12 beside page 11');
      await linked.waitForTimeout(500);
      assert.equal(await linked.locator('#resume').isVisible(), false);
      assert.equal(await linked.locator('#count').textContent(), `11–12 / ${N}`);
      assert.equal(new URL(linked.url()).hash, '#12');
      await hideBars(linked);
      await assertShows(linked, 11, 'page 12');
      // A fragment typed later turns to its page.
      await linked.evaluate(() => { location.hash = '#3'; });
      await waitForStage(linked, [3, 2], 'page 3 after "#3"');
      assert.equal(new URL(linked.url()).hash, '#3');
      // Without a fragment, the offer to go on.
      const plain = await context.newPage();
      await plain.goto(url());
      await plain.locator('#resume').waitFor({ state: 'visible' });
    } finally {
      await context.close();
    }
  });
});

describe('on a phone (390 x 844, touch, 3 device pixels a pixel)', () => {
  let phone;
  before(async () => { phone = await open(PHONE); });
  after(async () => { await phone.context.close(); });

  test('the strip fitted to the width and walked down by taps, its parts on screen; back lands on its bottom', async () => {
    const { page } = phone;
    await waitForStage(page, [0], 'start');
    await jump(page, TALL);
    await waitForStage(page, [TALL - 1], 'the page before the strip');
    await hideBars(page);
    await page.touchscreen.tap(40, 600);
    await waitForStage(page, [TALL], 'the strip');
    let [strip] = await onStage(page);
    assert.ok(Math.abs(strip.width - 390) < 1 && Math.abs(strip.y) < 1, JSON.stringify(strip));
    await assertShows(page, TALL, 'the top of the strip');
    let steps = 0;
    while (strip.page === TALL) {
      assert.ok(++steps < 12, 'the strip never ends');
      const y = strip.y;
      await page.touchscreen.tap(40, 600);
      await page.waitForFunction(([prev, tall]) => {
        const el = document.querySelector('#stage .pg-page');
        return Number(el.dataset.page) !== tall || Math.abs(el.getBoundingClientRect().y - prev) > 1;
      }, [y, TALL]);
      await page.waitForTimeout(250);
      [strip] = await onStage(page);
      if (strip.page === TALL) {
        assert.ok(y - strip.y > 0 && y - strip.y < 844, `a step of ${y - strip.y}`);
        if (steps === 3) await assertShows(page, TALL, 'the middle of the strip');
      }
    }
    assert.ok(steps >= 4, `walked in ${steps} taps`);
    await waitForStage(page, [TALL + 1], 'the page after the strip');
    await page.touchscreen.tap(350, 600);
    await waitForStage(page, [TALL], 'back to the strip');
    [strip] = await onStage(page);
    assert.ok(Math.abs(strip.y + strip.height - 844) < 1, `back at the strip's bottom: ${JSON.stringify(strip)}`);
    await assertShows(page, TALL, 'the bottom of the strip');
  });

  test('the end screen is left by a back swipe, and by a back tap, to the last page', async () => {
    const { page, cdp } = phone;
    await page.keyboard.press('End');
    await waitForStage(page, [N - 1], 'End');
    await page.touchscreen.tap(40, 600);
    await page.locator('#end').waitFor({ state: 'visible' });
    assert.equal((await page.locator('#end-text').innerText()).trim(), 'おわり');
    // Right to left: the page is pulled to the left to go back.
    await swipe(page, cdp, 330, 600, 60, 590);
    await page.locator('#end').waitFor({ state: 'hidden' });
    await waitForStage(page, [N - 1], 'a back swipe from the end screen');
    await hideBars(page);
    await assertShows(page, N - 1, 'the last page after the end screen');
    await page.touchscreen.tap(40, 600);
    await page.locator('#end').waitFor({ state: 'visible' });
    await page.touchscreen.tap(350, 600);
    await page.locator('#end').waitFor({ state: 'hidden' });
    await waitForStage(page, [N - 1], 'a back tap from the end screen');
  });

  test('"縦スクロール": scrolled to the end, the last page (shorter than the screen) stands at the top and is counted', async () => {
    const { page } = phone;
    await showBars(page);
    await page.locator('#menu-button').tap();
    await page.getByRole('button', { name: '縦スクロール', exact: true }).tap();
    await page.waitForFunction(() => document.body.classList.contains('pg-vertical'));
    await page.mouse.move(195, 500);
    for (let k = 0; k < 40; k++) await page.mouse.wheel(0, 2000);
    await page.waitForFunction((last) => {
      const top = document.querySelector(`#column .pg-page[data-page="${last}"]`).getBoundingClientRect().top;
      return Math.abs(top) < 2 && document.getElementById('count').textContent === `${last + 1} / ${last + 1}`;
    }, N - 1);
    await page.waitForTimeout(300);
    await assertColumnShows(page, N - 1, 'the last page at the top of the column');
    // "#9" from there: page 9 at the top of the column.
    await page.evaluate(() => { location.hash = '#9'; });
    await page.waitForFunction(() => Math.abs(document.querySelector('#column .pg-page[data-page="8"]').getBoundingClientRect().top) < 2);
    await showBars(page);
    await page.locator('#menu-button').tap();
    await page.getByRole('button', { name: '右から左', exact: true }).tap();
    await waitForStage(page, [8], 'back to pages at page 9');
  });

  test('a rotation keeps the page in view: page 7 sideways beside page 6, and page 7 again upright', async () => {
    const { page } = phone;
    await jump(page, 7);
    await waitForStage(page, [6], 'page 7');
    await page.setViewportSize({ width: 844, height: 390 });
    await waitForStage(page, [6, 5], 'sideways: pages 6 and 7');
    await page.setViewportSize(PHONE.viewport);
    await waitForStage(page, [6], 'upright again: page 7');
    await hideBars(page);
    await assertShows(page, 6, 'page 7 after the rotation');
    assert.equal(new URL(page.url()).hash, '#7');
    assert.deepEqual(phone.errors, []);
  });
});

describe('the place read is kept per publication', () => {
  test('a republication into the same folder keeps it; another comic of the same title has its own', async () => {
    const other = path.join(pub, 'other');
    await mkdir(other);
    await publishWithPictures(cli, frames.slice(0, N), other, { title: TITLE });
    const { context, page } = await open(PHONE);
    try {
      await waitForStage(page, [0], 'start');
      for (let k = 1; k <= 4; k++) {
        await page.keyboard.press('ArrowLeft');
        await waitForStage(page, [k], `page ${k + 1}`);
      }
      // The same title, the same number of pages, another folder: nothing to go on from.
      await page.goto(url('', '/other'));
      await waitForStage(page, [0], 'the other comic');
      await page.waitForTimeout(500);
      assert.equal(await page.locator('#resume').isVisible(), false, 'the other comic offers the first one\'s place');

      await publishWithPictures(cli, frames, pub, { title: `${TITLE} 第二版` });
      await page.goto(url());
      await page.locator('#resume').waitFor({ state: 'visible' });
      assert.match(await page.locator('#resume-text').innerText(), new RegExp(`5 / ${N}`));
      await page.locator('#resume-yes').tap();
      await waitForStage(page, [4], 'going on after the republication');
    } finally {
      await context.close();
    }
  });

  // The publication's id reaches comic.json with the publish side of this
  // work; until then the place is kept by the folder (the test above).
  test('a republication keeps comic.json\'s id, the key of the place read', async (t) => {
    const first = JSON.parse(await readFile(path.join(pub, 'web', 'comic.json'), 'utf8'));
    if (!('id' in first)) {
      t.skip('comic.json has no id yet: the publish does not write one in this build');
      return;
    }
    assert.match(first.id, /^[0-9a-f]{16}$/);
    const again = await publishWithPictures(cli, frames, pub, { title: TITLE });
    assert.equal(again.id, first.id);
    const elsewhere = JSON.parse(await readFile(path.join(pub, 'other', 'web', 'comic.json'), 'utf8'));
    assert.notEqual(elsewhere.id, first.id, 'another folder, another publication');
    const { context, page } = await open(HD);
    try {
      await waitForStage(page, [0], 'start');
      await page.keyboard.press('ArrowLeft');
      await waitForStage(page, [BANNER], 'page 2');
      const keys = await page.evaluate(() => Object.keys(localStorage));
      assert.ok(keys.some((k) => k.startsWith(`brixola-reader:${first.id}`)), `kept under the id: ${keys}`);
    } finally {
      await context.close();
    }
  });
});

describe('opened as a file', () => {
  for (const [locale, lead] of [['ja-JP', 'このコミックはサーバーから開いてください'], ['en-US', 'Open this comic from a server']]) {
    test(`the page says how to serve it (${locale})`, async () => {
      const file = pathToFileURL(path.join(pub, 'web', 'index.html')).href;
      const { context, page } = await open(PHONE, file, { locale });
      try {
        const notice = page.locator('#file-notice');
        await notice.waitFor({ state: 'visible' });
        const text = await notice.innerText();
        assert.match(text, new RegExp(lead));
        assert.match(text, /brixola-cli serve DIR --open/);
        // Both languages, whatever the browser's: the page knows nothing of it without its scripts.
        assert.match(text, /サーバー/);
        assert.match(text, /server/);
        // What is on screen is the notice, over the empty bar.
        const box = await notice.boundingBox();
        assert.ok(box.width >= 389 && box.height >= 843, JSON.stringify(box));
        const hit = await page.evaluate(() => document.elementFromPoint(195, 20)?.closest('#file-notice') !== null);
        assert.ok(hit, 'the notice is on top');
      } finally {
        await context.close();
      }
    });
  }

  test('served, the reader takes the notice away', async () => {
    const { context, page } = await open(PHONE);
    try {
      await waitForStage(page, [0], 'start');
      await page.waitForTimeout(1800);
      assert.equal(await page.locator('#file-notice').count(), 0);
      assert.doesNotMatch(await page.locator('body').innerText(), /brixola-cli serve/);
    } finally {
      await context.close();
    }
  });
});
