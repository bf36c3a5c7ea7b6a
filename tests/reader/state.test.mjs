// The reader's page logic without a page: what is on screen after each tap,
// swipe, key, pinch and double tap, in each direction, fit and screen shape.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  MAX_ZOOM, TALL_MAX_WIDTH, columnStep, fitted, initialState, isTall, keyAction, loadOrder, reduce, resumePage,
  standsAlone, swipeAction, tapAction, viewsOf,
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
    ['sideways, cover alone, spread alone, the tall strip alone', SIDEWAYS, 'rtl', [[0], [1, 2], [3], [4], [5], [6], [7]]],
    ['desktop left to right', DESKTOP, 'ltr', [[0], [1, 2], [3], [4], [5], [6], [7]]],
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
    ['a tall strip on a phone: across the width, its top first', PHONE, 6, 'screen', { width: 390, height: 2437.5 }],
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
        // A tall page takes several steps (a swipe along it moves it instead); each ends where wanted.
        const until = (ways, done, what) => {
          for (let step = 0; !done(s); step++) {
            assert.ok(step < 30, `${what}: still at page ${s.page}`);
            const [name, make] = ways[turn++ % ways.length];
            const before = s;
            const input = make(screen);
            s = reduce(s, input);
            const dragsAlong = input.type === 'swipe' && Math.abs(input.dy) > Math.abs(input.dx) && fitted(before).height > screen.height;
            if (!dragsAlong) assert.notEqual(s, before, `${name} changed nothing at page ${before.page} (${what})`);
          }
        };
        for (let v = 1; v < views.length; v++) until(forward[direction], (x) => x.page === views[v][0], `on to view ${v}`);
        until(forward[direction], (x) => x.end, 'the end screen after the last page');
        assert.deepEqual(reduce(s, forward[direction][0][1](screen)), s, 'nothing after the end');
        s = reduce(s, backward[direction][0][1](screen));
        assert.equal(s.end, false);
        assert.equal(s.page, views[views.length - 1][0]);
        // Back into a tall page at its bottom, and up it to its top.
        for (let v = views.length - 2; v >= 0; v--) until(backward[direction], (x) => x.page === views[v][0], `back to view ${v}`);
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
    assert.equal(reduce(s, { type: 'goto', page: 2 }).page, 1, 'the view holding page 3 starts at page 2');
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

