// What is on screen, as a value: the comic's pages, the reading direction,
// the screen's shape, the fit and the zoom, and where the reader stands
// (in the guided view, the panel too).
// reduce(state, input) gives the state after one input (a tap zone, a swipe,
// a key, a pinch, a double tap, a pan, a jump). No DOM, so node can test it.

export const DIRECTIONS = Object.freeze(['rtl', 'ltr', 'vertical']);
export const FITS = Object.freeze(['screen', 'width']);
export const MAX_ZOOM = 4;
export const DOUBLE_TAP_ZOOM = 2.5;
// How far a step inside a page taller than the screen goes, of the screen's height.
const STEP = 0.9;
// A page is tall (a webtoon's strip) when its height over its width passes
// both this and TALL_OVER_SCREEN times the screen's own: fitted whole it
// would be a sliver, so it is fitted to the width and walked down instead.
export const TALL_RATIO = 2.2;
export const TALL_OVER_SCREEN = 1.5;
// The widest a tall page stands on a wide screen, in CSS pixels (as the vertical column).
export const TALL_MAX_WIDTH = 900;
// What a screenful down the vertical column leaves of the screen before, in CSS pixels.
export const COLUMN_OVERLAP = 48;

import { panelsOf, panelZoom } from './guided.js';

/** The direction a comic.json names, or its default. */
export function directionOf(value, fallback = 'rtl') {
  return DIRECTIONS.includes(value) ? value : fallback;
}

/** True for a page much taller than the screen's proportion. */
export function isTall(page, screen) {
  const ratio = page.height / page.width;
  return ratio > TALL_RATIO && ratio > TALL_OVER_SCREEN * (screen.height / screen.width);
}

/**
 * True for a page never paired with another: a spread, any page wider than
 * tall (a title banner is not a spread, and half of a pair it would be a
 * strip), and a tall page. The spread flag is not needed for the second.
 */
export function standsAlone(page, screen) {
  return page.spread || page.width > page.height || isTall(page, screen);
}

/**
 * The views of a comic, each the pages shown together, in reading order.
 * On a screen wider than tall (and not in the vertical way) two pages stand
 * side by side, the first page alone as a cover and the pages standsAlone
 * names always alone.
 */
export function viewsOf(pages, screen, direction, guided = false) {
  const pairs = direction !== 'vertical' && !guided && screen.width > screen.height;
  const alone = (p) => standsAlone(pages[p], screen);
  const views = [];
  for (let i = 0; i < pages.length;) {
    if (pairs && i > 0 && i + 1 < pages.length && !alone(i) && !alone(i + 1)) {
      views.push([i, i + 1]);
      i += 2;
    } else {
      views.push([i]);
      i += 1;
    }
  }
  return views;
}

/** The pages of a view from left to right on screen. */
export function screenOrder(view, direction) {
  return direction === 'rtl' ? [...view].reverse() : [...view];
}

/** 'left', 'centre' or 'right': the third of the screen a tap at x falls in. */
export function tapZone(x, width) {
  if (x < width / 3) return 'left';
  if (x > (2 * width) / 3) return 'right';
  return 'centre';
}

/**
 * The state at the start. pages: [{ width, height, spread }]; screen:
 * { width, height } in CSS pixels.
 */
export function initialState({ pages, direction = 'rtl', screen, fit = 'screen', page = 0, guided = false }) {
  const state = {
    pages,
    direction: directionOf(direction),
    screen,
    fit: FITS.includes(fit) ? fit : 'screen',
    page: 0,
    end: false,
    zoom: { scale: 1, tx: 0, ty: 0 },
    bars: true,
    modal: false,
    guided: !!guided,
    panel: 0,
  };
  return atPage(state, page);
}

/** The views of a state and the index of the one on screen. */
export function currentView(state) {
  const views = viewsOf(state.pages, state.screen, state.direction, guiding(state));
  const index = Math.max(0, views.findIndex((v) => v.includes(state.page)));
  return { views, index, view: views[index] };
}

