// The reader's page: reads comic.json and starts one of two views, the
// pictures of the author's pages (pictures.js; the default when comic.json
// lists them) or the mobile data (mobile.js; "?view=mobile", or a comic.json
// of an older publication without pictures).
import { directionOf } from './state.js';
import { fill, textsFor } from './texts.js';
import { showMessage } from './dialogs.js';
import { picturePages, startPicturesView } from './pictures.js';
import { startMobileView } from './mobile.js';
import { buildMenu } from './menu.js';
import { registerOffline } from './offline.js';

const T = textsFor(navigator.languages?.length ? navigator.languages : [navigator.language]);
const $ = (id) => document.getElementById(id);

async function readComicJson() {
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

async function main() {
  document.documentElement.lang = T === textsFor(['ja']) ? 'ja' : 'en';
  $('status').textContent = T.loading;
  let meta;
  try {
    meta = await readComicJson();
  } catch (e) {
    showMessage(`${T.noComic}\n${fill(T.detail, { detail: String(e?.message ?? e) })}`);
    return;
  }
  const title = String(meta.title ?? '');
  setUpBar(title);
  registerOffline();
  const pages = picturePages(meta);
  const key = `brixola-reader:${title}:${meta.frames}`;
  // A comic.json without a direction is of a reader that turned pages left to right.
  const published = directionOf(meta.direction, 'direction' in meta ? 'rtl' : 'ltr');
  const direction = directionOf(localStorage.getItem(`${key}:direction`), published);
  const mobile = new URLSearchParams(location.search).get('view') === 'mobile';
  if (pages && !mobile) {
    startPicturesView(meta, pages, T, { direction, fit: localStorage.getItem(`${key}:fit`) ?? 'screen', settings: key });
    return;
  }
  // The mobile view has its own vertical way ("縦スクロール" on its bar).
  startMobileView(meta, T, direction === 'vertical' ? published : direction);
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
