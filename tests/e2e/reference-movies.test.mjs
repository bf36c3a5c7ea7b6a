// The reference movies (tests/data/reference-movies, made by the original SWF
// library for the command line in each command.txt) played in Chromium with
// Ruffle: what a reader sees and what Next and Prev do. Our own segment
// builder's movies must behave the same way.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { Harness } from './lib/harness.mjs';
import { referenceMoviesDir } from './lib/env.mjs';
import { readPng } from './lib/png.mjs';
import { NEXT_BUTTON, PREV_BUTTON, BANNER, WINDOW, centreOf, trackPicture, along } from './lib/stage.mjs';
import { assertPicture, assertBlack, assertSameStage, assertMotion } from './lib/assert-stage.mjs';

const movieDir = (name) => path.join(referenceMoviesDir, name);
const picture = (movie, file) => readPng(path.join(movieDir(movie), file));
const strip = { clip: { x: 0, y: 240, width: 240, height: 13 } };
const banner = { clip: BANNER };
// Positions from `from` to `to` in steps of `step`, both included.
const steps = (from, to, step) => Array.from({ length: Math.floor((to - from) / step) + 1 }, (_, i) => from + i * step);

let harness;
before(async () => {
  harness = await Harness.start();
});
after(async () => {
  await harness?.close();
});

describe('one 200 x 150 picture without a link (a)', () => {
  let movie;
  before(async () => {
    movie = await harness.openMovie(movieDir('a'), 'out.swf');
  });
  after(() => movie?.page.close());

  it('is a 240 x 253 SWF 4 movie at 12 frames a second with two frames', async () => {
    const meta = await movie.metadata();
    assert.deepEqual(
      { width: meta.width, height: meta.height, frameRate: meta.frameRate, numFrames: meta.numFrames, swfVersion: meta.swfVersion },
      { width: 240, height: 253, frameRate: 12, numFrames: 2, swfVersion: 4 });
  });

  it('shows the picture centred at (20, 45) on black, with no button in the strip', async () => {
    const stage = await movie.waitForStop();
    assertPicture(stage, picture('a', '0.png'), 20, 45, 'picture 0');
    assertBlack(stage, { x: 0, y: 0, width: 240, height: 45 }, 'above the picture');
    assertBlack(stage, { x: 0, y: 195, width: 240, height: 45 }, 'below the picture');
    assertBlack(stage, { x: 0, y: 45, width: 20, height: 150 }, 'left of the picture');
    assertBlack(stage, { x: 220, y: 45, width: 20, height: 150 }, 'right of the picture');
    // The last page of a comic: Next is parked off the stage, Prev comes only in frame 1.
    assertBlack(stage, { x: 0, y: 240, width: 240, height: 13 }, 'the control strip');
  });

  it('does nothing when the reader clicks where Next would be', async () => {
    const before = await movie.waitForStop();
    const next = centreOf(NEXT_BUTTON);
    await movie.clickStage(next.x, next.y);
    await movie.waitForFrames(12);
    assertSameStage(await movie.snapshot(), before, 'after a click on the empty strip');
    assert.equal(movie.popups.length, 0, 'no window opened');
    assert.equal(movie.navigations.length, 1, `the page stayed (navigations: ${movie.navigations.join(' ')})`);
  });

  it('shows on screen what its canvas holds', async () => {
    const stage = await movie.waitForStop();
    assertPicture(await movie.screenshot(), picture('a', '0.png'), 20, 45, 'picture 0 on the screenshot');
    assertSameStage(await movie.snapshot(), stage, 'canvas after the screenshot');
  });
});