/**
 * Where the pages of the view on screen stand, at zoom 1, in CSS pixels:
 * { width, height, boxes: [{ page, x, y, width, height }] } with the boxes
 * from left to right. Fitted to the screen, or to its width; a tall page
 * to the width at any fit, up to TALL_MAX_WIDTH on a wide screen.
 */
export function fitted(state) {
  const { view } = currentView(state);
  const order = screenOrder(view, state.direction);
  const ratios = order.map((p) => state.pages[p].width / state.pages[p].height);
  const sum = ratios.reduce((a, b) => a + b, 0);
  const { width: W, height: H } = state.screen;
  const tall = order.length === 1 && isTall(state.pages[order[0]], state.screen);
  const h = state.fit === 'width' && !guiding(state) ? W / sum
    : tall ? Math.min(W, TALL_MAX_WIDTH) / sum : Math.min(H, W / sum);
  let x = 0;
  const boxes = order.map((page, k) => {
    const box = { page, x, y: 0, width: ratios[k] * h, height: h };
    x += box.width;
    return box;
  });
  return { width: x, height: h, boxes };
}

// The offset along one axis: centred when the content is smaller than the
// screen, else kept so that the content covers the screen.
function clampAxis(offset, content, screen) {
  if (content <= screen) return (screen - content) / 2;
  return Math.min(0, Math.max(screen - content, offset));
}

function clampZoom(state, zoom) {
  const { width, height } = fitted(state);
  const scale = Math.min(MAX_ZOOM, Math.max(1, zoom.scale));
  return {
    scale,
    tx: clampAxis(zoom.tx, width * scale, state.screen.width),
    ty: clampAxis(zoom.ty, height * scale, state.screen.height),
  };
}

/** True when the guided view is on: it is, but in the vertical way's column. */
export function guiding(state) {
  return !!state.guided && state.direction !== 'vertical';
}

/** The panels of the page on screen and the index of the one shown: { panels, index }. */
export function currentPanels(state) {
  const panels = panelsOf(state.pages[state.page]);
  return { panels, index: Math.max(0, Math.min(panels.length - 1, state.panel ?? 0)) };
}

// The guided view at panel `index` of the page on screen (the last for -1).
function atPanel(state, index) {
  const page = state.pages[state.page];
  const panels = panelsOf(page);
  const panel = index < 0 ? panels.length - 1 : Math.min(index, panels.length - 1);
  const box = fitted(state).boxes[0];
  return { ...state, panel, zoom: panelZoom(page, box, panels[panel], state.screen) };
}

// Zoom 1 at the top of the view (or its bottom), its reading edge in view;
// in the guided view its first panel (or its last).
function resetZoom(state, atBottom = false) {
  if (guiding(state)) return atPanel(state, atBottom ? -1 : 0);
  const { width } = fitted(state);
  const startRight = state.direction === 'rtl';
  return { ...state, zoom: clampZoom(state, { scale: 1, tx: startRight ? state.screen.width - width : 0, ty: atBottom ? -Infinity : 0 }) };
}

// The view holding `page`, at zoom 1. anchor: the page the reader turned
// to, which may stand second in its view (a pair); kept so that a view made
// again for another screen shows it, not the page beside it.
function atPage(state, page, atBottom = false) {
  const n = state.pages.length;
  const p = Math.max(0, Math.min(n - 1, page));
  const { views } = currentView({ ...state, page: p });
  const view = views.find((v) => v.includes(p)) ?? views[0];
  return resetZoom({ ...state, page: view ? view[0] : 0, anchor: p, end: false, panel: 0 }, atBottom);
}

