// The published comic data, read as packer/FORMAT.md describes it: the
// scrambled chunks "data%d.zpk" are unscrambled and joined in number order,
// the header, size table and layout table are checked, and each frame is
// rebuilt from its GIF strips as one picture. No DOM, so node can test it.
//
// Chunks arrive one after another; a frame can be read as soon as the
// chunks that hold its records are in, so the first frame shows long before
// the last chunk has arrived.

import { decodeGif, GifError } from './gif.js';

export const CHUNK_SIZE = 153600;
export const HEADER_SIZE = 16;
export const STRIP_SPAN = 240;
export const LONG_SIDE = 248;
export const LAYOUT_MASK = 0x5a;
export const MAGIC = 'BEEF';

// The scramble table shared with the comic builder; it never changes.
const TABLE_HEX =
  'FF3824606918CAD08EEB07538E7C6077C978D2A9A90D366BE7EBCA988A8FF45F6EB818B135B0A28A77615D63F19487AC' +
  '2B6667B2CB86C441B98D2E4CEE0F1AD878B43B511EB2A5CF1DCB9F367375923ED2CAC9858EBCEE2D19814DCA0FC3A74A' +
  '0E987C025F0BE82A4CE4BB9139DC5F48E22C18351F5D57B8CF418A4257409C72569BF7892904250F4E8059C6D77F2E9C' +
  'D24CD6064B9E0109559C47E16807C06C08873ACC8027DD3A719F66D11DE8166935EA617ED39CC1B828D536A08A1B26D7' +
  '8F160DDB09FF355B262610E4051874A6E6293384B9B6C517B9EF49A0893AB7A3DF605986849F31E01CF023AAF882AAC0' +
  '7CFED90DB7BD71C1BCB046FBACEE3FE954B0DAAFF0DF73CFB75431D5FD41E67181ED465FEA48D32D8345A074F7A7B8B9' +
  'B2D6D772E9C1627183F10CD4E5FC098D4D849C54E8726ED4CE115B668857B5E773573D90C69EA6B647AD210C1763849C' +
  'C2CCC8A82D2C2818C8E732D573A4439ACDD7E1D7D7BEFCA8E85ABFFB7367D0645C1225DFD5E3F6B6025CC1CCF5D8F81A' +
  '01C215BD084038201677616F4143EFC636A6C5E75D7A1E395B86580D540FA60FC4681BB388D829EDF0BE927CA1FDDBC2' +
  '97DD1822F0F258025DE65813D7032D81AF22A76CCE14BA0AD589F73822C53ACBB602DD2998754DB1430DE9212B578567' +
  '76F6C64ACFFC89ECA85C99AE770F04EC5D7D23C1C75C1D5146A31F10E1A6F03D4F56F6AE4EE632F4763C7A6D7500A9AF' +
  '8883AC3B4CAAC0447821AAB5EB830CD4B54EBFD2D4220CBB8E78952CCC398BB0649B09CF6BC1FDDFB9B8D96832701F98' +
  '0D25A5C55CDBB558F74B92756A5BADB3645A5F5828ECD3FDF351F783D060A0537428ABF8F208835EBBCDCC9662879491' +
  '945DACC64FA2D82CD4677B2C628FDB1FE5E0906B36BF55B15B6928547586FB7B';

export const SCRAMBLE_TABLE = (() => {
  const hex = TABLE_HEX.replace(/\s+/g, '');
  const table = new Uint8Array(hex.length / 2);
  for (let i = 0; i < table.length; i++) table[i] = parseInt(hex.substr(2 * i, 2), 16);
  return table;
})();

/**
 * Undoes (or does: the same loop both ways) the scrambling of one chunk, in place.
 * Every byte but the last is XORed with SCRAMBLE_TABLE[(p mod 256) + last byte].
 */
export function unscramble(chunk) {
  const n = chunk.length;
  if (n < 2) return chunk;
  const k = chunk[n - 1];
  for (let p = 0; p + 1 < n; p++) chunk[p] ^= SCRAMBLE_TABLE[(p & 255) + k];
  return chunk;
}

/** "data%d.zpk" */
export const chunkName = (i) => `data${i}.zpk`;

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

