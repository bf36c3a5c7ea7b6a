// The pictures view: the author's pages as <img> pictures (srcset: full and
// small, tiles joined without a seam), laid out and moved as state.js says.
// This module only draws a state and feeds it the inputs.
import { Gestures, DOUBLE_TAP_MS } from './gestures.js';
import {
  currentPanels, currentView, fitted, guiding, initialState, loadOrder, reduce, resumePage,
} from './state.js';
import { panelOnScreen } from './guided.js';
import { leftBehind, pageFace, planLoads } from './loading.js';
import { offerResume } from './dialogs.js';
import { fill } from './texts.js';
import { buildMenu } from './menu.js';
import { keepForOffline, registerOffline } from './offline.js';
import { columnKey, wireAddress, wireWheel } from './navigation.js';
import { republishedOnHost } from './republished.js';

const $ = (id) => document.getElementById(id);
// The widest page box of the vertical way, in CSS pixels.
const COLUMN_WIDTH = 900;
// How far down the column, in CSS pixels, a reader scrolls before the bars go.
const BARS_AWAY_AFTER = 48;
// How long after the browser says it is online the pictures that failed are asked a second time.
const RETRY_AFTER_ONLINE_MS = 2000;
// How long the host's word that the comic was not published again holds
// before a picture that fails asks it again.
const ASK_HOST_AGAIN_MS = 2000;

// The picture set (full or small) to show at a box `cssWidth` wide, as srcset would choose.
function chooseSet(page, cssWidth) {
  const need = cssWidth * (window.devicePixelRatio || 1);
  return page.small[0].width >= need ? page.small : page.full;
}

const setHeight = (tiles) => tiles.reduce((a, t) => a + t.height, 0);

/**
 * Tiles of one picture set, placed top to bottom in percent of the page's
 * height: each starts where the one above ends, on the same layout
 * position, so that both snap to the same device pixel and no line of
 * background shows between them at any scale. Both sets cover the same
 * box, so one lies exactly over the other.
 */
function tileElements(tiles, alt, { srcset = null, sizes = null, eager = true, className = '' } = {}) {
  const total = setHeight(tiles);
  let y = 0;
  return tiles.map((tile, k) => {
    const img = document.createElement('img');
    img.className = `pg-tile ${className}`.trim();
    img.decoding = 'async';
    img.loading = eager ? 'eager' : 'lazy';
    img.alt = k === 0 ? alt : '';
    img.draggable = false;
    img.style.top = `${(y / total) * 100}%`;
    img.style.height = `${(tile.height / total) * 100}%`;
    if (srcset) {
      img.srcset = srcset;
      img.sizes = sizes;
    }
    img.src = tile.src;
    img.dataset.src = tile.src;
    y += tile.height;
    return img;
  });
}

// Calls done(ok, failedImg) once every image has loaded or one has failed.
function whenLoaded(imgs, done) {
  let left = imgs.length;
  let over = false;
  for (const img of imgs) {
    img.addEventListener('load', () => {
      if (!over && --left === 0) {
        over = true;
        done(true, null);
      }
    }, { once: true });
    img.addEventListener('error', () => {
      if (over) return;
      over = true;
      done(false, img);
    }, { once: true });
  }
}

/**
 * Shows the pages. settings: the key under which choices are remembered;
 * the page read is kept under `${settings}:page`.
 */
