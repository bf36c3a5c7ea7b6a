// The guided view without a page: which panel is on screen after each tap,
// swipe and key, and where it stands, in either direction.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { PANEL_MARGIN, PANEL_MAX_ZOOM, panelOnScreen, panelsOf } from '../../reader/guided.js';
import { currentPanels, fitted, initialState, reduce } from '../../reader/state.js';

const PHONE = { width: 390, height: 844 };
const SIDEWAYS = { width: 844, height: 390 };
// An A4-shaped page of three panels: a wide one over two, right to left.
const THREE = [[40, 40, 1360, 860], [720, 940, 680, 1056], [40, 940, 660, 1056]];
const page = (panels) => ({ width: 1440, height: 2036, spread: false, panels });
const PAGES = [page(THREE), page(undefined), page(THREE)];

const run = (state, inputs) => inputs.reduce(reduce, state);
const at = (s) => [s.page, currentPanels(s).index];
const key = (k) => ({ type: 'key', key: k });
const tap = (screen, where) => ({ type: 'tap', x: { left: 20, centre: screen.width / 2, right: screen.width - 20 }[where], y: 100 });
const guided = (screen = PHONE, direction = 'rtl') => initialState({ pages: PAGES, screen, direction, guided: true });

// Where the panel on screen stands, in CSS pixels.
function onScreen(state) {
  const { panels, index } = currentPanels(state);
  return panelOnScreen(state.pages[state.page], fitted(state).boxes[0], panels[index], state.zoom);
}

describe('the panels of a page', () => {
  const whole = [{ x: 0, y: 0, width: 1440, height: 2036 }];
  const cases = [
    ['as comic.json gives them', THREE, THREE.map(([x, y, width, height]) => ({ x, y, width, height }))],
    ['none: the page', undefined, whole],
    ['one: the page', [[0, 0, 100, 100]], whole],
    ['one outside the picture: the page', [[0, 0, 100, 100], [1400, 0, 100, 100]], whole],
    ['a negative or empty one: the page', [[0, 0, 100, 100], [-5, 0, 10, 10]], whole],
    ['not numbers: the page', [[0, 0, 100, 100], ['0', 0, 10, 10]], whole],
    ['not an array: the page', 'all', whole],
  ];
  for (const [name, given, want] of cases) test(name, () => assert.deepEqual(panelsOf(page(given)), want));
});

describe('the guided view', () => {
  test('walks every panel of a page, then the next page\'s; back walks back, into the page before\'s last', () => {
    let s = guided();
    const seen = [at(s)];
    for (let k = 0; k < 5; k++) seen.push(at(s = reduce(s, key('ArrowLeft'))));
    assert.deepEqual(seen, [[0, 0], [0, 1], [0, 2], [1, 0], [2, 0], [2, 1]]);
    const back = [];
    for (let k = 0; k < 4; k++) back.push(at(s = reduce(s, key('ArrowRight'))));
    assert.deepEqual(back, [[2, 0], [1, 0], [0, 2], [0, 1]]);
  });

  test('taps, swipes and keys go forward the comic\'s way; the middle shows the bars', () => {
    const forward = { rtl: [tap(PHONE, 'left'), { type: 'swipe', dx: 120, dy: 0 }, key('ArrowLeft'), key(' ')],
      ltr: [tap(PHONE, 'right'), { type: 'swipe', dx: -120, dy: 0 }, key('ArrowRight'), key('PageDown')] };
    for (const [direction, inputs] of Object.entries(forward)) {
      for (const input of inputs) {
        assert.deepEqual(at(reduce(guided(PHONE, direction), input)), [0, 1], `${direction} ${JSON.stringify(input)}`);
      }
    }
    const middle = reduce(guided(), tap(PHONE, 'centre'));
    assert.deepEqual(at(middle), [0, 0]);
    assert.equal(middle.bars, false);
  });

  test('each panel stands centred, as large as the screen allows within its margin', () => {
    let s = guided();
    for (let k = 0; k < 3; k++, s = reduce(s, key('ArrowLeft'))) {
      const r = onScreen(s);
      const fillsWidth = Math.abs(r.width - (PHONE.width - 2 * PANEL_MARGIN)) < 0.5;
      const fillsHeight = Math.abs(r.height - (PHONE.height - 2 * PANEL_MARGIN)) < 0.5;
      assert.ok(fillsWidth || fillsHeight, `panel ${k}: ${JSON.stringify(r)}`);
      assert.ok(r.x >= PANEL_MARGIN - 0.5 && r.x + r.width <= PHONE.width - PANEL_MARGIN + 0.5, `panel ${k}: ${JSON.stringify(r)}`);
      assert.ok(Math.abs(r.x + r.width / 2 - PHONE.width / 2) < 0.5 && Math.abs(r.y + r.height / 2 - PHONE.height / 2) < 0.5);
    }
    // A page without panels is its one panel: the whole page, as at the fit.
    s = run(guided(), [key('End')]);
    s = reduce(s, { type: 'goto', page: 1 });
    assert.deepEqual(s.zoom.scale, 1);
  });

  test('a tiny panel is not zoomed past the limit', () => {
    const s = initialState({ pages: [page([[0, 0, 20, 20], [40, 40, 20, 20]])], screen: PHONE, guided: true });
    assert.equal(s.zoom.scale, PANEL_MAX_ZOOM);
  });

  test('one page at a time even on a screen wider than tall; a rotation keeps the panel', () => {
    let s = run(guided(SIDEWAYS), [key('ArrowLeft'), key('ArrowLeft'), key('ArrowLeft')]);
    assert.deepEqual(at(s), [1, 0]);
    assert.deepEqual(fitted(s).boxes.map((b) => b.page), [1]);
    s = run(guided(), [key('ArrowLeft')]);
    s = reduce(s, { type: 'screen', screen: SIDEWAYS });
    assert.deepEqual(at(s), [0, 1]);
    const r = onScreen(s);
    assert.ok(Math.abs(r.height - (SIDEWAYS.height - 2 * PANEL_MARGIN)) < 0.5, JSON.stringify(r));
  });

  test('a double tap, a pinch or a zoom key leaves it for the whole page at that place', () => {
    for (const input of [{ type: 'doubletap', x: 200, y: 300 }, { type: 'pinch', factor: 1.2, cx: 200, cy: 300 }, key('0')]) {
      const s = run(guided(), [key('ArrowLeft'), key('ArrowLeft'), key('ArrowLeft'), key('ArrowLeft'), input]);
      assert.equal(s.guided, false, JSON.stringify(input));
      assert.equal(s.page, 2);
      assert.equal(s.zoom.scale, 1);
    }
  });

  test('turned on at a page, it starts at its first panel; off, the page is whole again', () => {
    const plain = run(initialState({ pages: PAGES, screen: PHONE }), [key('ArrowLeft'), key('ArrowLeft')]);
    const on = reduce(plain, { type: 'guided', on: true });
    assert.deepEqual(at(on), [2, 0]);
    assert.ok(on.zoom.scale > 1);
    const off = reduce(on, { type: 'guided', on: false });
    assert.equal(off.zoom.scale, 1);
    assert.equal(off.page, 2);
  });

  test('the vertical column ignores it', () => {
    const s = initialState({ pages: PAGES, screen: PHONE, direction: 'vertical', guided: true });
    assert.equal(s.zoom.scale, 1);
    assert.deepEqual(reduce(s, key('ArrowRight')).zoom, s.zoom);
  });
});
