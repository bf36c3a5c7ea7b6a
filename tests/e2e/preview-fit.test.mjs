// "brixola-cli preview" as an author runs it: on a terminal (or with --serve)
// it serves the pages until Ctrl-C and prints the first page's address; the
// page plays in Chromium with the movie scaled to fit the window, crisp and
// with its NEXT button working at that size, while the page files stay as the
// build wrote them. From a pipe it prints the page's path and exits.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, readFile, readdir, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { installCli, makeGrainyFrames, normaliseLikeTheBuild, startBrowser, waitForPicture } from './lib/served-preview.mjs';
import { MoviePage, TIMEOUTS } from './lib/movie-page.mjs';
import { NEXT_BUTTON, STAGE, centreOf } from './lib/stage.mjs';

const OPTIONS = ['--colors', '256', '--size', '240', '--color'];
const PAGE_ADDRESS = /http:\/\/127\.0\.0\.1:\d+\/[0-9A-Za-z]{20}\.swf\.html/;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts brixola-cli (or `script` around it) and collects what it prints.
 * waitFor(re) resolves to the first match in its output; ended() to
 * { code, signal } once it has ended.
 */
function start(program, args, { cwd, stdin = 'ignore' } = {}) {
  const child = spawn(program, args, { cwd, stdio: [stdin, 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  child.stdout.on('data', (d) => { out += d; });
  child.stderr.on('data', (d) => { err += d; });
  let ended = null;
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => { ended = { code, signal }; resolve(ended); }));
  return {
    child,
    out: () => out,
    err: () => err,
    ended: () => exited,
    async waitFor(re, timeoutMs = 240000) {
      const started = performance.now();
      for (;;) {
        const m = out.match(re);
        if (m) return m;
        if (ended) throw new Error(`ended (${JSON.stringify(ended)}) before printing ${re}:\n${out}\n${err}`);
        if (performance.now() - started > timeoutMs) throw new Error(`nothing like ${re} after ${timeoutMs} ms:\n${out}\n${err}`);
        await sleep(50);
      }
    },
    async stop(signal = 'SIGINT') {
      if (ended) return ended;
      child.kill(signal);
      const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
}

const pagesOf = async (folder) => {
  const files = {};
  for (const name of (await readdir(folder)).filter((n) => n.endsWith('.html')).sort()) {
    files[name] = await readFile(path.join(folder, name));
  }
  return files;
};

// The player's box on the page, in CSS pixels.
const playerBox = (movie) => movie.page.evaluate(() => {
  const player = window.__brixolaE2E.player();
  const r = player.getBoundingClientRect();
  return {
    left: r.left, top: r.top, width: r.width, height: r.height,
    rendering: getComputedStyle(player).imageRendering,
    canvasWidth: player.shadowRoot.querySelector('canvas')?.width ?? 0,
  };
});

const sameStage = (a, b) => a.width === b.width && a.height === b.height && Buffer.compare(Buffer.from(a.data), Buffer.from(b.data)) === 0;

describe('brixola-cli preview served until interrupted', () => {
  let dir;
  let cli;
  let frames;
  let pictures;
  let run;
  let url;
  let pagePath;
  let pagesBefore;
  let browser;

  before(async () => {
    dir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-fit-'));
    frames = await makeGrainyFrames(path.join(dir, 'frames'), 6);
    pictures = await normaliseLikeTheBuild(frames, path.join(dir, 'expected'), { colors: 256, size: 240, gray: false });
    cli = await installCli(path.join(dir, 'program'));
    run = start(cli, ['preview', '--serve', ...OPTIONS, ...frames], { cwd: dir });
    const printed = await run.waitFor(/^(http:\S+)\n(\/\S+)\n/);
    [, url, pagePath] = printed;
    pagesBefore = await pagesOf(path.join(dir, 'program', 'temp'));
    browser = await startBrowser(new URL(url).origin);
  });

  after(async () => {
    await browser?.close();
    await run?.stop('SIGKILL');
    if (dir) await rm(dir, { recursive: true, force: true });
  });

  it('prints the first page\'s loopback address and its path, and keeps serving', async () => {
    assert.match(url, new RegExp(`^${PAGE_ADDRESS.source}$`));
    assert.equal(path.basename(pagePath), new URL(url).pathname.slice(1));
    assert.equal(path.dirname(pagePath), path.join(dir, 'program', 'temp'));
    assert.ok(existsSync(pagePath));
    const served = await fetch(url);
    assert.equal(served.status, 200);
    assert.match(await served.text(), /\/_ruffle\/ruffle\.js/);
  });

  it('a second preview meanwhile leaves the served pages alone', async () => {
    const second = start(cli, ['preview', '--no-wait', ...OPTIONS, ...frames], { cwd: dir });
    assert.deepEqual(await second.ended(), { code: 1, signal: null });
    assert.match(second.err(), /is using the work folder/);
    assert.equal(second.out(), '');
    assert.deepEqual(await pagesOf(path.join(dir, 'program', 'temp')), pagesBefore);
    assert.equal((await fetch(url)).status, 200);
  });

  for (const viewport of [{ width: 1440, height: 900 }, { width: 390, height: 844 }]) {
    it(`fits the movie to a ${viewport.width}x${viewport.height} window, crisp, with NEXT working`, async () => {
      const page = await browser.context.newPage();
      await page.setViewportSize(viewport);
      const movie = new MoviePage(page, browser.watcher);
      await page.goto(url, { waitUntil: 'domcontentloaded', timeout: TIMEOUTS.load });
      assert.equal(await waitForPicture(movie, pictures), 0, 'the first picture shows');

      const box = await playerBox(movie);
      const fit = Math.min(viewport.width / STAGE.width, viewport.height / STAGE.height);
      assert.ok(Math.abs(box.width - STAGE.width * fit) <= 3 && Math.abs(box.height - STAGE.height * fit) <= 3,
        `the player is ${box.width}x${box.height}, the stage scaled by ${fit}`);
      const fillsWidth = Math.abs(box.width - viewport.width) <= 3;
      const fillsHeight = Math.abs(box.height - viewport.height) <= 3;
      assert.ok(fillsWidth || fillsHeight, `${JSON.stringify(box)} fills the window's width or height`);
      assert.ok(box.left >= -1 && box.top >= -1 && box.left + box.width <= viewport.width + 1
        && box.top + box.height <= viewport.height + 1, `${JSON.stringify(box)} lies within the window`);
      assert.equal(box.rendering, 'pixelated');
      assert.equal(box.canvasWidth, STAGE.width, 'the stage is drawn at its own size and scaled whole');

      // NEXT at the scaled size: the stage moves on, or the page leads to the next one.
      const before = await movie.waitForStop();
      const address = movie.currentUrl();
      const c = centreOf(NEXT_BUTTON);
      await movie.clickStage(c.x, c.y);
      let moved = false;
      for (let i = 0; i < 150 && !moved; i++) {
        await sleep(100);
        if (movie.currentUrl() !== address) {
          moved = true;
        } else {
          const now = await movie.snapshot().catch(() => null);
          moved = now !== null && !sameStage(now, before);
        }
      }
      assert.ok(moved, 'NEXT moved the movie on');
      await page.close();
    });
  }

  it('"+", "-" and "0" zoom the movie and the choice holds for the session', async () => {
    const page = await browser.context.newPage();
    await page.setViewportSize({ width: 390, height: 844 });
    const movie = new MoviePage(page, browser.watcher);
    await page.goto(url, { waitUntil: 'domcontentloaded', timeout: TIMEOUTS.load });
    await waitForPicture(movie, pictures);
    const fitted = (await playerBox(movie)).width;
    await page.keyboard.press('-');
    const smaller = (await playerBox(movie)).width;
    assert.ok(Math.abs(smaller - fitted / 1.25) <= 2, `"-" gives ${smaller} from ${fitted}`);
    await page.keyboard.press('+');
    await page.keyboard.press('+');
    const larger = (await playerBox(movie)).width;
    assert.ok(Math.abs(larger - fitted * 1.25) <= 2, `"+" twice gives ${larger}`);
    // Another page of the session (here the same page loaded again) keeps it.
    await page.reload({ waitUntil: 'domcontentloaded' });
    await waitForPicture(movie, pictures);
    assert.ok(Math.abs((await playerBox(movie)).width - larger) <= 2, 'the zoom is kept for the session');
    await page.keyboard.press('0');
    assert.ok(Math.abs((await playerBox(movie)).width - fitted) <= 2, '"0" fits again');
    await page.close();
  });

  it('leaves the pages on disk as written, serving them with the player added', async () => {
    assert.deepEqual(await pagesOf(path.join(dir, 'program', 'temp')), pagesBefore);
    for (const [name, bytes] of Object.entries(pagesBefore)) {
      assert.doesNotMatch(bytes.toString('latin1'), /ruffle|brixola/i, name);
    }
  });

  it('stops on Ctrl-C and empties the work folder', async () => {
    assert.deepEqual(await run.stop('SIGINT'), { code: 0, signal: null }, run.err());
    assert.deepEqual(await readdir(path.join(dir, 'program', 'temp')), []);
    await assert.rejects(fetch(url));
  });

  it('serves by default on a terminal (a pty under script), until Ctrl-C there', async () => {
    const command = [cli, 'preview', ...OPTIONS, ...frames].map((w) => `'${w.replace(/'/g, `'\\''`)}'`).join(' ');
    const onTerminal = start('script', ['-qec', `exec ${command}`, '/dev/null'], { cwd: dir, stdin: 'pipe' });
    try {
      const [address] = await onTerminal.waitFor(PAGE_ADDRESS);
      assert.equal((await fetch(address)).status, 200);
      onTerminal.child.stdin.write('\x03'); // Ctrl-C typed on the terminal
      const ended = await onTerminal.ended();
      assert.equal(ended.code, 0, onTerminal.out());
      assert.deepEqual(await readdir(path.join(dir, 'program', 'temp')), []);
    } finally {
      await onTerminal.stop('SIGKILL');
    }
  });

  it('from a pipe prints the page\'s path and exits, leaving the pages', async () => {
    const piped = start(cli, ['preview', ...OPTIONS, ...frames], { cwd: dir });
    assert.deepEqual(await piped.ended(), { code: 0, signal: null }, piped.err());
    const printed = piped.out().trim();
    assert.match(printed, /^\/\S+\/temp\/[0-9A-Za-z]{20}\.swf\.html$/);
    assert.ok(existsSync(printed));
  });
});