// The same pages in other views (the screen's shape, the direction or the
// fit changed): the page the reader turned to stays on screen, and so does
// the end screen.
function reflow(state, changes) {
  const anchor = currentView(state).view.includes(state.anchor) ? state.anchor : state.page;
  let after = { ...atPage({ ...state, ...changes }, anchor), end: state.end };
  // The guided view keeps its panel on the screen's new shape.
  if (guiding(after) && guiding(state) && after.page === state.page) after = atPanel(after, currentPanels(state).index);
  // Part way down a page alone and taller than the screen: the same part of it stays at the top.
  const alone = (s) => currentView(s).view.length === 1;
  if (after.page !== state.page || !alone(state) || !alone(after) || !overflows(after) || state.zoom.ty >= 0) return after;
  const part = -state.zoom.ty / (fitted(state).height * state.zoom.scale);
  return { ...after, zoom: clampZoom(after, { ...after.zoom, ty: -part * fitted(after).height }) };
}

// The state with the zoom given, or the same state when nothing moved.
function moved(state, zoom) {
  const z = state.zoom;
  return Math.abs(zoom.tx - z.tx) < 0.01 && Math.abs(zoom.ty - z.ty) < 0.01 ? state : { ...state, zoom };
}

/** True when the content of the view is taller than the screen at this zoom. */
function overflows(state) {
  return fitted(state).height * state.zoom.scale > state.screen.height + 0.5;
}

const zoomed = (state) => state.zoom.scale > 1.001;

// walk: a page taller than the screen is walked down (or up) before the
// next one comes; a swipe across it turns it wherever it stands.
function next(state, walk = true) {
  if (state.end) return state;
  if (guiding(state)) {
    const { panels, index } = currentPanels(state);
    if (index + 1 < panels.length) return atPanel(state, index + 1);
    walk = false;
  }
  if (walk && state.direction !== 'vertical' && !zoomed(state) && overflows(state)) {
    const bottom = state.screen.height - fitted(state).height;
    if (state.zoom.ty > bottom + 0.5) {
      return { ...state, zoom: clampZoom(state, { ...state.zoom, ty: state.zoom.ty - STEP * state.screen.height }) };
    }
  }
  const { views, index } = currentView(state);
  if (index + 1 < views.length) return atPage(state, views[index + 1][0]);
  return { ...resetZoom(state), end: true };
}

function back(state, walk = true) {
  if (state.end) return { ...state, end: false };
  if (guiding(state)) {
    const { index } = currentPanels(state);
    if (index > 0) return atPanel(state, index - 1);
    walk = false;
  }
  if (walk && state.direction !== 'vertical' && !zoomed(state) && overflows(state) && state.zoom.ty < -0.5) {
    return { ...state, zoom: clampZoom(state, { ...state.zoom, ty: state.zoom.ty + STEP * state.screen.height }) };
  }
  const { views, index } = currentView(state);
  if (index > 0) return atPage(state, views[index - 1][0], true);
  return state;
}

// Zoom to `scale` keeping the point (cx, cy) of the screen where it is.
function zoomAt(state, scale, cx, cy) {
  const { scale: s, tx, ty } = state.zoom;
  const to = Math.min(MAX_ZOOM, Math.max(1, scale));
  const px = (cx - tx) / s;
  const py = (cy - ty) / s;
  return { ...state, zoom: clampZoom(state, { scale: to, tx: cx - px * to, ty: cy - py * to }) };
}

const FORWARD_KEYS = { rtl: 'ArrowLeft', ltr: 'ArrowRight', vertical: 'ArrowRight' };
const BACKWARD_KEYS = { rtl: 'ArrowRight', ltr: 'ArrowLeft', vertical: 'ArrowLeft' };

/**
 * 'next', 'back', 'first', 'last', 'zoomIn', 'zoomOut', 'zoomReset' or null
 * for a key in a direction. In the vertical way Space and the page keys go
 * a screenful down or up the column ('screenDown', 'screenUp'), which the
 * column does itself: a tall page is never skipped.
 */
