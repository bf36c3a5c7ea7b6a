// A small PNG decoder: enough to read the frame files the tools write and the
// screenshots Chromium takes, without any package beyond Node itself.
import { readFileSync } from 'node:fs';
import { deflateSync, inflateSync } from 'node:zlib';

const SIGNATURE = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
// Refuse images larger than this many pixels before allocating for them.
const MAX_PIXELS = 1 << 26;

// Samples per pixel for each colour type.
const CHANNELS = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 };
const DEPTHS = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] };

/** An RGBA image: `data` holds width * height * 4 bytes, row by row. */
export class RgbaImage {
  constructor(width, height, data = new Uint8Array(width * height * 4)) {
    this.width = width;
    this.height = height;
    this.data = data;
  }

  /** [r, g, b, a] at (x, y), or null outside the image. */
  pixel(x, y) {
    if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 || x >= this.width || y >= this.height) {
      return null;
    }
    const i = (y * this.width + x) * 4;
    return [this.data[i], this.data[i + 1], this.data[i + 2], this.data[i + 3]];
  }
}

function paeth(a, b, c) {
  const p = a + b - c;
  const pa = Math.abs(p - a);
  const pb = Math.abs(p - b);
  const pc = Math.abs(p - c);
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the per-row filters in place; gives the raw scanlines without their filter bytes.
function unfilter(raw, height, stride, bpp) {
  const out = Buffer.alloc(height * stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const src = y * (stride + 1) + 1;
    const dst = y * stride;
    const up = dst - stride;
    for (let i = 0; i < stride; i++) {
      const x = raw[src + i];
      const a = i >= bpp ? out[dst + i - bpp] : 0;
      const b = y > 0 ? out[up + i] : 0;
      const c = y > 0 && i >= bpp ? out[up + i - bpp] : 0;
      let v;
      switch (filter) {
        case 0: v = x; break;
        case 1: v = x + a; break;
        case 2: v = x + b; break;
        case 3: v = x + ((a + b) >> 1); break;
        case 4: v = x + paeth(a, b, c); break;
        default: throw new Error(`PNG: unknown filter ${filter} in row ${y}`);
      }
      out[dst + i] = v & 0xff;
    }
  }
  return out;
}

/** Decodes a PNG held in a buffer into an RgbaImage; throws on anything malformed. */
export function decodePng(buf) {
  buf = Buffer.from(buf.buffer ? buf : new Uint8Array(buf));
  if (buf.length < 8 || !buf.subarray(0, 8).equals(SIGNATURE)) throw new Error('PNG: bad signature');
  let pos = 8;
  let header = null;
  let palette = null;
  let transparency = null;
  const idat = [];
  while (pos + 8 <= buf.length) {
    const length = buf.readUInt32BE(pos);
    const type = buf.toString('latin1', pos + 4, pos + 8);
    if (pos + 12 + length > buf.length) throw new Error(`PNG: chunk ${type} runs past the end`);
    const body = buf.subarray(pos + 8, pos + 8 + length);
    pos += 12 + length;
    if (type === 'IHDR') {
      if (length < 13) throw new Error('PNG: short IHDR');
      header = {
        width: body.readUInt32BE(0), height: body.readUInt32BE(4),
        depth: body[8], colorType: body[9], interlace: body[12],
      };
    } else if (type === 'PLTE') {
      palette = body;
    } else if (type === 'tRNS') {
      transparency = body;
    } else if (type === 'IDAT') {
      idat.push(body);
    } else if (type === 'IEND') {
      break;
    }
  }
  if (!header) throw new Error('PNG: no IHDR');
  const { width, height, depth, colorType, interlace } = header;
  if (!(colorType in CHANNELS) || !DEPTHS[colorType].includes(depth)) {
    throw new Error(`PNG: colour type ${colorType} with depth ${depth} is not valid`);
  }
  if (interlace !== 0) throw new Error('PNG: interlaced images are not supported');
  if (width === 0 || height === 0 || width * height > MAX_PIXELS) throw new Error(`PNG: size ${width}x${height} refused`);
  if (colorType === 3 && !palette) throw new Error('PNG: palette image without PLTE');

  const channels = CHANNELS[colorType];
  const bitsPerPixel = channels * depth;
  const stride = Math.ceil((width * bitsPerPixel) / 8);
  const raw = inflateSync(Buffer.concat(idat));
  if (raw.length < height * (stride + 1)) throw new Error('PNG: image data too short');
  const rows = unfilter(raw, height, stride, Math.max(1, bitsPerPixel >> 3));

  // Sample n of a row, scaled down to 8 bits (palette indexes stay indexes).
  const sample = (row, n) => {
    if (depth === 8) return rows[row + n];
    if (depth === 16) return rows[row + n * 2];
    const bit = n * depth;
    const v = (rows[row + (bit >> 3)] >> (8 - depth - (bit & 7))) & ((1 << depth) - 1);
    return colorType === 3 ? v : Math.round((v * 255) / ((1 << depth) - 1));
  };
  // For tRNS on grey and true colour, compare full-precision samples.
  const fullSample = (row, n) => (depth === 16 ? rows.readUInt16BE(row + n * 2) : depth === 8 ? rows[row + n] : (rows[row + ((n * depth) >> 3)] >> (8 - depth - ((n * depth) & 7))) & ((1 << depth) - 1));

  const image = new RgbaImage(width, height);
  const out = image.data;
  for (let y = 0; y < height; y++) {
    const row = y * stride;
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      const s = x * channels;
      switch (colorType) {
        case 0: {
          const g = sample(row, s);
          out[o] = out[o + 1] = out[o + 2] = g;
          out[o + 3] = transparency && transparency.length >= 2 && fullSample(row, s) === transparency.readUInt16BE(0) ? 0 : 255;
          break;
        }
        case 2: {
          out[o] = sample(row, s); out[o + 1] = sample(row, s + 1); out[o + 2] = sample(row, s + 2);
          const key = transparency && transparency.length >= 6;
          out[o + 3] = key && fullSample(row, s) === transparency.readUInt16BE(0) && fullSample(row, s + 1) === transparency.readUInt16BE(2) && fullSample(row, s + 2) === transparency.readUInt16BE(4) ? 0 : 255;
          break;
        }
        case 3: {
          const index = sample(row, s);
          if (index * 3 + 2 >= palette.length) throw new Error(`PNG: palette index ${index} out of range`);
          out[o] = palette[index * 3]; out[o + 1] = palette[index * 3 + 1]; out[o + 2] = palette[index * 3 + 2];
          out[o + 3] = transparency && index < transparency.length ? transparency[index] : 255;
          break;
        }
        case 4: {
          const g = sample(row, s);
          out[o] = out[o + 1] = out[o + 2] = g;
          out[o + 3] = sample(row, s + 1);
          break;
        }
        case 6:
          out[o] = sample(row, s); out[o + 1] = sample(row, s + 1); out[o + 2] = sample(row, s + 2); out[o + 3] = sample(row, s + 3);
          break;
      }
    }
  }
  return image;
}

export function readPng(path) {
  return decodePng(readFileSync(path));
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** One PNG chunk: length, type, body and CRC. */
export function pngChunk(type, body) {
  const out = Buffer.alloc(12 + body.length);
  out.writeUInt32BE(body.length, 0);
  out.write(type, 4, 'latin1');
  body.copy(out, 8);
  out.writeUInt32BE(crc32(out.subarray(4, 8 + body.length)), 8 + body.length);
  return out;
}

/** An RgbaImage as an 8-bit RGBA PNG (for looking at what a test saw). */
export function encodePng(image) {
  const { width, height, data } = image;
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 6, 0, 0, 0], 8);
  const raw = Buffer.alloc(height * (width * 4 + 1));
  for (let y = 0; y < height; y++) {
    Buffer.from(data.buffer, data.byteOffset + y * width * 4, width * 4).copy(raw, y * (width * 4 + 1) + 1);
  }
  return Buffer.concat([SIGNATURE, pngChunk('IHDR', header), pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]);
}
