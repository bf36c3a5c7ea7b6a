// The reader's page logic without a page: what is on screen after each tap,
// swipe, key, pinch and double tap, in each direction, fit and screen shape.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_ZOOM, fitted, initialState, keyAction, loadOrder, reduce, resumePage, swipeAction, tapAction, viewsOf,
} from '../../reader/state.js';

const PHONE = { width: 390, height: 844 };
const SIDEWAYS = { width: 844, height: 390 };
const DESKTOP = { width: 1440, height: 900 };
const page = (width = 1000, height = 1500) => ({ width, height, spread: width >= 1.2 * height });
// 8 pages: a cover, pages, a spread at 4, a tall strip at 6.
const PAGES = [page(), page(), page(), page(), page(2000, 1500), page(), page(800, 5000), page()];

const run = (state, inputs) => inputs.reduce(reduce, state);
const shown = (state) => fitted(state).boxes.map((b) => b.page);
const tap = (screen, where) => ({ type: 'tap', x: { left: 20, centre: screen.width / 2, right: screen.width - 20 }[where], y: 100 });

describe('views: one page, or two side by side on a screen wider than tall', () => {
  const cases = [
    ['phone', PHONE, 'rtl', [[0], [1], [2], [3], [4], [5], [6], [7]]],
    ['sideways, cover alone, spread alone', SIDEWAYS, 'rtl', [[0], [1, 2], [3], [4], [5, 6], [7]]],
    ['desktop left to right', DESKTOP, 'ltr', [[0], [1, 2], [3], [4], [5, 6], [7]]],
    ['desktop vertical: one column', DESKTOP, 'vertical', PAGES.map((_, i) => [i])],
  ];
  for (const [name, screen, direction, views] of cases) {
    test(name, () => assert.deepEqual(viewsOf(PAGES, screen, direction), views));
  }

  test('a pair stands in reading order: right to left puts the earlier page on the right', () => {
    const rtl = run(initialState({ pages: PAGES, screen: DESKTOP, direction: 'rtl' }), [{ type: 'key', key: 'ArrowLeft' }]);
    assert.deepEqual(shown(rtl), [2, 1]);
    const ltr = run(initialState({ pages: PAGES, screen: DESKTOP, direction: 'ltr' }), [{ type: 'key', key: 'ArrowRight' }]);
    assert.deepEqual(shown(ltr), [1, 2]);
  });

  test('two pages fill the screen\'s height together, side by side without a gap', () => {
    const s = initialState({ pages: PAGES, screen: DESKTOP, page: 1 });
    const [a, b] = fitted(s).boxes;
    assert.equal(a.height, 900);
    assert.equal(a.x + a.width, b.x);
    assert.ok(Math.abs(a.width - 600) < 1e-9);
  });
});

describe('the whole page on screen at start, or fitted to the width', () => {
  const cases = [
    ['portrait page on a phone', PHONE, 0, 'screen', { width: 390, height: 585 }],
    ['portrait page on a desktop', DESKTOP, 0, 'screen', { width: 600, height: 900 }],
    ['a spread on a phone: whole, across the width', PHONE, 4, 'screen', { width: 390, height: 292.5 }],
    ['a tall strip on a phone: whole, down the height', PHONE, 6, 'screen', { width: 135.04, height: 844 }],
    ['fit to width on a desktop', DESKTOP, 0, 'width', { width: 1440, height: 2160 }],
  ];
  for (const [name, screen, p, fit, size] of cases) {
    test(name, () => {
      const s = initialState({ pages: PAGES, screen, fit, page: p });
      const f = fitted(s);
      assert.ok(Math.abs(f.width - size.width) < 1e-6 && Math.abs(f.height - size.height) < 1e-6, `${f.width} x ${f.height}`);
      // Centred where it is smaller than the screen; the top first where it is taller.
      const expectTy = f.height <= screen.height ? (screen.height - f.height) / 2 : 0;
      assert.ok(Math.abs(s.zoom.ty - expectTy) < 1e-6, `ty ${s.zoom.ty}`);
      assert.equal(s.zoom.scale, 1);
    });
  }
});