/** The CRC-32 of `bytes` (zlib's, the one comic.json's chunkSums give), as 8 hex digits. */
export function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; i++) c = CRC_TABLE[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return ((c ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

/**
 * A failure to read the comic, for a message to the reader.
 * kind: 'missing' (a chunk could not be fetched), 'short' (a chunk holds fewer
 * bytes than the header or comic.json says: its upload stopped half way),
 * 'size' (it holds more), 'damaged' (its content is not what the format
 * allows), 'foreign' (it is not the chunk comic.json describes: one of
 * another publication), 'republished' (the host's comic.json is now of
 * another publication than the one being read). file: the chunk's name.
 * detail: what exactly, in English.
 */
export class ComicError extends Error {
  /** The error for a chunk of `length` bytes that should hold `expected`. */
  static wrongLength(file, length, expected) {
    return new ComicError(length < expected ? 'short' : 'size', file, `holds ${length} bytes, not ${expected}`);
  }

  constructor(kind, file, detail) {
    super(`${file}: ${kind}: ${detail}`);
    this.kind = kind;
    this.file = file;
    this.detail = detail;
  }
}

/**
 * Checks chunk number `index` as fetched (still scrambled) against the
 * chunkSums of comic.json (null: an older comic.json without them, nothing
 * to check). Throws ComicError: 'short' when it holds fewer bytes than
 * comic.json says, 'foreign' when it is another chunk.
 */
export function checkChunk(index, bytes, sums) {
  if (!sums) return;
  const file = chunkName(index);
  const sum = sums[index];
  if (!sum) throw new ComicError('foreign', file, `comic.json lists ${sums.length} chunks, not ${index + 1}`);
  if (bytes.length < sum.size) throw ComicError.wrongLength(file, bytes.length, sum.size);
  const crc = crc32(bytes);
  if (bytes.length !== sum.size || crc !== sum.crc32) {
    throw new ComicError('foreign', file, `${bytes.length} bytes of CRC-32 ${crc}; comic.json says ${sum.size} bytes of CRC-32 ${sum.crc32}`);
  }
}

// Tells a wide frame from a tall one by its layout byte and its positions,
// as the layout table's description allows, and gives its long side; null
// when they agree with neither.
function classifyLong(layout, strips) {
  const n = strips.length;
  const wideByte = (0x10 | n) & 0xff;
  const tallByte = ((n << 4) | 1) & 0xff;
  if (layout === wideByte && strips.every((s) => s.y === 0) && strips[0].x > 0) {
    const w = strips[0].x + STRIP_SPAN;
    if (w >= LONG_SIDE && Math.floor((w - 1) / STRIP_SPAN) + 1 === n &&
        strips.every((s, i) => s.x === Math.max(0, w - STRIP_SPAN * (i + 1)))) {
      return { kind: 'wide', width: w };
    }
  }
  if (layout === tallByte && strips.every((s) => s.x === 0)) {
    const h = strips[n - 1].y + STRIP_SPAN;
    if (h >= LONG_SIDE && Math.floor((h - 1) / STRIP_SPAN) + 1 === n &&
        strips.every((s, i) => s.y === Math.min(STRIP_SPAN * i, h - STRIP_SPAN))) {
      return { kind: 'tall', height: h };
    }
  }
  return null;
}

/**
 * The comic as its chunks arrive. Hand it the chunks in number order with
 * addChunk(); it throws ComicError as soon as what it has is wrong.
 *
 *   header       { chunkCount, layoutLength, frameCount } once chunk 0 is in
 *   frames       [{ kind: 'single'|'wide'|'tall'|'empty', count, layout,
 *                   strips: [{ x, y }], size, start }] once the tables are in
 *   totalLength  T, the length of the merged file, once the size table is in
 *   publishedChunks  how many chunk files the comic has (the empty last one
 *                    of a merged file that fills its chunks is not published)
 */
export class ComicData {
  constructor() {
    this.chunks = [];
    this.received = 0;  // bytes of the merged file that are in
    this.header = null;
    this.frames = null;
    this.totalLength = null;
    this.publishedChunks = null;
  }

  // Bytes [start, end) of the merged file, which must be in; a copy when
  // they cross a chunk boundary.
  bytes(start, end) {
    const first = Math.floor(start / CHUNK_SIZE);
    const last = Math.floor((end - 1) / CHUNK_SIZE);
    if (end <= start) return new Uint8Array(0);
    if (first === last) return this.chunks[first].subarray(start - first * CHUNK_SIZE, end - first * CHUNK_SIZE);
    const out = new Uint8Array(end - start);
    for (let c = first, o = 0; c <= last; c++) {
      const from = Math.max(start, c * CHUNK_SIZE) - c * CHUNK_SIZE;
      const to = Math.min(end, (c + 1) * CHUNK_SIZE) - c * CHUNK_SIZE;
      out.set(this.chunks[c].subarray(from, to), o);
      o += to - from;
    }
    return out;
  }

  u32(offset) {
    const b = this.bytes(offset, offset + 4);
    return (b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)) >>> 0;
  }

  // The chunk that holds byte `offset` of the merged file.
  fileAt(offset) {
    return chunkName(Math.min(Math.floor(offset / CHUNK_SIZE), Math.max(0, this.chunks.length - 1)));
  }

  /** Adds chunk number chunks.length as fetched (still scrambled; it is unscrambled in place). */
  addChunk(scrambled) {
    const index = this.chunks.length;
    const name = chunkName(index);
    const bytes = unscramble(scrambled instanceof Uint8Array ? scrambled : new Uint8Array(scrambled));
    if (this.publishedChunks !== null && index >= this.publishedChunks) {
      throw new ComicError('damaged', name, 'more chunks than the header counts');
    }
    if (this.totalLength !== null) {
      this.checkLength(index, bytes.length);
    } else if (index > 0 && this.chunks[index - 1].length !== CHUNK_SIZE) {
      // Only the last chunk may be shorter; the tables are checked with
      // every length once they are all in.
      throw ComicError.wrongLength(chunkName(index - 1), this.chunks[index - 1].length, CHUNK_SIZE);
    }
    this.chunks.push(bytes);
    this.received += bytes.length;
    this.parse();
  }

  checkLength(index, length) {
    const expected = Math.min(CHUNK_SIZE, this.totalLength - index * CHUNK_SIZE);
    if (length !== expected) {
      throw ComicError.wrongLength(chunkName(index), length, expected);
    }
  }

  parse() {
    if (!this.header) {
      if (this.received < HEADER_SIZE) {
        if (this.chunks[0].length < CHUNK_SIZE) {
          throw new ComicError('short', chunkName(0), `holds ${this.chunks[0].length} bytes, fewer than the header`);
        }
        return;
      }
      const magic = String.fromCharCode(...this.bytes(0, 4));
      if (magic !== MAGIC) throw new ComicError('damaged', chunkName(0), 'the header does not start with BEEF');
      const chunkCount = this.u32(4);
      const layoutLength = this.u32(8);
      const frameCount = this.u32(12);
      for (const [name, v] of [['chunk count', chunkCount], ['layout table length', layoutLength], ['frame count', frameCount]]) {
        if (v > 0x7fffffff) throw new ComicError('damaged', chunkName(0), `negative ${name}`);
      }
      if (chunkCount < 1) throw new ComicError('damaged', chunkName(0), 'chunk count 0');
      this.header = { chunkCount, layoutLength, frameCount };
    }
    const { chunkCount, layoutLength, frameCount } = this.header;
    const layoutStart = HEADER_SIZE + 4 * frameCount;
    const recordsStart = layoutStart + layoutLength;
    if (!this.frames && this.received < recordsStart) {
      // The tables continue in the next chunk, unless this was the last one:
      // a chunk that ends before them was cut short, a whole one is wrong.
      const cut = this.chunks[this.chunks.length - 1].length < CHUNK_SIZE;
      if (cut || this.chunks.length >= chunkCount) {
        throw new ComicError(cut ? 'short' : 'damaged', this.fileAt(this.received - 1), 'the size or layout table runs past the end');
      }
      return;
    }
    if (!this.frames) this.parseTables(layoutStart, recordsStart);
  }

  parseTables(layoutStart, recordsStart) {
    const { chunkCount, layoutLength, frameCount } = this.header;
    const sizes = [];
    let total = recordsStart;
    for (let f = 0; f < frameCount; f++) {
      const size = this.u32(HEADER_SIZE + 4 * f);
      if (size > 0x7fffffff) throw new ComicError('damaged', this.fileAt(HEADER_SIZE + 4 * f), `negative size of frame ${f}`);
      sizes.push(size);
      total += size;
    }
    const name0 = chunkName(0);
    if (Math.floor(total / CHUNK_SIZE) + 1 !== chunkCount) {
      throw new ComicError('damaged', name0, `chunk count ${chunkCount} does not fit a length of ${total} bytes`);
    }
    const table = this.bytes(layoutStart, recordsStart);
    const frames = [];
    let p = 0;
    let start = recordsStart;
    for (let f = 0; f < frameCount; f++) {
      const where = `frame ${f}`;
      if (p + 4 > table.length) throw new ComicError('damaged', this.fileAt(layoutStart + p), `${where}: the layout table ends early`);
      const layout = table[p] ^ LAYOUT_MASK;
      const count = table[p + 1];
      if (table[p + 2] || table[p + 3]) throw new ComicError('damaged', this.fileAt(layoutStart + p), `${where}: frame header bytes 2-3 are not zero`);
      p += 4;
      if (p + 8 * count > table.length) throw new ComicError('damaged', this.fileAt(layoutStart + p), `${where}: the layout table ends early`);
      const strips = [];
      for (let i = 0; i < count; i++, p += 8) {
        if (table[p + 4] || table[p + 5] || table[p + 6] || table[p + 7]) {
          throw new ComicError('damaged', this.fileAt(layoutStart + p), `${where}: strip record bytes 4-7 are not zero`);
        }
        strips.push({ x: table[p] | (table[p + 1] << 8), y: table[p + 2] | (table[p + 3] << 8) });
      }
      const frame = { index: f, kind: null, count, layout, strips, size: sizes[f], start };
      if (count === 0 && layout === 0) {
        frame.kind = 'empty';
      } else if (count === 1 && layout === 0x11 && strips[0].x === 0 && strips[0].y === 0) {
        frame.kind = 'single';
        frame.width = STRIP_SPAN;
        frame.height = STRIP_SPAN;
      } else if (count >= 2) {
        const long = classifyLong(layout, strips);
        if (long) Object.assign(frame, long);
      }
      if (!frame.kind) throw new ComicError('damaged', this.fileAt(layoutStart + p - 1), `${where}: layout byte, count and positions disagree`);
      if (frame.kind === 'empty' && frame.size !== 0) throw new ComicError('damaged', name0, `${where}: an empty frame with ${frame.size} bytes`);
      if (frame.kind !== 'empty' && frame.size < 4 * count) throw new ComicError('damaged', name0, `${where}: ${frame.size} bytes cannot hold ${count} records`);
      frames.push(frame);
      start += sizes[f];
    }
    if (p !== table.length) throw new ComicError('damaged', this.fileAt(layoutStart + p), 'the layout table is longer than its frame entries');
    this.frames = frames;
    this.totalLength = total;
    this.publishedChunks = Math.ceil(total / CHUNK_SIZE) || 1;
    this.chunks.forEach((c, i) => this.checkLength(i, c.length));
  }

  /** True once every published chunk is in. */
  get complete() {
    return this.publishedChunks !== null && this.chunks.length >= this.publishedChunks;
  }

  /** True when frame f's records are all in. */
  frameReady(f) {
    const frame = this.frames?.[f];
    return !!frame && frame.start + frame.size <= this.received;
  }

  /** The chunks (by name) that hold frame f's records. */
  filesOf(f) {
    const frame = this.frames[f];
    const first = Math.floor(frame.start / CHUNK_SIZE);
    const last = Math.floor((frame.start + Math.max(frame.size, 1) - 1) / CHUNK_SIZE);
    const names = [];
    for (let c = first; c <= last; c++) names.push(chunkName(c));
    return names;
  }

  /** The GIF files of frame f, in strip order. The frame must be ready. */
  gifsOf(f) {
    const frame = this.frames[f];
    const gifs = [];
    let p = frame.start;
    const end = frame.start + frame.size;
    for (let i = 0; i < frame.count; i++) {
      if (p + 4 > end) throw new ComicError('damaged', this.fileAt(p), `frame ${f}: the GIF records overrun the size table entry`);
      const length = this.u32(p);
      p += 4;
      if (length > end - p) throw new ComicError('damaged', this.fileAt(p), `frame ${f}: the GIF records overrun the size table entry`);
      gifs.push({ bytes: this.bytes(p, p + length), offset: p });
      p += length;
    }
    if (p !== end) throw new ComicError('damaged', this.fileAt(p), `frame ${f}: the GIF records do not fill the size table entry`);
    return gifs;
  }

  /**
   * Frame f as one picture, its strips put back together:
   * { width, height, rgba: Uint8ClampedArray } (opaque), or null for an empty frame.
   * A single frame is its 240 x 240 picture; a long frame is whole.
   */
  decodeFrame(f) {
    const frame = this.frames[f];
    if (frame.kind === 'empty') return null;
    const gifs = this.gifsOf(f).map(({ bytes, offset }, i) => {
      try {
        // No strip is longer than 240 on its cut side or 247 on the other.
        return decodeGif(bytes, LONG_SIDE - 1);
      } catch (e) {
        if (e instanceof GifError) throw new ComicError('damaged', this.fileAt(offset), `frame ${f}, strip ${i}: ${e.message}`);
        throw e;
      }
    });
    const bad = (why) => new ComicError('damaged', this.fileAt(frame.start), `frame ${f}: ${why}`);
    let width, height;
    if (frame.kind === 'single') {
      width = height = STRIP_SPAN;
      if (gifs[0].width !== width || gifs[0].height !== height) throw bad(`a single picture of ${gifs[0].width} x ${gifs[0].height}`);
    } else if (frame.kind === 'wide') {
      width = frame.width;
      height = gifs[0].height;
    } else {
      width = gifs[0].width;
      height = frame.height;
    }
    frame.width = width;
    frame.height = height;
    const rgba = new Uint8ClampedArray(width * height * 4);
    gifs.forEach((gif, i) => {
      const x0 = frame.kind === 'wide' ? STRIP_SPAN * i : 0;
      const y0 = frame.kind === 'tall' ? STRIP_SPAN * i : 0;
      const w = frame.kind === 'wide' ? Math.min(STRIP_SPAN, width - x0) : width;
      const h = frame.kind === 'tall' ? Math.min(STRIP_SPAN, height - y0) : height;
      if (gif.width !== w || gif.height !== h) throw bad(`strip ${i} is ${gif.width} x ${gif.height}, not ${w} x ${h}`);
      const colours = gif.palette.length / 3;
      for (let y = 0; y < h; y++) {
        let d = ((y0 + y) * width + x0) * 4;
        let s = y * w;
        for (let x = 0; x < w; x++, s++, d += 4) {
          const c = gif.indices[s];
          if (c >= colours) throw bad(`strip ${i} uses colour ${c} of ${colours}`);
          rgba[d] = gif.palette[3 * c];
          rgba[d + 1] = gif.palette[3 * c + 1];
          rgba[d + 2] = gif.palette[3 * c + 2];
          rgba[d + 3] = 255;
        }
      }
    });
    return { width, height, rgba };
  }
}

/**
 * Reads a whole comic from its chunks in order (each as fetched, scrambled).
 * Gives the ComicData; throws ComicError.
 */
export function readComic(chunks) {
  const comic = new ComicData();
  for (const c of chunks) comic.addChunk(c);
  if (!comic.complete) {
    const missing = comic.publishedChunks ?? comic.chunks.length + 1;
    throw new ComicError('missing', chunkName(Math.min(comic.chunks.length, missing - 1)), 'the comic ends before its last chunk');
  }
  return comic;
}

/**
 * Where the view stands over a frame for each step, in the order the layout
 * table gives: { x, y } per strip (a single frame one step at 0, 0).
 */
export function viewSteps(frame) {
  return frame.strips.map((s) => ({ x: s.x, y: s.y }));
}
