// Preview in a browser of today: brixola-cli builds a comic of twelve grainy
// frames (still, wide and tall scans), serves it from its own loopback server
// and hands the first page's address to $BROWSER. Chromium opens that address
// and the test reads the whole comic with Next, in the player the server adds
// to the pages, from the first page to the last picture.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import {
  makeGrainyFrames, normaliseLikeTheBuild, installCli, pressPreview, startBrowser, locatePicture, finalPosition,
  waitForPicture,
} from './lib/served-preview.mjs';
import { NEXT_BUTTON, centreOf } from './lib/stage.mjs';

const OPTIONS = { colors: 256, size: 240, gray: false };
const FRAMES = 12;
const PAGE_ADDRESS = /^http:\/\/127\.0\.0\.1:\d+\/[0-9A-Za-z]{20}\.swf\.html$/;

// Presses Next; gives { navigated: true } when the page led to another
// address, else { stage } once the movie stands still again.
async function pressNext(movie) {
  const { page } = movie;
  const navigated = page.waitForEvent('framenavigated', { predicate: (f) => f === page.mainFrame(), timeout: 30000 })
    .then(() => true, () => false);
  const c = centreOf(NEXT_BUTTON);
  await movie.clickStage(c.x, c.y);
  const stopped = movie.waitForStop().then((stage) => stage, () => null);
  const first = await Promise.race([navigated.then((n) => (n ? 'navigated' : null)), stopped]);
  if (first === 'navigated') return { navigated: true };
  return { stage: first, navigated: false, later: navigated };
}

describe('Preview through the program\'s preview server', () => {
  let dir;
  let pictures;
  let run;
  let browser;
  let origin;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-served-'));
    const frames = await makeGrainyFrames(path.join(dir, 'frames'), FRAMES);
    pictures = await normaliseLikeTheBuild(frames, path.join(dir, 'expected'), OPTIONS);
    const cli = await installCli(path.join(dir, 'program'));
    run = await pressPreview(cli, frames, OPTIONS);
    origin = new URL(run.url).origin;
    browser = await startBrowser(origin);
  });

  after(async () => {
    await browser?.close();
    await run?.stop();
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it('hands the browser the loopback address of the first page, which stays as written', async () => {
    assert.match(run.url, PAGE_ADDRESS);
    const name = new URL(run.url).pathname.slice(1);
    const onDisk = await readFile(path.join(run.workFolder, name), 'latin1');
    assert.ok(!/ruffle/i.test(onDisk), 'the page file names no player');
    const served = await (await fetch(run.url)).text();
    const tags = served.match(/<style>ruffle-object[^]*?<\/script><script>window\.RufflePlayer[^]*?<\/script><script src="\/_ruffle\/ruffle\.js"><\/script>/);
    assert.ok(tags, 'the served page fits the player to the window and loads it from the server');
    assert.equal(served.replace(tags[0], ''), onDisk, 'the served page is the file with the player added, nothing else');
    const shapes = pictures.map((p) => `${p.width}x${p.height}`);
    assert.ok(pictures.some((p) => p.width <= 247 && p.height <= 247), `a still picture among ${shapes}`);
    assert.ok(pictures.some((p) => p.width > 247), `a wide picture among ${shapes}`);
    assert.ok(pictures.some((p) => p.height > 247 && p.width <= 240), `a tall picture among ${shapes}`);
  });

  it('plays the comic from the first page to the last picture, page after page', async (t) => {
    const movie = await browser.open(run.url);
    assert.equal(await waitForPicture(movie, pictures), 0, 'the first page opens on the first picture');
    const tag = await movie.page.evaluate(() => window.__brixolaE2E.player().tagName);
    assert.match(tag, /^RUFFLE-(OBJECT|EMBED)$/, 'the page\'s own Flash object plays');
    let stage = await movie.snapshot();

    const pages = [run.url];
    const seen = new Set();
    let index = 0;
    let presses = 0;
    for (;;) {
      let at = locatePicture(stage, pictures[index]);
      if (!at && index + 1 < pictures.length) {
        at = locatePicture(stage, pictures[index + 1]);
        if (at) index += 1;
      }
      assert.ok(at, `after ${presses} presses on page ${pages.length}: the stage shows neither picture ${index} nor ${index + 1}`);
      seen.add(index);
      const end = finalPosition(pictures[index]);
      if (index === pictures.length - 1 && at.x === end.x && at.y === end.y) break;

      assert.ok(++presses <= 200, 'the comic ends within 200 presses of Next');
      const before = movie.currentUrl();
      let result = await pressNext(movie);
      if (!result.navigated && (!result.stage || !locatePicture(result.stage, pictures[index]) && !(index + 1 < pictures.length && locatePicture(result.stage, pictures[index + 1])))) {
        // The last stop of a movie shows the loading banner and then follows the link.
        result = { navigated: await result.later };
        assert.ok(result.navigated, `press ${presses}: the movie neither showed a picture nor led on`);
      }
      if (result.navigated) {
        await movie.page.waitForLoadState('domcontentloaded');
        const url = movie.currentUrl();
        assert.match(url, PAGE_ADDRESS, `press ${presses} led to a page of the server`);
        assert.equal(new URL(url).origin, origin);
        assert.ok(!pages.includes(url), `press ${presses} led to a new page, not back to ${url}`);
        assert.notEqual(url, before);
        assert.ok(existsSync(path.join(run.workFolder, new URL(url).pathname.slice(1))), `${url} is a page of the work folder`);
        pages.push(url);
        // A page opens on its movie's first stop, with the picture after the last one seen.
        const shown = await waitForPicture(movie, pictures);
        assert.equal(shown, index + 1, `page ${pages.length} opens on picture ${index + 1}`);
        stage = await movie.snapshot();
      } else {
        stage = result.stage;
      }
    }

    t.diagnostic(`${pictures.length} pictures on ${pages.length} pages, ${presses} presses of Next`);
    assert.deepEqual([...seen].sort((a, b) => a - b), pictures.map((_, i) => i), 'every picture was on the stage');
    assert.ok(pages.length >= 3, `the comic spans ${pages.length} pages, at least three`);
    const written = (await readdir(run.workFolder)).filter((n) => n.endsWith('.swf.html'));
    assert.equal(pages.length, written.length, 'every preview page was visited once');
    assert.deepEqual(browser.watcher.blockedRequests, [], 'nothing was asked of any other address');
    assert.ok(browser.watcher.requests.some((u) => u.startsWith(`${origin}/_ruffle/`) && u.endsWith('.wasm')),
      'the player came from the program\'s server');
  });

  it('keeps serving until interrupted, then ends normally', async () => {
    assert.ok(run.running(), 'still serving after the reading');
    const ended = await run.stop();
    assert.deepEqual(ended, { code: 0, signal: null }, run.output());
  });
});
