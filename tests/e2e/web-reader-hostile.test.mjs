// A comic.json made to lead the reader astray: pictures and chunks named
// outside the comic's folder, sizes that make no sense. The reader, as
// shipped (reader/ beside a hostile comic.json, served as any static host
// serves it), must ask the host for nothing outside the publication and say
// on screen why it reads nothing.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { cp, mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { sourceDir } from './lib/env.mjs';
import { servePublication } from './lib/web-pictures.mjs';
import { startPhone } from './lib/web-reader.mjs';

// The publication is /site/pub/; beside it, files a hostile comic.json aims at.
const PUB = '/site/pub/';
const page = (extra = {}) => ({
  width: 1000, height: 1500, spread: false,
  full: [{ src: 'pages/0-0123456789abcdef.webp', width: 1000, height: 1500 }],
  small: [{ src: 'pages/0s-0123456789abcdef.webp', width: 720, height: 1080 }], ...extra,
});
const meta = (extra) => ({ title: 'hostile', id: '0123456789abcdef', frames: 1, chunks: ['data0.zpk'], data: '../docomo/', ...extra });

// [name, comic.json, locale, what the reader must say]
const CASES = [
  ['a small picture two folders up', meta({ pages: [page({ small: [{ src: '../../secret.webp', width: 720, height: 1080 }] })] }),
    'ja-JP', /「comic\.json」が、コミックのフォルダの外にあるファイル「\.\.\/\.\.\/secret\.webp」を指しています。読み込みません。/],
  ['a full picture at an absolute path', meta({ pages: [page({ full: [{ src: '/etc/passwd', width: 1000, height: 1500 }] })] }),
    'en-US', /comic\.json names "\/etc\/passwd", a file outside the comic's folder: it is not read\./],
  ['a picture of another host', meta({ pages: [page(), page({ full: [{ src: '//evil.example/x.webp', width: 1, height: 1 }] })] }),
    'en-US', /comic\.json names "\/\/evil\.example\/x\.webp"/],
  ['a picture as a data: address', meta({ pages: [page({ small: [{ src: 'data:image/webp;base64,UklGRg==', width: 1, height: 1 }] })] }),
    'en-US', /comic\.json names "data:image\/webp;base64,UklGRg=="/],
  ['a picture with escaped dots', meta({ pages: [page({ small: [{ src: 'pages/%2e%2e/%2e%2e/secret.webp', width: 1, height: 1 }] })] }),
    'en-US', /a file outside the comic's folder/],
  ['the chunks two folders up (the mobile data view)', meta({ data: '../../' }),
    'ja-JP', /外にあるファイル「\.\.\/\.\.\/」を指しています/],
  ['the chunks behind a backslash', meta({ data: '..\\..\\' }),
    'en-US', /comic\.json names "\.\.\\\.\.\\"/],
  ['pages that are not a list', meta({ pages: 'pages/0-0123456789abcdef.webp' }),
    'en-US', /^comic\.json is damaged: "pages" is "pages\/0-0123456789abcdef\.webp", not a list\. Please publish the comic again\.$/],
  ['a negative width', meta({ pages: [page(), page({ width: -1440 })] }),
    'ja-JP', /^「comic\.json」が壊れています（page 2: width -1440）。公開し直してください。$/],
  ['a size past any frame', meta({ pages: [page({ width: 1e9, height: 1e9 })] }),
    'en-US', /comic\.json is damaged: page 1: 1000000000 x 1000000000 pixels is more than a frame may have/],
];

describe('a hostile comic.json', () => {
  let work, server, phones;

  before(async () => {
    work = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-hostile-'));
    const web = path.join(work, 'site', 'pub', 'web');
    await cp(path.join(sourceDir, 'reader'), web, { recursive: true });
    await mkdir(path.join(work, 'site', 'pub', 'docomo'));
    // What the hostile names lead to is there, so that a request for it would be answered.
    for (const name of ['secret.webp', 'data0.zpk']) await writeFile(path.join(work, 'site', name), 'secret');
    await mkdir(path.join(work, 'etc'));
    await writeFile(path.join(work, 'etc', 'passwd'), 'root');
    server = await servePublication(work);
    phones = new Map();
  });
  after(async () => {
    for (const phone of phones.values()) await phone.close();
    await server?.close();
    if (work) await rm(work, { recursive: true, force: true });
  });

  for (const [name, json, locale, said] of CASES) {
    test(`${name}: nothing outside the comic is asked for, and the reader says why`, async () => {
      await writeFile(path.join(work, 'site', 'pub', 'web', 'comic.json'), JSON.stringify(json));
      if (!phones.has(locale)) phones.set(locale, await startPhone(server.origin, { locale }));
      const phone = phones.get(locale);
      const tab = await phone.context.newPage();
      const errors = [];
      tab.on('pageerror', (e) => errors.push(String(e)));
      const asked = server.requests.length;
      try {
        await tab.goto(server.url(`${PUB}web/index.html${json.pages ? '' : '?view=mobile'}`));
        const message = tab.locator('#message');
        await message.waitFor({ state: 'visible' });
        assert.match(await message.innerText(), said);
        // Whatever the reader would still do, it does within a moment.
        await tab.waitForTimeout(300);
        const outside = server.requests.slice(asked).filter((p) => !p.startsWith(`${PUB}web/`) && !p.startsWith(`${PUB}docomo/`));
        assert.deepEqual(outside, []);
        assert.deepEqual(server.requests.slice(asked).filter((p) => /\.(webp|zpk)$/.test(p)), [], 'nothing of the comic is read');
        assert.deepEqual(phone.blocked, []);
        assert.deepEqual(errors, []);
        // Nothing of a view under the message.
        assert.equal(await tab.locator('.pg-page, canvas').count(), 0);
      } finally {
        await tab.close();
      }
    });
  }
});
