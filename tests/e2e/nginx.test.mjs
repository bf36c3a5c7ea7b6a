// The second visit of a comic on a real host: Debian's nginx serves a
// publication with exactly the lines docs/web-edition.md gives a host, and a
// phone's Chromium, its service worker on, reads the comic, is closed, and
// opens it again with the same profile. What nginx sent for the second visit
// (its access log's $bytes_sent: status lines, fields and bodies) must stay
// under 5 KB, and the comic must be on screen. brixola-cli serve, which the
// window's preview also uses, is asked the same questions a browser asks
// again.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdir, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { documentedNginxLines, nginxMissing, startNginx } from './lib/nginx.mjs';
import { installCli } from './lib/served-preview.mjs';
import { makeMangaFrames, publishWithPictures } from './lib/web-pictures.mjs';
import { PHONE, position, startPhone, startServe } from './lib/web-reader.mjs';

const SECOND_VISIT_MOST_BYTES = 5 * 1024;
// How long the access log must stay still before a visit counts as over.
const QUIET_MS = 2000;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

const missing = nginxMissing();

describe('a publication on nginx, read twice on a phone', { skip: missing ?? false }, () => {
  let work, cli, pub, meta, nginx, profile;
  let phone = null;

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-nginx-pub-'));
    cli = await installCli(path.join(work, 'program'));
    const frames = await makeMangaFrames(path.join(work, 'frames'));
    pub = path.join(work, 'pub');
    await mkdir(pub);
    meta = await publishWithPictures(cli, frames, pub);
    nginx = await startNginx(pub, await documentedNginxLines());
    profile = path.join(work, 'profile');
    await mkdir(profile);
  });

  after(async () => {
    await phone?.close();
    await nginx?.stop();
    if (work) await rm(work, { recursive: true, force: true });
  });

  // Waits until nginx has logged nothing new for QUIET_MS; gives the log.
  async function quietLog() {
    let seen = -1;
    let since = Date.now();
    for (;;) {
      const log = await nginx.log();
      if (log.length !== seen) {
        seen = log.length;
        since = Date.now();
      } else if (Date.now() - since >= QUIET_MS) {
        return log;
      }
      await sleep(200);
    }
  }

  async function open() {
    phone = await startPhone(nginx.origin, { serviceWorkers: 'allow', userDataDir: profile, deviceScaleFactor: 3 });
    const page = phone.context.pages()[0] ?? await phone.context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${nginx.origin}/web/index.html`);
    return { page, errors };
  }

  async function close() {
    await phone.close();
    phone = null;
  }

  // The first page as a person sees it: the count says 1 of all, and the
  // page's own picture is decoded and fills most of the screen.
  async function assertFirstPageShown(page, visit) {
    await page.waitForFunction(() => document.querySelector('#stage .pg-page[data-page="0"][data-loaded="1"]'), null, { timeout: 30000 })
      .catch(() => {});
    assert.deepEqual(await position(page), [1, meta.pages.length], `${visit}: the count`);
    assert.ok(await page.locator('#count').isVisible(), `${visit}: the count is not visible`);
    const shown = await page.evaluate(() => {
      const tiles = [...document.querySelectorAll('#stage .pg-page[data-page="0"] img.pg-main')];
      const boxes = tiles.map((img) => img.getBoundingClientRect());
      return {
        decoded: tiles.length > 0 && tiles.every((img) => img.complete && img.naturalWidth > 0),
        src: tiles.map((img) => img.currentSrc),
        area: boxes.reduce((a, r) => a + Math.max(0, Math.min(r.right, innerWidth) - Math.max(r.left, 0)) *
          Math.max(0, Math.min(r.bottom, innerHeight) - Math.max(r.top, 0)), 0),
      };
    });
    assert.ok(shown.decoded, `${visit}: the first page's picture is not shown: ${JSON.stringify(shown)}`);
    assert.ok(shown.src.every((src) => src.includes('/web/pages/0')), `${visit}: ${shown.src}`);
    assert.ok(shown.area >= 0.5 * PHONE.width * PHONE.height, `${visit}: the picture covers ${shown.area} px²`);
  }

  test('the second visit moves under 5 KB and shows the first page', async () => {
    // First visit: the comic read at its first page, until the service
    // worker controls the page and has kept the reader and what was shown.
    const first = await open();
    await assertFirstPageShown(first.page, 'first visit');
    await first.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 60000 });
    await first.page.waitForFunction(async () => {
      // Whatever the worker names its caches: what any of them holds.
      const kept = new Set();
      for (const name of await caches.keys()) {
        for (const request of await (await caches.open(name)).keys()) kept.add(request.url);
      }
      const shown = performance.getEntriesByType('resource').map((e) => e.name).filter((u) => u.includes('/pages/'));
      const reader = ['index.html', 'reader.js', 'pictures.js', 'comic.json'].map((n) => new URL(n, location.href).href);
      return [...reader, ...shown].every((u) => kept.has(u));
    }, null, { timeout: 60000, polling: 250 });
    const firstLog = await quietLog();
    assert.deepEqual(first.errors, []);
    await close();

    // Second visit: the same browser profile, the same address.
    const mark = (await nginx.log()).length;
    const second = await open();
    await assertFirstPageShown(second.page, 'second visit');
    const log = (await quietLog()).slice(mark);
    assert.deepEqual(second.errors, []);
    assert.deepEqual(phone.blocked, [], 'requests to other origins');

    const bytes = log.reduce((a, r) => a + r.bytes, 0);
    const firstBytes = firstLog.reduce((a, r) => a + r.bytes, 0);
    console.log(`# first visit: ${firstLog.length} requests, ${firstBytes} bytes sent by nginx`);
    console.log(`# second visit: ${log.length} requests, ${bytes} bytes sent by nginx`);
    for (const r of log) console.log(`#   ${r.method} ${r.uri} ${r.status} ${r.bytes}`);
    assert.ok(bytes < SECOND_VISIT_MOST_BYTES, `the second visit moved ${bytes} bytes:\n${log.map((r) => `${r.uri} ${r.status} ${r.bytes}`).join('\n')}`);
    // Nothing of the comic came again whole: the pictures from the worker's
    // cache, the rest at most revalidated.
    assert.deepEqual(log.filter((r) => r.status === 200 && r.bytes > 1024), [], 'files sent whole');
  });

  test('nginx sends the caching the document promises', async () => {
    const picture = meta.pages[0].full[0].src;
    const cases = [
      [`/web/${picture}`, 'public, max-age=31536000, immutable'],
      ['/web/index.html', 'no-cache'],
      ['/web/comic.json', 'no-cache'],
      ['/web/reader.js', 'no-cache'],
    ];
    for (const [uri, caching] of cases) {
      const response = await fetch(`${nginx.origin}${uri}`);
      assert.equal(response.status, 200, uri);
      assert.equal(response.headers.get('cache-control'), caching, uri);
      const again = await fetch(`${nginx.origin}${uri}`, { headers: { 'if-none-match': response.headers.get('etag') } });
      assert.equal(again.status, 304, uri);
    }
  });

  test('brixola-cli serve answers a browser that kept a file with 304', async () => {
    const served = await startServe(cli, pub);
    try {
      const origin = new URL(served.url).origin;
      const picture = meta.pages[0].full[0].src;
      for (const [uri, caching] of [['/web/comic.json', 'no-cache'], [`/web/${picture}`, 'public, max-age=31536000, immutable']]) {
        const response = await fetch(`${origin}${uri}`);
        assert.equal(response.status, 200, uri);
        assert.equal(response.headers.get('cache-control'), caching, uri);
        const tag = response.headers.get('etag');
        const lastModified = response.headers.get('last-modified');
        assert.match(tag ?? '', /^"[0-9a-f-]+"$/, uri);
        assert.match(lastModified ?? '', /^[A-Z][a-z]{2}, \d{2} [A-Z][a-z]{2} \d{4} \d{2}:\d{2}:\d{2} GMT$/, uri);
        const byTag = await fetch(`${origin}${uri}`, { headers: { 'if-none-match': tag } });
        assert.equal(byTag.status, 304, uri);
        assert.equal(byTag.headers.get('etag'), tag, uri);
        assert.equal((await byTag.arrayBuffer()).byteLength, 0, uri);
        const byDate = await fetch(`${origin}${uri}`, { headers: { 'if-modified-since': lastModified } });
        assert.equal(byDate.status, 304, uri);
        const stale = await fetch(`${origin}${uri}`, { headers: { 'if-none-match': '"stale"', 'if-modified-since': lastModified } });
        assert.equal(stale.status, 200, uri);
      }
    } finally {
      await served.stop();
    }
  });
});
