// What the reader takes from comic.json: only paths in the forms the publish
// writes, only sizes a picture can have; anything else is refused with the
// reason, before a single file it names is asked for.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ComicJsonError, MAX_PIXELS, dataFolder, isPicturePath, readComicJson,
} from '../../reader/comic-json.js';

const BASE = 'https://host.example/comics/mine/web/';
const tile = (src, width = 1000, height = 1500) => ({ src, width, height });
const entry = (extra = {}) => ({
  width: 1000, height: 1500, spread: false,
  full: [tile('pages/0-0123456789abcdef.webp')], small: [tile('pages/0s-fedcba9876543210.webp', 720, 1080)], ...extra,
});
const thrown = (f) => {
  try {
    f();
  } catch (e) {
    assert.ok(e instanceof ComicJsonError, `${e}`);
    return e;
  }
  return null;
};

describe('the paths comic.json may name', () => {
  test('a picture: a file right in pages/, as the publish names it, and nothing else', () => {
    const accepted = [
      'pages/0-0123456789abcdef.webp', 'pages/23s-fedcba9876543210.webp', 'pages/4-t1-0123456789abcdef.webp',
      'pages/9s-t12-0123456789abcdef.webp', 'pages/a_b.c-d.webp',
    ];
    const refused = [
      '../../secret.webp', '../pages/0-a.webp', 'pages/../../secret.webp', 'pages/../index.html', '/etc/passwd',
      '/comics/mine/web/pages/0-a.webp', '//evil.example/pages/0-a.webp', 'https://evil.example/pages/0-a.webp',
      'data:image/webp;base64,UklGRg==', 'javascript:alert(1)', 'blob:https://host.example/1',
      'pages\\..\\..\\secret.webp', 'pages/..\\secret.webp', 'pages/%2e%2e/secret.webp', 'pages/%2E%2E%2Fsecret.webp',
      '%2e%2e/secret.webp', 'pages/.hidden.webp', 'pages/sub/0-a.webp', 'pages/0-a.png', 'pages/0-a.webp?x=1',
      'pages/0-a.webp#x', 'pages/0-a.webp\n', ' pages/0-a.webp', 'Pages/0-a.webp', 'pages/.webp', 'pages/',
      '', 42, null, undefined, ['pages/0-a.webp'],
    ];
    for (const src of accepted) {
      assert.equal(isPicturePath(src), true, src);
      // Whatever folder the reader is served from, it stays in its pages/.
      assert.ok(new URL(src, BASE).href.startsWith(`${BASE}pages/`), src);
    }
    for (const src of refused) assert.equal(isPicturePath(src), false, JSON.stringify(src));
  });

  test('the chunks\' folder: one beside web/ or in it, "../docomo/" when none is named', () => {
    assert.equal(dataFolder({}), '../docomo/');
    for (const data of ['../docomo/', 'docomo/', '../data_2/']) assert.equal(dataFolder({ data }), data);
    const refused = [
      '../../', '../', './', '', '/', '/docomo/', '//evil.example/', 'https://evil.example/docomo/', 'data:', 'data:,',
      'javascript:', '..\\docomo\\', '%2e%2e/', '../%2e%2e/', '../docomo', '../docomo/../../', '../../docomo/',
      'docomo/../../', '.../', '../.docomo/', null, 0, ['../docomo/'],
    ];
    for (const data of refused) {
      const e = thrown(() => dataFolder({ data }));
      assert.equal(e?.kind, 'outside', JSON.stringify(data));
    }
  });
});

