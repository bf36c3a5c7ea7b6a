// The pictures view's ways about besides taps and keys: the wheel, the
// vertical column's screenful keys, and the page in the address. Each is
// wired to the view here; what they do to the state is state.js's.
import { WheelTurns, wheelPixels } from './gestures.js';
import { columnStep, keyAction } from './state.js';
import { hashOf, pageFromHash } from './address.js';

/**
 * The wheel on the view: with Ctrl (a touchpad's pinch) it zooms; else it
 * moves a page taller than the screen and turns the page at its ends, or
 * at once on a page that fits. The vertical column scrolls as a page does.
 * point(event) gives the event's [x, y] in the view.
 */
export function wireWheel(view, { state, dispatch, point }) {
  const turns = new WheelTurns();
  view.addEventListener('wheel', (event) => {
    if (state().direction === 'vertical') return;
    event.preventDefault();
    const [cx, cy] = point(event);
    if (event.ctrlKey) {
      dispatch({ type: 'pinch', factor: Math.exp(-event.deltaY / 200), cx, cy });
      return;
    }
    if (Math.abs(event.deltaX) > Math.abs(event.deltaY)) return;
    const dy = wheelPixels(event.deltaY, event.deltaMode, view.clientHeight);
    const before = state();
    dispatch({ type: 'wheel', dy });
    const action = turns.wheel(dy, event.timeStamp, state() !== before);
    if (action) dispatch({ type: 'turn', action });
  }, { passive: false });
}

/**
 * Space and the page keys in the vertical column: a screenful less an
 * overlap, so that nothing of a tall page is skipped; past the last page
 * the end screen. Gives true when it took the key.
 */
export function columnKey(view, event, { state, dispatch }) {
  const action = keyAction(event.key, state().direction, event.shiftKey);
  if (action !== 'screenDown' && action !== 'screenUp') return false;
  event.preventDefault();
  const down = action === 'screenDown';
  // On the end screen, up is back to the last page, as it stood.
  if (state().end) {
    if (!down) dispatch({ type: 'key', key: 'ArrowUp' });
    return true;
  }
  const bottom = view.scrollTop >= view.scrollHeight - view.clientHeight - 1;
  if (down && bottom) dispatch({ type: 'key', key: 'ArrowDown' });
  else view.scrollBy({ top: (down ? 1 : -1) * columnStep(view.clientHeight) });
  return true;
}

/**
 * The page in the address: start() gives the page a followed link names
 * (0-based) or null; show(page) writes the page read into the address
 * without a new history entry; a fragment typed or followed later turns
 * to its page.
 */
export function wireAddress(n, dispatch) {
  let shown = null;
  window.addEventListener('hashchange', () => {
    const page = pageFromHash(location.hash, n);
    if (page !== null && page !== shown) dispatch({ type: 'goto', page });
  });
  return {
    start: () => pageFromHash(location.hash, n),
    show(page) {
      shown = page;
      const hash = hashOf(page);
      if (location.hash !== hash) history.replaceState(history.state, '', hash);
    },
  };
}
