// The reader's decoding module on comics packed by the real pelloc and
// scrambled by the builder's routine: every frame must come back pixel for
// pixel as it went in, and every damaged set of chunks must be refused
// naming the chunk at fault.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { crc32 as zlibCrc32 } from 'node:zlib';
import {
  CHUNK_SIZE, ComicData, ComicError, LAYOUT_MASK, checkChunk, crc32, readComic, unscramble,
} from '../../reader/comic.js';
import { expectedPicture, firstDifference, makeFrame, packComic } from './fixtures.mjs';

const copies = (buffers) => buffers.map((b) => new Uint8Array(b));

function assertFramesAsGiven(comic, frames) {
  assert.equal(comic.frames.length, frames.length);
  frames.forEach((frame, f) => {
    const expected = expectedPicture(frame);
    const got = comic.decodeFrame(f);
    if (!expected) {
      assert.equal(comic.frames[f].kind, 'empty', `frame ${f}`);
      assert.equal(got, null, `frame ${f}`);
      return;
    }
    assert.equal(comic.frames[f].kind, expected.kind, `frame ${f} (${frame.width} x ${frame.height})`);
    assert.equal(firstDifference(got, expected), null, `frame ${f} (${frame.width} x ${frame.height})`);
  });
}

describe('comics packed by pelloc read back pixel for pixel', () => {
  // Each comic is packed once and read whole.
  const comics = [
    { name: 'one single frame', frames: [makeFrame(240, 240, 16, 'bands', 1)] },
    {
      name: 'singles with margins and crops',
      frames: [makeFrame(190, 201, 4, 'bands', 2), makeFrame(247, 241, 256, 'noise', 3), makeFrame(1, 1, 2, 'bands', 4),
        makeFrame(240, 247, 8, 'noise', 5), makeFrame(100, 30, 2, 'noise', 6)],
    },
    { name: 'wide', frames: [makeFrame(248, 200, 16, 'bands', 7), makeFrame(481, 120, 32, 'noise', 8), makeFrame(720, 247, 6, 'bands', 9)] },
    { name: 'tall', frames: [makeFrame(200, 248, 16, 'bands', 10), makeFrame(120, 481, 64, 'noise', 11), makeFrame(1, 960, 2, 'bands', 12)] },
    // From 16 strips on the layout byte no longer holds the count; 17 strips
    // give the same byte (0x11) wide, tall or single.
    {
      name: '16 and more strips',
      frames: [makeFrame(3601, 30, 16, 'bands', 13), makeFrame(30, 3601, 16, 'bands', 14), makeFrame(4000, 20, 4, 'noise', 15),
        makeFrame(20, 4000, 4, 'noise', 16), makeFrame(240, 240, 4, 'bands', 17)],
    },
    { name: 'an empty frame entry between others', frames: [makeFrame(240, 240, 4, 'bands', 18), makeFrame(300, 300, 4, 'bands', 19), makeFrame(300, 100, 4, 'bands', 20)] },
  ];
  const packed = new Map();
  after(() => Promise.all([...packed.values()].map((p) => p.remove())));

  for (const { name, frames } of comics) {
    test(name, async () => {
      const p = await packComic(frames);
      packed.set(name, p);
      const comic = readComic(copies(p.published));
      assertFramesAsGiven(comic, frames);
    });
  }

  test('the positions of a wide frame walk from its right end to its left, a tall one from top to bottom', () => {
    const comic = readComic(copies(packed.get('wide').published));
    assert.deepEqual(comic.frames[1].strips, [{ x: 241, y: 0 }, { x: 1, y: 0 }, { x: 0, y: 0 }]);
    const tall = readComic(copies(packed.get('tall').published));
    assert.deepEqual(tall.frames[1].strips, [{ x: 0, y: 0 }, { x: 0, y: 240 }, { x: 0, y: 241 }]);
  });
});

