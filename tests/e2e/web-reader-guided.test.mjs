// The guided view, コマ送り, on a phone held upright: a published manga read
// panel by panel. Each panel comic.json names stands centred on screen,
// filling its width or its height, and shows that part of the author's
// frame; taps walk the panels in the comic's order and on into the next
// page; a double tap leaves for the whole page; the author's panel file
// reads a page whole.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, readFile, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { PHONE_DEVICE as PHONE, closeAll, launchChromium, openReader } from './lib/reader-browser.mjs';
import { waitForStage } from './lib/reader-stage.mjs';
import { makeSampleFrames } from './lib/sample-frames.mjs';
import { RgbaImage, encodePng } from './lib/png.mjs';
import { frameImages, shownAndSource } from './lib/screen-likeness.mjs';
import { installCli } from './lib/served-preview.mjs';
import { similarity } from './lib/ssim.mjs';
import { servePublication } from './lib/web-pictures.mjs';
import { publishWithReader } from './lib/web-reader.mjs';

const MARGIN = 8;  // the reader's margin around a panel, in CSS pixels
const W = PHONE.viewport.width;
const H = PHONE.viewport.height;

let work, cli, frames, images, browser;
const servers = [];

async function publish(name, direction, extra = []) {
  const pub = path.join(work, name);
  await publishWithReader(cli, frames, pub, ['--colors', '256', '--size', '240', '--color', '--direction', direction, ...extra]);
  const meta = JSON.parse(await readFile(path.join(pub, 'web', 'comic.json'), 'utf8'));
  const server = await servePublication(pub);
  servers.push(server);
  return { meta, url: server.url('/web/index.html') };
}

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-guided-'));
  cli = await installCli(path.join(work, 'program'));
  frames = await makeSampleFrames(path.join(work, 'frames'), 4, ['1000x1500', '1000x1500', '1000x1500', '1000x1500', '--manga']);
  images = frameImages(frames);
  browser = await launchChromium();
});

after(async () => {
  for (const s of servers) await s.close();
  await closeAll(browser, null, work);
});

const count = (page) => page.locator('#count').innerText();

// Turns the guided view on from the menu, as a reader does.
async function chooseGuided(page) {
  await page.locator('#menu-button').tap();
  await page.locator('#menu button[data-value="guided"]').tap();
  await page.locator('#panel-frame').waitFor({ state: 'visible' });
}

// Once the count says `text` and the glide is over: the panel frame on
// screen and the page's box, in CSS pixels.
async function settledAt(page, text) {
  await page.waitForFunction((t) => document.getElementById('count').innerText === t, text);
  await page.waitForTimeout(450);
  return page.evaluate(() => {
    const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height }; };
    const shown = document.querySelector('#stage .pg-page');
    return { frame: box(document.getElementById('panel-frame')), page: { ...box(shown), page: Number(shown.dataset.page) } };
  });
}

// The panel on screen: centred, filling the screen's width or height within
// the margin, and showing that part of the author's frame, sharp.
async function assertPanelShown(page, meta, p, k) {
  const [x, y, w, h] = meta.pages[p].panels[k];
  const { frame, page: box } = await settledAt(page, `${p + 1} / ${meta.pages.length} ・ ${k + 1} / ${meta.pages[p].panels.length}`);
  const what = `page ${p + 1}, panel ${k + 1} ${JSON.stringify(frame)}`;
  // As large as the screen allows within the margin (a panel as wide as
  // the page fills the whole width, as the page does).
  assert.ok(frame.width >= W - 2 * MARGIN - 1 || frame.height >= H - 2 * MARGIN - 1, `${what} fills neither the width nor the height`);
  assert.ok(frame.width <= W + 1 && frame.height <= H + 1, `${what} is larger than the screen`);
  assert.ok(Math.abs(frame.x + frame.width / 2 - W / 2) <= 1 && Math.abs(frame.y + frame.height / 2 - H / 2) <= 1, `${what} is not centred`);
  // The frame lies on the panel of the page as drawn.
  const k2 = box.width / meta.pages[p].width;
  assert.ok(Math.abs(box.x + x * k2 - frame.x) <= 1 && Math.abs(box.y + y * k2 - frame.y) <= 1 &&
    Math.abs(w * k2 - frame.width) <= 1 && Math.abs(h * k2 - frame.height) <= 1, `${what}: not on panel ${[x, y, w, h]}`);
  const { shown, source } = await shownAndSource(page, frame, cropOf(images[p], meta.pages[p], [x, y, w, h]), { inset: 2 });
  // Screentone seen at CSS pixels beats with the frame's own dots and costs
  // the likeness a fifth: the panel must be far more like its own part of
  // the frame than like the page's other panels.
  const score = similarity(shown, source);
  const others = meta.pages[p].panels.filter((_, j) => j !== k)
    .map((r) => similarity(shown, cropOf(images[p], meta.pages[p], r)));
  if (process.env.BRIXOLA_SHOTS) {
    const stem = path.join(process.env.BRIXOLA_SHOTS, `guided-${p}-${k}`);
    await writeFile(`${stem}-shown.png`, encodePng(shown));
    await writeFile(`${stem}-source.png`, encodePng(source));
  }
  assert.ok(score >= 0.65 && others.every((o) => score >= o + 0.15),
    `${what}: likeness ${score.toFixed(3)} to the author's panel, ${others.map((o) => o.toFixed(3))} to the others`);
}

