// What is on screen, as a value: the comic's pages, the reading direction,
// the screen's shape, the fit and the zoom, and where the reader stands.
// reduce(state, input) gives the state after one input (a tap zone, a swipe,
// a key, a pinch, a double tap, a pan, a jump). No DOM, so node can test it.

export const DIRECTIONS = Object.freeze(['rtl', 'ltr', 'vertical']);
export const FITS = Object.freeze(['screen', 'width']);
export const MAX_ZOOM = 4;
export const DOUBLE_TAP_ZOOM = 2.5;
// How far a step inside a page taller than the screen goes, of the screen's height.
const STEP = 0.9;

/** The direction a comic.json names, or its default. */
export function directionOf(value, fallback = 'rtl') {
  return DIRECTIONS.includes(value) ? value : fallback;
}

/**
 * The views of a comic, each the pages shown together, in reading order.
 * On a screen wider than tall (and not in the vertical way) two pages stand
 * side by side, the first page alone as a cover and a spread always alone.
 */
export function viewsOf(pages, screen, direction) {
  const pairs = direction !== 'vertical' && screen.width > screen.height;
  const views = [];
  for (let i = 0; i < pages.length;) {
    if (pairs && i > 0 && i + 1 < pages.length && !pages[i].spread && !pages[i + 1].spread) {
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
export function initialState({ pages, direction = 'rtl', screen, fit = 'screen', page = 0 }) {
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
  };
  return atPage(state, page);
}

/** The views of a state and the index of the one on screen. */
export function currentView(state) {
  const views = viewsOf(state.pages, state.screen, state.direction);
  const index = Math.max(0, views.findIndex((v) => v.includes(state.page)));
  return { views, index, view: views[index] };
}

/**
 * Where the pages of the view on screen stand, at zoom 1, in CSS pixels:
 * { width, height, boxes: [{ page, x, y, width, height }] } with the boxes
 * from left to right. Fitted to the screen, or to its width.
 */
export function fitted(state) {
  const { view } = currentView(state);
  const order = screenOrder(view, state.direction);
  const ratios = order.map((p) => state.pages[p].width / state.pages[p].height);
  const sum = ratios.reduce((a, b) => a + b, 0);
  const { width: W, height: H } = state.screen;
  const h = state.fit === 'width' ? W / sum : Math.min(H, W / sum);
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

// Zoom 1 at the top of the view (or its bottom), its reading edge in view.
function resetZoom(state, atBottom = false) {
  const { width } = fitted(state);
  const startRight = state.direction === 'rtl';
  return { ...state, zoom: clampZoom(state, { scale: 1, tx: startRight ? state.screen.width - width : 0, ty: atBottom ? -Infinity : 0 }) };
}

function atPage(state, page, atBottom = false) {
  const n = state.pages.length;
  const p = Math.max(0, Math.min(n - 1, page));
  const { views } = currentView({ ...state, page: p });
  const view = views.find((v) => v.includes(p)) ?? views[0];
  return resetZoom({ ...state, page: view ? view[0] : 0, end: false }, atBottom);
}

/** True when the content of the view is taller than the screen at this zoom. */
function overflows(state) {
  return fitted(state).height * state.zoom.scale > state.screen.height + 0.5;
}

const zoomed = (state) => state.zoom.scale > 1.001;

function next(state) {
  if (state.end) return state;
  if (state.direction !== 'vertical' && !zoomed(state) && overflows(state)) {
    const bottom = state.screen.height - fitted(state).height;
    if (state.zoom.ty > bottom + 0.5) {
      return { ...state, zoom: clampZoom(state, { ...state.zoom, ty: state.zoom.ty - STEP * state.screen.height }) };
    }
  }
  const { views, index } = currentView(state);
  if (index + 1 < views.length) return atPage(state, views[index + 1][0]);
  return { ...resetZoom(state), end: true };
}

function back(state) {
  if (state.end) return { ...state, end: false };
  if (state.direction !== 'vertical' && !zoomed(state) && overflows(state) && state.zoom.ty < -0.5) {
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

/** 'next', 'back', 'first', 'last', 'zoomIn', 'zoomOut', 'zoomReset' or null for a key in a direction. */
export function keyAction(key, direction, shift = false) {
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

function act(state, action) {
  switch (action) {
    case 'next': return next(state);
    case 'back': return back(state);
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

function turn(state, action, keepBars = false) {
  const after = act(state, action);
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
 *   { type: 'goto', page }           the slider, the resume offer, the end screen
 *   { type: 'scrolled', page }       the vertical way: the page at the top of the column
 *   { type: 'screen', screen }       the screen changed shape
 *   { type: 'direction', direction } / { type: 'fit', fit }
 *   { type: 'modal', open }          a dialog that takes every tap and key while open
 *   { type: 'bars', shown }          the bars shown (a control in them has the keyboard) or hidden
 */
export function reduce(state, input) {
  if (state.modal && input.type !== 'modal' && input.type !== 'screen') return state;
  switch (input.type) {
    case 'tap':
      return turn(state, tapAction(tapZone(input.x, state.screen.width), state.direction));
    case 'doubletap':
      if (state.direction === 'vertical') return state;
      return zoomed(state) ? resetZoom(state) : zoomAt(state, DOUBLE_TAP_ZOOM, input.x, input.y);
    case 'swipe': {
      if (state.direction === 'vertical') return state;
      if (zoomed(state)) return state;
      // A page taller than the screen moves with an up or down drag.
      if (overflows(state) && Math.abs(input.dy) >= Math.abs(input.dx)) return state;
      return turn(state, swipeAction(input.dx, input.dy, state.direction));
    }
    case 'pan':
      if (state.direction === 'vertical' || !(zoomed(state) || overflows(state))) return state;
      return { ...state, zoom: clampZoom(state, { ...state.zoom, tx: state.zoom.tx + input.dx, ty: state.zoom.ty + input.dy }) };
    case 'pinch':
      if (state.direction === 'vertical' || state.end) return state;
      return zoomAt(state, state.zoom.scale * input.factor, input.cx, input.cy);
    case 'key':
      return turn(state, keyAction(input.key, state.direction, input.shift), !!input.inBar);
    case 'goto':
      return atPage(state, input.page);
    case 'scrolled':
      return { ...state, page: Math.max(0, Math.min(state.pages.length - 1, input.page)), end: false };
    case 'screen':
      return atPage({ ...state, screen: input.screen }, state.page);
    case 'direction':
      return atPage({ ...state, direction: directionOf(input.direction) }, state.page);
    case 'fit':
      return atPage({ ...state, fit: FITS.includes(input.fit) ? input.fit : 'screen' }, state.page);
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
