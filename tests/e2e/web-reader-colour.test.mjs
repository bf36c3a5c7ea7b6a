// The author's colours on screen: a comic of colour pages and a grey one,
// published with the grey-scale choice on (as the window starts), read in
// Chromium on a phone and a desktop. The colour in each page's box on
// screen is compared with the author's frame: a web edition made grey, or
// tinted, fails.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { RgbaImage, encodePng } from './lib/png.mjs';
import { DESKTOP_DEVICE as DESKTOP, PHONE_DEVICE as PHONE, closeAll, launchChromium, openReader } from './lib/reader-browser.mjs';
import { shownAndSource } from './lib/screen-likeness.mjs';
import { installCli } from './lib/served-preview.mjs';
import { scaleImage } from './lib/ssim.mjs';
import { publishWithReader } from './lib/web-reader.mjs';
import { servePublication } from './lib/web-pictures.mjs';

// Panels of flat colour as a colour comic has them, black borders, and a
// white balloon with strokes of lettering; `grey` draws each colour as its
// luma instead.
const PANEL_COLOURS = [[120, 180, 240], [230, 90, 50], [90, 170, 80], [240, 210, 60], [150, 90, 190], [245, 200, 170]];
function colourPage(width, height, shift, grey) {
  const image = new RgbaImage(width, height);
  const pw = width / 2;
  const ph = height / 3;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const panel = Math.floor(y / ph) * 2 + Math.floor(x / pw);
      let [r, g, b] = PANEL_COLOURS[(panel + shift) % PANEL_COLOURS.length];
      // A shade across each panel, so that the picture is no flat block.
      const shade = 0.75 + 0.25 * ((x % pw) / pw);
      [r, g, b] = [r * shade, g * shade, b * shade];
      const bx = (x % pw) - pw / 2;
      const by = (y % ph) - ph / 3;
      if ((bx * bx) / (pw * pw * 0.09) + (by * by) / (ph * ph * 0.04) < 1) {
        [r, g, b] = [255, 255, 255];
        if (x % 11 < 3 && y % 17 < 12) [r, g, b] = [20, 20, 20];
      }
      if (x % pw < 6 || y % ph < 6) [r, g, b] = [15, 15, 15];
      if (grey) r = g = b = 0.299 * r + 0.587 * g + 0.114 * b;
      const p = (y * width + x) * 4;
      image.data[p] = Math.round(r);
      image.data[p + 1] = Math.round(g);
      image.data[p + 2] = Math.round(b);
      image.data[p + 3] = 255;
    }
  }
  return image;
}

// Page 2 grey, the others in colour (a publication takes four frames at least).
const PAGES = [{ shift: 0, grey: false }, { shift: 2, grey: true }, { shift: 4, grey: false }, { shift: 1, grey: false }];

/** Mean chroma (BT.601, 0..~180) and mean red, green and blue of an RgbaImage. */
function colourOf(image) {
  const { data } = image;
  let chroma = 0, r = 0, g = 0, b = 0;
  const n = image.width * image.height;
  for (let p = 0; p < data.length; p += 4) {
    const [R, G, B] = [data[p], data[p + 1], data[p + 2]];
    const cb = -0.168736 * R - 0.331264 * G + 0.5 * B;
    const cr = 0.5 * R - 0.418688 * G - 0.081312 * B;
    chroma += Math.hypot(cb, cr);
    r += R; g += G; b += B;
  }
  return { chroma: chroma / n, r: r / n, g: g / n, b: b / n };
}

let work, cli, sources, pub, server, browser;

before(async () => {
  work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-colour-'));
  cli = await installCli(path.join(work, 'program'));
  await mkdir(path.join(work, 'frames'));
  sources = PAGES.map(({ shift, grey }) => colourPage(1000, 1500, shift, grey));
  const files = [];
  for (const [i, image] of sources.entries()) {
    const file = path.join(work, 'frames', `page-${i + 1}.png`);
    await writeFile(file, encodePng(image));
    files.push(file);
  }
  pub = path.join(work, 'pub');
  // --gray: the phone data grey, as the window's first start has it.
  await publishWithReader(cli, files, pub, ['--gray', '--colors', '16', '--title', 'カラー', '--direction', 'rtl']);
  server = await servePublication(pub);
  browser = await launchChromium();
});