// The part of the author's frame under a panel given in the full picture's pixels.
function cropOf(frame, pageMeta, [x, y, w, h]) {
  const f = frame.width / pageMeta.width;
  const [cx, cy, cw, ch] = [x, y, w, h].map((v) => Math.round(v * f));
  const out = new RgbaImage(cw, ch);
  for (let row = 0; row < ch; row++) {
    const from = ((cy + row) * frame.width + cx) * 4;
    out.data.set(frame.data.subarray(from, from + cw * 4), row * cw * 4);
  }
  return out;
}

describe('the guided view on a phone (390 x 844, touch, 3 device pixels a pixel)', () => {
  test('right to left: every panel of a page in comic.json\'s order, then the next page\'s; a double tap leaves it', async () => {
    const { meta, url } = await publish('rtl', 'rtl');
    assert.ok(meta.pages.every((p) => p.panels?.length >= 2), 'the manga pages have their panels');
    // Right to left: a row's first panel stands right of its second.
    const [a, b] = meta.pages[0].panels;
    if (Math.abs(a[1] - b[1]) < 10) assert.ok(a[0] > b[0], `panels ${a} then ${b}`);
    const { page, context, errors } = await openReader(browser, PHONE, url);
    try {
      await waitForStage(page, [0], 'the first page');
      await chooseGuided(page);
      for (let k = 0; k < meta.pages[0].panels.length; k++) {
        await assertPanelShown(page, meta, 0, k);
        await page.touchscreen.tap(30, H / 2);  // the left third goes on, right to left
      }
      await assertPanelShown(page, meta, 1, 0);
      await page.touchscreen.tap(W - 30, H / 2);
      await assertPanelShown(page, meta, 0, meta.pages[0].panels.length - 1);
      await page.touchscreen.tap(30, H / 2);
      await assertPanelShown(page, meta, 1, 0);
      // A double tap: the whole page again, where the reader was.
      const mid = { x: W / 2, y: H / 2 };
      await page.touchscreen.tap(mid.x, mid.y);
      await page.waitForTimeout(60);
      await page.touchscreen.tap(mid.x, mid.y);
      await page.waitForFunction((n) => document.getElementById('count').innerText === `2 / ${n}`, meta.pages.length);
      await page.locator('#panel-frame').waitFor({ state: 'hidden' });
      const box = await page.locator('#stage .pg-page').boundingBox();
      assert.ok(box.width <= W + 0.5 && box.height <= H + 0.5, `the whole page: ${JSON.stringify(box)}`);
      assert.deepEqual(errors, []);
    } finally {
      await context.close();
    }
  });

  test('left to right: the panels of a row the other way, taps on the right go on; the choice is remembered', async () => {
    const { meta, url } = await publish('ltr', 'ltr');
    const [a, b] = meta.pages[0].panels;
    if (Math.abs(a[1] - b[1]) < 10) assert.ok(a[0] < b[0], `panels ${a} then ${b}`);
    const { page, context } = await openReader(browser, PHONE, url);
    try {
      await waitForStage(page, [0], 'the first page');
      // On a phone held upright the bar has a button for it.
      await page.locator('#guided-button').tap();
      await assertPanelShown(page, meta, 0, 0);
      await page.touchscreen.tap(W - 30, H / 2);
      await assertPanelShown(page, meta, 0, 1);
      // Opened again (the address names page 1), it is still panel by panel.
      await page.reload();
      await assertPanelShown(page, meta, 0, 0);
    } finally {
      await context.close();
    }
  });

  test('the author\'s panel file reads a page whole and gives another its panels in its order', async () => {
    const file = path.join(work, 'panels.txt');
    await writeFile(file, '# corrections\n2: off\n3: 40,40,920,660 40,760,920,700\n');
    const { meta, url } = await publish('corrected', 'rtl', ['--panels', file]);
    assert.equal(meta.pages[1].panels, undefined);
    assert.deepEqual(meta.pages[2].panels, [[40, 40, 920, 660], [40, 760, 920, 700]]);
    const { page, context } = await openReader(browser, PHONE, `${url}#2`);
    try {
      await waitForStage(page, [1], 'page 2');
      await chooseGuided(page);
      await settledAt(page, `2 / ${meta.pages.length} ・ 1 / 1`);
      await page.touchscreen.tap(30, H / 2);
      await assertPanelShown(page, meta, 2, 0);
    } finally {
      await context.close();
    }
  });
});
