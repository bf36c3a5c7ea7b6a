// A static file server on the loopback interface for the browser tests:
// folders of movies and pages, each under a prefix of its own, Ruffle at
// "/ruffle/", and pages the harness makes up at run time. GET and HEAD only.
import { createServer } from 'node:http';
import { createReadStream, promises as fs } from 'node:fs';
import path from 'node:path';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.htm': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.map': 'application/json',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.swf': 'application/x-shockwave-flash',
  '.png': 'image/png',
  '.gif': 'image/gif',
  '.jpg': 'image/jpeg',
  '.css': 'text/css; charset=utf-8',
  '.txt': 'text/plain; charset=utf-8',
};

export function contentType(name) {
  return TYPES[path.extname(name).toLowerCase()] ?? 'application/octet-stream';
}

// Maps a URL path under a mount onto a file inside root, or null when the
// path would leave root (dot segments, encoded slashes, NUL).
export function resolveInside(root, urlPath) {
  let decoded;
  try {
    decoded = decodeURIComponent(urlPath);
  } catch {
    return null;
  }
  if (decoded.includes('\0') || decoded.includes('\\')) return null;
  const parts = decoded.split('/').filter((p) => p !== '' && p !== '.');
  if (parts.some((p) => p === '..')) return null;
  const full = path.join(root, ...parts);
  const rel = path.relative(root, full);
  if (rel.startsWith('..') || path.isAbsolute(rel)) return null;
  return full;
}

/**
 * Starts a server on 127.0.0.1 at a free port.
 * options.root: a folder served at "/" (optional); options.ruffleDir: Ruffle's folder, served at "/ruffle/".
 * Gives { url, port, requests, mount(dir), addPage(urlPath, html), close() }.
 */
export async function startServer({ root = null, ruffleDir }) {
  const virtual = new Map();
  const requests = [];
  // Longest prefix first, so "/ruffle/" wins over "/".
  const mounts = [{ prefix: '/ruffle/', dir: path.resolve(ruffleDir) }];
  if (root) mounts.push({ prefix: '/', dir: path.resolve(root) });
  let mountCount = 0;

  const send = (req, res, status, type, body) => {
    res.writeHead(status, { 'Content-Type': type, 'Content-Length': Buffer.byteLength(body), 'Cache-Control': 'no-store' });
    res.end(req.method === 'HEAD' ? undefined : body);
  };

  const serveFile = async (req, res, file) => {
    let stat;
    try {
      stat = await fs.stat(file);
      if (stat.isDirectory()) {
        file = path.join(file, 'index.html');
        stat = await fs.stat(file);
      }
    } catch {
      return send(req, res, 404, 'text/plain; charset=utf-8', 'not found\n');
    }
    if (!stat.isFile()) return send(req, res, 404, 'text/plain; charset=utf-8', 'not found\n');
    res.writeHead(200, { 'Content-Type': contentType(file), 'Content-Length': stat.size, 'Cache-Control': 'no-store' });
    if (req.method === 'HEAD') return res.end();
    const stream = createReadStream(file);
    stream.on('error', () => res.destroy());
    stream.pipe(res);
  };

  const server = createServer((req, res) => {
    const { pathname } = new URL(req.url, 'http://127.0.0.1');
    requests.push({ method: req.method, path: pathname });
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.setHeader('Allow', 'GET, HEAD');
      return send(req, res, 405, 'text/plain; charset=utf-8', 'method not allowed\n');
    }
    if (virtual.has(pathname)) return send(req, res, 200, 'text/html; charset=utf-8', virtual.get(pathname));
    const m = mounts.find((m) => pathname.startsWith(m.prefix));
    if (!m) return send(req, res, 404, 'text/plain; charset=utf-8', 'not found\n');
    const file = resolveInside(m.dir, pathname.slice(m.prefix.length));
    if (!file) return send(req, res, 403, 'text/plain; charset=utf-8', 'forbidden\n');
    serveFile(req, res, file).catch(() => res.destroy());
  });
  // Keep-alive sockets would hold close() up until they time out.
  server.keepAliveTimeout = 1000;

  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', resolve);
  });
  const { port } = server.address();
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    port,
    requests,
    /** Serves dir under a prefix of its own ("/m1/", ...), the same one each time; gives the prefix. */
    mount(dir) {
      const full = path.resolve(dir);
      const known = mounts.find((m) => m.dir === full && m.prefix !== '/' && m.prefix !== '/ruffle/');
      if (known) return known.prefix;
      mountCount += 1;
      const prefix = `/m${mountCount}/`;
      mounts.push({ prefix, dir: full });
      mounts.sort((a, b) => b.prefix.length - a.prefix.length);
      return prefix;
    },
    /** Serves html at urlPath (absolute, e.g. "/movie.swf.e2e.html") until the server closes. */
    addPage(urlPath, html) {
      virtual.set(urlPath, html);
      return url + urlPath;
    },
    close() {
      return new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      });
    },
  };
}
