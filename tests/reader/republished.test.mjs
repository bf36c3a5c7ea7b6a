// Telling a republication from a damaged folder: the host's comic.json,
// asked past every cache, against the one the reader started with.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { republishedOnHost, samePublication } from '../../reader/republished.js';

const A = { title: 'T', version: '3f2a9c0d41b7e655', pages: [] };

test('one publication is one version; an older comic.json without one is compared whole', () => {
  const cases = [
    [A, { ...A }, true],
    [A, { ...A, title: 'renamed' }, true],
    [A, { ...A, version: '0000000000000000' }, false],
    [A, { title: 'T' }, false],
    [{ title: 'T', frames: 3 }, { title: 'T', frames: 3 }, true],
    [{ title: 'T', frames: 3 }, { title: 'T', frames: 4 }, false],
  ];
  for (const [a, b, same] of cases) assert.equal(samePublication(a, b), same, `${JSON.stringify(a)} / ${JSON.stringify(b)}`);
});

test('the host\'s comic.json says whether the comic was published again; no answer says nothing', async () => {
  const json = (body, status = 200) => async () => new Response(typeof body === 'string' ? body : JSON.stringify(body), { status });
  const cases = [
    ['the same publication', json(A), false],
    ['another publication', json({ ...A, version: 'ffffffffffffffff' }), true],
    ['comic.json gone', json('not found', 404), null],
    ['not JSON', json('<html>'), null],
    ['no network', async () => { throw new TypeError('Failed to fetch'); }, null],
  ];
  for (const [name, host, expected] of cases) assert.equal(await republishedOnHost(A, host), expected, name);
  const asked = [];
  await republishedOnHost(A, async (url, init) => {
    asked.push([url, init.cache]);
    return new Response(JSON.stringify(A));
  });
  assert.deepEqual(asked, [['comic.json', 'no-store']], 'past the HTTP cache, which sw.js leaves to the network');
});
