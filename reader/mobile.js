// The mobile data view: the chunks of the phone edition, one canvas per
// frame at the data's pixel size, in one of two ways of reading ("ページ" or
// "縦スクロール"), turned by taps, swipes and keys that follow the reading
// direction. All the reading of the data is in comic.js.
import { ComicData, ComicError, checkChunk, chunkName } from './comic.js';
import { republishedOnHost } from './republished.js';
import { keyAction, resumePage, swipeAction, tapAction, tapZone } from './state.js';
import { fill } from './texts.js';
import { offerResume } from './dialogs.js';
import { publicationKey } from './address.js';

let T = null;
let direction = 'ltr';
const MODE_KEY = 'brixola-reader:mode';
const AHEAD = 4;            // frames decoded ahead of the one on screen
const FETCH_TIMEOUT_MS = 60000;

const $ = (id) => document.getElementById(id);
let view = null;

const state = {
  data: new ComicData(),
  meta: null,
  shown: [],       // data frame numbers of the frames with a picture, in order
  frames: new Map(),  // data frame number -> { el, canvas, decoded, failed }
  cur: 0,          // position in `shown`
  step: 0,         // page mode: step within the current frame
  steps: [{ left: 0, top: 0 }],
  mode: localStorage.getItem(MODE_KEY) === 'scroll' ? 'scroll' : 'page',
  started: false,
  failed: false,
  storageKey: null,
  pumping: false,
  modal: false,    // the resume offer is open and takes the input
};

// --- messages -----------------------------------------------------------

function showMessage(text) {
  const box = $('message');
  box.textContent = text;
  box.hidden = false;
  $('status').textContent = '';
}

function showComicError(e) {
  if (state.failed) return;
  state.failed = true;
  if (!(e instanceof ComicError)) {
    showMessage(String(e?.message ?? e));
    return;
  }
  const text = fill(T[e.kind] ?? T.damaged, { file: e.file });
  showMessage(`${text}\n${fill(T.detail, { detail: e.detail })}`);
}

// --- loading --------------------------------------------------------------

async function fetchBytes(url, file) {
  const abort = new AbortController();
  const timer = setTimeout(() => abort.abort(), FETCH_TIMEOUT_MS);
  try {
    const response = await fetch(url, { signal: abort.signal, cache: 'no-cache' });
    if (!response.ok) throw new ComicError('missing', file, `HTTP ${response.status}`);
    return new Uint8Array(await response.arrayBuffer());
  } catch (e) {
    if (e instanceof ComicError) throw e;
    throw new ComicError('missing', file, e?.name === 'AbortError' ? 'no answer in time' : String(e?.message ?? e));
  } finally {
    clearTimeout(timer);
  }
}

// A chunk that failed while the host's comic.json changed is one of the
// next publication (or gone with the last): the reader is to reload.
async function explain(e) {
  if (!(e instanceof ComicError) || (await republishedOnHost(state.meta)) !== true) return e;
  return new ComicError('republished', e.file, `comic.json on the host is of another publication (${e.detail})`);
}

async function load(meta, { data: folder, chunkSums }) {
  state.meta = meta;
  // The chunks are "data%d.zpk" from 0 up, as many as the header says.
  // Chunk 0 comes alone, so the first frame has the whole line; then each
  // chunk is asked for while the one before it arrives.
  // The frame read, per publication (not per title), apart from the pictures view's page.
  state.storageKey = `${publicationKey(meta, location.pathname)}:frame`;
  const asked = new Map();
  const ask = (i) => {
    if (!asked.has(i)) {
      const name = chunkName(i);
      const p = fetchBytes(folder + name, name);
      p.catch(() => {});
      asked.set(i, p);
    }
    return asked.get(i);
  };
  const data = state.data;
  try {
    for (let i = 0; !data.complete; i++) {
      const next = ask(i);
      if (i > 0 && (data.publishedChunks === null || i + 1 < data.publishedChunks)) ask(i + 1);
      const bytes = await next;
      checkChunk(i, bytes, chunkSums);
      data.addChunk(bytes);
      asked.delete(i);
      if (data.frames && !state.shown.length && !state.started) setUpFrames();
      progressLoaded();
    }
  } catch (e) {
    showComicError(await explain(e));
  }
  if (!state.failed && !data.complete) showComicError(new ComicError('missing', chunkName(data.chunks.length), 'the comic ends early'));
}

// Called after every chunk: shows the first frame once it can, and decodes
// what became ready.
function progressLoaded() {
  if (!state.frames.size) return;
  if (!state.started) {
    const first = state.shown[state.cur];
    if (state.data.frameReady(first)) start();
  }
  pump();
}

// --- frames -----------------------------------------------------------------

