// The harness's PNG decoder against Chromium's: every colour type and depth,
// every row filter, transparency; and malformed files refused cleanly.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { decodePng, readPng, encodePng as writePng } from './lib/png.mjs';
import { Harness } from './lib/harness.mjs';
import { referenceMoviesDir } from './lib/env.mjs';

// --- a small encoder for the fixtures: raw rows in, each row with its own filter ---

function crc32(bytes) {
  let c = ~0;
  for (const b of bytes) {
    c ^= b;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
}

function chunk(type, body) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(body.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), body])), 0);
  return Buffer.concat([head, body, crc]);
}

function filterRow(filter, row, prev, bpp) {
  const out = Buffer.alloc(row.length + 1);
  out[0] = filter;
  for (let i = 0; i < row.length; i++) {
    const a = i >= bpp ? row[i - bpp] : 0;
    const b = prev ? prev[i] : 0;
    const c = prev && i >= bpp ? prev[i - bpp] : 0;
    const pred = [0, a, b, (a + b) >> 1, paeth(a, b, c)][filter];
    out[i + 1] = (row[i] - pred) & 0xff;
  }
  return out;
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };

// Deterministic pseudo-random bytes, so a failure can be reproduced.
function randomBytes(n, seed) {
  const out = Buffer.alloc(n);
  let s = seed >>> 0;
  for (let i = 0; i < n; i++) {
    s = (Math.imul(s, 1103515245) + 12345) >>> 0;
    out[i] = s >>> 16;
  }
  return out;
}

function encodePng({ width, height, colorType, depth, palette = null, trns = null, interlace = 0, seed = 1, mutate = null }) {
  const stride = Math.ceil((width * CHANNELS[colorType] * depth) / 8);
  const bpp = Math.max(1, (CHANNELS[colorType] * depth) >> 3);
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([depth, colorType, 0, 0, interlace], 8);
  const rows = [];
  let prev = null;
  for (let y = 0; y < height; y++) {
    const row = randomBytes(stride, seed * 7919 + y);
    if (mutate) mutate(row, y);
    rows.push(filterRow(y % 5, row, prev, bpp));
    prev = row;
  }
  const chunks = [chunk('IHDR', ihdr)];
  if (palette) chunks.push(chunk('PLTE', palette));
  if (trns) chunks.push(chunk('tRNS', trns));
  chunks.push(chunk('IDAT', deflateSync(Buffer.concat(rows))), chunk('IEND', Buffer.alloc(0)));
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), ...chunks]);
}

const fullPalette = (depth) => randomBytes(3 << depth, 99 + depth);
// Writes `pixel` (its bytes) over every third pixel of a raw row, so a keyed colour surely occurs.
const everyThird = (pixel) => (row) => {
  for (let i = 0; i + pixel.length <= row.length; i += pixel.length * 3) row.set(pixel, i);
};

const FIXTURES = [
  ['grey 1-bit', { colorType: 0, depth: 1 }],
  ['grey 2-bit', { colorType: 0, depth: 2 }],
  ['grey 4-bit', { colorType: 0, depth: 4 }],
  ['grey 8-bit', { colorType: 0, depth: 8 }],
  ['grey 16-bit', { colorType: 0, depth: 16 }],
  ['grey 8-bit with a transparent grey', { colorType: 0, depth: 8, trns: Buffer.from([0, 0x80]), mutate: everyThird([0x80]) }],
  ['true colour 8-bit', { colorType: 2, depth: 8 }],
  ['true colour 16-bit', { colorType: 2, depth: 16 }],
  ['true colour 8-bit with a transparent colour', { colorType: 2, depth: 8, trns: Buffer.from([0, 0x10, 0, 0x20, 0, 0x30]), mutate: everyThird([0x10, 0x20, 0x30]) }],
  ['palette 1-bit', { colorType: 3, depth: 1, palette: fullPalette(1) }],
  ['palette 2-bit', { colorType: 3, depth: 2, palette: fullPalette(2) }],
  ['palette 4-bit', { colorType: 3, depth: 4, palette: fullPalette(4) }],
  ['palette 8-bit', { colorType: 3, depth: 8, palette: fullPalette(8) }],
  ['palette 8-bit with tRNS', { colorType: 3, depth: 8, palette: fullPalette(8), trns: Buffer.from([0, 255, 200, 255]), mutate: everyThird([0, 2]) }],
  ['grey and alpha 8-bit', { colorType: 4, depth: 8 }],
  ['grey and alpha 16-bit', { colorType: 4, depth: 16 }],
  ['true colour and alpha 8-bit', { colorType: 6, depth: 8 }],
  ['true colour and alpha 16-bit', { colorType: 6, depth: 16 }],
];

// What Chromium decodes a PNG to, read back through a 2D canvas.
async function decodeInBrowser(page, png) {
  const url = `data:image/png;base64,${png.toString('base64')}`;
  const raw = await page.evaluate(async (url) => {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement('canvas');
    canvas.width = img.naturalWidth;
    canvas.height = img.naturalHeight;
    const ctx = canvas.getContext('2d', { colorSpace: 'srgb' });
    ctx.drawImage(img, 0, 0);
    const bytes = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return { width: canvas.width, height: canvas.height, data: btoa(text) };
  }, url);
  return { width: raw.width, height: raw.height, data: new Uint8Array(Buffer.from(raw.data, 'base64')) };
}

