// The reader's GIF decoder on small GIF files written here byte by byte:
// what it gives for each kind of image and block, and how it refuses files
// that are not whole GIFs.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { decodeGif, GifError } from '../../reader/gif.js';

// LZW codes packed LSB first into sub-blocks, each code `width` bits wide.
function packCodes(codes) {
  const bytes = [];
  let bits = 0;
  let count = 0;
  for (const [code, width] of codes) {
    bits |= code << count;
    count += width;
    while (count >= 8) {
      bytes.push(bits & 255);
      bits >>>= 8;
      count -= 8;
    }
  }
  if (count > 0) bytes.push(bits & 255);
  const out = [];
  for (let p = 0; p < bytes.length; p += 255) {
    const block = bytes.slice(p, p + 255);
    out.push(block.length, ...block);
  }
  out.push(0);
  return out;
}

// Pixels as literal codes, a clear code before every two, so the code
// width never grows: valid LZW that any decoder must read.
function literalData(pixels, minCodeSize) {
  const clear = 1 << minCodeSize;
  const width = minCodeSize + 1;
  const codes = [];
  pixels.forEach((p, i) => {
    if (i % 2 === 0) codes.push([clear, width]);
    codes.push([p, width]);
  });
  codes.push([clear + 1, width]);
  return [minCodeSize, ...packCodes(codes)];
}

const u16 = (v) => [v & 255, v >> 8];

/**
 * A GIF: screen { width, height, background, palette }, then blocks; an image
 * block is { left, top, width, height, pixels, palette?, interlaced?, data? }.
 */
function gif({ width, height, background = 0, palette = [0, 0, 0, 255, 255, 255], version = '89a' }, blocks) {
  const tableBits = (p) => Math.max(0, Math.ceil(Math.log2(p.length / 3)) - 1);
  const out = [...Buffer.from(`GIF${version}`), ...u16(width), ...u16(height)];
  out.push(palette ? 0x80 | tableBits(palette) : 0, background, 0);
  if (palette) {
    const n = 3 << (tableBits(palette) + 1);
    out.push(...palette, ...new Array(n - palette.length).fill(0));
  }
  for (const b of blocks) {
    if (Array.isArray(b)) {
      out.push(...b);
      continue;
    }
    out.push(0x2c, ...u16(b.left ?? 0), ...u16(b.top ?? 0), ...u16(b.width), ...u16(b.height));
    const local = b.palette;
    out.push((local ? 0x80 | tableBits(local) : 0) | (b.interlaced ? 0x40 : 0));
    if (local) out.push(...local, ...new Array((3 << (tableBits(local) + 1)) - local.length).fill(0));
    out.push(...(b.data ?? literalData(b.pixels, 2)));
  }
  out.push(0x3b);
  return new Uint8Array(out);
}

const COMMENT = [0x21, 0xfe, 3, 0x61, 0x62, 0x63, 0];
const CONTROL = [0x21, 0xf9, 4, 0, 0, 0, 0, 0];

