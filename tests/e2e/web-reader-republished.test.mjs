// A reader reading while its folder is published again: brixola-cli
// publishes real frames with --web, a static server serves the folder and
// holds back the answer for one file while the comic is published again
// into it, as a slow link does at the worst moment. The reader must then
// say that the comic was published again and to reload, not that its
// upload stopped half way or that a picture is missing; with the folder
// unchanged, a chunk cut short is still named as one.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { installCli, makeGrainyFrames } from './lib/served-preview.mjs';
import { servePublication } from './lib/web-pictures.mjs';
import { publishWithReader, startPhone } from './lib/web-reader.mjs';

const FRAMES = 12;
const READER = '/pub/web/index.html';
const RELOAD = /このコミックは読んでいる間に公開し直されました。ページを再読み込みして、新しい版を読んでください。/;

describe('reading while the folder is published again', () => {
  let work, cli, frames, pub, server, phone;
  const comicJson = async () => JSON.parse(await readFile(path.join(pub, 'web', 'comic.json'), 'utf8'));
  // Publishes the frames in another order: every chunk and picture differs.
  let turn = 0;
  const publishAgain = async () => {
    const before = await comicJson();
    turn++;
    await publishWithReader(cli, turn % 2 ? [...frames].reverse() : frames, pub);
    const after = await comicJson();
    assert.notEqual(after.version, before.version);
    return after;
  };
  // Resolves once the host was asked for `file`, its answer held back.
  const askedFor = async (file) => {
    for (let i = 0; i < 600 && !server.requests.includes(file); i++) await new Promise((r) => setTimeout(r, 50));
    assert.ok(server.requests.includes(file), `${file} was never asked for`);
  };

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-republished-'));
    cli = await installCli(path.join(work, 'program'));
    frames = await makeGrainyFrames(path.join(work, 'frames'), FRAMES);
    pub = path.join(work, 'pub');
    await mkdir(pub);
    await publishWithReader(cli, frames, pub);
    const sums = (await comicJson()).chunkSums;
    assert.ok(sums?.length >= 2, `chunkSums: ${JSON.stringify(sums)}`);
    server = await servePublication(work);
    phone = await startPhone(server.origin);
  });
  after(async () => {
    await phone?.close();
    await server?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  test('the mobile view that gets chunk 1 of the next publication after chunk 0 of its own is told to reload', async () => {
    const page = await phone.context.newPage();
    const release = server.hold(/\/pub\/docomo\/data1\.zpk$/);
    try {
      server.requests.length = 0;
      await page.goto(server.url(`${READER}?view=mobile`));
      await askedFor('/pub/docomo/data1.zpk');
      assert.ok(server.requests.includes('/pub/docomo/data0.zpk'));
      await publishAgain();
      release();
      const message = page.locator('#message');
      await message.waitFor({ state: 'visible' });
      const text = await message.innerText();
      assert.match(text, RELOAD);
      assert.doesNotMatch(text, /アップロード/);
      // A reload reads the new publication whole.
      await page.reload();
      await page.waitForFunction((n) => document.getElementById('count').textContent === `1 / ${n}`, FRAMES);
      await page.locator('canvas[data-decoded="1"]').first().waitFor({ state: 'attached' });
      assert.equal(await page.locator('#message').isVisible(), false);
    } finally {
      release();
      await page.close();
    }
  });

  test('with the folder unchanged, a chunk cut short by its upload is still named as one', async () => {
    const page = await phone.context.newPage();
    const chunk = path.join(pub, 'docomo', 'data1.zpk');
    const whole = await readFile(chunk);
    const release = server.hold(/\/pub\/docomo\/data1\.zpk$/);
    try {
      server.requests.length = 0;
      await page.goto(server.url(`${READER}?view=mobile`));
      await askedFor('/pub/docomo/data1.zpk');
      await writeFile(chunk, whole.subarray(0, 1000));
      release();
      const message = page.locator('#message');
      await message.waitFor({ state: 'visible' });
      assert.match(await message.innerText(), /「data1\.zpk」が途中までしかありません。アップロードが途中で終わったようです。/);
      assert.ok(server.requests.filter((p) => p === '/pub/web/comic.json').length >= 2, 'the host was asked whether the comic changed');
    } finally {
      release();
      await writeFile(chunk, whole);
      await page.close();
    }
  });

  test('the pictures view keeps its pictures, and a page whose picture went with a republication says to reload', async () => {
    const page = await phone.context.newPage();
    try {
      await page.goto(server.url(READER));
      const first = page.locator('.pg-page[data-page="0"][data-loaded="1"]');
      await first.waitFor({ state: 'attached' });
      await publishAgain();
      server.requests.length = 0;
      await page.keyboard.press('End');
      const note = page.locator(`.pg-page[data-page="${FRAMES - 1}"] .pg-note`);
      await note.waitFor({ state: 'visible' });
      await page.locator(`.pg-page[data-page="${FRAMES - 1}"][data-note="republished"]`).waitFor({ state: 'attached' });
      assert.match(await note.innerText(), RELOAD);
      assert.ok(server.requests.some((p) => /^\/pub\/web\/pages\/11s?-/.test(p)), 'the last page was asked for');
      // The first page, read before, still shows its picture: nothing was asked again for it.
      await page.keyboard.press('Home');
      await first.waitFor({ state: 'attached' });
      assert.equal(await page.locator('.pg-page[data-page="0"] .pg-note').count(), 0);
    } finally {
      await page.close();
    }
  });
});