describe('taps, swipes and keys follow the reading direction', () => {
  const forward = {
    rtl: [['tap left', (s) => tap(s, 'left')], ['swipe right', () => ({ type: 'swipe', dx: 200, dy: 10 })],
      ['ArrowLeft', () => ({ type: 'key', key: 'ArrowLeft' })], ['swipe up', () => ({ type: 'swipe', dx: 5, dy: -200 })],
      ['Space', () => ({ type: 'key', key: ' ' })], ['PageDown', () => ({ type: 'key', key: 'PageDown' })]],
    ltr: [['tap right', (s) => tap(s, 'right')], ['swipe left', () => ({ type: 'swipe', dx: -200, dy: 10 })],
      ['ArrowRight', () => ({ type: 'key', key: 'ArrowRight' })], ['ArrowDown', () => ({ type: 'key', key: 'ArrowDown' })]],
  };
  const backward = {
    rtl: [['tap right', (s) => tap(s, 'right')], ['swipe left', () => ({ type: 'swipe', dx: -200, dy: 0 })],
      ['ArrowRight', () => ({ type: 'key', key: 'ArrowRight' })], ['Shift+Space', () => ({ type: 'key', key: ' ', shift: true })]],
    ltr: [['tap left', (s) => tap(s, 'left')], ['swipe right', () => ({ type: 'swipe', dx: 200, dy: 0 })],
      ['ArrowLeft', () => ({ type: 'key', key: 'ArrowLeft' })], ['PageUp', () => ({ type: 'key', key: 'PageUp' })]],
  };
  for (const direction of ['rtl', 'ltr']) {
    for (const screen of [PHONE, SIDEWAYS]) {
      test(`${direction} on ${screen.width} x ${screen.height}: on through every view to the end, and back`, () => {
        const views = viewsOf(PAGES, screen, direction);
        let s = initialState({ pages: PAGES, screen, direction });
        let turn = 0;
        for (let v = 1; v < views.length; v++) {
          const [name, make] = forward[direction][turn++ % forward[direction].length];
          s = reduce(s, make(screen));
          assert.deepEqual(s.page, views[v][0], `${name} at view ${v - 1}`);
        }
        s = reduce(s, forward[direction][0][1](screen));
        assert.equal(s.end, true, 'the end screen after the last page');
        assert.deepEqual(reduce(s, forward[direction][0][1](screen)), s, 'nothing after the end');
        s = reduce(s, backward[direction][0][1](screen));
        assert.equal(s.end, false);
        assert.equal(s.page, views[views.length - 1][0]);
        for (let v = views.length - 2; v >= 0; v--) {
          const [name, make] = backward[direction][turn++ % backward[direction].length];
          s = reduce(s, make(screen));
          assert.equal(s.page, views[v][0], `${name} at view ${v + 1}`);
        }
        assert.equal(reduce(s, backward[direction][1][1](screen)).page, 0, 'nothing before the first page');
      });
    }
  }

  test('the same inputs, mapped', () => {
    const table = [
      [tapAction('left', 'rtl'), 'next'], [tapAction('right', 'rtl'), 'back'], [tapAction('centre', 'rtl'), 'bars'],
      [tapAction('right', 'ltr'), 'next'], [tapAction('left', 'vertical'), 'back'],
      [keyAction('ArrowLeft', 'rtl'), 'next'], [keyAction('ArrowRight', 'rtl'), 'back'],
      [keyAction('ArrowRight', 'ltr'), 'next'], [keyAction('Home', 'ltr'), 'first'], [keyAction('x', 'ltr'), null],
      [swipeAction(100, 0, 'rtl'), 'next'], [swipeAction(-100, 0, 'ltr'), 'next'], [swipeAction(5, 8, 'ltr'), null],
    ];
    table.forEach(([got, expected], i) => assert.equal(got, expected, `case ${i}`));
  });

  test('a tap in the middle third shows and hides the bars and turns nothing', () => {
    const s0 = initialState({ pages: PAGES, screen: PHONE });
    const s1 = reduce(s0, tap(PHONE, 'centre'));
    assert.equal(s1.bars, false);
    assert.equal(s1.page, 0);
    assert.equal(reduce(s1, tap(PHONE, 'centre')).bars, true);
  });

  test('turning the page puts the bars away; what turns nothing, or a key on a bar\'s control, leaves them', () => {
    const start = initialState({ pages: PAGES, screen: PHONE, page: 2 });
    const cases = [
      ['tap forward', tap(PHONE, 'left'), 3, false],
      ['tap back', tap(PHONE, 'right'), 1, false],
      ['swipe forward', { type: 'swipe', dx: 120, dy: 0 }, 3, false],
      ['ArrowLeft', { type: 'key', key: 'ArrowLeft' }, 3, false],
      ['End', { type: 'key', key: 'End' }, 7, false],
      ['ArrowLeft on the slider\'s bar', { type: 'key', key: 'ArrowLeft', inBar: true }, 3, true],
      ['the slider', { type: 'goto', page: 5 }, 5, true],
      ['a double tap zooms', { type: 'doubletap', x: 195, y: 400 }, 2, true],
      ['a short drag', { type: 'swipe', dx: 5, dy: 8 }, 2, true],
      ['a key that does nothing', { type: 'key', key: 'x' }, 2, true],
    ];
    for (const [name, input, pageAfter, bars] of cases) {
      const s = reduce(start, input);
      assert.equal(s.page, pageAfter, name);
      assert.equal(s.bars, bars, name);
    }
    // Back at the first page there is nothing to turn to: the bars stay.
    assert.equal(reduce(initialState({ pages: PAGES, screen: PHONE }), tap(PHONE, 'right')).bars, true);
    // Put away, they come back with a tap in the middle and stay put while pages turn.
    const hidden = reduce(start, tap(PHONE, 'left'));
    assert.equal(reduce(reduce(hidden, tap(PHONE, 'left')), tap(PHONE, 'centre')).bars, true);
  });

  test('Home, End, the slider and the end screen\'s button', () => {
    const s = initialState({ pages: PAGES, screen: SIDEWAYS });
    assert.equal(reduce(s, { type: 'key', key: 'End' }).page, 7);
    assert.equal(reduce(s, { type: 'goto', page: 6 }).page, 5, 'the view holding page 6 starts at 5');
    const end = run(s, [{ type: 'key', key: 'End' }, { type: 'key', key: 'ArrowLeft' }]);
    assert.equal(end.end, true);
    const first = reduce(end, { type: 'goto', page: 0 });
    assert.equal(first.end, false);
    assert.equal(first.page, 0);
  });
});

