// A publication with the pictures of the author's pages, for the reader's
// browser tests: brixola-cli publishes the frames with --web (the pictures
// in web/pages/, comic.json listing them), and a loopback server serves the
// folder as any static host does, and can be cut off like a network.
import { createServer } from 'node:http';
import { gzipSync } from 'node:zlib';
import { readFile, rm } from 'node:fs/promises';
import path from 'node:path';
import { publishWithReader } from './web-reader.mjs';
import { makeSampleFrames } from './sample-frames.mjs';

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

/** Draws the frames with make_sample_frames; gives their paths in order. */
export function makeMangaFrames(dir) {
  return makeSampleFrames(dir, FRAME_SIZES.length, [...FRAME_SIZES, '--manga']);
}

/**
 * Publishes the frames with brixola-cli into `pub`, the web edition with the
 * pictures of the pages; gives the comic.json written.
 */
export async function publishWithPictures(cli, frames, pub, { title = 'テスト漫画', direction = 'rtl' } = {}) {
  await publishWithReader(cli, frames, pub, ['--colors', '256', '--size', '240', '--color', '--title', title, '--direction', direction]);
  return JSON.parse(await readFile(path.join(pub, 'web', 'comic.json'), 'utf8'));
}

/**
 * Publishes again into the same folder: the frames in the order `order`
 * (frame numbers) under another title. The pictures of the pages in
 * `missing` are then removed, as a host does that did not get them all.
 */
export async function republish(cli, frames, pub, { order, title, missing = [] }) {
  const next = await publishWithPictures(cli, order.map((i) => frames[i]), pub, { title });
  for (const k of missing) {
    for (const tile of [...next.pages[k].full, ...next.pages[k].small]) await rm(path.join(pub, 'web', tile.src));
  }
  return next;
}

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.css': 'text/css; charset=utf-8',
  '.json': 'application/json', '.webmanifest': 'application/manifest+json', '.png': 'image/png', '.webp': 'image/webp',
  '.zpk': 'application/octet-stream',
};

/**
 * A static server of `root` on 127.0.0.1, as any static host serves a
 * publication. offline(true) cuts every connection as a lost network does;
 * hold(pattern) keeps back the answers to the paths that match until the
 * function it gives is called, as a slow link does. With `gzip`, text files
 * go compressed to a browser that accepts it, as most hosts send them.
 * Gives { origin, url(path), offline(on), hold(pattern), requests: [paths],
 * sent: bytes of the bodies sent, close() }.
 */
export async function servePublication(root, { gzip = false } = {}) {
  let cut = false;
  const requests = [];
  const held = [];
  const sockets = new Set();
  const server = createServer(async (req, res) => {
    if (cut) {
      req.socket.destroy();
      return;
    }
    const pathname = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    requests.push(pathname);
    for (const h of held) {
      if (!h.open && h.pattern.test(pathname)) await new Promise((resolve) => h.waiting.push(resolve));
    }
    const parts = pathname.split('/').filter((p) => p && p !== '.');
    if (parts.includes('..')) {
      res.writeHead(400).end();
      return;
    }
    let file = path.join(root, ...parts);
    if (pathname.endsWith('/')) file = path.join(file, 'index.html');
    try {
      let body = await readFile(file);
      const immutable = /\/pages\//.test(pathname);
      const type = TYPES[path.extname(file)] ?? 'application/octet-stream';
      const headers = { 'content-type': type, 'cache-control': immutable ? 'public, max-age=31536000, immutable' : 'no-cache' };
      if (gzip && /^(text\/|application\/(json|manifest))/.test(type) && /\bgzip\b/.test(req.headers['accept-encoding'] ?? '')) {
        body = gzipSync(body);
        headers['content-encoding'] = 'gzip';
        headers.vary = 'accept-encoding';
      }
      res.writeHead(200, headers);
      if (req.method !== 'HEAD') served.sent += body.length;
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
  const served = {
    origin,
    requests,
    sent: 0,
    url: (p) => `${origin}${p}`,
    offline(on) {
      cut = on;
      if (on) for (const s of sockets) s.destroy();
    },
    hold(pattern) {
      const h = { pattern, open: false, waiting: [] };
      held.push(h);
      return () => {
        h.open = true;
        for (const resolve of h.waiting.splice(0)) resolve();
      };
    },
    close: () => new Promise((resolve) => {
      for (const h of held) for (const resolve of h.waiting.splice(0)) resolve();
      for (const s of sockets) s.destroy();
      server.close(resolve);
    }),
  };
  return served;
}
