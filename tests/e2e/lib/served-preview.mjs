// Preview as the author presses it: brixola-cli builds a comic, starts its
// preview server and hands the first page's address to $BROWSER, here a
// small script that passes it to the test. The test then reads the comic in
// Chromium from that address, the pages served by the program itself with
// Ruffle added by its server.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { chmod, copyFile, mkdir, mkdtemp, readFile, rm, symlink, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { loadPlaywright, chromiumPath } from './env.mjs';
import { CHROMIUM_ARGS } from './harness.mjs';
import { instrumentationScript } from './instrument.mjs';
import { MoviePage, TIMEOUTS } from './movie-page.mjs';
import { pngChunk, readPng } from './png.mjs';
import { runTool, toolPath } from './tools.mjs';
import { WINDOW } from './stage.mjs';

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// --- frames -----------------------------------------------------------------

/** A true-colour PNG of an RgbaImage (alpha dropped). */
export function encodeRgbPng(image) {
  const { width, height, data } = image;
  const stride = width * 3 + 1;
  const raw = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const s = (y * width + x) * 4;
      const d = y * stride + 1 + x * 3;
      raw[d] = data[s];
      raw[d + 1] = data[s + 1];
      raw[d + 2] = data[s + 2];
    }
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8; // bit depth
  header[9] = 2; // true colour
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * `count` comic frames drawn by make_sample_frames (tall, wide and square scans
 * in turn) with paper grain of strength `grain` added, so that the normalised
 * frames are as large as real scans and the comic falls into several segments.
 * Gives the frame paths in order.
 */
export async function makeGrainyFrames(dir, count, grain = 8) {
  await mkdir(dir, { recursive: true });
  const made = await runTool('make_sample_frames', [dir, String(count)]);
  if (made.status !== 0) throw new Error(`make_sample_frames failed: ${made.stdout}${made.stderr}`);
  const frames = [];
  for (let i = 1; i <= count; i++) {
    const file = path.join(dir, `frame-${String(i).padStart(3, '0')}.png`);
    const image = readPng(file);
    let state = 12345 + i;
    for (let p = 0; p < image.data.length; p += 4) {
      for (let k = 0; k < 3; k++) {
        state = (Math.imul(state, 1103515245) + 12345) >>> 0;
        const noise = ((state >>> 16) % (2 * grain + 1)) - grain;
        image.data[p + k] = Math.max(0, Math.min(255, image.data[p + k] + noise));
      }
    }
    await writeFile(file, encodeRgbPng(image));
    frames.push(file);
  }
  return frames;
}

/**
 * The pictures the movies show: each frame normalised by nubra exactly as the
 * build does it (same colour count, size and grey word), in a folder of their own.
 */
export async function normaliseLikeTheBuild(frames, dir, { colors, size, gray }) {
  await mkdir(dir, { recursive: true });
  const pictures = [];
  for (const [i, frame] of frames.entries()) {
    const name = `${i}.png`;
    await copyFile(frame, path.join(dir, name));
    await runTool('nubra', [name, name, String(colors), String(size), gray ? 'g' : 'c'], { cwd: dir });
    pictures.push(readPng(path.join(dir, name)));
  }
  return pictures;
}

// --- the program --------------------------------------------------------------

/**
 * A copy of brixola-cli in a folder of its own (so its work folder "temp" is
 * this run's alone) with this build's Ruffle beside it, as the build places it.
 */
export async function installCli(dir) {
  const cli = toolPath('brixola-cli');
  await mkdir(dir, { recursive: true });
  const copy = path.join(dir, 'brixola-cli');
  await copyFile(cli, copy);
  await chmod(copy, 0o755);
  const ruffle = path.join(path.dirname(cli), 'ruffle');
  if (!existsSync(path.join(ruffle, 'ruffle.js'))) {
    throw new Error(`no Ruffle beside ${cli}: run scripts/setup.sh, then build brixola-cli again`);
  }
  await symlink(ruffle, path.join(dir, 'ruffle'));
  return copy;
}

/**
 * Presses Preview: runs `cli preview --open` with $BROWSER set to a script
 * that writes the address it is given into a file. Resolves, once the
 * address has arrived, to { url, buildMs, process, workFolder, stop() }.
 * buildMs runs from the start of the program to the browser's start.
 */