describe('a comic of several chunks', () => {
  // Large noisy frames: the merged file spans three chunks or more, and the
  // boundaries fall inside GIFs.
  const frames = [makeFrame(240, 240, 256, 'noise', 30), makeFrame(960, 240, 256, 'noise', 31), makeFrame(200, 200, 128, 'noise', 32),
    makeFrame(240, 700, 256, 'noise', 33), makeFrame(230, 230, 16, 'bands', 34)];
  let p;
  before(async () => { p = await packComic(frames); });
  after(() => p?.remove());

  test('the published chunks are scrambled, and unscrambling gives pelloc\'s chunks back', () => {
    assert.ok(p.published.length >= 3, `${p.published.length} chunks`);
    p.published.forEach((chunk, i) => {
      assert.notDeepEqual(chunk, p.plain[i], `data${i}.zpk is published plain`);
      assert.deepEqual(Buffer.from(unscramble(new Uint8Array(chunk))), p.plain[i], `data${i}.zpk`);
    });
  });

  test('reads every frame pixel for pixel across chunk boundaries inside GIFs', () => {
    const comic = readComic(copies(p.published));
    // At least one boundary lies inside a GIF's bytes, not between records.
    const insideGif = comic.frames.some((fr, f) => fr.kind !== 'empty' &&
      comic.gifsOf(f).some(({ bytes, offset }) => Math.floor(offset / CHUNK_SIZE) !== Math.floor((offset + bytes.length - 1) / CHUNK_SIZE)));
    assert.ok(insideGif, 'no chunk boundary falls inside a GIF');
    assert.equal(comic.totalLength, p.merged.length);
    assertFramesAsGiven(comic, frames);
  });

  test('the first frame is ready as soon as the first chunk is in, later ones when theirs are', () => {
    const comic = new ComicData();
    const chunks = copies(p.published);
    comic.addChunk(chunks[0]);
    assert.equal(comic.frameReady(0), true);
    assert.equal(firstDifference(comic.decodeFrame(0), expectedPicture(frames[0])), null);
    const last = frames.length - 1;
    assert.equal(comic.frameReady(last), false);
    for (const chunk of chunks.slice(1)) comic.addChunk(chunk);
    assert.equal(comic.complete, true);
    assert.equal(comic.frameReady(last), true);
  });

  // Each case damages a copy of the published chunks; the reader must refuse
  // it naming the chunk at fault, never read on.
  const damages = [
    { name: 'a changed byte in the header', kind: 'damaged', file: 'data0.zpk', change: (c) => { c[0][2] ^= 0x40; } },
    { name: 'a chunk count that does not fit the length', kind: 'damaged', file: 'data0.zpk', change: (c) => { c[0][4] ^= 0x02; } },
    { name: 'a frame header with a wrong layout byte', kind: 'damaged', file: 'data0.zpk', change: (c, comic) => { c[0][16 + 4 * comic.frames.length] ^= 0x01; } },
    { name: 'a middle chunk cut short', kind: 'short', file: 'data1.zpk', change: (c) => { c[1] = c[1].subarray(0, 1000); } },
    { name: 'a last chunk cut short', kind: 'short', file: (n) => `data${n - 1}.zpk`, change: (c) => { c[c.length - 1] = c[c.length - 1].subarray(0, 5); } },
    { name: 'a first chunk cut inside its tables', kind: 'short', file: 'data0.zpk', change: (c) => { c[0] = c[0].subarray(0, 20); } },
    { name: 'a first chunk cut inside its header', kind: 'short', file: 'data0.zpk', change: (c) => { c[0] = c[0].subarray(0, 10); } },
    { name: 'a last chunk with a byte too many', kind: 'size', file: (n) => `data${n - 1}.zpk`, change: (c) => { c[c.length - 1] = new Uint8Array([...c[c.length - 1], 0]); } },
    { name: 'a missing last chunk', kind: 'missing', file: (n) => `data${n - 1}.zpk`, change: (c) => { c.pop(); } },
    { name: 'a chunk too many', kind: 'damaged', file: (n) => `data${n}.zpk`, change: (c) => { c.push(new Uint8Array(10)); } },
    {
      name: 'a GIF whose signature was changed',
      kind: 'damaged',
      file: (n, comic) => `data${Math.floor(comic.gifsOf(1)[1].offset / CHUNK_SIZE)}.zpk`,
      change: (c, comic) => {
        const at = comic.gifsOf(1)[1].offset;
        c[Math.floor(at / CHUNK_SIZE)][at % CHUNK_SIZE] ^= 0x01;
      },
    },
  ];
  for (const { name, kind, file, change } of damages) {
    test(`refuses ${name}`, () => {
      const whole = readComic(copies(p.published));
      // Damage the plain bytes, then scramble them again as published.
      const chunks = copies(p.published).map((c) => unscramble(c));
      change(chunks, whole);
      const damaged = chunks.map((c, i) => (i < p.published.length ? unscramble(new Uint8Array(c)) : c));
      const expectedFile = typeof file === 'function' ? file(p.published.length, whole) : file;
      assert.throws(() => {
        const comic = readComic(damaged);
        for (let f = 0; f < comic.frames.length; f++) comic.decodeFrame(f);
      }, (e) => {
        assert.ok(e instanceof ComicError, e.stack);
        assert.equal(e.kind, kind, e.message);
        assert.equal(e.file, expectedFile, e.message);
        return true;
      });
    });
  }
});