describe('tall pages and banners', () => {
  const HD = { width: 1920, height: 1080 };
  // A colour comic: a banner (not marked a spread), pages, a spread, a webtoon strip.
  const banner = { width: 1240, height: 330, spread: false };
  const plain = { width: 1240, height: 1754, spread: false };
  const spread = { width: 2480, height: 1754, spread: true };
  const strip = { width: 2481, height: 14012, spread: false };
  const COMIC = [plain, banner, plain, plain, spread, plain, plain, strip, plain, plain];

  test('which pages are tall, and which stand alone', () => {
    const table = [
      ['a webtoon strip on a phone', strip, PHONE, true, true],
      ['a webtoon strip on a desktop', strip, HD, true, true],
      ['a portrait page', plain, PHONE, false, false],
      ['a long page, 1 : 2.3, on a desktop', { width: 1000, height: 2300 }, HD, true, true],
      ['the same long page on a phone, nearly its shape: whole', { width: 1000, height: 2300 }, PHONE, false, false],
      ['a banner, not marked a spread', banner, HD, false, true],
      ['a small wide picture', { width: 300, height: 200 }, HD, false, true],
      ['a spread', spread, HD, false, true],
    ];
    for (const [name, page, screen, tall, alone] of table) {
      assert.equal(isTall(page, screen), tall, `${name}: tall`);
      assert.equal(standsAlone(page, screen), alone, `${name}: alone`);
    }
  });

  test('on a wide screen the banner, the spread and the strip stand alone, and the pages after them pair again', () => {
    assert.deepEqual(viewsOf(COMIC, HD, 'rtl'), [[0], [1], [2, 3], [4], [5, 6], [7], [8, 9]]);
  });

  test('a banner is shown whole, across the width, at either fit', () => {
    for (const [screen, fit] of [[PHONE, 'screen'], [PHONE, 'width'], [HD, 'screen'], [HD, 'width']]) {
      const s = initialState({ pages: COMIC, screen, fit, page: 1 });
      const f = fitted(s);
      assert.ok(f.width <= screen.width + 1e-6 && f.height <= screen.height, `${screen.width}, ${fit}: ${f.width} x ${f.height}`);
      assert.ok(Math.abs(f.width - screen.width) < 1e-6);
    }
  });

  test('a tall page is fitted to the width (up to the column\'s width on a desktop), centred, its top first', () => {
    const cases = [[PHONE, 390], [HD, TALL_MAX_WIDTH], [{ width: 820, height: 1180 }, 820]];
    for (const [screen, width] of cases) {
      const s = initialState({ pages: COMIC, screen, page: 7 });
      const f = fitted(s);
      assert.ok(Math.abs(f.width - width) < 1e-6, `${screen.width}: ${f.width}`);
      assert.ok(Math.abs(s.zoom.tx - (screen.width - width) / 2) < 1e-6, `centred: ${s.zoom.tx}`);
      assert.equal(s.zoom.ty, 0);
    }
  });

  test('Space walks down a 14012-pixel page a screenful less an overlap at a time, never skipping a part, then turns', () => {
    for (const screen of [PHONE, HD]) {
      let s = initialState({ pages: COMIC, screen, page: 7 });
      const height = fitted(s).height;
      const tops = [s.zoom.ty];
      while (s.page === 7) {
        s = reduce(s, { type: 'key', key: ' ' });
        if (s.page === 7) tops.push(s.zoom.ty);
        assert.ok(tops.length < 40);
      }
      for (let k = 1; k < tops.length; k++) {
        const step = tops[k - 1] - tops[k];
        assert.ok(step > 0 && step < screen.height, `${screen.width}: step ${k} is ${step}`);
      }
      assert.ok(Math.abs(tops.at(-1) - (screen.height - height)) < 1e-6, 'the bottom of the page is reached before the turn');
      assert.equal(s.page, 8);
    }
  });

  test('a swipe across a tall page turns it wherever it stands, after the pans of the drag; a drag along it does not', () => {
    const start = run(initialState({ pages: COMIC, screen: PHONE, page: 7 }), [{ type: 'key', key: ' ' }, { type: 'pan', dx: 200, dy: 12 }]);
    assert.equal(start.page, 7);
    assert.equal(reduce(start, { type: 'swipe', dx: 270, dy: 12 }).page, 8, 'a swipe to the right');
    assert.equal(reduce(start, { type: 'swipe', dx: -270, dy: 12 }).page, 6, 'a swipe to the left');
    assert.equal(reduce(start, { type: 'swipe', dx: 20, dy: -300 }), start, 'a drag up');
  });

  test('back from the page after a tall page lands on its bottom', () => {
    const s = reduce(initialState({ pages: COMIC, screen: PHONE, page: 8 }), { type: 'key', key: 'ArrowRight' });
    assert.equal(s.page, 7);
    assert.ok(Math.abs(s.zoom.ty - (PHONE.height - fitted(s).height)) < 1e-6);
  });
});

