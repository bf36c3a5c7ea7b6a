// What the reader takes from comic.json, checked before anything is asked
// for: a comic.json is only data from the host, and the reader asks the
// host's origin for whatever it names. Paths are taken only in the forms the
// publish writes, so that no comic.json, however made, has the reader ask
// for a file outside the publication; sizes only where a page can have them.
// No DOM, so node can test it.
/** The most pixels a frame may have: no picture larger is ever published. */
export const MAX_PIXELS = 64 * 1024 * 1024;

// "pages/NAME.webp": a file right in pages/, named with letters, digits,
// "-", "_" and ".", not starting with a dot. No "/", "\", "%", ":" or
// ".." segment can be in it, so no base URL makes it leave pages/.
const PICTURE_PATH = /^pages\/[A-Za-z0-9_-][A-Za-z0-9_.-]*\.webp$/;
// "../docomo/": one folder beside web/ or inside it, never further up.
const DATA_FOLDER = /^(\.\.\/)?[A-Za-z0-9_-]+\/$/;
const CRC32 = /^[0-9a-f]{8}$/;

/** True for a picture's path as the publish writes it, relative to web/. */
export const isPicturePath = (src) => typeof src === 'string' && PICTURE_PATH.test(src);

/** True for the chunks' folder as the publish writes it, relative to web/. */
export const isDataFolder = (data) => typeof data === 'string' && DATA_FOLDER.test(data);

/**
 * Why comic.json cannot be read. kind: 'outside' (it names a file outside
 * the publication: `file`, shortened) or 'damaged' (`detail` says what).
 */
export class ComicJsonError extends Error {
  constructor(kind, detail, file = '') {
    super(`comic.json: ${detail}`);
    this.kind = kind;
    this.detail = detail;
    this.file = file;
  }
}

const damaged = (detail) => new ComicJsonError('damaged', detail);
// A hostile name is shown, never followed: shown short and without control characters.
const shown = (value) => {
  const text = String(value).replace(/[\u0000-\u001f\u007f-\u009f]/g, '?');
  return text.length > 80 ? `${text.slice(0, 79)}…` : text;
};
const outside = (what, value) => new ComicJsonError('outside', `${what} leaves the comic's folder: ${shown(value)}`, shown(value));
const describe = (value) => {
  if (typeof value === 'string') return JSON.stringify(shown(value));
  return typeof value === 'number' ? String(value) : shown(JSON.stringify(value) ?? value);
};

// A width and a height that a picture can have: whole numbers of pixels,
// at least one each way, no more than a frame may hold.
function checkSize(where, width, height) {
  for (const [name, v] of [['width', width], ['height', height]]) {
    if (!Number.isInteger(v) || v < 1) throw damaged(`${where}: ${name} ${describe(v)}`);
  }
  if (width * height > MAX_PIXELS) throw damaged(`${where}: ${width} x ${height} pixels is more than a frame may have`);
}

function checkTiles(where, tiles) {
  return tiles.map((t, k) => {
    const at = `${where}, tile ${k}`;
    if (!t || typeof t !== 'object') throw damaged(`${at}: not an object`);
    if (typeof t.src !== 'string') throw damaged(`${at}: no src`);
    if (!isPicturePath(t.src)) throw outside(`${at}: src`, t.src);
    checkSize(at, t.width, t.height);
    return { src: t.src, width: t.width, height: t.height };
  });
}

/**
 * The pages of comic.json: [{ width, height, spread, full, small }], or
 * null for a comic.json without pictures (no `pages`, or none in it: an
 * older publication, read in the mobile data view). Throws ComicJsonError.
 */
export function picturePages(meta) {
  if (meta?.pages === undefined) return null;
  if (!Array.isArray(meta.pages)) throw damaged(`"pages" is ${describe(meta.pages)}, not a list`);
  if (meta.pages.length === 0) return null;
  return meta.pages.map((p, i) => {
    const where = `page ${i + 1}`;
    if (!p || typeof p !== 'object') throw damaged(`${where}: not an object`);
    checkSize(where, p.width, p.height);
    if (!Array.isArray(p.full) || p.full.length === 0) throw damaged(`${where}: no full picture`);
    const full = checkTiles(`${where}, full picture`, p.full);
    // A page without small pictures shows its full one at every size.
    const small = Array.isArray(p.small) && p.small.length ? checkTiles(`${where}, small picture`, p.small) : full;
    // Panels are checked where they are used (guided.js): a page whose
    // panels make no sense is read whole, not refused.
    return { width: p.width, height: p.height, spread: p.spread === true, full, small, panels: p.panels };
  });
}

/** The chunks' folder of comic.json, "../docomo/" when it names none. Throws ComicJsonError. */
export function dataFolder(meta) {
  if (meta?.data === undefined) return '../docomo/';
  if (!isDataFolder(meta.data)) throw outside('"data"', meta.data);
  return meta.data;
}

/**
 * What each chunk file must be, in order: [{ size, crc32 }], or null for a
 * comic.json without them (an older publication: its chunks are read as
 * they come). Throws ComicJsonError.
 */
export function chunkSums(meta) {
  if (meta?.chunkSums === undefined) return null;
  if (!Array.isArray(meta.chunkSums) || meta.chunkSums.length === 0) throw damaged(`"chunkSums" is ${describe(meta.chunkSums)}`);
  return meta.chunkSums.map((s, i) => {
    const size = s?.size;
    // The mobile view holds each chunk to its size; the data's own limit is comic.js's.
    if (!Number.isInteger(size) || size < 1) throw damaged(`chunk ${i}: size ${describe(size)}`);
    if (typeof s.crc32 !== 'string' || !CRC32.test(s.crc32)) throw damaged(`chunk ${i}: crc32 ${describe(s.crc32)}`);
    return { size, crc32: s.crc32 };
  });
}

/**
 * comic.json, checked whole before the reader asks for anything it names:
 * { title, pages, data, chunkSums }. Throws ComicJsonError.
 */
export function readComicJson(meta) {
  if (!meta || typeof meta !== 'object' || Array.isArray(meta)) throw damaged(`not an object but ${describe(meta)}`);
  return {
    title: typeof meta.title === 'string' ? meta.title : String(meta.title ?? ''),
    pages: picturePages(meta),
    data: dataFolder(meta),
    chunkSums: chunkSums(meta),
  };
}