// comic.json lists each chunk's size and CRC-32 (zlib's, as the publish
// computes it); the mobile view holds each chunk it fetched to them before
// joining it, so that a chunk of the next publication, taken while the
// folder was published again, is not read as part of this one.
describe('chunks held to the chunkSums of comic.json', () => {
  const framesOf = (seed) => [makeFrame(240, 240, 256, 'noise', seed), makeFrame(960, 240, 256, 'noise', seed + 1),
    makeFrame(240, 700, 256, 'noise', seed + 2), makeFrame(230, 230, 16, 'bands', seed + 3)];
  let a, b;
  before(async () => { [a, b] = await Promise.all([packComic(framesOf(40)), packComic(framesOf(50))]); });
  after(() => Promise.all([a?.remove(), b?.remove()]));
  const sumsOf = (chunks) => chunks.map((c) => ({ size: c.length, crc32: zlibCrc32(c).toString(16).padStart(8, '0') }));
  // The chunks as the mobile view takes them: each checked, then joined.
  const readChecked = (chunks, sums) => {
    const comic = new ComicData();
    chunks.forEach((c, i) => {
      checkChunk(i, c, sums);
      comic.addChunk(c);
    });
    return comic;
  };

  test('the CRC-32 is zlib\'s', () => {
    assert.equal(crc32(new TextEncoder().encode('123456789')), 'cbf43926');
    assert.equal(crc32(new Uint8Array(0)), '00000000');
    for (const chunk of a.published) assert.equal(crc32(chunk), zlibCrc32(chunk).toString(16).padStart(8, '0'));
  });

  test('a publication\'s own chunks pass, as do any chunks without sums', () => {
    assert.ok(a.published.length >= 2 && b.published.length >= 2);
    assert.equal(readChecked(copies(a.published), sumsOf(a.published)).complete, true);
    assert.equal(readChecked(copies(a.published), null).complete, true);
  });

  const cases = [
    ['the next publication\'s second chunk after this one\'s first', (c) => { c[1] = new Uint8Array(b.published[1]); }, 'foreign', 'data1.zpk'],
    ['the next publication\'s first chunk', (c) => { c[0] = new Uint8Array(b.published[0]); }, 'foreign', 'data0.zpk'],
    ['a chunk of the same size with one byte changed', (c) => { c[1][500] ^= 1; }, 'foreign', 'data1.zpk'],
    ['a chunk cut short by an upload', (c) => { c[1] = c[1].subarray(0, 1000); }, 'short', 'data1.zpk'],
    ['a chunk with a byte too many', (c) => { c[1] = new Uint8Array([...c[1], 0]); }, 'foreign', 'data1.zpk'],
    ['a chunk more than comic.json lists', (c) => { c.push(new Uint8Array(c[c.length - 1])); }, 'foreign', (n) => `data${n}.zpk`],
  ];
  for (const [name, change, kind, file] of cases) {
    test(`refuses ${name}, naming it`, () => {
      const chunks = copies(a.published);
      change(chunks);
      assert.throws(() => readChecked(chunks, sumsOf(a.published)), (e) => {
        assert.ok(e instanceof ComicError, e.stack);
        assert.equal(e.kind, kind, e.message);
        assert.equal(e.file, typeof file === 'function' ? file(a.published.length) : file, e.message);
        return true;
      });
    });
  }
});