export function startPicturesView(meta, pages, T, { direction, fit, guided = false, settings }) {
  const storageKey = settings ? `${settings}:page` : null;
  const view = $('view');
  const stage = document.createElement('div');
  stage.id = 'stage';
  const column = document.createElement('div');
  column.id = 'column';
  const ahead_ = document.createElement('div');
  ahead_.id = 'ahead';
  ahead_.setAttribute('aria-hidden', 'true');
  view.replaceChildren(stage, column);
  document.body.append(ahead_);
  document.body.classList.add('pictures-view');
  const n = pages.length;

  const screenOf = () => ({ width: view.clientWidth || window.innerWidth, height: view.clientHeight || window.innerHeight });
  let state = initialState({ pages, direction, screen: screenOf(), fit, guided });
  let started = false;

  // --- one element per page, made when first needed ------------------------
  //
  // A page holds up to two layers of tiles: its main picture (the one its
  // box needs: one <img> with srcset and sizes, or the tiles of the set
  // chosen here when the two sets are tiled differently) and, under it, its
  // small picture while the main one is on its way. The main one stays
  // transparent until every tile of it is in and decoded, then covers the
  // small one in place: no flash, no jump. planLoads (loading.js) says what
  // to ask for and what to let go; pageFace what the page shows meanwhile:
  // a loading mark, and a note on the page itself when nothing can show.

  const elements = new Map();
  // Whether the host's comic.json names another publication (askHost), and the asking.
  let republished = false;
  let asking = false;
  let askedAt = -Infinity;
  function pageEntry(i) {
    let entry = elements.get(i);
    if (!entry) {
      const el = document.createElement('div');
      el.className = 'pg-page';
      el.dataset.page = String(i);
      // kind: 'srcset' | 'small' | 'full', the main picture's tiles; gen tells stale loads apart.
      entry = { i, el, width: 0, kind: null, main: 'none', small: 'none', preview: false, gen: 0, smallGen: 0, failedFile: '' };
      elements.set(i, entry);
      showFace(entry);
    }
    return entry;
  }

  const oneEach = (page) => page.full.length === 1 && page.small.length === 1;

  // Drops the main picture's tiles; a loaded set of small tiles may stay as the layer under.
  function dropMain(entry, { keepAsSmall = false } = {}) {
    entry.gen++;
    for (const img of entry.el.querySelectorAll('img.pg-main')) {
      if (keepAsSmall) {
        img.classList.replace('pg-main', 'pg-small');
      } else {
        letGo(img);
      }
    }
    if (keepAsSmall) entry.small = 'in';
    entry.main = 'none';
    entry.kind = null;
    delete entry.el.dataset.loaded;
    showFace(entry);
  }

  // Takes a picture off its page; one still on its way is let go, so that it
  // no longer holds the link (the browser ends a load nothing shows).
  function letGo(img) {
    if (!img.complete) {
      img.removeAttribute('srcset');
      img.removeAttribute('src');
    }
    img.remove();
  }

  function dropSmall(entry) {
    entry.smallGen++;
    for (const img of entry.el.querySelectorAll('img.pg-small')) letGo(img);
    entry.small = 'none';
    showFace(entry);
  }

  // The page as pageFace says: which picture, the loading mark, the note.
  function showFace(entry) {
    const face = pageFace(entry, navigator.onLine !== false);
    const el = entry.el;
    if (face.picture) el.dataset.shown = face.picture === 'main' ? 'full' : 'small';
    else delete el.dataset.shown;
    el.toggleAttribute('data-waiting', face.waiting);
    let note = el.querySelector('.pg-note');
    if (!face.note) {
      note?.remove();
      delete el.dataset.note;
      return;
    }
    if (!note) {
      note = document.createElement('p');
      note.className = 'pg-note';
      el.append(note);
    }
    if (face.note === 'missing' && republished) {
      el.dataset.note = 'republished';
      note.textContent = T.republished;
      return;
    }
    el.dataset.note = face.note;
    note.textContent = fill(face.note === 'offline' ? T.offlinePicture : T.missingPicture, { file: entry.failedFile });
    if (face.note === 'missing') askHost();
  }

  // A picture the host no longer has, while its comic.json names another
  // publication, was let go by a republication: the reader is told to
  // reload, on every page that misses one, not that it did not reach the host.
  function askHost() {
    if (republished || asking || performance.now() - askedAt < ASK_HOST_AGAIN_MS) return;
    asking = true;
    republishedOnHost(meta).then((changed) => {
      asking = false;
      askedAt = performance.now();
      if (!changed) return;
      republished = true;
      for (const entry of elements.values()) if (entry.el.dataset.note) showFace(entry);
    });
  }

  // The file of a picture, as the publication names it (pages/…).
  function fileOf(img) {
    const url = new URL(img.currentSrc || img.src || img.dataset.src, location.href);
    const base = new URL('.', location.href);
    return url.href.startsWith(base.href) ? decodeURIComponent(url.href.slice(base.href.length)) : url.pathname;
  }

  // Page i drawn in a box `width` CSS pixels wide (zoom included).
  function sizePage(i, width) {
    const entry = pageEntry(i);
    const page = pages[i];
    entry.width = width;
    const wanted = chooseSet(page, width);
    entry.preview = wanted === page.full && page.small !== page.full;
    if (oneEach(page)) {
      const sizes = `${Math.max(1, Math.round(width))}px`;
      for (const img of entry.el.querySelectorAll('img.pg-main')) img.sizes = sizes;
    } else if (entry.kind === 'small' && wanted === page.full) {
      // Zoomed in past the small tiles: they stay under the full ones while those come in.
      dropMain(entry, { keepAsSmall: entry.main === 'in' });
    }
    return entry;
  }

  function askSmall(entry, priority) {
    const page = pages[entry.i];
    const tiles = tileElements(page.small, '', { className: 'pg-small' });
    for (const img of tiles) img.fetchPriority = priority;
    entry.small = 'asked';
    entry.el.prepend(...tiles);
    showFace(entry);
    const gen = ++entry.smallGen;
    whenLoaded(tiles, (ok, bad) => {
      // Let go, or taken off once the main picture covered it.
      if (gen !== entry.smallGen || !tiles[0].isConnected) return;
      entry.small = ok ? 'in' : 'failed';
      if (ok) {
        for (const img of tiles) keepForOffline(img.currentSrc || img.src);
      } else {
        for (const img of tiles) img.classList.add('pg-failed');
        if (!entry.failedFile) entry.failedFile = fileOf(bad);
      }
      showFace(entry);
      pump();
    });
  }

  function askMain(entry, priority, { eager = true } = {}) {
    const page = pages[entry.i];
    const alt = fill(T.page, { i: entry.i + 1, n });
    let tiles;
    if (oneEach(page)) {
      // One picture each: the browser chooses by srcset and sizes.
      const srcset = `${page.small[0].src} ${page.small[0].width}w, ${page.full[0].src} ${page.full[0].width}w`;
      const sizes = `${Math.max(1, Math.round(entry.width))}px`;
      tiles = tileElements(page.full, alt, { srcset, sizes, eager, className: 'pg-main pg-waiting' });
      entry.kind = 'srcset';
    } else {
      // Tiles of the two sets do not line up: the same choice, made here.
      const set = chooseSet(page, entry.width);
      tiles = tileElements(set, alt, { eager, className: 'pg-main pg-waiting' });
      entry.kind = set === page.small ? 'small' : 'full';
    }
    for (const img of tiles) img.fetchPriority = priority;
    entry.main = 'asked';
    entry.el.append(...tiles);
    showFace(entry);
    const gen = entry.gen;
    whenLoaded(tiles, async (ok, bad) => {
      if (gen !== entry.gen) return;
      if (!ok) {
        entry.main = 'failed';
        for (const img of tiles) img.classList.add('pg-failed');
        // The note names the picture the page needs, not its stand-in.
        entry.failedFile = fileOf(bad);
        showFace(entry);
        pump();
        return;
      }
      // Decoded before it is shown, so that it covers the small picture in one frame.
      await Promise.all(tiles.map((img) => img.decode().catch(() => {})));
      if (gen !== entry.gen) return;
      for (const img of tiles) {
        keepForOffline(img.currentSrc || img.src);
        img.classList.remove('pg-waiting');
      }
      entry.main = 'in';
      entry.el.dataset.loaded = '1';
      showFace(entry);
      requestAnimationFrame(() => {
        if (entry.main !== 'in') return;
        entry.el.querySelectorAll('img.pg-small').forEach(letGo);
        if (entry.small === 'asked') {
          entry.small = 'none';
          entry.smallGen++;
        }
      });
      pump();
    });
  }

  function boxWidthAt(page) {
    const s = reduce({ ...state, modal: false }, { type: 'goto', page });
    return fitted(s).boxes.find((b) => b.page === page)?.width ?? s.screen.width;
  }

  // Asks for what planLoads says comes next (the pages on screen, then the
  // next ones) and lets go of what it no longer wants.
  let offlineStarted = false;
  function pump() {
    if (state.direction === 'vertical') {
      standInColumn();
      return;
    }
    const { view: shown } = currentView(state);
    const ahead = loadOrder(state).filter((p) => !shown.includes(p));
    for (const p of ahead) {
      const entry = sizePage(p, boxWidthAt(p));
      if (!entry.el.isConnected) ahead_.append(entry.el);
    }
    const status = (p) => elements.get(p) ?? { small: 'none', main: 'none', preview: false };
    const { asks, drops } = planLoads(shown, ahead, status, { hurried });
    for (const { page, picture } of [...drops, ...leftBehind(elements.keys(), shown, ahead, status)]) {
      const entry = elements.get(page);
      if (picture === 'small') dropSmall(entry); else dropMain(entry);
    }
    for (const { page, picture } of asks) {
      const entry = elements.get(page);
      const priority = shown.includes(page) ? 'high' : 'low';
      if (picture === 'small') askSmall(entry, priority); else askMain(entry, priority);
    }
    // The service worker fetches the reader's files when it installs: not
    // while the first page is still on its way over the same link.
    if (shown.every((p) => ['in', 'failed'].includes(elements.get(p)?.main))) startOffline();
  }

  // In the column the browser loads the pictures as they come near; a page
  // whose picture failed is given its small one instead.
  function standInColumn() {
    for (const entry of elements.values()) {
      if (entry.main === 'failed' && entry.preview && entry.small === 'none') askSmall(entry, 'auto');
    }
  }

  // Pictures that failed are asked again: all of them when the browser is
  // back online (once at once, and once more when the link has settled, as
  // the event may come before the network carries), those of a page when it
  // is turned to.
  function retryFailed(entries = elements.values()) {
    for (const entry of entries) {
      if (entry.main !== 'failed' && entry.small !== 'failed') continue;
      const mainFailed = entry.main === 'failed';
      if (entry.small === 'failed') dropSmall(entry);
      if (mainFailed) dropMain(entry);
      entry.failedFile = '';
      if (mainFailed && state.direction === 'vertical') askMain(entry, 'auto');
    }
    pump();
  }
  window.addEventListener('online', () => {
    retryFailed();
    setTimeout(retryFailed, RETRY_AFTER_ONLINE_MS);
  });
  window.addEventListener('offline', () => { for (const entry of elements.values()) if (entry.el.dataset.note) showFace(entry); });

  function startOffline() {
    if (offlineStarted) return;
    offlineStarted = true;
    registerOffline();
  }

  // --- drawing a state ---------------------------------------------------------

  let drawnDirection = null;
  let drawnView = '';
  let hurried = false;
  let scrolledTo = -1;
  let columnWidth = 0;

  function draw() {
    const vertical = state.direction === 'vertical';
    document.body.classList.toggle('pg-vertical', vertical);
    document.body.classList.toggle('bars-hidden', !state.bars);
    if (vertical) drawColumn(); else drawStage();
    drawnDirection = state.direction;
    // Two pages side by side are counted as both, "9–10 / 15", in the bar and
    // beside the slider alike.
    const { view: shown } = currentView(state);
    const first = Math.min(...shown) + 1, last = Math.max(...shown) + 1;
    const count = `${first === last ? first : `${first}–${last}`} / ${n}`;
    const { panels, index: panel } = currentPanels(state);
    // In the guided view the bar counts the panels too: "12 / 40 ・ 3 / 5".
    $('count').textContent = guiding(state) ? `${count} ・ ${panel + 1} / ${panels.length}` : count;
    $('guided-button').setAttribute('aria-pressed', String(guiding(state)));
    $('slider').value = String(state.page + 1);
    $('slider').classList.toggle('rtl', state.direction === 'rtl');
    $('slider-count').textContent = count;
    $('slider').setAttribute('aria-valuetext', fill(T.page, { i: state.page + 1, n }));
    $('end').hidden = !state.end;
    document.body.classList.toggle('at-end', state.end);
    // Under the offer to go on, the page behind it is not a place read: the
    // place kept and the address wait for the answer, so that a reader who
    // leaves or reloads there is offered the same place again.
    if (started && !state.modal) {
      if (storageKey) localStorage.setItem(storageKey, String(state.page));
      address.show(state.anchor ?? state.page);
    }
  }

  // The veil over all but the panel shown, and the glide from one panel
  // of a page to the next (a new page comes at once: nothing to glide from).
  let glidingOn = '';
  function drawPanelFrame(boxes) {
    const frame = $('panel-frame');
    const on = guiding(state) && !state.end && boxes.length === 1;
    const view = boxes.map((b) => b.page).join();
    document.body.classList.toggle('pg-gliding', on && view === glidingOn);
    glidingOn = on ? view : '';
    frame.hidden = !on;
    if (!on) return;
    const { panels, index } = currentPanels(state);
    const r = panelOnScreen(state.pages[boxes[0].page], boxes[0], panels[index], state.zoom);
    const v = $('view').getBoundingClientRect();
    Object.assign(frame.style, { left: `${v.left + r.x}px`, top: `${v.top + r.y}px`, width: `${r.width}px`, height: `${r.height}px` });
  }

  function drawStage() {
    const { boxes, width, height } = fitted(state);
    drawPanelFrame(boxes);
    const { scale, tx, ty } = state.zoom;
    stage.style.width = `${width}px`;
    stage.style.height = `${height}px`;
    stage.style.transform = `translate(${tx}px, ${ty}px) scale(${scale})`;
    const keep = new Set(boxes.map((b) => b.page));
    for (const child of [...stage.children]) if (!keep.has(Number(child.dataset.page))) ahead_.append(child);
    for (const box of boxes) {
      const entry = sizePage(box.page, box.width * scale);
      const el = entry.el;
      el.style.left = `${box.x}px`;
      el.style.top = `${box.y}px`;
      el.style.width = `${box.width}px`;
      el.style.height = `${box.height}px`;
      if (el.parentNode !== stage) stage.append(el);
    }
    // Left to right on screen, as the boxes say.
    for (const box of boxes) stage.append(elements.get(box.page).el);
    const view = boxes.map((b) => b.page).join();
    if (view !== drawnView) {
      // A reader faster than the link: turned away from a page before its
      // picture was in, or to a page with nothing of it in yet.
      // The first page at start has nothing in either: no sign of hurry.
      const left = drawnView ? drawnView.split(',').map(Number) : [];
      hurried = left.length > 0 && (left.some((p) => elements.get(p)?.main !== 'in') ||
        boxes.some((b) => !pageFace(elements.get(b.page)).picture));
      drawnView = view;
      if (navigator.onLine !== false) retryFailed(boxes.map((b) => elements.get(b.page)));
    }
    pump();
  }

  function drawColumn() {
    const width = Math.min(state.screen.width, COLUMN_WIDTH);
    if (drawnDirection !== 'vertical') {
      for (let i = 0; i < n; i++) {
        const entry = pageEntry(i);
        const el = entry.el;
        el.style.left = el.style.top = el.style.width = el.style.height = '';
        el.style.aspectRatio = `${pages[i].width} / ${pages[i].height}`;
        el.style.width = `${width}px`;
        column.append(el);
        // The browser loads the column's pictures as they come near.
        if (entry.main === 'none') askMain(sizePage(i, width), 'auto', { eager: Math.abs(i - state.page) <= 3 });
        else sizePage(i, width);
      }
      scrolledTo = -1;
    }
    startOffline();
    if (width !== columnWidth) {
      // The screen changed shape: the pages take the column's new width.
      for (const entry of elements.values()) entry.el.style.width = `${width}px`;
      scrolledTo = -1;
    }
    columnWidth = width;
    // Room below the last page, so that it too can stand at the top.
    column.style.paddingBottom = `${Math.max(0, view.clientHeight - elements.get(n - 1).el.offsetHeight - 8)}px`;
    if (scrolledTo !== state.page) {
      scrolledTo = state.page;
      view.scrollTop = elements.get(state.page).el.offsetTop;
    }
  }

  function leaveColumn() {
    for (const entry of elements.values()) {
      entry.el.style.aspectRatio = '';
      ahead_.append(entry.el);
      // A picture the column left to load lazily would never come in off screen: asked again in order.
      if (entry.main === 'asked' && [...entry.el.querySelectorAll('img.pg-main')].some((img) => img.loading === 'lazy' && !img.complete)) {
        dropMain(entry);
      }
    }
    view.scrollTop = 0;
  }

  function dispatch(input) {
    const before = state;
    state = reduce(state, input);
    if (state === before) return;
    if (before.direction === 'vertical' && state.direction !== 'vertical') leaveColumn();
    if (input.type === 'scrolled') scrolledTo = state.page;
    draw();
  }

  // --- input -----------------------------------------------------------------------

  const gestures = new Gestures();
  let tapTimer = 0;
  const feed = (inputs) => {
    for (const input of inputs) dispatch(input);
    clearTimeout(tapTimer);
    if (gestures.pendingTap) {
      tapTimer = setTimeout(() => feed(gestures.flush(performance.now())), DOUBLE_TAP_MS + 20);
    }
  };
  const point = (event) => {
    const r = view.getBoundingClientRect();
    return [event.clientX - r.left, event.clientY - r.top];
  };
  view.addEventListener('pointerdown', (event) => {
    if (event.button > 0) return;
    // A mouse dragged out of the view still ends its drag here.
    if (event.pointerType === 'mouse') view.setPointerCapture?.(event.pointerId);
    feed(gestures.down(event.pointerId, ...point(event), performance.now()));
  });
  view.addEventListener('pointermove', (event) => feed(gestures.move(event.pointerId, ...point(event))));
  view.addEventListener('pointerup', (event) => feed(gestures.up(event.pointerId, ...point(event), performance.now())));
  view.addEventListener('pointercancel', (event) => feed(gestures.up(event.pointerId, ...point(event), performance.now(), true)));
  wireWheel(view, { state: () => state, dispatch, point });
  const address = wireAddress(n, dispatch);

  document.addEventListener('keydown', (event) => {
    if (event.altKey || event.ctrlKey || event.metaKey || state.modal) return;
    const t = event.target;
    if (t instanceof HTMLInputElement || t.closest?.('#menu')) return;
    if (t instanceof HTMLButtonElement && (event.key === ' ' || event.key === 'Enter')) return;
    if (columnKey(view, event, { state: () => state, dispatch })) return;
    const before = state;
    dispatch({ type: 'key', key: event.key, shift: event.shiftKey, inBar: !!t.closest?.('#bar, #footer') });
    if (state !== before || ['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', ' ', 'PageUp', 'PageDown'].includes(event.key)) {
      if (state.direction !== 'vertical' || state !== before) event.preventDefault();
    }
  });

  let scrollTimer = 0;
  // Reading on down the column puts the bars away, as turning a page does,
  // unless the keyboard is on one of their controls or the slider is in use
  // (it scrolls the column itself).
  let scrollMark = 0;
  const keepsBars = () => {
    const focused = document.activeElement;
    if (!focused?.closest?.('#bar, #footer')) return false;
    return focused === $('slider') || focused.matches(':focus-visible');
  };
  view.addEventListener('scroll', () => {
    if (state.direction !== 'vertical') return;
    const top = view.scrollTop;
    if (!state.bars || top < scrollMark) {
      scrollMark = top;
    } else if (top - scrollMark > BARS_AWAY_AFTER && !keepsBars()) {
      scrollMark = top;
      dispatch({ type: 'bars', shown: false });
    }
    clearTimeout(scrollTimer);
    scrollTimer = setTimeout(() => {
      const line = view.scrollTop + 4;
      let page = 0;
      for (let i = 0; i < n; i++) if (elements.get(i).el.offsetTop <= line) page = i;
      for (let i = page; i < Math.min(n, page + 4); i++) elements.get(i).el.querySelectorAll('img').forEach((img) => { img.loading = 'eager'; });
      if (page !== state.page) dispatch({ type: 'scrolled', page });
    }, 80);
  }, { passive: true });

  // A control reached by Tab brings its bar back.
  for (const bar of [$('bar'), $('footer')]) bar.addEventListener('focusin', () => dispatch({ type: 'bars', shown: true }));

  window.addEventListener('resize', () => dispatch({ type: 'screen', screen: screenOf() }));

  const slider = $('slider');
  slider.min = '1';
  slider.max = String(n);
  slider.setAttribute('aria-label', T.pageSlider);
  slider.addEventListener('input', () => dispatch({ type: 'goto', page: Number(slider.value) - 1 }));

  $('end-text').textContent = T.end;
  $('end-first').textContent = T.toFirst;
  $('end-first').addEventListener('click', () => dispatch({ type: 'goto', page: 0 }));

  // The guided view is a way of showing the page, beside the two fits, and
  // remembered as they are; on a phone held upright a button in the bar too.
  const setGuided = (on) => {
    if (settings) localStorage.setItem(`${settings}:guided`, on ? '1' : '0');
    dispatch({ type: 'guided', on });
  };
  $('guided-button').setAttribute('aria-label', T.guided);
  $('guided-button').title = T.guided;
  $('guided-button').addEventListener('click', () => setGuided(!guiding(state)));
  buildMenu(T, {
    direction: () => state.direction,
    fit: () => (guiding(state) ? 'guided' : state.fit),
    fits: [['screen', T.fitScreen], ['width', T.fitWidth], ['guided', T.guided]],
    setDirection: (d) => {
      if (settings) localStorage.setItem(`${settings}:direction`, d);
      dispatch({ type: 'direction', direction: d });
    },
    setFit: (f) => {
      if (f === 'guided') {
        setGuided(true);
        return;
      }
      if (settings) localStorage.setItem(`${settings}:fit`, f);
      setGuided(false);
      dispatch({ type: 'fit', fit: f });
    },
    other: { href: '?view=mobile', text: T.mobileView },
  });

  // --- start ------------------------------------------------------------------------

  // A link to a page opens at it, before any offer to go on elsewhere.
  const linked = address.start();
  const saved = storageKey && linked === null ? resumePage(localStorage.getItem(storageKey), n) : null;
  $('status').textContent = '';
  draw();
  started = true;
  if (linked !== null) {
    dispatch({ type: 'goto', page: linked });
    draw();
  } else if (saved !== null) {
    dispatch({ type: 'modal', open: true });
    offerResume(T, saved, n, (page) => {
      dispatch({ type: 'modal', open: false });
      dispatch({ type: 'goto', page });
      view.focus();
    });
  } else {
    draw();
  }
  return { state: () => state };
}
