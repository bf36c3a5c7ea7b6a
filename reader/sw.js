// The service worker of a published comic: keeps the reader and the pictures
// read, so that the comic reads again with no network, and a second visit
// shows at once. Pictures carry a hash of their content in their names and
// come from the cache first. The reader's own files and comic.json come from
// the cache at once too, and are fetched again behind (stale while
// revalidate): a new publication into the same folder is in the cache by the
// end of the visit that found it, and shows at the next reload; the pictures
// of the old one are let go from the visit after, which no longer reads it.
// The rest (the phone data) comes from the network first and from the cache
// when there is none.
/* eslint-env serviceworker */
const SCOPE = new URL(self.registration.scope);
const CACHE = `brixola-reader:${SCOPE.pathname}`;
const PICTURES = new URL('pages/', SCOPE).href;
// The reader's own files; a missing one (an older publication) is skipped.
const SHELL = [
  './', 'index.html', 'reader.css', 'reader.js', 'comic.js', 'gif.js', 'texts.js', 'state.js', 'gestures.js',
  'pictures.js', 'loading.js', 'mobile.js', 'dialogs.js', 'menu.js', 'offline.js', 'address.js', 'navigation.js',
  'comic-json.js', 'republished.js', 'guided.js',
  'manifest.webmanifest', 'icon-192.png',
  'icon-512.png', 'comic.json',
];

// The cache, opened once a run of the worker rather than once a request.
let opened = null;
const theCache = () => {
  opened ??= caches.open(CACHE);
  return opened;
};

self.addEventListener('install', (event) => {
  event.waitUntil((async () => {
    const cache = await theCache();
    await Promise.all(SHELL.map(async (name) => {
      try {
        const url = new URL(name, SCOPE).href;
        const before = url === COMIC_JSON ? await cache.match(url) : null;
        const response = await fetch(url, { cache: 'no-cache' });
        if (!response.ok) return;
        await cache.put(url, response.clone());
        if (url === COMIC_JSON) await letGoOfOldPictures(cache, [response, before]);
      } catch {
        // Offline or not published: taken when it is next fetched.
      }
    }));
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', (event) => {
  event.waitUntil(self.clients.claim());
});

// The pictures a comic.json names, as URLs.
function picturesOf(meta) {
  const named = [];
  for (const page of Array.isArray(meta?.pages) ? meta.pages : []) {
    for (const tile of [...(page.full ?? []), ...(page.small ?? [])]) {
      if (typeof tile?.src === 'string') named.push(new URL(tile.src, SCOPE).href);
    }
  }
  return named;
}

// Lets go of the kept pictures that none of the comic.json responses names:
// the one just fetched and the one this visit reads, which is still the
// old publication's on the visit that finds a new one.
async function letGoOfOldPictures(cache, responses) {
  const named = new Set();
  for (const response of responses) {
    if (!response) continue;
    try {
      for (const url of picturesOf(await response.clone().json())) named.add(url);
    } catch {
      // Not JSON: names nothing.
    }
  }
  if (!named.size) return;
  for (const request of await cache.keys()) {
    if (request.url.startsWith(PICTURES) && !named.has(request.url)) await cache.delete(request);
  }
}

async function fromCacheFirst(request) {
  const cache = await theCache();
  const hit = await cache.match(request);
  if (hit) return hit;
  const response = await fetch(request);
  if (response.ok) await cache.put(request, response.clone());
  return response;
}

const SHELL_URLS = new Set(SHELL.map((name) => new URL(name, SCOPE).href));
const INDEX = new URL('index.html', SCOPE).href;
const COMIC_JSON = new URL('comic.json', SCOPE).href;

// The cache key of a request: a navigation is the reader's page, whatever its query.
const keyOf = (request) => (request.mode === 'navigate' ? INDEX : request.url.split('#')[0].split('?')[0]);

// Fetches the file at key again and keeps it; `served`, the kept copy this
// visit reads. A new comic.json lets go of the pictures of the publication
// before the one served.
async function refresh(cache, key, served) {
  const response = await fetch(key, { cache: 'no-cache' });
  if (response.ok) {
    await cache.put(key, response.clone());
    if (key === COMIC_JSON) await letGoOfOldPictures(cache, [response, served]);
  }
  return response;
}

// A kept module or style sheet is fetched again only this long after it
// answered: writing the cache while the page still reads from it would hold
// up its other answers, and the link is the page's first. The page itself
// and comic.json, which a new publication changes, are fetched again at
// once, so that a reload right after shows it.
const REFRESH_AFTER_MS = 1000;
const refreshing = new Map();

async function fromCacheThenRefresh(request, event) {
  const cache = await theCache();
  const key = keyOf(request);
  const hit = await cache.match(key);
  if (!hit) return refresh(cache, key, null);
  if (!refreshing.has(key)) {
    const served = hit.clone();
    const wait = key === INDEX || key === COMIC_JSON ? 0 : REFRESH_AFTER_MS;
    const later = new Promise((resolve) => setTimeout(resolve, wait))
      .then(() => refresh(cache, key, served))
      .catch(() => {})
      .finally(() => refreshing.delete(key));
    refreshing.set(key, later);
  }
  event.waitUntil(refreshing.get(key));
  return hit;
}

async function fromNetworkFirst(request, event) {
  const cache = await theCache();
  const key = keyOf(request);
  try {
    // A navigation cannot be given other options.
    const response = await (request.mode === 'navigate' ? fetch(request) : fetch(request, { cache: 'no-cache' }));
    if (response.ok) event.waitUntil(cache.put(key, response.clone()));
    return response;
  } catch (e) {
    const hit = await cache.match(key);
    if (hit) return hit;
    throw e;
  }
}

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== SCOPE.origin) return;
  // The reader asking whether the comic was published again (republished.js)
  // wants the host's answer, not the copy kept for this visit.
  if (request.cache === 'no-store' && keyOf(request) === COMIC_JSON) return;
  if (url.href.startsWith(PICTURES)) event.respondWith(fromCacheFirst(request));
  else if (request.mode === 'navigate' || SHELL_URLS.has(keyOf(request))) event.respondWith(fromCacheThenRefresh(request, event));
  else event.respondWith(fromNetworkFirst(request, event));
});

// The reader names the pictures it has shown; those that came in before
// this worker took over the page are fetched again (from the HTTP cache).
self.addEventListener('message', (event) => {
  const urls = Array.isArray(event.data?.keep) ? event.data.keep : [];
  event.waitUntil((async () => {
    const cache = await theCache();
    for (const url of urls) {
      if (typeof url !== 'string' || new URL(url).origin !== SCOPE.origin) continue;
      if (!(await cache.match(url))) {
        try {
          const response = await fetch(url);
          if (response.ok) await cache.put(url, response);
        } catch {
          // Taken the next time it is shown.
        }
      }
    }
  })());
});
