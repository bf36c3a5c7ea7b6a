// The reader's page: reads comic.json and starts one of two views, the
// pictures of the author's pages (pictures.js; the default when comic.json
// lists them) or the mobile data (mobile.js; "?view=mobile", or a comic.json
// of an older publication without pictures). comic.json is asked for at
// once, alongside the modules index.html preloads; the mobile view's modules
// only when it is the one shown.
import { fill, textsFor } from './texts.js';
import { showMessage } from './dialogs.js';
import { publicationKey } from './address.js';
import { ComicJsonError, readComicJson } from './comic-json.js';

const T = textsFor(navigator.languages?.length ? navigator.languages : [navigator.language]);
const $ = (id) => document.getElementById(id);
// Served, the reader runs: the notice for a page opened as a file goes.
$('file-notice')?.remove();

async function fetchComicJson() {
  const response = await fetch('comic.json', { cache: 'no-cache' });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

function setUpBar(title) {
  $('title').textContent = title;
  if (title) document.title = title;
  const full = $('fullscreen');
  if (document.fullscreenEnabled) {
    full.hidden = false;
    full.setAttribute('aria-label', T.fullScreen);
    full.title = T.fullScreen;
    full.addEventListener('click', () => {
      if (document.fullscreenElement) document.exitFullscreen().catch(() => {});
      else document.documentElement.requestFullscreen().catch(() => {});
    });
  }
}

const comicJson = fetchComicJson();
comicJson.catch(() => {});
const picturesModules = Promise.all([import('./state.js'), import('./pictures.js')]);

// A comic.json the reader cannot follow says why, instead of a view that
// asks for what it names.
function comicJsonMessage(e) {
  if (!(e instanceof ComicJsonError)) return `${T.noComic}\n${fill(T.detail, { detail: String(e?.message ?? e) })}`;
  return e.kind === 'outside' ? `${fill(T.comicJsonOutside, { file: e.file })}\n${fill(T.detail, { detail: e.detail })}`
    : fill(T.comicJsonDamaged, { detail: e.detail });
}

async function main() {
  document.documentElement.lang = T === textsFor(['ja']) ? 'ja' : 'en';
  $('status').textContent = T.loading;
  let meta, publication;
  try {
    meta = await comicJson;
    publication = readComicJson(meta);
  } catch (e) {
    showMessage(comicJsonMessage(e));
    return;
  }
  const { title, pages } = publication;
  setUpBar(title);
  const mobile = new URLSearchParams(location.search).get('view') === 'mobile';
  // Every start shows the first page, and the pictures view asks first for
  // its small picture: asked now, while the view's modules are still coming.
  if (!mobile && pages) {
    const early = new Image();
    early.fetchPriority = 'high';
    early.src = pages[0].small[0].src;
  }
  const [{ directionOf }, { startPicturesView }] = await picturesModules;
  const key = publicationKey(meta, location.pathname);
  // A comic.json without a direction is of a reader that turned pages left to right.
  const published = directionOf(meta.direction, 'direction' in meta ? 'rtl' : 'ltr');
  const direction = directionOf(localStorage.getItem(`${key}:direction`), published);
  if (pages && !mobile) {
    startPicturesView(meta, pages, T, {
      direction,
      fit: localStorage.getItem(`${key}:fit`) ?? 'screen',
      guided: localStorage.getItem(`${key}:guided`) === '1',
      settings: key,
    });
    return;
  }
  const [{ startMobileView }, { buildMenu }, { registerOffline }] = await Promise.all([
    import('./mobile.js'), import('./menu.js'), import('./offline.js')]);
  registerOffline();
  // The mobile view has its own vertical way ("縦スクロール" on its bar).
  startMobileView(meta, T, direction === 'vertical' ? published : direction, publication);
  buildMenu(T, {
    direction: () => direction,
    directions: ['rtl', 'ltr'],
    fit: null,
    setDirection: (d) => {
      localStorage.setItem(`${key}:direction`, d);
      location.reload();
    },
    other: pages ? { href: '?', text: T.picturesView } : null,
  });
}

main();
