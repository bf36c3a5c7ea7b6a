// The harness's loopback server: types Ruffle needs, GET and HEAD only, and
// nothing outside the folders it serves.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { request } from 'node:http';
import { mkdtemp, mkdir, writeFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { startServer } from './lib/server.mjs';

// A raw request, so that paths reach the server exactly as written (no URL normalising).
function fetchRaw(server, method, rawPath) {
  return new Promise((resolve, reject) => {
    const req = request({ host: '127.0.0.1', port: server.port, method, path: rawPath }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, body: Buffer.concat(chunks).toString('latin1') }));
    });
    req.on('error', reject);
    req.end();
  });
}

describe('loopback server', () => {
  let root;
  let server;
  let movies;
  before(async () => {
    root = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-server-'));
    await mkdir(path.join(root, 'ruffle'));
    await mkdir(path.join(root, 'movies', 'sub'), { recursive: true });
    await writeFile(path.join(root, 'secret.txt'), 'outside');
    await writeFile(path.join(root, 'ruffle', 'ruffle.js'), 'js');
    await writeFile(path.join(root, 'ruffle', 'core.wasm'), 'wasm');
    await writeFile(path.join(root, 'movies', 'out.swf'), 'FWS');
    await writeFile(path.join(root, 'movies', 'a b#1.swf.html'), '<html>');
    await writeFile(path.join(root, 'movies', 'sub', 'index.html'), 'index');
    server = await startServer({ ruffleDir: path.join(root, 'ruffle') });
    movies = server.mount(path.join(root, 'movies'));
  });
  after(async () => {
    await server?.close();
    await rm(root, { recursive: true, force: true });
  });

  it('binds the loopback address only', () => {
    assert.match(server.url, /^http:\/\/127\.0\.0\.1:\d+$/);
  });

  it('serves files with the types the player and the browser need', async () => {
    const cases = [
      ['/ruffle/ruffle.js', 'text/javascript; charset=utf-8', 'js'],
      ['/ruffle/core.wasm', 'application/wasm', 'wasm'],
      [`${movies}out.swf`, 'application/x-shockwave-flash', 'FWS'],
      [`${movies}a%20b%231.swf.html`, 'text/html; charset=utf-8', '<html>'],
      [`${movies}sub/`, 'text/html; charset=utf-8', 'index'],
    ];
    for (const [p, type, body] of cases) {
      const r = await fetchRaw(server, 'GET', p);
      assert.equal(r.status, 200, p);
      assert.equal(r.headers['content-type'], type, p);
      assert.equal(r.body, body, p);
    }
  });

  it('answers HEAD without a body and refuses other methods', async () => {
    const head = await fetchRaw(server, 'HEAD', `${movies}out.swf`);
    assert.equal(head.status, 200);
    assert.equal(head.headers['content-length'], '3');
    assert.equal(head.body, '');
    for (const method of ['POST', 'PUT', 'DELETE']) {
      const r = await fetchRaw(server, method, `${movies}out.swf`);
      assert.equal(r.status, 405, method);
      assert.equal(r.headers.allow, 'GET, HEAD', method);
    }
  });

  it('keeps requests inside the served folders', async () => {
    // Paths that try to leave a folder are refused (403), or, when the URL parser already
    // folded their dot segments, not found (404); never served.
    const escaping = [
      `${movies}../secret.txt`,
      `${movies}%2e%2e/secret.txt`,
      `${movies}sub/%2e%2e%2f..%2fsecret.txt`,
      '/ruffle/..%2fsecret.txt',
      '/ruffle/%2e%2e/secret.txt',
      `${movies}out.swf%00.html`,
      `${movies}%E0%A4%A`,
      '/secret.txt',
    ];
    for (const p of escaping) {
      const r = await fetchRaw(server, 'GET', p);
      assert.ok(r.status === 403 || r.status === 404, `${p}: status ${r.status}`);
      assert.notEqual(r.body, 'outside', p);
    }
    for (const p of [`${movies}missing.swf`, `${movies}` /* a folder without index.html */]) {
      assert.equal((await fetchRaw(server, 'GET', p)).status, 404, p);
    }
  });

  it('gives each folder one prefix and serves pages added at run time', async () => {
    assert.equal(server.mount(path.join(root, 'movies')), movies);
    const other = server.mount(path.join(root, 'movies', 'sub'));
    assert.notEqual(other, movies);
    assert.equal((await fetchRaw(server, 'GET', `${other}index.html`)).body, 'index');
    const url = server.addPage(`${movies}made.html`, '<p>made</p>');
    assert.equal(url, `${server.url}${movies}made.html`);
    const r = await fetchRaw(server, 'GET', `${movies}made.html`);
    assert.equal(r.headers['content-type'], 'text/html; charset=utf-8');
    assert.equal(r.body, '<p>made</p>');
  });
});
