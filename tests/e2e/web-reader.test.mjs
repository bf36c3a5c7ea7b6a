// The web reader as a phone reads a publication: brixola-cli publishes real
// frames with --web and serves the folder with "serve"; Chromium as a phone
// taps, swipes and keys through every frame in both ways of reading, and
// every frame's canvas must hold the normalised frame pelloc was given,
// pixel for pixel.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { installCli, makeGrainyFrames, normaliseLikeTheBuild } from './lib/served-preview.mjs';
import {
  PHONE, canvasPixels, firstPaletteColour, pictureDifference, position, publishWithReader, readerPicture,
  startPhone, startServe, swipe,
} from './lib/web-reader.mjs';

const FRAMES = 12;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Ways of going on and back, used in turn.
const NEXT = [
  ['tap right', (page) => page.touchscreen.tap(PHONE.width - 40, PHONE.height / 2)],
  ['swipe left', (page, cdp) => swipe(page, cdp, 320, 500, 60, 510)],
  ['ArrowRight', (page) => page.keyboard.press('ArrowRight')],
  ['Space', (page) => page.keyboard.press('Space')],
  ['PageDown', (page) => page.keyboard.press('PageDown')],
];
const BACK = [
  ['tap left', (page) => page.touchscreen.tap(40, PHONE.height / 2)],
  ['swipe right', (page, cdp) => swipe(page, cdp, 60, 500, 320, 490)],
  ['ArrowLeft', (page) => page.keyboard.press('ArrowLeft')],
  ['Shift+Space', (page) => page.keyboard.press('Shift+Space')],
  ['PageUp', (page) => page.keyboard.press('PageUp')],
];

// Where the reader stands: frame position and the view's scroll offsets.
const where = (page) => page.evaluate(() => {
  const v = document.getElementById('view');
  return `${document.getElementById('count').textContent}|${v.scrollLeft}|${v.scrollTop}`;
});

async function act(page, cdp, [name, fn]) {
  const before = await where(page);
  await fn(page, cdp);
  for (let i = 0; i < 100 && (await where(page)) === before; i++) await sleep(20);
  const after = await where(page);
  assert.notEqual(after, before, `${name} changed nothing at ${before}`);
  return name;
}

