// Debian's nginx serving a publication as a host would: the lines that
// docs/web-edition.md gives a host, read from the document itself, inside a
// server of its own on 127.0.0.1 with every file it writes (pid, logs,
// temporary files) in a folder of the test's. The access log notes the bytes
// sent for each request (status line, fields and body), which is what
// crossed the wire.
import { spawn } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sourceDir } from './env.mjs';

export const nginxPath = process.env.BRIXOLA_NGINX ?? '/usr/sbin/nginx';

/** Why nginx tests cannot run here, or null when nginx is installed. */
export function nginxMissing() {
  return existsSync(nginxPath) ? null : `nginx not found at ${nginxPath}: run scripts/setup.sh (Debian package "nginx") or set BRIXOLA_NGINX`;
}

/** The lines of the one ```nginx block of docs/web-edition.md. */
export async function documentedNginxLines() {
  const doc = await readFile(path.join(sourceDir, 'docs', 'web-edition.md'), 'utf8');
  const blocks = [...doc.matchAll(/^```nginx\n([\s\S]*?)^```$/gm)].map((m) => m[1]);
  if (blocks.length !== 1) throw new Error(`docs/web-edition.md: ${blocks.length} nginx blocks, expected one`);
  return blocks[0];
}

async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => server.listen(0, '127.0.0.1', resolve).on('error', reject));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

/**
 * Starts nginx in the foreground serving `root` with `lines` in its server
 * block. Resolves once it answers, to { origin, log(), stop() }: log() reads
 * the access log as [{ method, uri, status, bytes }], stop() ends nginx
 * (at once, gracefully, then by force) and removes its folder.
 */
export async function startNginx(root, lines) {
  const prefix = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-nginx-'));
  await mkdir(path.join(prefix, 'temp'));
  const port = await freePort();
  const accessLog = path.join(prefix, 'access.log');
  const errorLog = path.join(prefix, 'error.log');
  const temp = (name) => path.join(prefix, 'temp', name);
  // Started as root, nginx runs its workers as "nobody", who cannot read a
  // test's private folders; as any other user it runs them as that user.
  const asRoot = process.getuid?.() === 0;
  const conf = `${asRoot ? 'user root;\n' : ''}worker_processes 1;
pid ${path.join(prefix, 'nginx.pid')};
error_log ${errorLog} warn;
events { worker_connections 64; }
http {
  include /etc/nginx/mime.types;
  default_type application/octet-stream;
  log_format wire '$request_method $request_uri $status $bytes_sent';
  access_log ${accessLog} wire;
  client_body_temp_path ${temp('body')};
  proxy_temp_path ${temp('proxy')};
  fastcgi_temp_path ${temp('fastcgi')};
  uwsgi_temp_path ${temp('uwsgi')};
  scgi_temp_path ${temp('scgi')};
  server {
    listen 127.0.0.1:${port};
    root ${root};
${lines.replace(/^/gm, '    ')}
  }
}
`;
  const confFile = path.join(prefix, 'nginx.conf');
  await writeFile(confFile, conf);
  const child = spawn(nginxPath, ['-p', prefix, '-c', confFile, '-e', errorLog, '-g', 'daemon off;'], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => { output += d; });
  child.stderr.on('data', (d) => { output += d; });
  let exited = null;
  const ended = new Promise((resolve) => child.on('exit', (code, signal) => {
    exited = { code, signal };
    resolve(exited);
  }));
  // Should the test runner die first, nginx must not outlive it.
  const killOnExit = () => child.kill('SIGKILL');
  process.on('exit', killOnExit);

  const origin = `http://127.0.0.1:${port}`;
  const stop = async () => {
    process.off('exit', killOnExit);
    if (!exited) {
      child.kill('SIGQUIT');
      const force = setTimeout(() => child.kill('SIGKILL'), 5000);
      await ended;
      clearTimeout(force);
    }
    await rm(prefix, { recursive: true, force: true });
  };
  const errors = async () => `${output}${await readFile(errorLog, 'utf8').catch(() => '')}`;
  for (let tries = 0; ; tries++) {
    if (exited) {
      const why = await errors();
      await stop();
      throw new Error(`nginx ended ${JSON.stringify(exited)}:\n${conf}\n${why}`);
    }
    try {
      await fetch(`${origin}/`, { method: 'HEAD' });
      break;
    } catch {
      if (tries > 100) {
        const why = await errors();
        await stop();
        throw new Error(`nginx did not answer on ${origin}:\n${why}`);
      }
      await sleep(100);
    }
  }
  return {
    origin,
    conf,
    errors,
    async log() {
      const text = await readFile(accessLog, 'utf8').catch(() => '');
      return text.split('\n').filter(Boolean).map((line) => {
        const [method, uri, status, bytes] = line.split(' ');
        return { method, uri, status: Number(status), bytes: Number(bytes) };
      });
    },
    stop,
  };
}
