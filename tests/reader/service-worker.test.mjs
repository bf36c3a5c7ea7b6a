// The service worker (reader/sw.js) run in a bare context with a cache and
// a network of our own: what each request is answered with, and when the
// network is asked.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import vm from 'node:vm';

const source = readFileSync(path.join(import.meta.dirname, '..', '..', 'reader', 'sw.js'), 'utf8');
const SCOPE = 'https://host.example/comic/web/';

const comic = (version, pictures) => JSON.stringify({
  version, pages: pictures.map((p) => ({ width: 10, height: 10, full: [{ src: `pages/${p}.webp` }], small: [] })),
});

/**
 * A worker over a host whose files are `files` (path under the scope ->
 * body; change it to publish again). `hang(path)` makes the host slow for a
 * file: its answer never comes. `offline` cuts the network.
 */
function startWorker(files) {
  const listeners = {};
  const caches = new Map();
  const host = { files, offline: false, hanging: new Set(), asked: [] };
  const cacheOf = (name) => {
    if (!caches.has(name)) caches.set(name, new Map());
    const entries = caches.get(name);
    const keyOf = (r) => String(r?.url ?? r);
    return {
      match: async (r) => entries.get(keyOf(r))?.clone(),
      put: async (r, response) => { entries.set(keyOf(r), response.clone()); },
      keys: async () => [...entries.keys()].map((url) => ({ url })),
      delete: async (r) => entries.delete(keyOf(r)),
    };
  };
  const fetch = (input) => {
    const url = String(input?.url ?? input);
    const name = url.slice(SCOPE.length);
    host.asked.push(name);
    if (host.offline) return Promise.reject(new TypeError('Failed to fetch'));
    if (host.hanging.has(name)) return new Promise(() => {});
    const body = host.files[name];
    return Promise.resolve(body === undefined ? new Response('not found', { status: 404 }) : new Response(body));
  };
  const self = {
    registration: { scope: SCOPE },
    addEventListener: (type, f) => { listeners[type] = f; },
    skipWaiting: async () => {},
    clients: { claim: async () => {} },
  };
  vm.runInContext(source, vm.createContext({ self, caches: { open: async (name) => cacheOf(name) }, fetch, URL, Response, setTimeout }));

  const dispatch = async (type, fields) => {
    const waits = [];
    let answer = null;
    listeners[type]({ ...fields, waitUntil: (p) => waits.push(p), respondWith: (p) => { answer = p; } });
    return { answer, settled: () => Promise.all(waits) };
  };
  return {
    host,
    kept: () => [...caches.values()].flatMap((m) => [...m.keys()]).map((u) => u.slice(SCOPE.length)),
    install: async () => (await dispatch('install', {})).settled(),
    /** Asks for `name` as the page does; gives { body, settled() } (settled: the work left behind). */
    async get(name, mode = 'cors', cache = 'default') {
      const { answer, settled } = await dispatch('fetch', { request: { url: SCOPE + name, method: 'GET', mode, cache } });
      // Not answered by the worker: the browser asks the network itself.
      if (answer === null) return { body: null, settled };
      const response = await answer;
      return { body: await response.text(), settled };
    },
  };
}

const FILES = () => ({
  'index.html': 'page 1', 'reader.js': 'reader 1', 'comic.json': comic('v1', ['0-a', '1-a']),
  'pages/0-a.webp': 'picture 0 a', 'pages/1-a.webp': 'picture 1 a',
});

describe('the service worker', () => {
  test('a second visit: the page, the reader and comic.json come from the cache without waiting for the network', async () => {
    const w = startWorker(FILES());
    await w.install();
    for (const name of ['index.html', 'reader.js', 'comic.json']) w.host.hanging.add(name);
    const answered = await Promise.race([
      Promise.all([w.get('', 'navigate'), w.get('reader.js'), w.get('comic.json')]),
      new Promise((resolve) => setTimeout(() => resolve(null), 1000)),
    ]);
    assert.ok(answered, 'an answer waited for the network');
    assert.deepEqual(answered.map((a) => a.body), ['page 1', 'reader 1', FILES()['comic.json']]);
  });

  test('a new publication shows from the reload after the visit that found it', async () => {
    const w = startWorker(FILES());
    await w.install();
    w.host.files['index.html'] = 'page 2';
    w.host.files['comic.json'] = comic('v2', ['0-b', '1-b']);
    const first = await w.get('comic.json');
    assert.equal(JSON.parse(first.body).version, 'v1');
    const page = await w.get('', 'navigate');
    assert.equal(page.body, 'page 1');
    // Fetched again behind, once the visit has what it needs.
    const asked = w.host.asked.length;
    await Promise.all([first.settled(), page.settled()]);
    assert.deepEqual(w.host.asked.slice(asked).sort(), ['comic.json', 'index.html']);
    assert.equal(JSON.parse((await w.get('comic.json')).body).version, 'v2');
    assert.equal((await w.get('index.html?view=mobile', 'navigate')).body, 'page 2');
  });

  test('the reader asking whether the comic was published again gets the host\'s comic.json, not the kept one', async () => {
    const w = startWorker(FILES());
    await w.install();
    w.host.files['comic.json'] = comic('v2', ['0-b', '1-b']);
    assert.equal(JSON.parse((await w.get('comic.json')).body).version, 'v1', 'the visit reads the kept copy');
    assert.equal((await w.get('comic.json', 'cors', 'no-store')).body, null, 'left to the network');
    assert.notEqual((await w.get('reader.js', 'cors', 'no-store')).body, null, 'only comic.json');
  });

  test('pictures: from the cache first; the old publication\'s kept for the visit still reading it, let go after', async () => {
    const w = startWorker(FILES());
    await w.install();
    assert.equal((await w.get('pages/0-a.webp')).body, 'picture 0 a');
    w.host.offline = true;
    assert.equal((await w.get('pages/0-a.webp')).body, 'picture 0 a', 'a kept picture, offline');
    w.host.offline = false;

    w.host.files['comic.json'] = comic('v2', ['0-b', '1-b']);
    delete w.host.files['pages/0-a.webp'];
    const finding = await w.get('comic.json');
    await finding.settled();
    assert.ok(w.kept().includes('pages/0-a.webp'), 'the picture the old comic.json, still read, names');
    const next = await w.get('comic.json');
    await next.settled();
    assert.equal(JSON.parse(next.body).version, 'v2');
    assert.ok(!w.kept().includes('pages/0-a.webp'), `kept: ${w.kept()}`);
  });

  test('offline with nothing kept: the failure reaches the page; other files from the network first, the cache offline', async () => {
    const w = startWorker({ ...FILES(), 'data.bin': 'data 1' });
    w.host.offline = true;
    await assert.rejects(w.get('comic.json'));
    w.host.offline = false;
    const one = await w.get('data.bin');
    await one.settled();
    w.host.files['data.bin'] = 'data 2';
    assert.equal((await w.get('data.bin')).body, 'data 2');
    w.host.offline = true;
    assert.equal((await w.get('data.bin')).body, 'data 2');
  });
});