// Merged files put together here from GIFs that pelloc wrote, for layouts
// pelloc reaches only with very large comics.
function mergedFile(frames) {
  const records = frames.map((fr) => fr.gifs.map((g) => [...u32(g.length), ...g]).flat());
  const table = frames.map((fr) => [fr.layout ^ LAYOUT_MASK, fr.strips.length, 0, 0,
    ...fr.strips.flatMap(({ x, y }) => [x & 255, x >> 8, y & 255, y >> 8, 0, 0, 0, 0])]).flat();
  const length = 16 + 4 * frames.length + table.length + records.reduce((n, r) => n + r.length, 0);
  const bytes = [...Buffer.from('BEEF'), ...u32(Math.floor(length / CHUNK_SIZE) + 1), ...u32(table.length), ...u32(frames.length),
    ...records.flatMap((r) => u32(r.length)), ...table, ...records.flat()];
  return Uint8Array.from(bytes);
}
function u32(v) {
  return [v & 255, (v >>> 8) & 255, (v >>> 16) & 255, v >>> 24];
}
// The published chunks of a merged file: scrambled, the empty last one left out.
function publish(merged) {
  const chunks = [];
  for (let p = 0; p < merged.length; p += CHUNK_SIZE) chunks.push(unscramble(merged.slice(p, p + CHUNK_SIZE)));
  return chunks;
}

describe('hand-made merged files', () => {
  let p;
  let gif;
  const frame = makeFrame(240, 240, 16, 'bands', 40);
  before(async () => {
    p = await packComic([frame]);
    gif = [...readComic(copies(p.published)).gifsOf(0)[0].bytes];
  });
  after(() => p?.remove());

  test('a merged file that fills its chunks exactly is read without the empty last chunk', () => {
    // Bytes after a GIF's trailer belong to its record but not to its picture.
    const bare = mergedFile([{ layout: 0x11, strips: [{ x: 0, y: 0 }], gifs: [gif] }]).length;
    const padded = [...gif, ...new Array(2 * CHUNK_SIZE - bare).fill(0x3b)];
    const merged = mergedFile([{ layout: 0x11, strips: [{ x: 0, y: 0 }], gifs: [padded] }]);
    assert.equal(merged.length, 2 * CHUNK_SIZE);
    const comic = readComic(publish(merged));
    assert.equal(comic.header.chunkCount, 3);
    assert.equal(comic.publishedChunks, 2);
    assert.equal(firstDifference(comic.decodeFrame(0), expectedPicture(frame)), null);
  });

  test('a comic with no frames at all', () => {
    const comic = readComic(publish(mergedFile([])));
    assert.deepEqual(comic.frames, []);
  });

  test('strip positions that fit neither a wide nor a tall frame are refused', () => {
    const cases = [
      { layout: 0x12, strips: [{ x: 8, y: 0 }, { x: 1, y: 0 }] },    // wide, second x not 0
      { layout: 0x21, strips: [{ x: 0, y: 0 }, { x: 0, y: 7 }] },    // tall frame of 247 rows
      { layout: 0x12, strips: [{ x: 0, y: 8 }, { x: 0, y: 0 }] },    // wide byte, tall positions
      { layout: 0x11, strips: [{ x: 3, y: 0 }] },                    // single away from 0, 0
      { layout: 0x00, strips: [{ x: 0, y: 0 }] },                    // empty byte with a strip
    ];
    for (const fr of cases) {
      const merged = mergedFile([{ ...fr, gifs: fr.strips.map(() => gif) }]);
      assert.throws(() => readComic(publish(merged)), (e) => e instanceof ComicError && e.kind === 'damaged' && e.file === 'data0.zpk',
        JSON.stringify(fr));
    }
  });
});

describe('the GIF decoder', () => {
  test('refuses a picture larger than a strip can be before it allocates it', async () => {
    const { decodeGif, GifError } = await import('../../reader/gif.js');
    // A logical screen of 65535 x 65535 with nothing after it.
    const huge = Uint8Array.from([...Buffer.from('GIF89a'), 0xff, 0xff, 0xff, 0xff, 0, 0, 0]);
    assert.throws(() => decodeGif(huge, 247), (e) => e instanceof GifError && /65535 x 65535/.test(e.message));
    for (const cut of [6, 10, 13]) assert.throws(() => decodeGif(huge.subarray(0, cut)), GifError);
  });
});
