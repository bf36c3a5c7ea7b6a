// Whether the comic was published again into its folder while it is being
// read. The reader reads comic.json once, at the start, and keeps to that
// publication; when a file it names then fails (a chunk of the new
// publication, a picture the new one no longer has), the host's comic.json
// tells a republication from a damaged or half-uploaded folder, so that the
// reader is told to reload rather than to upload again.

/** True when two comic.json texts, parsed, are of one publication. */
export function samePublication(meta, other) {
  // The version changes whenever anything published does; a comic.json of
  // before it existed is compared whole.
  if (typeof meta?.version === 'string' || typeof other?.version === 'string') return meta?.version === other?.version;
  return JSON.stringify(meta) === JSON.stringify(other);
}

/**
 * Asks the host for comic.json again, past the browser's cache and the
 * service worker's kept copy ("no-store", which sw.js sends to the
 * network): true when it is now of another publication than `meta`, false
 * when of the same, null when the host does not tell (no answer, no JSON).
 */
export async function republishedOnHost(meta, fetchFn = fetch) {
  try {
    const response = await fetchFn('comic.json', { cache: 'no-store' });
    if (!response.ok) return null;
    return !samePublication(meta, await response.json());
  } catch {
    return null;
  }
}