function setUpFrames() {
  const data = state.data;
  state.shown = data.frames.filter((f) => f.kind !== 'empty').map((f) => f.index);
  if (!state.shown.length) {
    showMessage(T.noFrames);
    return;
  }
  for (const f of state.shown) {
    const el = document.createElement('div');
    el.className = 'frame';
    el.dataset.frame = String(f);
    const canvas = document.createElement('canvas');
    // A placeholder of the frame's size where the layout table tells it.
    const fr = data.frames[f];
    canvas.width = fr.kind === 'wide' ? fr.width : 240;
    canvas.height = fr.kind === 'tall' ? fr.height : 240;
    canvas.dataset.frame = String(f);
    el.append(canvas);
    view.append(el);
    state.frames.set(f, { el, canvas, decoded: false, failed: false });
  }
}

function decode(k) {
  const f = state.shown[k];
  const entry = state.frames.get(f);
  if (!entry || entry.decoded) return !!entry?.decoded;
  if (entry.failed || !state.data.frameReady(f)) return false;
  try {
    const picture = state.data.decodeFrame(f);
    const { canvas } = entry;
    canvas.width = picture.width;
    canvas.height = picture.height;
    canvas.getContext('2d').putImageData(new ImageData(picture.rgba, picture.width, picture.height), 0, 0);
    entry.decoded = true;
    canvas.dataset.decoded = '1';
    return true;
  } catch (e) {
    entry.failed = true;
    // Chunks of two publications joined (a comic.json without chunkSums) read as damaged frames.
    explain(e).then(showComicError);
    return false;
  }
}

// Decodes, one frame per task, the frames ahead of the one on screen (all
// of them in the vertical way, from the top, so the column keeps its place).
function pump() {
  if (state.pumping) return;
  state.pumping = true;
  const nextWanted = () => {
    const n = state.shown.length;
    const order = [];
    for (let k = state.cur; k < Math.min(n, state.cur + AHEAD + 1); k++) order.push(k);
    if (state.cur > 0) order.push(state.cur - 1);
    if (state.mode === 'scroll') for (let k = 0; k < n; k++) order.push(k);
    return order.find((k) => {
      const e = state.frames.get(state.shown[k]);
      return e && !e.decoded && !e.failed && state.data.frameReady(state.shown[k]);
    });
  };
  const tick = () => {
    const k = nextWanted();
    if (k === undefined) {
      state.pumping = false;
      return;
    }
    const before = state.mode === 'scroll' ? anchor() : null;
    decode(k);
    if (before) restoreAnchor(before);
    // The frame on screen came in after it was laid out as a placeholder.
    if (state.mode === 'page' && k === state.cur) showPage(k, state.step > 0);
    setTimeout(tick, 0);
  };
  setTimeout(tick, 0);
}

// --- ways of reading -------------------------------------------------------------

function start() {
  // Read before the first frame is noted in its place.
  const saved = resumePage(localStorage.getItem(state.storageKey), state.shown.length);
  state.started = true;
  $('status').textContent = '';
  // The offer is open before the first frame shows, so that the frame
  // behind it does not take the place of the one offered.
  state.modal = saved !== null;
  applyMode();
  if (saved !== null) {
    offerResume(T, saved, state.shown.length, (k) => {
      state.modal = false;
      goTo(k);
    });
  }
}

function applyMode() {
  document.body.classList.toggle('page-mode', state.mode === 'page');
  document.body.classList.toggle('scroll-mode', state.mode === 'scroll');
  $('mode').textContent = state.mode === 'page' ? T.scrollMode : T.pageMode;
  $('mode').title = T.switchTo;
  if (!state.started) return;
  goTo(state.cur);
  pump();
}

function switchMode() {
  state.mode = state.mode === 'page' ? 'scroll' : 'page';
  localStorage.setItem(MODE_KEY, state.mode);
  applyMode();
}

function viewSize() {
  return { vw: view.clientWidth, vh: view.clientHeight };
}

// Page mode: the frame's scale on screen and the scroll positions of its steps.
function pageLayout(f) {
  const fr = state.data.frames[f];
  const { canvas } = state.frames.get(f);
  const w = canvas.width;
  const h = canvas.height;
  const { vw, vh } = viewSize();
  let scale = Math.min(vw / w, vh / h);
  if (fr.kind === 'tall' && (h * vw) / w > vh) scale = vw / w;
  if (fr.kind === 'wide' && (w * vh) / h > vw) scale = Math.min(vh / h, vw / 240);
  const cw = Math.round(w * scale);
  const ch = Math.round(h * scale);
  const steps = [];
  if (fr.kind === 'wide' && cw > vw) {
    // From the right end to the left, as the layout table walks it.
    for (let left = cw - vw; ; left = Math.max(0, left - vw)) {
      steps.push({ left, top: 0 });
      if (left === 0) break;
    }
  } else if (ch > vh) {
    for (let top = 0; ; top = Math.min(ch - vh, top + vh)) {
      steps.push({ left: 0, top });
      if (top === ch - vh) break;
    }
  } else {
    steps.push({ left: 0, top: 0 });
  }
  return { cw, ch, steps };
}

