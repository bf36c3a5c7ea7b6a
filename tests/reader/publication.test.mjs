// What the reader takes from a publication's comic.json, and the files its
// service worker keeps for reading offline.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ComicJsonError, picturePages } from '../../reader/comic-json.js';
import { directionOf } from '../../reader/state.js';

const readerDir = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', '..', 'reader');
const tile = (src, width = 1000, height = 1500) => ({ src, width, height });
const entry = (extra = {}) => ({ width: 1000, height: 1500, spread: false, full: [tile('pages/0-a.webp')], small: [tile('pages/0s-b.webp', 720, 1080)], ...extra });

test('the pictures of comic.json, null for the mobile data view, or a reason to read neither', () => {
  const cases = [
    ['an older comic.json without pages', { title: 't', frames: 3, chunks: ['data0.zpk'] }, null],
    ['no pages at all', { pages: [] }, null],
    ['a page without a size', { pages: [entry({ width: 0 })] }, ComicJsonError],
    ['a page without full pictures', { pages: [entry({ full: [] })] }, ComicJsonError],
    ['a tile without a name', { pages: [entry({ full: [{ width: 1, height: 1 }] })] }, ComicJsonError],
  ];
  for (const [name, meta, expected] of cases) {
    if (expected === null) assert.equal(picturePages(meta), null, name);
    else assert.throws(() => picturePages(meta), expected, name);
  }
  const [page] = picturePages({ pages: [entry({ spread: 'yes', small: undefined })] });
  assert.equal(page.spread, false, 'only true is a spread');
  assert.deepEqual(page.small, page.full, 'no small pictures: the full ones serve');
  const [tall] = picturePages({ pages: [entry({ full: [tile('pages/0-t0-a.webp', 800, 4096), tile('pages/0-t1-b.webp', 800, 904)] })] });
  assert.equal(tall.full.length, 2);
});

test('the reading direction of comic.json, right to left unless it says otherwise', () => {
  assert.equal(directionOf('ltr'), 'ltr');
  assert.equal(directionOf('vertical'), 'vertical');
  assert.equal(directionOf(undefined), 'rtl');
  assert.equal(directionOf('upwards'), 'rtl');
  assert.equal(directionOf(undefined, 'ltr'), 'ltr');
});

test('the service worker keeps every file of the reader', () => {
  const sw = readFileSync(path.join(readerDir, 'sw.js'), 'utf8');
  const list = /const SHELL = \[([^\]]*)\]/.exec(sw);
  assert.ok(list, 'sw.js names its files in SHELL');
  const kept = new Set([...list[1].matchAll(/'([^']+)'/g)].map((m) => m[1]));
  const files = readdirSync(readerDir).filter((n) => /\.(html|css|js|webmanifest)$/.test(n) && n !== 'sw.js');
  for (const name of files) assert.ok(kept.has(name), `${name} is not kept for reading offline`);
  for (const name of ['comic.json', 'icon-192.png', 'icon-512.png']) assert.ok(kept.has(name), name);
  const manifest = JSON.parse(readFileSync(path.join(readerDir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'standalone');
  assert.deepEqual(manifest.icons.map((i) => i.src).sort(), ['icon-192.png', 'icon-512.png']);
});