describe('zoom: pinch and double tap up to 4 times, pan inside the page', () => {
  const start = () => initialState({ pages: PAGES, screen: PHONE, direction: 'rtl' });

  test('a double tap zooms in at the point, a second one back to the fit', () => {
    const z = reduce(start(), { type: 'doubletap', x: 100, y: 400 });
    assert.equal(z.zoom.scale, 2.5);
    assert.equal(z.page, 0);
    // The point under the finger stays where it was.
    const s0 = start();
    const px = (100 - s0.zoom.tx) / s0.zoom.scale;
    assert.ok(Math.abs(z.zoom.tx + px * z.zoom.scale - 100) < 1e-6);
    assert.equal(reduce(z, { type: 'doubletap', x: 100, y: 400 }).zoom.scale, 1);
  });

  test('pinches zoom between 1 and 4 times and never turn a page', () => {
    let s = start();
    for (let k = 0; k < 20; k++) s = reduce(s, { type: 'pinch', factor: 1.3, cx: 200, cy: 400 });
    assert.equal(s.zoom.scale, MAX_ZOOM);
    for (let k = 0; k < 40; k++) s = reduce(s, { type: 'pinch', factor: 0.7, cx: 10, cy: 400 });
    assert.equal(s.zoom.scale, 1);
    assert.equal(s.page, 0);
    assert.equal(s.end, false);
  });

  test('a zoomed page pans with a drag, stays over the screen, and a swipe does not turn it', () => {
    let s = reduce(start(), { type: 'pinch', factor: 2, cx: 195, cy: 422 });
    s = reduce(s, { type: 'pan', dx: 5000, dy: 5000 });
    assert.deepEqual([s.zoom.tx, s.zoom.ty], [0, 0], 'the page\'s top left corner at most at the screen\'s');
    s = reduce(s, { type: 'pan', dx: -5000, dy: -5000 });
    const f = fitted(s);
    assert.ok(Math.abs(s.zoom.tx - (PHONE.width - f.width * 2)) < 1e-6);
    assert.ok(Math.abs(s.zoom.ty - (PHONE.height - f.height * 2)) < 1e-6);
    assert.equal(reduce(s, { type: 'swipe', dx: 300, dy: 0 }).page, 0);
    // A tap still turns, back to the fit.
    const turned = reduce(s, tap(PHONE, 'left'));
    assert.equal(turned.page, 1);
    assert.equal(turned.zoom.scale, 1);
  });

  test('a page at the fit does not pan', () => {
    const s = start();
    assert.equal(reduce(s, { type: 'pan', dx: 50, dy: 50 }), s);
  });

  test('fitted to the width, a page taller than the screen is walked down before the next one, and up going back', () => {
    let s = initialState({ pages: PAGES, screen: DESKTOP, direction: 'ltr', fit: 'width' });
    const tops = [s.zoom.ty];
    while (s.page === 0) {
      s = reduce(s, { type: 'key', key: 'ArrowRight' });
      if (s.page === 0) tops.push(s.zoom.ty);
      assert.ok(tops.length < 10);
    }
    assert.deepEqual(tops.map(Math.round), [0, -810, -1260]);
    s = reduce(s, { type: 'key', key: 'ArrowLeft' });
    assert.equal(s.page, 0);
    assert.equal(Math.round(s.zoom.ty), -1260, 'back at the bottom of the page before');
  });
});