describe('three pictures with a link to the next page (b)', () => {
  const still = picture('b', '3.png'); // 240 x 240
  const wide = picture('b', '4.png'); // 480 x 200: scrolls sideways
  const tall = picture('b', '5.png'); // 240 x 500: scrolls upwards
  const nextButton = picture('b', 'next_btn.png');
  const prevButton = picture('b', 'prev_btn.png');
  let movie;
  before(async () => {
    movie = await harness.openMovie(movieDir('b'), 'out.swf');
  });
  after(() => movie?.page.close());

  // The steps below follow the movie's 48-frame timeline one stop after another.
  it('starts on the still picture with Next and without Prev', async () => {
    assert.equal((await movie.metadata()).numFrames, 48);
    const stage = await movie.waitForStop();
    assertPicture(stage, still, 0, 0, 'picture 0');
    assertPicture(stage, nextButton, NEXT_BUTTON.x, NEXT_BUTTON.y, 'Next button', strip);
    assertBlack(stage, { x: 0, y: 240, width: 192, height: 13 }, 'the strip left of Next');
  });

  it('Next shows the right-hand end of the wide picture and brings Prev', async () => {
    const stage = await movie.pressNext();
    assertPicture(stage, wide, -240, 20, 'picture 1 first position');
    assertBlack(stage, { x: 0, y: 0, width: 240, height: 20 }, 'above picture 1');
    assertBlack(stage, { x: 0, y: 220, width: 240, height: 20 }, 'below picture 1');
    assertPicture(stage, prevButton, PREV_BUTTON.x, PREV_BUTTON.y, 'Prev button', strip);
    assertPicture(stage, nextButton, NEXT_BUTTON.x, NEXT_BUTTON.y, 'Next button', strip);
  });

  it('Next scrolls the wide picture right by 12 pixels a frame to its left end and stops', async () => {
    await movie.startRecording();
    const stage = await movie.pressNext();
    const seen = trackPicture(await movie.stopRecording(), wide, along('x', -240, 0, 20));
    assertMotion(seen, [...steps(-228, -12, 12), 0].map((x) => ({ x, y: 20 })), 'picture 1');
    assertPicture(stage, wide, 0, 20, 'picture 1 at its end');
  });

  it('Next takes the wide picture off and shows the top of the tall one', async () => {
    const stage = await movie.pressNext();
    assertPicture(stage, tall, 0, 0, 'picture 2 first position');
  });

  it('Next scrolls the tall picture up one window and stops one step beyond it', async () => {
    await movie.startRecording();
    const stage = await movie.pressNext();
    const seen = trackPicture(await movie.stopRecording(), tall, along('y', -260, 0, 0));
    assertMotion(seen, steps(-252, -12, 12).reverse().map((y) => ({ x: 0, y })), 'picture 2, first page');
    assertPicture(stage, tall, 0, -252, 'picture 2 after the first page');
  });

  it('Next brings the tall picture to rest with its bottom on the window bottom', async () => {
    const stage = await movie.pressNext();
    assertPicture(stage, tall, 0, -260, 'picture 2 at its end');
    assertPicture(stage, nextButton, NEXT_BUTTON.x, NEXT_BUTTON.y, 'Next button stays for the link', strip);
  });

  it('Prev goes back one stop at a time to the first picture', async () => {
    const back = [
      [tall, 0, -252, 'the stop after the first page of picture 2'],
      [tall, 0, 0, 'the first stop of picture 2'],
      [wide, 0, 20, 'the end of picture 1'],
      [wide, -240, 20, 'the first stop of picture 1'],
      [still, 0, 0, 'picture 0'],
    ];
    for (const [png, x, y, label] of back) {
      assertPicture(await movie.pressPrev(), png, x, y, `Prev to ${label}`);
    }
    assertBlack(await movie.snapshot(), { x: 0, y: 240, width: 192, height: 13 }, 'no Prev on the first frame');
  });

  it('Next from the start passes every stop, then opens next.swf.html in the same window', async () => {
    const start = movie.currentUrl();
    const walk = await movie.walkToLink();
    assert.equal(walk.ended, 'navigated', 'no new window');
    assert.equal(walk.url, new URL('next.swf.html', start).href);
    // The stops of the timeline: movie frames 0, 1, 22, 23, 44 and 46.
    const expected = [[still, 0, 0], [wide, -240, 20], [wide, 0, 20], [tall, 0, 0], [tall, 0, -252], [tall, 0, -260]];
    assert.equal(walk.stops.length, expected.length, 'stops passed');
    expected.forEach(([png, x, y], i) => assertPicture(walk.stops[i], png, x, y, `stop ${i}`));
  });
});

describe('two still pictures with the link "./" (c)', () => {
  let movie;
  before(async () => {
    movie = await harness.openMovie(movieDir('c'), 'out.swf');
  });
  after(async () => {
    await harness.closePages();
  });

  it('Next shows the second picture, then opens "./" in a new window and shows the banner', async () => {
    assert.equal((await movie.metadata()).numFrames, 3);
    assertPicture(await movie.waitForStop(), picture('c', '7.png'), 0, 0, 'picture 0');
    const second = await movie.pressNext();
    assertPicture(second, picture('c', '8.png'), 0, 0, 'picture 1');
    assertPicture(second, picture('c', 'prev_btn.png'), PREV_BUTTON.x, PREV_BUTTON.y, 'Prev button', strip);
    assertPicture(second, picture('c', 'next_btn.png'), NEXT_BUTTON.x, NEXT_BUTTON.y, 'Next button', strip);

    const start = movie.currentUrl();
    const next = centreOf(NEXT_BUTTON);
    const popup = await movie.expectPopup(() => movie.clickStage(next.x, next.y));
    assert.equal(popup.currentUrl(), new URL('./', start).href, 'the new window shows the folder');
    assert.equal(movie.currentUrl(), start, 'the movie\'s own window stays');
    const last = await movie.waitForStop();
    assertPicture(last, picture('c', 'loading.png'), BANNER.x, BANNER.y, 'loading banner', banner);
    assertPicture(last, picture('c', '8.png'), 0, 0, 'picture 1 around the banner', { clip: { ...WINDOW, height: BANNER.y } });
  });
});
