// Where a reader is, kept where it lasts: the page in the address's
// fragment ("#12", counted from 1, so that a link names a page as people
// do), and the key under which the browser keeps the reader's place and
// choices for one publication. No DOM, so node can test it.

const ID = /^[0-9a-f]{16}$/;

/** The page (0-based) a fragment such as "#12" names in a comic of n pages, or null. */
export function pageFromHash(hash, n) {
  const m = /^#?(\d{1,6})$/.exec(String(hash ?? '').trim());
  if (!m) return null;
  const k = Number(m[1]);
  return k >= 1 && k <= n ? k - 1 : null;
}

/** The fragment for a page (0-based). */
export const hashOf = (page) => `#${page + 1}`;

/**
 * The key of a publication in localStorage: its id, which a publication
 * into the same folder keeps, or else (an older comic.json) the folder the
 * reader is served from. Never the title: two comics may share it, and a
 * comic may change it.
 */
export function publicationKey(meta, pathname) {
  const id = typeof meta?.id === 'string' ? meta.id : '';
  if (ID.test(id)) return `brixola-reader:${id}`;
  const path = String(pathname ?? '/');
  return `brixola-reader:${path.slice(0, path.lastIndexOf('/') + 1) || '/'}`;
}