describe('the wheel', () => {
  const HD = { width: 1920, height: 1080 };
  const wheel = (dy) => ({ type: 'wheel', dy });

  test('moves a page taller than the screen, and stops at its ends (the same state: nothing moved)', () => {
    let s = initialState({ pages: PAGES, screen: PHONE, page: 6 });
    const bottom = PHONE.height - fitted(s).height;
    assert.equal(reduce(s, wheel(-100)), s, 'up at the top');
    s = reduce(s, wheel(100));
    assert.equal(s.zoom.ty, -100);
    s = reduce(s, wheel(1e6));
    assert.equal(s.zoom.ty, bottom);
    assert.equal(reduce(s, wheel(100)), s, 'down at the bottom');
    assert.equal(s.page, 6);
  });

  test('moves a zoomed page; leaves a page at the fit, the vertical column and the end screen alone', () => {
    const zoomedIn = reduce(initialState({ pages: PAGES, screen: HD }), { type: 'pinch', factor: 2, cx: 960, cy: 540 });
    assert.ok(reduce(zoomedIn, wheel(120)).zoom.ty < zoomedIn.zoom.ty);
    const cases = [
      initialState({ pages: PAGES, screen: HD }),
      initialState({ pages: PAGES, screen: PHONE, direction: 'vertical', page: 6 }),
      run(initialState({ pages: PAGES, screen: PHONE }), [{ type: 'key', key: 'End' }, { type: 'key', key: 'ArrowLeft' }]),
    ];
    for (const s of cases) assert.equal(reduce(s, wheel(120)), s);
  });

  test('turns the page on and back in every direction, and back from the end screen', () => {
    for (const direction of ['rtl', 'ltr']) {
      const s = initialState({ pages: PAGES, screen: HD, direction, page: 3 });
      assert.equal(reduce(s, { type: 'turn', action: 'next' }).page, 4, direction);
      assert.equal(reduce(s, { type: 'turn', action: 'back' }).page, 1, direction);
    }
    const end = run(initialState({ pages: PAGES, screen: HD }), [{ type: 'key', key: 'End' }, { type: 'turn', action: 'next' }]);
    assert.equal(end.end, true);
    const back = reduce(end, { type: 'turn', action: 'back' });
    assert.deepEqual([back.end, back.page], [false, 7]);
  });
});

describe('the end screen is left by whatever goes back elsewhere', () => {
  const atEnd = (direction, pages = PAGES) => {
    let s = initialState({ pages, screen: PHONE, direction, page: pages.length - 1 });
    for (let k = 0; k < 20 && !s.end; k++) s = reduce(s, { type: 'key', key: 'PageDown' });
    assert.equal(s.end, true);
    return s;
  };
  const TALL_LAST = [...PAGES.slice(0, 6), page(), page(800, 5000)];
  const cases = [
    ['rtl', 'a tap on the right', { type: 'tap', x: 370, y: 400 }],
    ['rtl', 'a swipe to the left', { type: 'swipe', dx: -200, dy: 0 }],
    ['rtl', 'a swipe down', { type: 'swipe', dx: 0, dy: 200 }],
    ['rtl', 'ArrowRight', { type: 'key', key: 'ArrowRight' }],
    ['ltr', 'a tap on the left', { type: 'tap', x: 20, y: 400 }],
    ['ltr', 'a swipe to the right', { type: 'swipe', dx: 200, dy: 0 }],
    ['ltr', 'PageUp', { type: 'key', key: 'PageUp' }],
  ];
  for (const [direction, name, input] of cases) {
    test(`${direction}: ${name}`, () => {
      for (const pages of [PAGES, TALL_LAST]) {
        const s = reduce(atEnd(direction, pages), input);
        assert.deepEqual([s.end, s.page], [false, pages.length - 1], `${pages.length} pages, the last ${pages.at(-1).height} high`);
      }
    });
  }

  test('in the vertical column too, where a swipe otherwise scrolls the column', () => {
    const end = run(initialState({ pages: PAGES, screen: PHONE, direction: 'vertical', page: 7 }), [{ type: 'key', key: 'ArrowDown' }]);
    assert.equal(end.end, true);
    const s = reduce(end, { type: 'swipe', dx: 200, dy: 0 });
    assert.deepEqual([s.end, s.page], [false, 7]);
  });

  test('a double tap, a drag on its way or a forward tap there does nothing', () => {
    const s = atEnd('rtl');
    for (const input of [{ type: 'doubletap', x: 200, y: 400 }, { type: 'pan', dx: 0, dy: 50 }, { type: 'tap', x: 20, y: 400 }]) {
      assert.equal(reduce(s, input).end, true, input.type);
      assert.equal(reduce(s, input).zoom.scale, 1, input.type);
    }
  });
});

