// A publication with the pictures of the author's pages, for the reader's
// browser tests: brixola-cli publishes the chunks with --web, then the
// fixture writes web/pages/ (full and small pictures, tiles of at most
// 4096 px, names carrying a hash of their content) and a comic.json that
// lists them, copies the reader of this source tree into web/, and serves
// the folder from a loopback server that can be cut off like a network.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { copyFile, mkdir, readdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { sourceDir } from './env.mjs';
import { encodePng, RgbaImage } from './png.mjs';
import { publishWithReader } from './web-reader.mjs';
import { runTool } from './tools.mjs';

/**
 * A picture on screen at least this similar (SSIM, at the box's size in CSS
 * pixels) to the author's frame is the page, sharp. On a phone a page blown
 * up from a 360-pixel picture scores about 0.84, from the 240-pixel phone
 * data about 0.65; the reader's WebP page about 0.9.
 */
export const SHARP_ENOUGH = 0.85;

// Twelve frames as a manga has them: portrait pages with lettering, a spread
// (index 4) and a strip taller than a tile (index 9).
export const FRAME_SIZES = [
  '1000x1500', '1000x1500', '1000x1500', '1000x1500', '2000x1500', '1000x1500',
  '1000x1500', '1000x1500', '1000x1500', '800x5000', '1000x1500', '1000x1500',
];
export const SPREAD = 4;
export const TALL = 9;
const TILE = 4096;

/** Draws the frames with make_sample_frames; gives their paths in order. */
export async function makeMangaFrames(dir) {
  await mkdir(dir, { recursive: true });
  const run = await runTool('make_sample_frames', [dir, String(FRAME_SIZES.length), ...FRAME_SIZES, '--manga']);
  if (run.status !== 0) throw new Error(`make_sample_frames failed:\n${run.stderr}`);
  return (await readdir(dir)).filter((n) => n.endsWith('.png')).sort().map((n) => path.join(dir, n));
}

// Makes the pictures of one frame in the browser (its own decoder, scaler
// and WebP encoder): for each set, the picture at most maxWidth wide (never
// enlarged) cut into tiles of at most 4096 px, as base64 WebP files.
async function makeSets(page, bytes, sets) {
  return page.evaluate(async ({ base64, sets: wanted, tile }) => {
    const raw = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([raw], { type: 'image/png' }));
    const out = [];
    for (const maxWidth of wanted) {
      const width = Math.min(bitmap.width, maxWidth);
      const height = Math.max(1, Math.round((bitmap.height * width) / bitmap.width));
      const tiles = [];
      for (let top = 0; top < height; top += tile) {
        const h = Math.min(tile, height - top);
        const canvas = new OffscreenCanvas(width, h);
        const ctx = canvas.getContext('2d');
        ctx.imageSmoothingQuality = 'high';
        const sy = (top * bitmap.height) / height;
        const sh = (h * bitmap.height) / height;
        ctx.drawImage(bitmap, 0, sy, bitmap.width, sh, 0, 0, width, h);
        const blob = await canvas.convertToBlob({ type: 'image/webp', quality: 0.92 });
        const data = new Uint8Array(await blob.arrayBuffer());
        let text = '';
        for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode(...data.subarray(i, i + 0x8000));
        tiles.push({ width, height: h, base64: btoa(text) });
      }
      out.push({ width, height, tiles });
    }
    return out;
  }, { base64: bytes.toString('base64'), sets, tile: TILE });
}

/**
 * Writes web/pages/ and web/comic.json for the frames into the publication
 * `pub` (published already), and the reader of this tree into web/.
 * `browser`: a Playwright browser that makes the WebP pictures.
 * Gives the comic.json written.
 */