export function keyAction(key, direction, shift = false) {
  if (direction === 'vertical') {
    if (key === 'PageDown' || (key === ' ' && !shift)) return 'screenDown';
    if (key === 'PageUp' || (key === ' ' && shift)) return 'screenUp';
  }
  if (key === FORWARD_KEYS[direction] || key === 'ArrowDown' || key === 'PageDown') return 'next';
  if (key === BACKWARD_KEYS[direction] || key === 'ArrowUp' || key === 'PageUp') return 'back';
  if (key === ' ') return shift ? 'back' : 'next';
  if (key === 'Home') return 'first';
  if (key === 'End') return 'last';
  if (key === '+' || key === '=') return 'zoomIn';
  if (key === '-') return 'zoomOut';
  if (key === '0') return 'zoomReset';
  return null;
}

/** How far a screenful down the vertical column goes, for a view `height` CSS pixels high. */
export function columnStep(height) {
  return Math.max(height / 2, height - COLUMN_OVERLAP);
}

/** 'next', 'back', 'bars' for a tap in a zone of the screen in a direction. */
export function tapAction(zone, direction) {
  if (zone === 'centre') return 'bars';
  const forward = direction === 'rtl' ? 'left' : 'right';
  return zone === forward ? 'next' : 'back';
}

/**
 * 'next', 'back' or null for a swipe by (dx, dy): the page is pulled the
 * way the next one comes from (to the right in right-to-left reading, to
 * the left otherwise, and up).
 */
export function swipeAction(dx, dy, direction) {
  if (Math.max(Math.abs(dx), Math.abs(dy)) < 30) return null;
  if (Math.abs(dx) > Math.abs(dy)) {
    const forward = direction === 'rtl' ? dx > 0 : dx < 0;
    return forward ? 'next' : 'back';
  }
  return dy < 0 ? 'next' : 'back';
}

// Leaves the guided view for the whole page it is on.
const unguided = (state) => resetZoom({ ...state, guided: false });

function act(state, action, walk = true) {
  if (guiding(state) && ['zoomIn', 'zoomOut', 'zoomReset'].includes(action)) return unguided(state);
  switch (action) {
    case 'next': return next(state, walk);
    case 'back': return back(state, walk);
    case 'first': return atPage(state, 0);
    case 'last': return atPage(state, state.pages.length - 1);
    case 'bars': return { ...state, bars: !state.bars };
    case 'zoomIn': return zoomAt(state, state.zoom.scale * 1.5, state.screen.width / 2, state.screen.height / 2);
    case 'zoomOut': return zoomAt(state, state.zoom.scale / 1.5, state.screen.width / 2, state.screen.height / 2);
    case 'zoomReset': return resetZoom(state);
    default: return state;
  }
}

// Turning the page puts the bars away, as manga readers do: they lie over
// the top and the bottom of the page, and a tap in the middle brings them
// back. A key pressed on a control of a bar leaves them, so that the
// control the keyboard is on stays in sight.
const TURNS = new Set(['next', 'back', 'first', 'last']);

function turn(state, action, keepBars = false, walk = true) {
  const after = act(state, action, walk);
  if (after === state || keepBars || !after.bars || !TURNS.has(action)) return after;
  return { ...after, bars: false };
}

/**
 * The state after one input:
 *   { type: 'tap', x, y }            a single tap at a point of the screen
 *   { type: 'doubletap', x, y }      zooms in there, or back to the fit
 *   { type: 'swipe', dx, dy }        a drag that ended; turns the page when not zoomed
 *   { type: 'pan', dx, dy }          a drag on its way; moves a zoomed page
 *   { type: 'pinch', factor, cx, cy }  zooms (1 to 4 times); never turns a page
 *   { type: 'key', key, shift, inBar }  inBar: pressed on a control of a bar
 *   { type: 'wheel', dy }            moves a page taller than the screen (or zoomed) by dy
 *   { type: 'turn', action }         'next' or 'back': the wheel at a page's end
 *   { type: 'goto', page }           the slider, the resume offer, the end screen
 *   { type: 'scrolled', page }       the vertical way: the page at the top of the column
 *   { type: 'screen', screen }       the screen changed shape
 *   { type: 'direction', direction } / { type: 'fit', fit } / { type: 'guided', on }
 *   { type: 'modal', open }          a dialog that takes every tap and key while open
 *   { type: 'bars', shown }          the bars shown (a control in them has the keyboard) or hidden
 */
