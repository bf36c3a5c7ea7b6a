// The page in the address and the key a publication's place is kept under.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hashOf, pageFromHash, publicationKey } from '../../reader/address.js';

test('a fragment names a page counted from 1, inside the comic only', () => {
  const table = [
    ['#12', 15, 11], ['#1', 15, 0], ['#15', 15, 14], ['12', 15, 11],
    ['#16', 15, null], ['#0', 15, null], ['#-3', 15, null], ['#2.5', 15, null], ['#x', 15, null],
    ['', 15, null], [null, 15, null], ['#12abc', 15, null], ['#0012', 15, 11],
  ];
  for (const [hash, n, page] of table) assert.equal(pageFromHash(hash, n), page, `${hash} of ${n}`);
  for (const page of [0, 11, 109]) assert.equal(pageFromHash(hashOf(page), 110), page);
});

test('a publication is known by its id, else by its folder, never by its title', () => {
  const id = '0123456789abcdef';
  const table = [
    ['the id', { id, title: 'A' }, '/comics/a/web/index.html', `brixola-reader:${id}`],
    ['the id, served elsewhere', { id, title: 'A' }, '/mirror/index.html', `brixola-reader:${id}`],
    ['no id: the folder', { title: 'A' }, '/comics/a/web/index.html', 'brixola-reader:/comics/a/web/'],
    ['no id, the folder\'s own address', { title: 'A' }, '/comics/a/web/', 'brixola-reader:/comics/a/web/'],
    ['the same title in another folder', { title: 'A' }, '/comics/b/web/index.html', 'brixola-reader:/comics/b/web/'],
    ['an id that is not one: the folder', { id: '../x', title: 'A' }, '/a/index.html', 'brixola-reader:/a/'],
    ['an id in capitals is not one', { id: id.toUpperCase() }, '/a/index.html', 'brixola-reader:/a/'],
  ];
  for (const [name, meta, pathname, key] of table) assert.equal(publicationKey(meta, pathname), key, name);
});