describe('comic.json as the reader reads it', () => {
  test('an older comic.json, or one without pictures, reads in the mobile data view', () => {
    for (const meta of [{ title: 't', frames: 3, chunks: ['data0.zpk'], data: '../docomo/' }, { pages: [] }]) {
      assert.deepEqual(readComicJson(meta), { title: meta.title ?? '', pages: null, data: '../docomo/', chunkSums: null });
    }
    assert.equal(readComicJson({ title: 12 }).title, '12');
  });

  test('the pages as published; small pictures stand in for nothing, full ones for missing small ones', () => {
    const [page, spread, tall] = readComicJson({
      pages: [entry({ spread: 'yes', small: undefined }), entry({ width: 2880, height: 1080, spread: true }),
        entry({ width: 800, height: 5000, full: [tile('pages/2-t0-a.webp', 800, 2500), tile('pages/2-t1-b.webp', 800, 2500)], small: [] })],
    }).pages;
    assert.equal(page.spread, false, 'only true is a spread');
    assert.equal(page.small, page.full, 'no small pictures: the full ones serve');
    assert.equal(spread.spread, true);
    assert.deepEqual(tall.full.map((t) => t.src), ['pages/2-t0-a.webp', 'pages/2-t1-b.webp']);
    assert.equal(tall.small, tall.full);
    const sums = readComicJson({ chunkSums: [{ size: 153600, crc32: '0123abcd' }, { size: 9, crc32: 'cbf43926' }] }).chunkSums;
    assert.deepEqual(sums, [{ size: 153600, crc32: '0123abcd' }, { size: 9, crc32: 'cbf43926' }]);
  });

  test('what makes no sense is refused, saying what', () => {
    const cases = [
      ['not an object', null, 'damaged', /not an object but null/],
      ['a list', [], 'damaged', /not an object/],
      ['a string', 'comic', 'damaged', /not an object/],
      ['pages that are not a list', { pages: { 0: entry() } }, 'damaged', /"pages" is .*not a list/],
      ['pages as a string', { pages: 'pages/0-a.webp' }, 'damaged', /"pages" is "pages\/0-a\.webp", not a list/],
      ['a page that is not an object', { pages: [entry(), null] }, 'damaged', /^page 2: not an object/],
      ['a negative width', { pages: [entry({ width: -1440 })] }, 'damaged', /^page 1: width -1440$/],
      ['a zero height', { pages: [entry({ height: 0 })] }, 'damaged', /^page 1: height 0$/],
      ['a size as text', { pages: [entry({ width: '1000' })] }, 'damaged', /^page 1: width "1000"$/],
      ['a fraction of a pixel', { pages: [entry({ height: 10.5 })] }, 'damaged', /^page 1: height 10\.5$/],
      ['an infinite size', JSON.parse(`{"pages": [${JSON.stringify(entry()).replace('"width":1000', '"width":1e400')}]}`),
        'damaged', /^page 1: width Infinity$/],
      ['no size at all', { pages: [entry({ width: undefined })] }, 'damaged', /^page 1: width undefined$/],
      ['more pixels than a frame has', { pages: [entry({ width: 100000, height: 100000 })] }, 'damaged', /100000 x 100000 pixels/],
      ['no full picture', { pages: [entry({ full: [] })] }, 'damaged', /^page 1: no full picture$/],
      ['full pictures that are not a list', { pages: [entry({ full: 'pages/0-a.webp' })] }, 'damaged', /no full picture/],
      ['a tile without a name', { pages: [entry({ full: [{ width: 1, height: 1 }] })] }, 'damaged', /full picture, tile 0: no src/],
      ['a tile of no width', { pages: [entry({ full: [tile('pages/0-a.webp', 0)] })] }, 'damaged', /tile 0: width 0/],
      ['a small tile of negative height', { pages: [entry({ small: [tile('pages/0s-a.webp', 720, -1)] })] }, 'damaged', /small picture, tile 0: height -1/],
      ['a picture up two folders', { pages: [entry({ full: [tile('../../secret.webp')] })] }, 'outside', /src leaves the comic's folder: \.\.\/\.\.\/secret\.webp/],
      ['a small picture at an absolute path', { pages: [entry(), entry({ small: [tile('/etc/passwd')] })] }, 'outside', /^page 2, small picture, tile 0: src/],
      ['a picture of another host', { pages: [entry({ full: [tile('//evil.example/a.webp')] })] }, 'outside', /evil\.example/],
      ['chunks up two folders', { data: '../../' }, 'outside', /^"data" leaves the comic's folder: \.\.\/\.\.\/$/],
      ['chunk sums that are not a list', { chunkSums: 'abc' }, 'damaged', /"chunkSums" is "abc"/],
      ['no chunk sums in the list', { chunkSums: [] }, 'damaged', /"chunkSums"/],
      ['a negative chunk size', { chunkSums: [{ size: -5, crc32: '00000000' }] }, 'damaged', /^chunk 0: size -5$/],
      ['a CRC that is no CRC', { chunkSums: [{ size: 5, crc32: '00000000' }, { size: 5, crc32: 'XYZ' }] }, 'damaged', /^chunk 1: crc32 "XYZ"$/],
    ];
    for (const [name, meta, kind, detail] of cases) {
      const e = thrown(() => readComicJson(meta));
      assert.ok(e, `${name}: accepted`);
      assert.equal(e.kind, kind, name);
      assert.match(e.detail, detail, name);
    }
  });

  test('a hostile name is shown short and without control characters', () => {
    const e = thrown(() => readComicJson({ data: `\u001b]0;owned\u0007${'../'.repeat(100)}` }));
    assert.equal(e.kind, 'outside');
    assert.ok(e.file.length <= 80, e.file);
    assert.doesNotMatch(e.file, /[\u0000-\u001f]/);
    assert.ok(e.file.startsWith('?]0;owned?../'), e.file);
  });

  test('the pixel limit is a frame\'s: the largest frame published still reads', () => {
    assert.equal(readComicJson({ pages: [entry({ width: 1, height: MAX_PIXELS })] }).pages[0].height, MAX_PIXELS);
    assert.equal(thrown(() => readComicJson({ pages: [entry({ width: 2, height: MAX_PIXELS })] }))?.kind, 'damaged');
  });
});
