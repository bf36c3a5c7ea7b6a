// Comics for the reader's tests, made by the real pelloc from frames drawn
// here and scrambled by the builder's own routine (scramble_chunks), with
// the picture each frame must come back as.
import { mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { existsSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { pngChunk } from '../e2e/lib/png.mjs';
import { runTool } from '../e2e/lib/tools.mjs';

/**
 * A palette frame of w x h with `colours` entries (2 to 256). pattern 'noise'
 * draws every pixel at random (large GIFs, full LZW tables), 'bands' draws
 * diagonal bands (small GIFs); either way every strip differs from the next.
 */
export function makeFrame(w, h, colours, pattern, seed = 1) {
  const palette = new Uint8Array(3 * colours);
  let state = seed * 2654435761 >>> 0 || 1;
  const random = () => {
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    return state;
  };
  for (let i = 0; i < palette.length; i++) palette[i] = random() & 255;
  const indices = new Uint8Array(w * h);
  for (let y = 0; y < h; y++) {
    for (let x = 0; x < w; x++) {
      indices[y * w + x] = pattern === 'noise' ? random() % colours : Math.floor((x + 2 * y) / 7) % colours;
    }
  }
  return { width: w, height: h, palette, indices };
}

/** An 8-bit palette PNG of a frame (no transparency). */
export function encodePalettePng({ width, height, palette, indices }) {
  const raw = Buffer.alloc((width + 1) * height);
  for (let y = 0; y < height; y++) raw.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;
  header[9] = 3;
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header), pngChunk('PLTE', Buffer.from(palette)),
    pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

/**
 * What the reader must show for a frame: { kind, width, height, rgba }.
 * A frame up to 247 x 247 is centred on 240 x 240 (margins palette entry 0,
 * larger ones cropped evenly); a longer frame is shown whole; a frame wider
 * and taller than 247 has no picture (null).
 */
export function expectedPicture(frame) {
  const { width: w, height: h, palette, indices } = frame;
  const colour = (i, out, d) => { out[d] = palette[3 * i]; out[d + 1] = palette[3 * i + 1]; out[d + 2] = palette[3 * i + 2]; out[d + 3] = 255; };
  if (w >= 248 && h >= 248) return null;
  if (w <= 247 && h <= 247) {
    const rgba = new Uint8ClampedArray(240 * 240 * 4);
    const dx = Math.trunc((w - 240) / 2);
    const dy = Math.trunc((h - 240) / 2);
    for (let y = 0; y < 240; y++) {
      for (let x = 0; x < 240; x++) {
        const sx = x + dx;
        const sy = y + dy;
        const inside = sx >= 0 && sy >= 0 && sx < w && sy < h;
        colour(inside ? indices[sy * w + sx] : 0, rgba, (y * 240 + x) * 4);
      }
    }
    return { kind: 'single', width: 240, height: 240, rgba };
  }
  const rgba = new Uint8ClampedArray(w * h * 4);
  for (let p = 0; p < w * h; p++) colour(indices[p], rgba, p * 4);
  return { kind: w >= 248 ? 'wide' : 'tall', width: w, height: h, rgba };
}

/** The first pixel where two RGBA pictures differ, as text; null when they are equal. */
export function firstDifference(a, b) {
  if (a.width !== b.width || a.height !== b.height) return `size ${a.width} x ${a.height}, expected ${b.width} x ${b.height}`;
  for (let p = 0; p < a.rgba.length; p += 4) {
    for (let k = 0; k < 4; k++) {
      if (a.rgba[p + k] !== b.rgba[p + k]) {
        const i = p / 4;
        return `pixel (${i % a.width}, ${Math.floor(i / a.width)}) is ${[...a.rgba.subarray(p, p + 4)]}, expected ${[...b.rgba.subarray(p, p + 4)]}`;
      }
    }
  }
  return null;
}

/**
 * Packs `frames` with pelloc in a fresh folder and scrambles the chunks as a
 * publication does (the non-empty ones from data0.zpk up).
 * Gives { dir, plain: [Buffer], published: [Buffer], merged: Buffer, remove() }.
 */
export async function packComic(frames) {
  const dir = await mkdtemp(path.join(tmpdir(), 'brixola-reader-'));
  for (const [i, frame] of frames.entries()) await writeFile(path.join(dir, `${i}.png`), encodePalettePng(frame));
  const run = await runTool('pelloc', [], { cwd: dir, timeoutMs: 120000 });
  const names = [];
  for (let i = 0; existsSync(path.join(dir, `data${i}.zpk`)) && statSync(path.join(dir, `data${i}.zpk`)).size > 0; i++) {
    names.push(path.join(dir, `data${i}.zpk`));
  }
  if (names.length === 0) throw new Error(`pelloc left no chunks:\n${run.stdout}${run.stderr}`);
  const plain = await Promise.all(names.map((n) => readFile(n)));
  const scrambled = await runTool('scramble_chunks', names, { cwd: dir });
  if (scrambled.status !== 0) throw new Error(`scramble_chunks failed: ${scrambled.stderr}`);
  const published = await Promise.all(names.map((n) => readFile(n)));
  const merged = await readFile(path.join(dir, 'merge'));
  return { dir, plain, published, merged, remove: () => rm(dir, { recursive: true, force: true }) };
}