export function reduce(state, input) {
  if (state.modal && input.type !== 'modal' && input.type !== 'screen') return state;
  switch (input.type) {
    case 'tap':
      return turn(state, tapAction(tapZone(input.x, state.screen.width), state.direction));
    case 'doubletap':
      if (state.direction === 'vertical' || state.end) return state;
      if (guiding(state)) return unguided(state);
      return zoomed(state) ? resetZoom(state) : zoomAt(state, DOUBLE_TAP_ZOOM, input.x, input.y);
    case 'swipe': {
      // The column scrolls itself; only the end screen over it takes a swipe.
      if (state.direction === 'vertical' && !state.end) return state;
      if (guiding(state)) return turn(state, swipeAction(input.dx, input.dy, state.direction), false, false);
      if (zoomed(state) && !state.end) return state;
      // A page taller than the screen moves with an up or down drag.
      if (!state.end && overflows(state) && Math.abs(input.dy) >= Math.abs(input.dx)) return state;
      // Across it, the drag's pans moved it a little: the swipe turns it all the same.
      return turn(state, swipeAction(input.dx, input.dy, state.direction), false, false);
    }
    case 'pan':
      if (guiding(state) || state.direction === 'vertical' || state.end || !(zoomed(state) || overflows(state))) return state;
      return { ...state, zoom: clampZoom(state, { ...state.zoom, tx: state.zoom.tx + input.dx, ty: state.zoom.ty + input.dy }) };
    case 'pinch':
      if (state.direction === 'vertical' || state.end) return state;
      if (guiding(state)) return unguided(state);
      return zoomAt(state, state.zoom.scale * input.factor, input.cx, input.cy);
    case 'key':
      return turn(state, keyAction(input.key, state.direction, input.shift), !!input.inBar);
    case 'wheel':
      if (guiding(state) || state.direction === 'vertical' || state.end || !(zoomed(state) || overflows(state))) return state;
      return moved(state, clampZoom(state, { ...state.zoom, ty: state.zoom.ty - input.dy }));
    case 'turn':
      return turn(state, input.action === 'back' ? 'back' : 'next');
    case 'goto':
      return atPage(state, input.page);
    case 'scrolled': {
      const page = Math.max(0, Math.min(state.pages.length - 1, input.page));
      return { ...state, page, anchor: page, end: false };
    }
    case 'screen':
      if (input.screen.width === state.screen.width && input.screen.height === state.screen.height) return state;
      return reflow(state, { screen: input.screen });
    case 'direction':
      return reflow(state, { direction: directionOf(input.direction) });
    case 'fit':
      return reflow(state, { fit: FITS.includes(input.fit) ? input.fit : 'screen' });
    case 'guided':
      return !!input.on === !!state.guided ? state : reflow(state, { guided: !!input.on });
    case 'modal':
      return { ...state, modal: !!input.open };
    case 'bars':
      return state.bars === !!input.shown ? state : { ...state, bars: !!input.shown };
    default:
      return state;
  }
}

/** The page a reader left off at, to offer going on from, or null. */
export function resumePage(saved, count) {
  const k = Number.parseInt(saved ?? '', 10);
  return Number.isInteger(k) && k > 0 && k < count ? k : null;
}

/** The pages to load ahead of the view on screen: its own first, then the next three. */
export function loadOrder(state, ahead = 3) {
  const { view } = currentView(state);
  const order = [...view];
  const last = view[view.length - 1];
  for (let p = last + 1; p < state.pages.length && p <= last + ahead; p++) order.push(p);
  return order;
}
