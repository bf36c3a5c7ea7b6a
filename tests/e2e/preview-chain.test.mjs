// A chain of two preview pages as the builder leaves them in its work folder:
// "first.swf.html" embeds the three-picture movie, whose link is
// "next.swf.html"; that page embeds the two-picture movie with the link "./".
// The reader presses Next through every stop and follows the pages.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, copyFile, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Harness } from './lib/harness.mjs';
import { referenceMoviesDir } from './lib/env.mjs';
import { previewPageText } from './lib/pages.mjs';
import { readPng } from './lib/png.mjs';
import { assertPicture } from './lib/assert-stage.mjs';

describe('a chain of preview pages', () => {
  let harness;
  let work;
  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-chain-'));
    await copyFile(path.join(referenceMoviesDir, 'b', 'out.swf'), path.join(work, 'first.swf'));
    await copyFile(path.join(referenceMoviesDir, 'c', 'out.swf'), path.join(work, 'next.swf'));
    await writeFile(path.join(work, 'first.swf.html'), previewPageText('first.swf'));
    await writeFile(path.join(work, 'next.swf.html'), previewPageText('next.swf'));
    harness = await Harness.start();
  });
  after(async () => {
    await harness?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  it('plays each page\'s movie in the embed and leads from page to page with Next', async () => {
    const movie = await harness.openPage(work, 'first.swf.html');
    const folder = new URL('./', movie.currentUrl()).href;
    const tag = await movie.page.evaluate(() => window.__brixolaE2E.player().tagName);
    assert.equal(tag, 'RUFFLE-EMBED', 'the plug-in\'s <embed> is what plays');
    const box = await movie.page.evaluate(() => {
      const r = window.__brixolaE2E.player().getBoundingClientRect();
      return { width: r.width, height: r.height };
    });
    assert.deepEqual(box, { width: 240, height: 253 });
    assertPicture(await movie.waitForStop(), readPng(path.join(referenceMoviesDir, 'b', '3.png')), 0, 0, 'first page, picture 0');

    const first = await movie.walkToLink();
    assert.equal(first.url, `${folder}next.swf.html`);
    assert.equal(first.presses, 6);

    await movie.waitUntilPlaying();
    assert.equal((await movie.metadata()).numFrames, 3, 'the second page plays the second movie');
    assertPicture(await movie.waitForStop(), readPng(path.join(referenceMoviesDir, 'c', '7.png')), 0, 0, 'second page, picture 0');

    const second = await movie.walkToLink();
    assert.equal(second.presses, 2);
    assert.ok(second.popup, 'the last link opens a new window');
    assert.equal(second.url, folder);
    assert.equal(movie.currentUrl(), `${folder}next.swf.html`, 'the second page stays in its window');
    assert.deepEqual(harness.blockedRequests, [], 'nothing asked for an address off this machine');
  });
});
