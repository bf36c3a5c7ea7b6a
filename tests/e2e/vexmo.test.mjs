// Our segment builder's movies played in Chromium with Ruffle: for the
// reference inputs they must walk stop by stop like the reference library's
// movies, and a movie of generated frames must stop and scroll by the rules.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { readFile } from 'node:fs/promises';
import { Harness } from './lib/harness.mjs';
import { referenceMoviesDir } from './lib/env.mjs';
import { readPng } from './lib/png.mjs';
import { WINDOW, PREV_BUTTON } from './lib/stage.mjs';
import { assertPicture, assertSameStage } from './lib/assert-stage.mjs';
import { runTool, makeWorkFolder } from './lib/tools.mjs';

const CONTROLS = ['loading.png', 'next_btn.png', 'prev_btn.png'];

let harness;
const folders = [];
before(async () => {
  harness = await Harness.start();
});
after(async () => {
  await harness?.close();
  for (const f of folders) await f.remove();
});

// Where a walk led, relative to the folder of the movie it started in.
const ledTo = (walk, start) => (walk.url ? walk.url.slice(new URL('./', start).href.length) : null);

// Builds with our vexmo in a fresh folder: files is { name: source path }.
async function build(files, args) {
  const work = await makeWorkFolder(files);
  folders.push(work);
  const run = await runTool('vexmo', args, { cwd: work.dir });
  assert.equal(run.status, 0, run.stdout);
  return work.dir;
}

for (const name of ['a', 'b', 'c']) {
  describe(`reference input ${name}`, () => {
    after(async () => {
      await harness.closePages();
    });

    it('walks through the same stops and ends the same way as the reference movie', async () => {
      const refDir = path.join(referenceMoviesDir, name);
      const words = (await readFile(path.join(refDir, 'command.txt'), 'latin1')).trim().split(/ +/);
      const files = Object.fromEntries([...words.slice(2), ...CONTROLS].map((f) => [f, path.join(refDir, f)]));
      const dir = await build(files, words.slice(1));

      const oursMovie = await harness.openMovie(dir, 'out.swf');
      const oursStart = oursMovie.currentUrl();
      const ours = await oursMovie.walkNext();
      const theirsMovie = await harness.openMovie(refDir, 'out.swf');
      const theirsStart = theirsMovie.currentUrl();
      const theirs = await theirsMovie.walkNext();
      assert.equal(ours.ended, theirs.ended, 'how the movie ends');
      assert.equal(ledTo(ours, oursStart), ledTo(theirs, theirsStart), 'where it leads');
      assert.equal(ours.stops.length, theirs.stops.length, 'stops passed');
      ours.stops.forEach((s, i) => assertSameStage(s, theirs.stops[i], `${name}: stop ${i}`));
    });
  });
}

describe('a still picture and a 240 x 600 picture, link "./"', () => {
  after(async () => {
    await harness.closePages();
  });

  it('stops at the top, one step past the first window, at the bottom, then opens "./"', async () => {
    const ref = (f) => path.join(referenceMoviesDir, 'b', f);
    // 3.png of b is 240 x 240; 5.png is 240 x 500, so build a 240 x 600 one from the tests' frames.
    const work = await makeWorkFolder({});
    folders.push(work);
    const frames = await runTool('make_sample_frames', [work.dir, '2', '240x240', '240x600'], { cwd: work.dir });
    assert.equal(frames.status, 0, frames.stdout);
    const dir = await build(
      { '0.png': path.join(work.dir, 'frame-001.png'), '1.png': path.join(work.dir, 'frame-002.png'),
        ...Object.fromEntries(CONTROLS.map((f) => [f, ref(f)])) },
      ['./', '0.png', '1.png']);
    const still = readPng(path.join(dir, '0.png'));
    const tall = readPng(path.join(dir, '1.png'));

    const movie = await harness.openMovie(dir, 'out.swf');
    const start = movie.currentUrl();
    const walk = await movie.walkToLink();
    assert.equal(walk.ended, 'popup');
    assert.equal(walk.url, new URL('./', start).href, 'the new window shows the folder');
    const expected = [[still, 0, 0], [tall, 0, 0], [tall, 0, -252], [tall, 0, -360]];
    assert.equal(walk.stops.length, expected.length, 'stops passed');
    expected.forEach(([png, x, y], i) => assertPicture(walk.stops[i], png, x, y, `stop ${i}`, { clip: WINDOW }));
    assertPicture(walk.stops[1], readPng(ref('prev_btn.png')), PREV_BUTTON.x, PREV_BUTTON.y, 'Prev button',
      { clip: { x: 0, y: 240, width: 240, height: 13 } });
  });
});
