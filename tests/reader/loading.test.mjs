// The pictures view's loading protocol (reader/loading.js): what is asked
// for, what is let go, and what a page shows meanwhile.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { SMALL_AHEAD, leftBehind, pageFace, planLoads } from '../../reader/loading.js';

// Per page: [small, main, preview]; a page not listed has nothing asked and wants its full picture.
const statusOf = (table) => (p) => {
  const [small = 'none', main = 'none', preview = true] = table[p] ?? [];
  return { small, main, preview };
};
const pairs = (list) => list.map((a) => [a.page, a.picture]);

describe('what the pictures view asks for: the page on screen first, small then full, then the pages ahead', () => {
  const cases = [
    ['at start: only the small picture of the page on screen', [0], [1, 2, 3], {}, [[0, 'small']], []],
    ['the small one on its way: nothing more', [0], [1, 2, 3], { 0: ['asked'] }, [], []],
    ['the small one in: the full one, and the small ones of the next pages', [0], [1, 2, 3], { 0: ['in'] },
      [[0, 'main'], [1, 'small'], [2, 'small']], []],
    ['the small one missing: the full one all the same', [0], [1, 2, 3], { 0: ['failed'] },
      [[0, 'main'], [1, 'small'], [2, 'small']], []],
    ['the small one is the picture the box needs: asked as the main one at once', [0], [1, 2, 3],
      { 0: ['none', 'none', false] }, [[0, 'main'], [1, 'small'], [2, 'small']], []],
    ['the full one on its way: no full picture ahead yet', [0], [1, 2, 3], { 0: ['in', 'asked'], 1: ['in'], 2: ['in'] }, [], []],
    ['the full one in: the next page\'s, and only it', [0], [1, 2, 3], { 0: ['in', 'in'], 1: ['in'], 2: ['in'] }, [[1, 'main']], []],
    ['a page ahead on its way: the one after waits', [0], [1, 2, 3], { 0: ['in', 'in'], 1: ['in', 'asked'], 2: ['in'] }, [], []],
    ['pages ahead in: the first not asked yet', [0], [1, 2, 3], { 0: ['in', 'in'], 1: ['in', 'in'], 2: ['in'] }, [[2, 'main']], []],
    ['a page ahead whose full picture is in needs no small one', [0], [1, 2, 3], { 0: ['in', 'in'], 1: ['none', 'in'], 2: ['in', 'in'] },
      [[3, 'main']], []],
    ['a picture that failed does not hold the rest back', [0], [1, 2, 3], { 0: ['failed', 'failed'], 1: ['in'], 2: ['in'] },
      [[1, 'main']], []],
    ['a full picture that failed: its small one stands in, before anything else', [0], [1, 2, 3], { 0: ['none', 'failed'] },
      [[0, 'small']], []],
    ['two pages side by side: both small pictures together', [2, 1], [3, 4, 5], {}, [[2, 'small'], [1, 'small']], []],
    ['two pages, one settled: the other\'s full one, nothing full ahead', [2, 1], [3, 4, 5],
      { 1: ['in', 'in'], 2: ['in'], 3: ['in'], 4: ['in'] }, [[2, 'main']], []],
    ['turned to a page whose full picture is on its way: no small one over it', [1], [2, 3, 4],
      { 1: ['none', 'asked'] }, [[2, 'small'], [3, 'small']], []],
    ['turned to a page with nothing in: a full picture ahead on its way is let go', [3], [4, 5, 6],
      { 4: ['in', 'asked'] }, [[3, 'small']], [[4, 'main']]],
    ['while the page on screen comes, a page ahead waits for its small one', [3], [4, 5, 6],
      { 3: ['in', 'asked'], 4: ['asked'] }, [[5, 'small']], []],
    ['a small picture on its way for a page no longer near is let go', [3], [4, 5, 6],
      { 3: ['in', 'in'], 4: ['in', 'in'], 5: ['in'], 6: ['asked'] }, [[5, 'main']], [[6, 'small']]],
    ['everything in: nothing', [6], [7], { 6: ['in', 'in'], 7: ['none', 'in'] }, [], []],
  ];
  for (const [name, shown, ahead, table, asks, drops] of cases) {
    test(name, () => {
      const plan = planLoads(shown, ahead, statusOf(table), { hurried: true });
      assert.deepEqual(pairs(plan.asks), asks, 'asks');
      assert.deepEqual(pairs(plan.drops), drops, 'drops');
    });
  }

  test('a reader who reads each page: no small pictures ahead, the full ones one at a time', () => {
    const calm = (table) => pairs(planLoads([0], [1, 2, 3], statusOf(table)).asks);
    assert.deepEqual(calm({ 0: ['in'] }), [[0, 'main']]);
    assert.deepEqual(calm({ 0: ['in', 'in'] }), [[1, 'main']]);
  });

  test('a page left behind lets go of everything still on its way; pages on screen and ahead keep theirs', () => {
    const table = { 0: ['in', 'asked'], 1: ['asked'], 2: ['in', 'in'], 5: ['asked', 'asked'], 6: ['asked'] };
    assert.deepEqual(pairs(leftBehind([0, 1, 2, 5, 6], [5], [6, 7, 8], statusOf(table))), [[0, 'main'], [1, 'small']]);
  });
});