describe('decodeGif reads the first image', () => {
  test('a plain image, with extension blocks before it', () => {
    const g = decodeGif(gif({ width: 3, height: 2 }, [COMMENT, CONTROL, { width: 3, height: 2, pixels: [0, 1, 2, 3, 2, 1] }]));
    assert.equal(g.width, 3);
    assert.equal(g.height, 2);
    assert.deepEqual([...g.indices], [0, 1, 2, 3, 2, 1]);
    assert.deepEqual([...g.palette.subarray(0, 6)], [0, 0, 0, 255, 255, 255]);
  });

  test('an image smaller than its screen stands at its place, the rest the background index', () => {
    const g = decodeGif(gif({ width: 4, height: 3, background: 3 }, [{ left: 1, top: 1, width: 2, height: 2, pixels: [1, 2, 2, 1] }]));
    assert.deepEqual([...g.indices], [3, 3, 3, 3, 3, 1, 2, 3, 3, 2, 1, 3]);
  });

  test('an image reaching past its screen is cut at the screen\'s edge', () => {
    const g = decodeGif(gif({ width: 2, height: 2 }, [{ left: 1, top: 1, width: 2, height: 2, pixels: [1, 2, 3, 1] }]));
    assert.deepEqual([...g.indices], [0, 0, 0, 1]);
  });

  test('interlaced rows come back in their places', () => {
    // Rows in the file: 0, 8 | 4 | 2, 6 | 1, 3, 5, 7, 9 for a 10-row image.
    const order = [0, 8, 4, 2, 6, 1, 3, 5, 7, 9];
    const g = decodeGif(gif({ width: 1, height: 10, palette: new Array(48).fill(7) }, [
      { width: 1, height: 10, interlaced: true, data: literalData(order.map((r) => r), 4) },
    ]));
    assert.deepEqual([...g.indices], [0, 1, 2, 3, 4, 5, 6, 7, 8, 9]);
  });

  test('a local colour table is the one given', () => {
    const local = [10, 20, 30, 40, 50, 60];
    const g = decodeGif(gif({ width: 1, height: 1, palette: null }, [{ width: 1, height: 1, pixels: [1], palette: local }]));
    assert.deepEqual([...g.palette.subarray(0, 6)], local);
  });

  test('a code for the string being defined (the KwKwK case) and a GIF87a file', () => {
    // clear, 0, then code 6 = "0 0": three pixels of 0, then 1.
    const data = [2, ...packCodes([[4, 3], [0, 3], [6, 3], [1, 3], [5, 3]])];
    const g = decodeGif(gif({ width: 4, height: 1, version: '87a' }, [{ width: 4, height: 1, data }]));
    assert.deepEqual([...g.indices], [0, 0, 0, 1]);
  });

  test('codes grow wider as the table fills', () => {
    // 2-bit pixels without clears: the table reaches 8 entries after two codes, then 16.
    const pixels = [1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0];
    const codes = [[4, 3]];
    let next = 6;
    let width = 3;
    for (const p of pixels) {
      codes.push([p, width]);
      if (codes.length > 2) {
        next++;
        if (next === 1 << width) width++;
      }
    }
    codes.push([5, width]);
    const g = decodeGif(gif({ width: 12, height: 1 }, [{ width: 12, height: 1, data: [2, ...packCodes(codes)] }]));
    assert.deepEqual([...g.indices], pixels);
  });
});

describe('decodeGif refuses what is not a whole GIF', () => {
  const good = gif({ width: 2, height: 2 }, [{ width: 2, height: 2, pixels: [0, 1, 1, 0] }]);
  const cases = [
    ['not a GIF', Buffer.from('PNG is not this'), /not a GIF/],
    ['cut in the header', good.subarray(0, 8), /ends early/],
    ['cut in the image data', good.subarray(0, good.length - 4), /ends early/],
    ['an empty screen', gif({ width: 0, height: 2 }, []), /empty/],
    ['no image', gif({ width: 2, height: 2 }, [COMMENT]), /no image/],
    ['an unknown block', gif({ width: 2, height: 2 }, [[0x99]]), /unknown block/],
    ['no colour table', gif({ width: 1, height: 1, palette: null }, [{ width: 1, height: 1, pixels: [0] }]), /no colour table/],
    ['a bad code size', gif({ width: 1, height: 1 }, [{ width: 1, height: 1, data: [1, 1, 0, 0] }]), /code size/],
    ['fewer pixels than the image', gif({ width: 2, height: 2 }, [{ width: 2, height: 2, pixels: [0, 1, 1] }]), /fewer pixels/],
    ['more pixels than the image', gif({ width: 1, height: 1 }, [{ width: 1, height: 1, pixels: [0, 1, 1] }]), /more pixels/],
    ['a code not yet defined', gif({ width: 2, height: 1 }, [{ width: 2, height: 1, data: [2, ...packCodes([[4, 3], [7, 3], [5, 3]])] }]), /bad LZW code/],
  ];
  for (const [name, bytes, message] of cases) {
    test(name, () => assert.throws(() => decodeGif(bytes), (e) => e instanceof GifError && message.test(e.message)));
  }

  test('a screen or an image larger than maxSide is refused before it is read', () => {
    assert.throws(() => decodeGif(gif({ width: 300, height: 2 }, []), 256), /300 x 2/);
    assert.throws(() => decodeGif(gif({ width: 2, height: 2 }, [{ width: 2, height: 400, pixels: [0] }]), 256), /2 x 400/);
  });
});
