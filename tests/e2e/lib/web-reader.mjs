// The web reader of a publication, read as a phone reads it: brixola-cli
// publishes with --web and serves the folder, Chromium with phone emulation
// (390 x 844, touch) opens the reader, and the test taps, swipes and keys.
import { spawn } from 'node:child_process';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadPlaywright, chromiumPath } from './env.mjs';
import { CHROMIUM_ARGS } from './harness.mjs';
import { runTool } from './tools.mjs';

export const PHONE = Object.freeze({ width: 390, height: 844 });

/** Runs `cli publish --web --out dir` on the frames; throws with the program's output when it fails. */
export async function publishWithReader(cli, frames, out, options = ['--colors', '256', '--size', '240', '--color', '--direction', 'ltr']) {
  const run = await runTool(cli, ['publish', '--web', ...options, '--out', out, ...frames], { cwd: path.dirname(cli), timeoutMs: 600000 });
  if (run.status !== 0) throw new Error(`publish failed (${run.status}):\n${run.stdout}${run.stderr}`);
  return run;
}

/**
 * Starts `cli serve dir`; resolves once it has printed its address to
 * { url, stop() }.
 */
export async function startServe(cli, dir, { timeoutMs = 30000 } = {}) {
  const child = spawn(cli, ['serve', dir], { cwd: path.dirname(cli), stdio: ['ignore', 'pipe', 'pipe'] });
  let stdout = '';
  let stderr = '';
  child.stderr.on('data', (d) => { stderr += d; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal })));
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`serve printed no address in ${timeoutMs} ms:\n${stderr}`)), timeoutMs);
    child.stdout.on('data', (d) => {
      stdout += d;
      const line = stdout.split('\n');
      if (line.length > 1) {
        clearTimeout(timer);
        resolve(line[0].trim());
      }
    });
    exited.then((e) => { clearTimeout(timer); reject(new Error(`serve ended ${JSON.stringify(e)}:\n${stderr}`)); });
  });
  return {
    url,
    stderr: () => stderr,
    async stop() {
      child.kill('SIGINT');
      const timer = setTimeout(() => child.kill('SIGKILL'), 10000);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
}

/**
 * Chromium as a phone: 390 x 844, touch, Japanese unless `locale` says
 * otherwise, service workers blocked unless `serviceWorkers` is 'allow'.
 * Requests to any origin but `origin` are refused and listed in `blocked`;
 * with the service worker allowed they are only listed, since refusing
 * them takes Playwright's routing, which turns the browser's HTTP cache off
 * (and a test of the service worker measures what is kept). A profile
 * folder `userDataDir` given by the caller is kept at close(), so that a
 * second start is a second visit in the same browser; else the profile is
 * a fresh folder, removed at close().
 */
export async function startPhone(origin, { locale = 'ja-JP', serviceWorkers = 'block', userDataDir = null, deviceScaleFactor = 1 } = {}) {
  const { chromium } = await loadPlaywright();
  const profile = userDataDir ?? await mkdtemp(path.join(tmpdir(), 'brixola-e2e-reader-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    args: [...CHROMIUM_ARGS],
    viewport: PHONE,
    screen: PHONE,
    deviceScaleFactor,
    isMobile: true,
    hasTouch: true,
    locale,
    serviceWorkers,
  });
  context.setDefaultTimeout(30000);
  const blocked = [];
  const foreign = (url) => new URL(url).origin !== origin;
  if (serviceWorkers === 'block') {
    await context.route(() => true, (route) => {
      const url = new URL(route.request().url());
      if (foreign(url.href)) {
        blocked.push(url.href);
        return route.abort('blockedbyclient');
      }
      return route.continue();
    });
  } else {
    context.on('request', (request) => {
      if (/^https?:/.test(request.url()) && foreign(request.url())) blocked.push(request.url());
    });
  }
  return {
    context,
    blocked,
    async close() {
      await context.close().catch(() => {});
      if (!userDataDir) await rm(profile, { recursive: true, force: true });
    },
  };
}

/** The reader's "i / n" as [i, n], or null before it shows a frame. */
export async function position(page) {
  const text = (await page.locator('#count').textContent()) ?? '';
  const m = /^(\d+) \/ (\d+)$/.exec(text.trim());
  return m ? [Number(m[1]), Number(m[2])] : null;
}

/** The pixels of frame f's canvas: { width, height, rgba: Uint8Array }, once the frame is drawn. */
export async function canvasPixels(page, f) {
  await page.waitForSelector(`canvas[data-frame="${f}"][data-decoded="1"]`, { state: 'attached' });
  const { width, height, base64 } = await page.evaluate((frame) => {
    const c = document.querySelector(`canvas[data-frame="${frame}"]`);
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, base64: btoa(text) };
  }, f);
  return { width, height, rgba: new Uint8Array(Buffer.from(base64, 'base64')) };
}

/** A swipe by touch from (x0, y0) to (x1, y1), in a few moves. */
export async function swipe(page, cdp, x0, y0, x1, y1) {
  const point = (x, y) => [{ x, y, id: 1, radiusX: 2, radiusY: 2, force: 1 }];
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: point(x0, y0) });
  for (let k = 1; k <= 5; k++) {
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: point(x0 + ((x1 - x0) * k) / 5, y0 + ((y1 - y0) * k) / 5) });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
}

/** The colour of palette entry 0 of a palette PNG file, as [r, g, b]. */
export async function firstPaletteColour(file) {
  const bytes = await readFile(file);
  for (let p = 8; p + 8 <= bytes.length;) {
    const length = bytes.readUInt32BE(p);
    const type = bytes.toString('latin1', p + 4, p + 8);
    if (type === 'PLTE') return [bytes[p + 8], bytes[p + 9], bytes[p + 10]];
    p += 12 + length;
  }
  throw new Error(`${file}: no palette`);
}

/**
 * The picture the reader must show for a normalised frame (an RgbaImage):
 * up to 247 x 247 centred on 240 x 240 with `margin` around it (cropped
 * evenly when larger), a longer frame whole.
 */
export function readerPicture(image, margin) {
  const { width: w, height: h } = image;
  if (w >= 248 || h >= 248) {
    const rgba = new Uint8Array(image.data);
    for (let p = 3; p < rgba.length; p += 4) rgba[p] = 255;
    return { width: w, height: h, rgba };
  }
  const rgba = new Uint8Array(240 * 240 * 4);
  const dx = Math.trunc((w - 240) / 2);
  const dy = Math.trunc((h - 240) / 2);
  for (let y = 0; y < 240; y++) {
    for (let x = 0; x < 240; x++) {
      const sx = x + dx;
      const sy = y + dy;
      const d = (y * 240 + x) * 4;
      if (sx >= 0 && sy >= 0 && sx < w && sy < h) rgba.set(image.data.subarray((sy * w + sx) * 4, (sy * w + sx) * 4 + 3), d);
      else rgba.set(margin, d);
      rgba[d + 3] = 255;
    }
  }
  return { width: 240, height: 240, rgba };
}

/** The first differing pixel of two pictures as text; null when equal. */
export function pictureDifference(got, expected) {
  if (got.width !== expected.width || got.height !== expected.height) {
    return `size ${got.width} x ${got.height}, expected ${expected.width} x ${expected.height}`;
  }
  for (let p = 0; p < got.rgba.length; p++) {
    if (got.rgba[p] !== expected.rgba[p]) {
      const i = p >> 2;
      return `pixel (${i % got.width}, ${Math.floor(i / got.width)}) channel ${p & 3}: ${got.rgba[p]}, expected ${expected.rgba[p]}`;
    }
  }
  return null;
}