after(() => closeAll(browser, server, work));

// The boxes of the pages on the stage, once each shows its picture.
async function loadedBoxes(page, expected) {
  await page.waitForFunction((want) => want.every((p) => {
    const el = document.querySelector(`#stage .pg-page[data-page="${p}"][data-loaded="1"]`);
    return el && [...el.querySelectorAll('img')].some((img) => img.complete && img.naturalWidth > 0);
  }), expected, { timeout: 15000 });
  // The full picture laid over the small one shows once decoded: a moment
  // for it, as the eye gets.
  await page.waitForTimeout(400);
  return page.evaluate((want) => want.map((p) => {
    const r = document.querySelector(`#stage .pg-page[data-page="${p}"]`).getBoundingClientRect();
    return { page: p, x: r.x, y: r.y, width: r.width, height: r.height };
  }), expected);
}

// The colours of the screen inside a page's box (a few pixels in from its
// edges) and of the author's frame cut and scaled to the same part.
async function coloursShown(page, box) {
  const { shown, source } = await shownAndSource(page, box, sources[box.page], { inset: 2 });
  if (process.env.BRIXOLA_SHOTS) {
    const stem = path.join(process.env.BRIXOLA_SHOTS, `colour-${box.page}-${page.viewportSize().width}`);
    await writeFile(`${stem}-shown.png`, encodePng(shown));
  }
  return { shown: colourOf(shown), source: colourOf(scaleImage(source, shown.width, shown.height)) };
}

function assertColourKept(measured, what) {
  const { shown, source } = measured;
  const detail = `${what}: on screen chroma ${shown.chroma.toFixed(1)} rgb ${[shown.r, shown.g, shown.b].map((v) => v.toFixed(0))}, ` +
    `the author's ${source.chroma.toFixed(1)} rgb ${[source.r, source.g, source.b].map((v) => v.toFixed(0))}`;
  if (source.chroma < 1) {
    // A grey page stays grey: no tint from the encoding.
    assert.ok(shown.chroma < 1.5, detail);
  } else {
    assert.ok(Math.abs(shown.chroma - source.chroma) <= 0.12 * source.chroma, detail);
  }
  for (const c of ['r', 'g', 'b']) assert.ok(Math.abs(shown[c] - source[c]) <= 10, detail);
}

for (const [name, device, spreadsPaired] of [['phone', PHONE, false], ['desktop', DESKTOP, true]]) {
  describe(`on a ${name}`, () => {
    test('the colour pages show the author\'s colours and the grey page stays grey', async () => {
      const { context, page, errors } = await openReader(browser, device, server.url('/web/index.html'));
      try {
        const [cover] = await loadedBoxes(page, [0]);
        assertColourKept(await coloursShown(page, cover), `${name}, page 1`);
        // On to the grey page (right to left: ArrowLeft goes on); on a
        // screen wider than tall pages 2 and 3 stand side by side.
        await page.keyboard.press('ArrowLeft');
        const boxes = await loadedBoxes(page, spreadsPaired ? [1, 2] : [1]);
        for (const box of boxes) assertColourKept(await coloursShown(page, box), `${name}, page ${box.page + 1}`);
        if (!spreadsPaired) {
          await page.keyboard.press('ArrowLeft');
          const [last] = await loadedBoxes(page, [2]);
          assertColourKept(await coloursShown(page, last), `${name}, page 3`);
        }
        assert.deepEqual(errors, []);
      } finally {
        await context.close();
      }
    });
  });
}

test('the tab and the home screen name the comic before any script runs', async () => {
  const context = await browser.newContext({ ...PHONE, javaScriptEnabled: false, serviceWorkers: 'block' });
  try {
    const page = await context.newPage();
    await page.goto(server.url('/web/index.html'));
    assert.equal(await page.title(), 'カラー');
    const manifest = await (await page.request.get(server.url('/web/manifest.webmanifest'))).json();
    assert.equal(manifest.name, 'カラー');
    assert.equal(manifest.short_name, 'カラー');
  } finally {
    await context.close();
  }
});
