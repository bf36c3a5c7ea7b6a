// brixola-cli's output played in a real browser: a preview is a chain of
// pages whose movies lead one to the next with Next, and a publication's
// movies ask the player for the next movie by its file name, the last one for
// "./" in a new window.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, mkdir, copyFile, readdir, readFile, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { Harness } from './lib/harness.mjs';
import { runTool, toolPath } from './lib/tools.mjs';
import { assertSameStage } from './lib/assert-stage.mjs';
import { NEXT_BUTTON } from './lib/stage.mjs';
import { RgbaImage, encodePng } from './lib/png.mjs';

// Six sample frames, each followed by a frame of screen tone (grain that
// barely compresses), make a comic of three segments: several movies, yet few
// enough stops to press through. The window's start options.
const SAMPLE_FRAMES = 6;
const BUILD_OPTIONS = ['--colors', '16', '--size', '240', '--gray'];

/** A 240 x 240 frame of random grey grain, as a PNG file. */
async function writeScreenTone(file, seed) {
  const image = new RgbaImage(240, 240);
  let state = seed >>> 0;
  for (let i = 0; i < image.data.length; i += 4) {
    state = (Math.imul(state, 1103515245) + 12345) >>> 0;
    const grey = (state >>> 16) & 0xff;
    image.data.set([grey, grey, grey, 255], i);
  }
  await writeFile(file, encodePng(image));
}

const sameArea = (a, b, r) => {
  for (let y = r.y; y < r.y + r.height; y++) {
    for (let x = r.x; x < r.x + r.width; x++) {
      const p = a.at(x, y);
      const q = b.at(x, y);
      if (p.some((v, i) => Math.abs(v - q[i]) > 2)) return false;
    }
  }
  return true;
};

// brixola-cli carries the vexmo of its own build; without one it cannot build a movie.
const vexmoMissing = (() => {
  try {
    toolPath('vexmo');
    return false;
  } catch {
    return 'vexmo is not part of this build, so brixola-cli cannot make movies';
  }
})();

describe('brixola-cli in the browser', { skip: vexmoMissing }, () => {
  let harness;
  let root;
  let cli;
  let frames;

  before(async () => {
    root = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-cli-'));
    // A copy of its own, so that its work folder (beside it) is this test's.
    await mkdir(path.join(root, 'bin'));
    cli = path.join(root, 'bin', 'brixola-cli');
    await copyFile(toolPath('brixola-cli'), cli);
    const folder = path.join(root, 'コマ の フォルダ');
    const made = await runTool('make_sample_frames', [folder, String(SAMPLE_FRAMES)], { cwd: root });
    assert.equal(made.status, 0, made.stderr);
    frames = [];
    for (const [i, f] of (await readdir(folder)).sort().entries()) {
      const tone = path.join(folder, `トーン ${i}.png`);
      await writeScreenTone(tone, 1000 + i);
      frames.push(path.join(folder, f), tone);
    }
    harness = await Harness.start();
  });
  after(async () => {
    await harness?.close();
    if (root) await rm(root, { recursive: true, force: true });
  });

  it('previews a chain of pages that Next walks through and Prev walks back', async () => {
    const run = await runTool(cli, ['preview', ...BUILD_OPTIONS, ...frames], { cwd: root, timeoutMs: 300000 });
    assert.equal(run.status, 0, run.stderr);
    const firstPage = run.stdout.trim();
    const work = path.dirname(firstPage);
    assert.equal(work, path.join(root, 'bin', 'temp'));
    const movies = (await readdir(work)).filter((f) => f.endsWith('.swf')).sort();
    assert.ok(movies.length >= 2, `a chain of movies, got ${movies}`);
    assert.deepEqual((await readdir(work)).sort(), [...movies, ...movies.map((m) => `${m}.html`)].sort(),
      'one movie and one page per segment, nothing else');

    const movie = await harness.openPage(work, path.basename(firstPage));
    const visited = [path.basename(firstPage, '.html')];
    let walk;
    for (;;) {
      walk = await movie.walkNext();
      if (walk.ended !== 'navigated') break;
      const next = decodeURIComponent(new URL(walk.url).pathname.split('/').pop());
      assert.match(next, /^[0-9A-Za-z]{20}\.swf\.html$/);
      visited.push(path.basename(next, '.html'));
      assert.ok(visited.length <= movies.length, `more pages than movies: ${visited}`);
      await movie.waitUntilPlaying();
    }
    assert.equal(walk.ended, 'still', 'the last movie leads nowhere');
    assert.deepEqual([...visited].sort(), movies, 'every movie of the chain is played once');

    // At the last stop Next is gone: its place no longer shows the button.
    const stops = walk.stops;
    assert.ok(stops.length >= 2, 'the last movie has more than one stop');
    const last = stops[stops.length - 1];
    assert.ok(!sameArea(stops[0], last, NEXT_BUTTON), 'Next is no longer shown at the last stop');
    // Prev steps back to the stop before.
    const back = await movie.pressPrev();
    assertSameStage(back, stops[stops.length - 2], 'Prev from the last stop');
    assert.deepEqual(harness.blockedRequests, [], 'nothing asked for an address off this machine');
  });

  it('publishes movies that ask for the next movie by name, the last for "./" in a new window', async () => {
    const out = path.join(root, 'published');
    await mkdir(out);
    const run = await runTool(cli, ['publish', ...BUILD_OPTIONS, '--out', out, ...frames], { cwd: root, timeoutMs: 300000 });
    assert.equal(run.status, 0, run.stderr);
    const flash = path.join(out, 'flash');
    const movies = (await readdir(flash)).filter((f) => f.endsWith('.swf'));
    assert.ok(movies.length >= 2, `several movies, got ${movies}`);
    const mob = await readFile(path.join(flash, 'mob.html'), 'latin1');
    let name = /href="([^"]+)"/.exec(mob)[1];
    assert.equal(await readFile(path.join(root, 'bin', 'default.ini'), 'utf8'), out);

    const seen = [];
    for (;;) {
      seen.push(name);
      assert.ok(seen.length <= movies.length, `more movies asked for than published: ${seen}`);
      const movie = await harness.openMovie(flash, name);
      const folder = new URL('./', movie.currentUrl()).href;
      // The browser would download the next movie; show a page instead, so
      // the walk sees where the movie led.
      await movie.page.route((url) => url.pathname.endsWith('.swf'), (route) =>
        route.request().isNavigationRequest()
          ? route.fulfill({ contentType: 'text/html', body: '<html>the next movie</html>' })
          : route.continue());
      const walk = await movie.walkToLink();
      if (walk.ended === 'popup') {
        assert.equal(walk.url, folder, 'the last movie opens "./" in a new window');
        break;
      }
      assert.equal(walk.url.slice(0, folder.length), folder);
      name = decodeURIComponent(walk.url.slice(folder.length));
      assert.match(name, /^[0-9A-Za-z]{20}\.swf$/, 'a movie asks for the next movie by its file name');
      await movie.page.close();
    }
    assert.deepEqual([...seen].sort(), [...movies].sort(), 'the links reach every published movie');
    assert.deepEqual(harness.blockedRequests, [], 'nothing asked for an address off this machine');
  });
});
