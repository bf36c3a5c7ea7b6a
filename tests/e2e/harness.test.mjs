// The harness itself, where the reference tests would not notice a fault:
// stage coordinates on a player wider than its movie (the stage centred in
// it), on the canvas, on screenshots and for clicks.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Harness } from './lib/harness.mjs';
import { referenceMoviesDir } from './lib/env.mjs';
import { embedPageHtml } from './lib/pages.mjs';
import { readPng } from './lib/png.mjs';
import { assertPicture, assertBlack } from './lib/assert-stage.mjs';

describe('a player wider than its movie', () => {
  const dir = path.join(referenceMoviesDir, 'b');
  let harness;
  let movie;
  before(async () => {
    harness = await Harness.start();
    const base = new URL(harness.serve(dir)).pathname;
    movie = await harness.openUrl(harness.server.addPage(`${base}wide-player.html`, embedPageHtml('out.swf', { width: 400, height: 253 })));
  });
  after(async () => {
    await harness?.close();
  });

  it('maps stage pixels onto the canvas and the screenshot, 80 pixels in', async () => {
    const canvas = await movie.waitForStop();
    assert.equal(canvas.originX, 80);
    assertPicture(canvas, readPng(path.join(dir, '3.png')), 0, 0, 'picture 0 on the canvas');
    assertPicture(await movie.screenshot(), readPng(path.join(dir, '3.png')), 0, 0, 'picture 0 on the screenshot');
    assert.deepEqual(await movie.pixelAt(-1, 100), [0, 0, 0, 255], 'left of the stage: the black of the movie');
  });

  it('clicks where the stage shows the Next button', async () => {
    const stage = await movie.pressNext();
    assertPicture(stage, readPng(path.join(dir, '4.png')), -240, 20, 'picture 1 after Next');
    assertBlack(stage, { x: 0, y: 0, width: 240, height: 20 }, 'above picture 1');
  });
});