function showPage(k, atEnd) {
  const f = state.shown[k];
  for (const [g, e] of state.frames) e.el.classList.toggle('current', g === f);
  decode(k);
  const { cw, ch, steps } = pageLayout(f);
  const { canvas } = state.frames.get(f);
  canvas.style.width = `${cw}px`;
  canvas.style.height = `${ch}px`;
  state.steps = steps;
  state.step = atEnd ? steps.length - 1 : 0;
  applyStep();
}

function applyStep() {
  const s = state.steps[state.step];
  view.scrollLeft = s.left;
  view.scrollTop = s.top;
}

function goTo(k, atEnd = false) {
  if (!state.shown.length) return;
  k = Math.max(0, Math.min(state.shown.length - 1, k));
  state.cur = k;
  if (state.mode === 'page') {
    showPage(k, atEnd);
  } else {
    for (const e of state.frames.values()) e.canvas.style.width = e.canvas.style.height = '';
    // Frames above keep their real heights, so the position holds.
    for (let j = 0; j <= k; j++) decode(j);
    view.scrollTop = state.frames.get(state.shown[k]).el.offsetTop;
  }
  noteFrame();
  pump();
}

function next() {
  if (!state.started || state.modal) return;
  if (state.mode === 'page' && state.step < state.steps.length - 1) {
    state.step++;
    applyStep();
    return;
  }
  if (state.cur < state.shown.length - 1) goTo(state.cur + 1);
}

function back() {
  if (!state.started || state.modal) return;
  if (state.mode === 'page' && state.step > 0) {
    state.step--;
    applyStep();
    return;
  }
  if (state.cur > 0) goTo(state.cur - 1, true);
}

function noteFrame() {
  const n = state.shown.length;
  $('count').textContent = `${state.cur + 1} / ${n}`;
  $('progress-fill').style.width = `${((state.cur + 1) / n) * 100}%`;
  if (state.storageKey && !state.modal) localStorage.setItem(state.storageKey, String(state.cur));
}

// Vertical way: the frame on screen is the one at the top of the view.
function anchor() {
  const line = view.scrollTop + 4;
  for (let k = state.shown.length - 1; k >= 0; k--) {
    const el = state.frames.get(state.shown[k]).el;
    if (el.offsetTop <= line) return { k, offset: view.scrollTop - el.offsetTop };
  }
  return { k: 0, offset: view.scrollTop };
}

function restoreAnchor({ k, offset }) {
  view.scrollTop = state.frames.get(state.shown[k]).el.offsetTop + offset;
}

function onScroll() {
  if (state.mode !== 'scroll' || !state.started) return;
  const { k } = anchor();
  if (k !== state.cur) {
    state.cur = k;
    noteFrame();
    pump();
  }
}

// --- input -------------------------------------------------------------------------

function onKey(event) {
  if (event.altKey || event.ctrlKey || event.metaKey || state.modal) return;
  const acts = { next, back, first: () => goTo(0), last: () => goTo(state.shown.length - 1) };
  const act = acts[keyAction(event.key, direction, event.shiftKey)];
  if (!act) return;
  event.preventDefault();
  act();
}

let press = null;
function onPointerUp(event) {
  if (!press || press.id !== event.pointerId) return;
  const dx = event.clientX - press.x;
  const dy = event.clientY - press.y;
  press = null;
  const acts = { next, back };
  if (Math.abs(dx) < 10 && Math.abs(dy) < 10) {
    acts[tapAction(tapZone(event.clientX, window.innerWidth), direction)]?.();
    return;
  }
  const horizontal = Math.abs(dx) > Math.abs(dy);
  if (state.mode === 'page') {
    acts[swipeAction(dx, dy, direction)]?.();
  } else if (horizontal && Math.abs(dx) > 2 * Math.abs(dy) && Math.abs(dx) > 40) {
    acts[swipeAction(dx, 0, direction)]?.();
  }
}

function listen() {
  document.addEventListener('keydown', onKey);
  view.addEventListener('pointerdown', (event) => {
    press = { x: event.clientX, y: event.clientY, id: event.pointerId };
  });
  view.addEventListener('pointercancel', () => { press = null; });
  view.addEventListener('pointerup', onPointerUp);
  view.addEventListener('scroll', onScroll);
  window.addEventListener('resize', () => {
    if (state.started && state.mode === 'page') showPage(state.cur, false);
  });
  $('mode').addEventListener('click', (event) => {
    switchMode();
    // Space and the arrows go on reading, not to the button.
    event.currentTarget.blur();
  });
}

/**
 * Shows the comic of `meta` (comic.json) from its chunks. texts: the
 * reader's texts; dir: 'rtl' or 'ltr' for taps, swipes and keys;
 * publication: comic.json as checked (comic-json.js: readComicJson), whose
 * `data` and `chunkSums` say where the chunks are and what each must be.
 */
export function startMobileView(meta, texts, dir, publication) {
  T = texts;
  direction = dir === 'rtl' ? 'rtl' : 'ltr';
  view = $('view');
  document.body.classList.add('mobile-view');
  listen();
  $('status').textContent = T.loading;
  applyMode();
  load(meta, publication);
}