// The canvas holds premultiplied colour, so colour is only comparable where a pixel is opaque enough.
function firstDifference(mine, theirs) {
  for (let i = 0; i < mine.data.length; i += 4) {
    const alpha = mine.data[i + 3];
    let same = Math.abs(alpha - theirs.data[i + 3]) <= 1;
    if (same && alpha >= 128) {
      const tolerance = alpha === 255 ? 1 : 3;
      for (let c = 0; c < 3; c++) same &&= Math.abs(mine.data[i + c] - theirs.data[i + c]) <= tolerance;
    }
    if (!same) return i;
  }
  return -1;
}

function assertSameImage(mine, theirs, label) {
  assert.equal(mine.width, theirs.width, `${label}: width`);
  assert.equal(mine.height, theirs.height, `${label}: height`);
  const i = firstDifference(mine, theirs);
  if (i >= 0) {
    const p = i >> 2;
    assert.fail(`${label}: pixel (${p % mine.width}, ${Math.floor(p / mine.width)}) is [${Array.from(mine.data.slice(i, i + 4))}], Chromium [${theirs.data.slice(i, i + 4)}]`);
  }
}

describe('PNG decoder', () => {
  let harness;
  let page;
  before(async () => {
    harness = await Harness.start();
    const url = harness.server.addPage('/blank.html', '<!DOCTYPE html><title>blank</title>');
    page = (await harness.openUrl(url, { waitForMovie: false })).page;
  });
  after(async () => {
    await harness?.close();
  });

  it('reads every colour type, depth and row filter as Chromium does', async () => {
    for (const [label, spec] of FIXTURES) {
      const png = encodePng({ width: 61, height: 30, seed: label.length, ...spec });
      assertSameImage(decodePng(png), await decodeInBrowser(page, png), label);
    }
  });

  it('reads the frame and control pictures of the reference movies as Chromium does', async () => {
    for (const movie of ['a', 'b', 'c']) {
      const dir = path.join(referenceMoviesDir, movie);
      for (const name of readdirSync(dir).filter((n) => n.endsWith('.png'))) {
        const file = path.join(dir, name);
        assertSameImage(readPng(file), await decodeInBrowser(page, readFileSync(file)), `${movie}/${name}`);
      }
    }
  });

  it('writes stage pictures that Chromium reads back unchanged', async () => {
    const image = decodePng(encodePng({ width: 61, height: 30, colorType: 6, depth: 8, seed: 5 }));
    assertSameImage(image, await decodeInBrowser(page, writePng(image)), 'written RGBA');
  });
});

describe('PNG decoder on malformed files', () => {
  const good = encodePng({ width: 4, height: 3, colorType: 2, depth: 8 });
  const ihdrAt = 8;
  const withByte = (buf, at, value) => {
    const copy = Buffer.from(buf);
    copy[at] = value;
    return copy;
  };
  const cases = [
    ['an empty file', Buffer.alloc(0), /signature/],
    ['a GIF', Buffer.from('GIF89a\x01\x00\x01\x00', 'latin1'), /signature/],
    ['a file cut inside a chunk', good.subarray(0, 30), /runs past the end/],
    ['no IHDR', Buffer.concat([good.subarray(0, 8), chunk('IEND', Buffer.alloc(0))]), /no IHDR/],
    ['true colour of depth 4', withByte(good, ihdrAt + 8 + 8, 4), /not valid/],
    ['an unknown colour type', withByte(good, ihdrAt + 8 + 9, 5), /not valid/],
    ['an interlaced image', encodePng({ width: 4, height: 3, colorType: 2, depth: 8, interlace: 1 }), /interlaced/],
    ['a palette image without PLTE', encodePng({ width: 4, height: 3, colorType: 3, depth: 8 }), /without PLTE/],
    ['a palette index beyond PLTE', encodePng({ width: 4, height: 3, colorType: 3, depth: 8, palette: Buffer.alloc(6) }), /out of range/],
    ['an unknown row filter', (() => {
      const ihdr = Buffer.alloc(13);
      ihdr.writeUInt32BE(1, 0);
      ihdr.writeUInt32BE(1, 4);
      ihdr.set([8, 0, 0, 0, 0], 8);
      return Buffer.concat([good.subarray(0, 8), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.from([7, 0]))), chunk('IEND', Buffer.alloc(0))]);
    })(), /unknown filter 7/],
    ['too little image data', (() => {
      const ihdr = Buffer.alloc(13);
      ihdr.writeUInt32BE(4, 0);
      ihdr.writeUInt32BE(4, 4);
      ihdr.set([8, 0, 0, 0, 0], 8);
      return Buffer.concat([good.subarray(0, 8), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(Buffer.from([0, 1, 2, 3, 4]))), chunk('IEND', Buffer.alloc(0))]);
    })(), /too short/],
    ['a size beyond what is read', (() => {
      const ihdr = Buffer.alloc(13);
      ihdr.writeUInt32BE(0x7fffffff, 0);
      ihdr.writeUInt32BE(0x7fffffff, 4);
      ihdr.set([8, 0, 0, 0, 0], 8);
      return Buffer.concat([good.subarray(0, 8), chunk('IHDR', ihdr), chunk('IEND', Buffer.alloc(0))]);
    })(), /refused/],
  ];
  for (const [label, bytes, message] of cases) {
    it(`refuses ${label}`, () => {
      assert.throws(() => decodePng(bytes), message);
    });
  }
});