export async function pressPreview(cli, frames, { colors = 256, size = 240, gray = false, timeoutMs = 240000 } = {}) {
  const dir = path.dirname(cli);
  const urlFile = path.join(dir, 'browser-got-url');
  const browser = path.join(dir, 'browser.sh');
  await rm(urlFile, { force: true });
  await writeFile(browser, `#!/bin/sh\nprintf '%s' "$1" > "${urlFile}.part" && mv "${urlFile}.part" "${urlFile}"\n`);
  await chmod(browser, 0o755);

  const args = ['preview', '--open', '--colors', String(colors), '--size', String(size), gray ? '--gray' : '--color', ...frames];
  const started = performance.now();
  const child = spawn(cli, args, { cwd: dir, env: { ...process.env, BROWSER: browser }, stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  let ended = null;
  exited.then((e) => { ended = e; });

  while (!existsSync(urlFile)) {
    if (ended) throw new Error(`brixola-cli ended (${JSON.stringify(ended)}) before it opened a page:\n${output}`);
    if (performance.now() - started > timeoutMs) {
      child.kill('SIGKILL');
      throw new Error(`no page opened after ${timeoutMs} ms:\n${output}`);
    }
    await sleep(20);
  }
  const buildMs = performance.now() - started;
  const url = (await readFile(urlFile, 'utf8')).trim();
  return {
    url,
    buildMs,
    process: child,
    workFolder: path.join(dir, 'temp'),
    output: () => output,
    running: () => ended === null,
    /** Interrupts the program as Ctrl-C does; gives how it ended. */
    async stop() {
      if (ended) return ended;
      child.kill('SIGINT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 15000);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
}

// --- the browser ----------------------------------------------------------------

/**
 * Chromium with the harness's player watcher on the pages of the origins
 * given (to start with, or later with watch()). The pages' own Ruffle and
 * configuration (added by the program's server) are the ones that play: the
 * watcher's loader request is answered with nothing. Requests for any other
 * address fail.
 */
export async function startBrowser(...origins) {
  const { chromium } = await loadPlaywright();
  const userDataDir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-preview-'));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    args: [...CHROMIUM_ARGS],
    viewport: { width: 640, height: 480 },
    deviceScaleFactor: 1,
    serviceWorkers: 'block',
    timeout: TIMEOUTS.load,
  });
  const watched = new Set();
  const watcher = { blockedRequests: [], requests: [] };
  await context.route(() => true, (route) => {
    const url = new URL(route.request().url());
    if (!watched.has(url.origin)) {
      watcher.blockedRequests.push(url.href);
      return route.abort('blockedbyclient');
    }
    if (url.pathname === '/ruffle/ruffle.js') {
      return route.fulfill({ status: 200, contentType: 'text/javascript', body: '' });
    }
    watcher.requests.push(url.href);
    return route.continue();
  });
  context.setDefaultTimeout(TIMEOUTS.navigation);
  const browser = {
    context,
    watcher,
    /** Lets the browser load from `origin` and watches the players on its pages. */
    async watch(origin) {
      if (watched.has(origin)) return;
      watched.add(origin);
      await context.addInitScript({ content: instrumentationScript(origin) });
    },
    async open(url) {
      const page = await context.newPage();
      const movie = new MoviePage(page, watcher);
      await page.goto(url, { waitUntil: 'domcontentloaded', timeout: TIMEOUTS.load });
      return movie;
    },
    async close() {
      await context.close().catch(() => {});
      await rm(userDataDir, { recursive: true, force: true });
    },
  };
  for (const origin of origins) await browser.watch(origin);
  return browser;
}

// --- which picture is on the stage ----------------------------------------------

// Where a picture can stand in the viewing window: narrow or low pictures are
// centred; wide ones travel from their right end to x = 0, tall ones from
// their top to y = 240 - h (and a step of 12 beyond a page's end).
function positionsOf(picture) {
  const span = (size) => {
    if (size <= 239) return [Math.trunc((240 - size) / 2)];
    const all = [];
    for (let v = 240 - size; v <= 0; v++) all.push(v);
    return all;
  };
  const out = [];
  for (const x of span(picture.width)) for (const y of span(picture.height)) out.push({ x, y });
  return out;
}

function mismatches(stage, picture, x, y, step, limit) {
  let bad = 0;
  const x0 = Math.max(0, x), y0 = Math.max(0, y);
  const x1 = Math.min(WINDOW.width, x + picture.width), y1 = Math.min(WINDOW.height, y + picture.height);
  for (let sy = y0; sy < y1; sy += step) {
    for (let sx = x0; sx < x1; sx += step) {
      const want = picture.pixel(sx - x, sy - y);
      const got = stage.at(sx, sy);
      if (!got || Math.abs(got[0] - want[0]) > 2 || Math.abs(got[1] - want[1]) > 2 || Math.abs(got[2] - want[2]) > 2) {
        if (++bad > limit) return bad;
      }
    }
  }
  return bad;
}

/**
 * The position at which `picture` fills the viewing window pixel for pixel,
 * or null. A coarse pass over every possible position, then every pixel at
 * the best one.
 */
export function locatePicture(stage, picture) {
  let best = null;
  for (const p of positionsOf(picture)) {
    const bad = mismatches(stage, picture, p.x, p.y, 7, 20);
    if (bad <= 20 && (!best || bad < best.bad)) best = { ...p, bad };
  }
  if (!best || mismatches(stage, picture, best.x, best.y, 1, 0) > 0) return null;
  return { x: best.x, y: best.y };
}

const firstX = (w) => (w <= 239 ? Math.trunc((240 - w) / 2) : 240 - w);
const firstY = (h) => (h <= 239 ? Math.trunc((240 - h) / 2) : 0);

/** Where a picture stands when its last page has been read. */
export function finalPosition(picture) {
  const { width: w, height: h } = picture;
  if (w <= 247 && h <= 247) return { x: firstX(w), y: firstY(h) }; // still
  if (w > 240) return { x: 0, y: firstY(h) }; // pushed left until its left edge shows
  return { x: firstX(w), y: 240 - h }; // pushed down until its bottom shows
}

/**
 * Waits until the player of `movie` has loaded its movie and the stage shows
 * one of `pictures` pixel for pixel; gives its index. Looks at the canvas
 * itself, so it does not depend on the player rendering again and again.
 */
export async function waitForPicture(movie, pictures, { timeout = 60000 } = {}) {
  const started = performance.now();
  await movie.page.waitForFunction(() => {
    const player = window.__brixolaE2E?.player();
    return !!player && typeof player.ruffle === 'function' && player.ruffle().readyState === 2;
  }, null, { timeout, polling: 20 });
  movie.meta = await movie.page.evaluate(() => ({ ...window.__brixolaE2E.player().ruffle().metadata }));
  for (;;) {
    const stage = await movie.snapshot();
    const index = pictures.findIndex((p) => locatePicture(stage, p));
    if (index >= 0) return index;
    if (performance.now() - started > timeout) throw new Error(`no picture on the stage of ${movie.currentUrl()} after ${timeout} ms`);
    await sleep(10);
  }
}