describe('the screen, direction and fit change the view, not the page', () => {
  test('turning a phone keeps the page and resets the zoom', () => {
    let s = initialState({ pages: PAGES, screen: PHONE });
    s = run(s, [{ type: 'goto', page: 2 }, { type: 'pinch', factor: 2, cx: 100, cy: 100 }, { type: 'screen', screen: SIDEWAYS }]);
    assert.equal(s.page, 1, 'pages 1 and 2 stand together sideways');
    assert.equal(s.zoom.scale, 1);
    assert.deepEqual(shown(s), [2, 1]);
  });

  test('vertical: taps, swipes, pinches and double taps leave the column to the browser', () => {
    const s = initialState({ pages: PAGES, screen: PHONE, direction: 'vertical' });
    for (const input of [{ type: 'swipe', dx: 0, dy: -300 }, { type: 'pinch', factor: 2, cx: 0, cy: 0 }, { type: 'doubletap', x: 9, y: 9 }]) {
      assert.equal(reduce(s, input), s, input.type);
    }
    assert.equal(reduce(s, { type: 'key', key: 'ArrowDown' }).page, 1);
    assert.equal(reduce(s, { type: 'scrolled', page: 5 }).page, 5);
  });

  test('an unknown direction or fit falls back to the defaults', () => {
    const s = initialState({ pages: PAGES, screen: PHONE, direction: 'diagonal', fit: 'stretch' });
    assert.equal(s.direction, 'rtl');
    assert.equal(s.fit, 'screen');
  });
});

describe('the resume offer', () => {
  test('takes every tap, swipe and key while it is open', () => {
    const s = reduce(initialState({ pages: PAGES, screen: PHONE }), { type: 'modal', open: true });
    for (const input of [tap(PHONE, 'left'), { type: 'key', key: 'ArrowLeft' }, { type: 'swipe', dx: 300, dy: 0 },
      { type: 'pinch', factor: 2, cx: 1, cy: 1 }, { type: 'goto', page: 4 }]) {
      assert.equal(reduce(s, input), s, input.type);
    }
    const closed = run(s, [{ type: 'modal', open: false }, { type: 'goto', page: 4 }]);
    assert.equal(closed.page, 4);
  });

  test('is made for a page after the first and inside the comic only', () => {
    const table = [[null, 8, null], ['0', 8, null], ['3', 8, 3], ['7', 8, 7], ['8', 8, null], ['x', 8, null], ['-2', 8, null]];
    for (const [saved, count, expected] of table) assert.equal(resumePage(saved, count), expected, `${saved} of ${count}`);
  });
});

test('the pages on screen load first, then the next three', () => {
  const s = initialState({ pages: PAGES, screen: SIDEWAYS, page: 1 });
  assert.deepEqual(loadOrder(s), [1, 2, 3, 4, 5]);
  assert.deepEqual(loadOrder(reduce(s, { type: 'key', key: 'End' })), [7]);
});