describe('the web reader of a publication, on a phone', () => {
  let work, cli, pub, served, phone, page, cdp, expected, frameNumbers;

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-web-'));
    cli = await installCli(path.join(work, 'program'));
    const frames = await makeGrainyFrames(path.join(work, 'frames'), FRAMES);
    const normalised = path.join(work, 'normalised');
    const pictures = await normaliseLikeTheBuild(frames, normalised, { colors: 256, size: 240, gray: false });
    expected = await Promise.all(pictures.map(async (picture, i) =>
      readerPicture(picture, await firstPaletteColour(path.join(normalised, `${i}.png`)))));
    pub = path.join(work, 'pub');
    await mkdir(pub);
    await publishWithReader(cli, frames, pub);
    served = await startServe(cli, pub);
    phone = await startPhone(new URL(served.url).origin);
    page = await phone.context.newPage();
    cdp = await phone.context.newCDPSession(page);
    frameNumbers = [...Array(FRAMES).keys()];
  });
  after(async () => {
    await phone?.close();
    await served?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('the publication holds the reader, comic.json and frames of every kind in two chunks or more', async () => {
    assert.match(served.url, /^http:\/\/127\.0\.0\.1:\d+\/web\/index\.html$/);
    const chunks = (await readdir(path.join(pub, 'docomo'))).filter((n) => n.endsWith('.zpk'));
    assert.ok(chunks.length >= 2, `chunks: ${chunks}`);
    const kinds = new Set(expected.map((e) => (e.width > 240 ? 'wide' : e.height > 240 ? 'tall' : 'single')));
    assert.deepEqual([...kinds].sort(), ['single', 'tall', 'wide']);
    const json = await (await fetch(new URL('comic.json', served.url))).json();
    assert.equal(json.frames, FRAMES);
    assert.deepEqual(json.chunks, chunks.sort((a, b) => parseInt(a.slice(4), 10) - parseInt(b.slice(4), 10)));
  });

  test('serve adds Ruffle to the pages of flash only, and starts at flash/mob.html without a reader', async () => {
    const origin = new URL(served.url).origin;
    const flashPage = await (await fetch(`${origin}/flash/mob.html`)).text();
    assert.match(flashPage, /\/_ruffle\/ruffle\.js/);
    assert.match(flashPage, /Start_Comic\[Flash\]/);
    const readerPage = await (await fetch(served.url)).text();
    assert.doesNotMatch(readerPage, /ruffle/i);
    for (const [file, type] of [['reader.css', 'text/css'], ['comic.json', 'application/json'], ['reader.js', 'text/javascript']]) {
      assert.equal((await fetch(new URL(file, served.url))).headers.get('content-type'), type, file);
    }

    await rename(path.join(pub, 'web'), path.join(pub, 'web.away'));
    try {
      const plain = await startServe(cli, pub);
      try {
        assert.match(plain.url, /^http:\/\/127\.0\.0\.1:\d+\/flash\/mob\.html$/);
      } finally {
        await plain.stop();
      }
    } finally {
      await rename(path.join(pub, 'web.away'), path.join(pub, 'web'));
    }
  });

  test('"ページ": every frame pixel for pixel, on to the end and back by taps, swipes and keys', async () => {
    await page.goto(`${served.url}?view=mobile`);
    await page.waitForFunction(() => /^1 \/ \d+$/.test(document.getElementById('count').textContent));
    assert.equal(await page.locator('#mode').textContent(), '縦スクロール');
    let turn = 0;
    for (let k = 0; k < FRAMES; k++) {
      assert.deepEqual(await position(page), [k + 1, FRAMES]);
      const f = Number(await page.locator('.frame.current').getAttribute('data-frame'));
      assert.equal(f, frameNumbers[k]);
      assert.equal(pictureDifference(await canvasPixels(page, f), expected[f]), null, `frame ${f}`);
      assert.equal(await page.locator(`canvas[data-frame="${f}"]`).evaluate((c) => getComputedStyle(c).imageRendering), 'pixelated');
      if (k === FRAMES - 1) break;
      // A long frame takes several steps before the next frame comes.
      for (let steps = 0; (await position(page))[0] === k + 1; steps++) {
        assert.ok(steps < 10, `frame ${f} never ends`);
        await act(page, cdp, NEXT[turn++ % NEXT.length]);
      }
    }
    // At the end, going on does nothing; then all the way back.
    await page.keyboard.press('ArrowRight');
    for (let k = FRAMES - 1; k > 0; k--) {
      for (let steps = 0; (await position(page))[0] === k + 1; steps++) {
        assert.ok(steps < 10, `frame ${k} never goes back`);
        await act(page, cdp, BACK[turn++ % BACK.length]);
      }
      assert.deepEqual(await position(page), [k, FRAMES]);
    }
    await page.keyboard.press('End');
    assert.deepEqual(await position(page), [FRAMES, FRAMES]);
    await page.keyboard.press('Home');
    assert.deepEqual(await position(page), [1, FRAMES]);
  });

  test('"縦スクロール": every frame one below the other, fitted to the width, walked through and back', async () => {
    await page.touchscreen.tap(...(await page.locator('#mode').boundingBox().then((b) => [b.x + b.width / 2, b.y + b.height / 2])));
    await page.waitForFunction(() => document.body.classList.contains('scroll-mode'));
    assert.equal(await page.locator('#mode').textContent(), 'ページ');
    for (const f of frameNumbers) {
      assert.equal(pictureDifference(await canvasPixels(page, f), expected[f]), null, `frame ${f}`);
      const box = await page.locator(`canvas[data-frame="${f}"]`).boundingBox();
      assert.ok(Math.abs(box.width - PHONE.width) <= 1, `frame ${f} is ${box.width} wide`);
    }
    let turn = 0;
    const ways = [NEXT[0], NEXT[1], NEXT[2], NEXT[4], ['ArrowDown', (p) => p.keyboard.press('ArrowDown')]];
    for (let k = 1; k < FRAMES; k++) {
      await act(page, cdp, ways[turn++ % ways.length]);
      assert.deepEqual(await position(page), [k + 1, FRAMES]);
      const top = await page.locator(`canvas[data-frame="${frameNumbers[k]}"]`).boundingBox();
      const viewTop = await page.locator('#view').boundingBox();
      assert.ok(Math.abs(top.y - viewTop.y) <= 1, `frame ${k} stands at ${top.y}, the view at ${viewTop.y}`);
    }
    const backs = [BACK[0], BACK[1], BACK[2], BACK[4]];
    for (let k = FRAMES - 1; k > 0; k--) {
      await act(page, cdp, backs[turn++ % backs.length]);
      assert.deepEqual(await position(page), [k, FRAMES]);
    }
  });

  test('a reload offers to go on at the last frame read, in the way of reading last chosen', async () => {
    for (let k = 1; k < 7; k++) await page.keyboard.press('ArrowRight');
    assert.deepEqual(await position(page), [7, FRAMES]);
    await page.reload();
    await page.locator('#resume').waitFor({ state: 'visible' });
    assert.match(await page.locator('#resume-text').textContent(), /7 \/ 12/);
    // Left unanswered, the offer keeps the place: a reload offers it again.
    await page.reload();
    await page.locator('#resume').waitFor({ state: 'visible' });
    assert.match(await page.locator('#resume-text').textContent(), /7 \/ 12/);
    assert.ok(await page.evaluate(() => document.body.classList.contains('scroll-mode')));
    await page.locator('#resume-yes').tap();
    await page.waitForFunction(() => document.getElementById('count').textContent === '7 / 12');
    assert.equal(pictureDifference(await canvasPixels(page, frameNumbers[6]), expected[frameNumbers[6]]), null);
    // Back to the start and to pages for the next test.
    await page.locator('#mode').tap();
    await page.keyboard.press('Home');
  });

  test('a deleted chunk gives a message naming it, in Japanese and in English', async () => {
    const chunk = path.join(pub, 'docomo', 'data1.zpk');
    await rename(chunk, `${chunk}.away`);
    try {
      await page.reload();
      const message = page.locator('#message');
      await message.waitFor({ state: 'visible' });
      assert.match(await message.textContent(), /「data1\.zpk」を読み込めませんでした/);
      // The frames of the first chunk are still there to read.
      assert.deepEqual(await position(page), [1, FRAMES]);

      const english = await startPhone(new URL(served.url).origin, { locale: 'en-US' });
      try {
        const en = await english.context.newPage();
        await en.goto(`${served.url}?view=mobile`);
        await en.locator('#message').waitFor({ state: 'visible' });
        assert.match(await en.locator('#message').textContent(), /Could not load "data1\.zpk"/);
      } finally {
        await english.close();
      }
    } finally {
      await rename(`${chunk}.away`, chunk);
    }
    assert.deepEqual(phone.blocked, []);
  });

  test('a chunk cut short, as an upload stopped half way, is called incomplete, to be uploaded again', async () => {
    const chunk = path.join(pub, 'docomo', 'data1.zpk');
    const whole = await readFile(chunk);
    await writeFile(chunk, whole.subarray(0, whole.length >> 1));
    try {
      await page.reload();
      const message = page.locator('#message');
      await message.waitFor({ state: 'visible' });
      assert.match(await message.textContent(), /「data1\.zpk」が途中までしかありません。.*もう一度アップロードしてください/);
      const english = await startPhone(new URL(served.url).origin, { locale: 'en-US' });
      try {
        const en = await english.context.newPage();
        await en.goto(`${served.url}?view=mobile`);
        await en.locator('#message').waitFor({ state: 'visible' });
        assert.match(await en.locator('#message').textContent(), /"data1\.zpk" is incomplete — upload it again/);
      } finally {
        await english.close();
      }
    } finally {
      await writeFile(chunk, whole);
    }
  });
});