describe('a rotation keeps the page in view', () => {
  const screens = { phone: PHONE, sideways: SIDEWAYS };
  // From a page, a few turns of the screen, and the pages on screen at each.
  const cases = [
    ['page 2 (first of a pair), sideways and back', 1, ['sideways', 'phone'], [[2, 1], [1]]],
    ['the spread', 4, ['sideways', 'phone'], [[4], [4]]],
    ['page 4, sideways and back', 3, ['sideways', 'phone'], [[3], [3]]],
    ['page 3 (second of a pair), twice around', 2, ['sideways', 'phone', 'sideways', 'phone'], [[2, 1], [2], [2, 1], [2]]],
    ['the tall strip', 6, ['sideways', 'phone'], [[6], [6]]],
  ];
  for (const [name, from, turns, expected] of cases) {
    test(name, () => {
      let s = initialState({ pages: PAGES, screen: PHONE, page: from });
      const seen = turns.map((t) => {
        s = reduce(s, { type: 'screen', screen: screens[t] });
        return shown(s);
      });
      assert.deepEqual(seen, expected);
    });
  }

  test('part way down the tall strip, the same part of it stays at the top', () => {
    let s = run(initialState({ pages: PAGES, screen: PHONE, page: 6 }), [{ type: 'wheel', dy: 1000 }]);
    const part = -s.zoom.ty / fitted(s).height;
    for (const screen of [SIDEWAYS, PHONE]) {
      s = reduce(s, { type: 'screen', screen });
      assert.equal(s.page, 6);
      assert.ok(Math.abs(-s.zoom.ty / fitted(s).height - part) < 1e-9, `${screen.width}: ${-s.zoom.ty / fitted(s).height} of the strip, not ${part}`);
    }
  });

  test('a page turned to sideways is the one shown upright', () => {
    let s = initialState({ pages: PAGES, screen: SIDEWAYS, page: 0 });
    s = run(s, [{ type: 'key', key: 'ArrowLeft' }, { type: 'key', key: 'ArrowLeft' }, { type: 'key', key: 'ArrowRight' }]);
    assert.deepEqual(shown(s), [2, 1]);
    assert.deepEqual(shown(reduce(s, { type: 'screen', screen: PHONE })), [1]);
  });

  test('the end screen stays through a rotation; the same size again changes nothing', () => {
    const end = run(initialState({ pages: PAGES, screen: PHONE }), [{ type: 'key', key: 'End' }, { type: 'key', key: 'ArrowLeft' }]);
    assert.equal(reduce(end, { type: 'screen', screen: SIDEWAYS }).end, true);
    const s = reduce(initialState({ pages: PAGES, screen: PHONE, page: 6 }), { type: 'wheel', dy: 300 });
    assert.equal(reduce(s, { type: 'screen', screen: { ...PHONE } }), s);
  });
});

describe('keys in the vertical column', () => {
  test('Space and the page keys go a screenful; the arrows a page', () => {
    const table = [
      [' ', false, 'screenDown'], [' ', true, 'screenUp'], ['PageDown', false, 'screenDown'], ['PageUp', false, 'screenUp'],
      ['ArrowDown', false, 'next'], ['ArrowUp', false, 'back'], ['Home', false, 'first'],
    ];
    for (const [key, shift, action] of table) assert.equal(keyAction(key, 'vertical', shift), action, `${key} ${shift}`);
    assert.equal(keyAction('PageDown', 'rtl'), 'next', 'pages: PageDown turns (or walks) the page');
    const s = initialState({ pages: PAGES, screen: PHONE, direction: 'vertical', page: 6 });
    assert.equal(reduce(s, { type: 'key', key: ' ' }).page, 6, 'the column moves itself');
  });

  test('a screenful is the screen less a small overlap', () => {
    for (const height of [844, 1080, 390]) {
      const step = columnStep(height);
      assert.ok(step < height && step >= height - 60, `${height}: ${step}`);
    }
    assert.ok(columnStep(60) > 0);
  });
});
