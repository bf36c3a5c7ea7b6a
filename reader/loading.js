// The order in which the pictures view asks for pictures, and what a page
// shows meanwhile. No DOM, so node can test it.
//
// On a slow link every picture shares one narrow pipe, and a reader who
// turns faster than it carries must still see something of each page:
//   1. a page on screen whose picture is not in yet shows its small picture
//      first (when the picture it needs is the full one); while any page on
//      screen waits for its small one, nothing else is asked, and the full
//      pictures of pages off screen that are still on their way are let go;
//   2. then the full pictures of the pages on screen, and, for a reader in
//      a hurry (one who turned away from a page before it was sharp, or to
//      a page with nothing of it in yet),
//      beside them the small pictures of the next SMALL_AHEAD pages, so that
//      a quick turn finds something to show at once; a reader who reads each
//      page is spared their bytes;
//   3. once every page on screen has its picture, the full pictures of the
//      pages ahead, one at a time, in reading order.
// Whatever is on its way for a page neither on screen nor ahead is let go:
// a page left behind never holds the link.
// A picture is 'none' (not asked), 'asked', 'in' or 'failed'.

/** How many pages ahead have their small picture asked early. */
export const SMALL_AHEAD = 2;

const done = (s) => s === 'in' || s === 'failed';

/**
 * The pictures to ask for and to let go now. shown: the pages on screen;
 * ahead: the pages to load next, in order; status(page) gives
 * { small, main, preview } where main is the picture the page needs at its
 * size, small its small picture, and preview says whether the small one is
 * to be shown first (false when the small one is the picture it needs).
 * hurried: the reader is faster than the link (turned away from a page
 * before its picture was in, or to one with nothing in).
 * Gives { asks: [{ page, picture: 'small' | 'main' }], drops: [same] }.
 */
export function planLoads(shown, ahead, status, { hurried = false } = {}) {
  const asks = [];
  const drops = [];
  const onScreen = new Set(shown);
  const next = ahead.filter((p) => !onScreen.has(p));
  const near = next.slice(0, SMALL_AHEAD);

  // A page on screen waits for its small picture: it alone may use the link.
  let waitingForSmall = false;
  let settled = true;
  for (const page of shown) {
    const { small, main, preview } = status(page);
    // The small picture shows first, and stands in for a full one that
    // failed; not over a full one already on its way.
    const wantsSmall = preview && !done(small) && main !== 'asked' && main !== 'in';
    if (main === 'in' || (main === 'failed' && !wantsSmall)) continue;
    settled = false;
    if (wantsSmall) {
      waitingForSmall = true;
      if (small === 'none') asks.push({ page, picture: 'small' });
    }
  }
  if (!waitingForSmall) {
    for (const page of shown) if (status(page).main === 'none') asks.push({ page, picture: 'main' });
  }

  for (const page of next) {
    const { small, main, preview } = status(page);
    const isNear = near.includes(page);
    if (small === 'asked' && !isNear) drops.push({ page, picture: 'small' });
    if (hurried && !waitingForSmall && isNear && preview && small === 'none' && !done(main)) asks.push({ page, picture: 'small' });
  }

  // The full pictures ahead: one at a time, and only with the screen settled.
  let aheadMain = null;
  if (settled) {
    for (const page of next) {
      const { main } = status(page);
      if (done(main)) continue;
      aheadMain = page;
      if (main === 'none') asks.push({ page, picture: 'main' });
      break;
    }
  }
  for (const page of next) {
    if (page !== aheadMain && status(page).main === 'asked') drops.push({ page, picture: 'main' });
  }
  return { asks, drops };
}

/**
 * The pages that are neither on screen nor ahead and still have something on
 * its way: all of it is let go. known: every page the view has an element for.
 */
export function leftBehind(known, shown, ahead, status) {
  const kept = new Set([...shown, ...ahead]);
  const drops = [];
  for (const page of known) {
    if (kept.has(page)) continue;
    const { small, main } = status(page);
    if (small === 'asked') drops.push({ page, picture: 'small' });
    if (main === 'asked') drops.push({ page, picture: 'main' });
  }
  return drops;
}

/**
 * What a page shows, from its pictures' status: picture 'main', 'small' or
 * null (none in yet); waiting, whether a loading mark shows (the picture
 * it needs is still to come); note, a message on the page itself when it
 * has nothing to show: 'offline' when the browser is offline, else 'missing'.
 */
export function pageFace({ small, main, preview }, online = true) {
  if (main === 'in') return { picture: 'main', waiting: false, note: null };
  const smallIn = preview && small === 'in';
  if (main !== 'failed') return { picture: smallIn ? 'small' : null, waiting: true, note: null };
  if (smallIn) return { picture: 'small', waiting: false, note: null };
  // The full picture failed; its small one may still be on its way.
  if (preview && (small === 'none' || small === 'asked')) return { picture: null, waiting: true, note: null };
  return { picture: null, waiting: false, note: online ? 'missing' : 'offline' };
}