// Plays the protocol against a link that carries one picture a tick, the
// oldest asked first; gives what the reader saw at each page.
function simulate({ pages, turnWhen, ticks = 400 }) {
  let hurried = false;
  const status = new Map();
  const get = (p) => status.get(p) ?? { small: 'none', main: 'none', preview: true };
  const set = (p, picture, value) => status.set(p, { ...get(p), [picture]: value });
  let page = 0;
  let queue = [];
  const seen = [];
  let waited = 0;
  for (let tick = 0; tick < ticks && page < pages; tick++) {
    const shown = [page];
    const ahead = [];
    for (let p = page + 1; p < pages && p <= page + 3; p++) ahead.push(p);
    const { asks, drops } = planLoads(shown, ahead, get, { hurried });
    for (const d of [...drops, ...leftBehind([...status.keys()], shown, ahead, get)]) {
      set(d.page, d.picture, 'none');
      queue = queue.filter((q) => q.page !== d.page || q.picture !== d.picture);
    }
    for (const a of asks) {
      set(a.page, a.picture, 'asked');
      queue.push(a);
    }
    const face = pageFace(get(page));
    if (turnWhen(face, waited)) {
      seen.push({ page, waited, picture: face.picture });
      hurried = face.picture !== 'main';
      page++;
      waited = 0;
      continue;
    }
    waited++;
    const next = queue.shift();
    if (next) set(next.page, next.picture, 'in');
  }
  return { seen, status: get };
}

describe('a reader on a slow link', () => {
  test('reading slowly: every page sharp when turned to after the first, and no small picture asked but the first', () => {
    const { seen, status } = simulate({ pages: 6, turnWhen: (face, waited) => face.picture === 'main' && waited > 10 });
    assert.deepEqual(seen.map((s) => s.picture), Array(6).fill('main'));
    for (let p = 1; p < 6; p++) assert.equal(status(p).small, 'none', `page ${p + 1}`);
  });

  test('turning as soon as something shows: after the first pages, a page shows something without waiting', () => {
    const { seen } = simulate({ pages: 40, turnWhen: (face) => face.picture !== null });
    assert.equal(seen.length, 40);
    // The small pictures of the pages ahead come while the one on screen is looked at.
    const later = seen.slice(SMALL_AHEAD + 1);
    const waitedLong = later.filter((s) => s.waited > 1);
    assert.deepEqual(waitedLong, [], 'pages that kept the reader waiting');
  });

  test('turning on every tick, faster than anything arrives: nothing left behind stays on the link', () => {
    const status = new Map();
    const get = (p) => status.get(p) ?? { small: 'none', main: 'none', preview: true };
    for (let page = 0; page < 30; page++) {
      const shown = [page];
      const ahead = [page + 1, page + 2, page + 3];
      const { asks, drops } = planLoads(shown, ahead, get, { hurried: true });
      for (const d of [...drops, ...leftBehind([...status.keys()], shown, ahead, get)]) status.set(d.page, { ...get(d.page), [d.picture]: 'none' });
      for (const a of asks) status.set(a.page, { ...get(a.page), [a.picture]: 'asked' });
      const onTheLink = [...status].filter(([, s]) => s.small === 'asked' || s.main === 'asked').map(([p]) => p);
      assert.ok(onTheLink.every((p) => p >= page && p <= page + SMALL_AHEAD), `at page ${page}: ${onTheLink}`);
    }
  });
});

describe('what a page shows', () => {
  const cases = [
    ['nothing in yet: a loading mark', ['none', 'none'], true, { picture: null, waiting: true, note: null }],
    ['the small picture, and the loading mark while the full one comes', ['in', 'asked'], true, { picture: 'small', waiting: true, note: null }],
    ['the full picture', ['in', 'in'], true, { picture: 'main', waiting: false, note: null }],
    ['the full one failed: the small one stands in, no mark, no note', ['in', 'failed'], true, { picture: 'small', waiting: false, note: null }],
    ['the full one failed, the small one still coming: the mark', ['asked', 'failed'], true, { picture: null, waiting: true, note: null }],
    ['both failed: a note naming the picture', ['failed', 'failed'], true, { picture: null, waiting: false, note: 'missing' }],
    ['both failed offline: the note says the network is needed', ['failed', 'failed'], false, { picture: null, waiting: false, note: 'offline' }],
    ['the small one failed, the full one still coming: the mark, no note', ['failed', 'asked'], true, { picture: null, waiting: true, note: null }],
  ];
  for (const [name, [small, main], online, face] of cases) {
    test(name, () => assert.deepEqual(pageFace({ small, main, preview: true }, online), face));
  }

  test('a page whose small picture is the one it needs: its failure alone is the note', () => {
    assert.deepEqual(pageFace({ small: 'none', main: 'failed', preview: false }, true), { picture: null, waiting: false, note: 'missing' });
  });
});