export async function writePictures(pub, frames, { browser, title = 'テスト漫画', direction = 'rtl' }) {
  const web = path.join(pub, 'web');
  const pagesDir = path.join(web, 'pages');
  await rm(pagesDir, { recursive: true, force: true });
  await mkdir(pagesDir, { recursive: true });
  const version = createHash('sha256');
  const pages = [];
  const maker = await browser.newPage();
  try {
    for (const [i, file] of frames.entries()) {
      const bytes = await readFile(file);
      const w = bytes.readUInt32BE(16);
      const h = bytes.readUInt32BE(20);
      const spread = w >= 1.2 * h;
      const [full, small] = await makeSets(maker, bytes, [spread ? 2880 : 1440, 720]);
      const entry = { width: full.width, height: full.height, spread };
      for (const [kind, set, suffix] of [['full', full, ''], ['small', small, 's']]) {
        entry[kind] = [];
        for (const [k, tile] of set.tiles.entries()) {
          const data = Buffer.from(tile.base64, 'base64');
          const hash = createHash('sha256').update(data).digest('hex').slice(0, 16);
          const name = `pages/${i}${suffix}${set.tiles.length > 1 ? `-${k}` : ''}-${hash}.webp`;
          await writeFile(path.join(web, name), data);
          version.update(name);
          entry[kind].push({ src: name, width: tile.width, height: tile.height });
        }
      }
      pages.push(entry);
    }
  } finally {
    await maker.close();
  }
  const old = JSON.parse(await readFile(path.join(web, 'comic.json'), 'utf8'));
  const meta = {
    title,
    frames: frames.length,
    chunks: old.chunks,
    data: old.data ?? '../docomo/',
    version: version.update(title + direction).digest('hex').slice(0, 16),
    direction,
    pages,
  };
  await writeFile(path.join(web, 'comic.json'), `${JSON.stringify(meta, null, 2)}\n`);
  // The reader of this tree, with the files the builder does not write yet.
  const reader = path.join(sourceDir, 'reader');
  for (const name of await readdir(reader)) {
    if (/\.(html|css|js|webmanifest)$/.test(name)) await copyFile(path.join(reader, name), path.join(web, name));
  }
  for (const size of [192, 512]) {
    const icon = new RgbaImage(size, size);
    for (let p = 0; p < icon.data.length; p += 4) icon.data.set([232, 163, 61, 255], p);
    await writeFile(path.join(web, `icon-${size}.png`), encodePng(icon));
  }
  return meta;
}

/**
 * Publishes again into the same folder: the pages of `meta` in the order
 * `order` (frame numbers) under another title, so another version. The
 * pictures of the pages in `missing` are named but not uploaded.
 */
export async function republish(pub, meta, { order, title, missing = [] }) {
  const rename = (t) => ({ ...t, src: t.src.replace(/-[0-9a-f]{16}\./, `-${createHash('sha256').update(t.src).digest('hex').slice(0, 16)}.`) });
  const pages = order.map((i) => meta.pages[i]).map((p, k) => (missing.includes(k) ? { ...p, full: p.full.map(rename), small: p.small.map(rename) } : p));
  const next = { ...meta, title, pages };
  next.version = createHash('sha256').update(JSON.stringify(next.pages) + title).digest('hex').slice(0, 16);
  await writeFile(path.join(pub, 'web', 'comic.json'), `${JSON.stringify(next, null, 2)}\n`);
  return next;
}

/** Publishes the frames with brixola-cli into pub and adds the pictures. */
export async function publishWithPictures(cli, frames, pub, options) {
  await publishWithReader(cli, frames, pub);
  return writePictures(pub, frames, options);
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.webp': 'image/webp',
  '.zpk': 'application/octet-stream',
};

/**
 * A static server of `root` on 127.0.0.1, as any static host serves a
 * publication. offline(true) cuts every connection as a lost network does.
 * Gives { origin, url(path), offline(on), requests: [paths], close() }.
 */
export async function servePublication(root) {
  let cut = false;
  const requests = [];
  const sockets = new Set();
  const server = createServer(async (req, res) => {
    if (cut) {
      req.socket.destroy();
      return;
    }
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(pathname);
    const parts = pathname.split('/').filter((p) => p && p !== '.');
    if (parts.includes('..')) {
      res.writeHead(400).end();
      return;
    }
    let file = path.join(root, ...parts);
    if (pathname.endsWith('/')) file = path.join(file, 'index.html');
    try {
      const body = await readFile(file);
      const immutable = /\/pages\//.test(pathname);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        'cache-control': immutable ? 'public, max-age=31536000, immutable' : 'no-cache',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'content-type': 'text/plain' }).end('not found');
    }
  });
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const origin = `http://127.0.0.1:${server.address().port}`;
  return {
    origin,
    requests,
    url: (p) => `${origin}${p}`,
    offline(on) {
      cut = on;
      if (on) for (const s of sockets) s.destroy();
    },
    close: () => new Promise((resolve) => {
      for (const s of sockets) s.destroy();
      server.close(resolve);
    }),
  };
}
