// What the web reader's pictures view has on screen: the pages on its stage
// with their boxes, and its bars, which lie over the page until a tap in the
// middle puts them away.
import assert from 'node:assert/strict';

/** The pages on the stage, left to right, with their boxes on screen: [{ page, x, y, width, height }]. */
export const onStage = (page) => page.evaluate(() => [...document.querySelectorAll('#stage .pg-page')].map((el) => {
  const r = el.getBoundingClientRect();
  return { page: Number(el.dataset.page), x: r.x, y: r.y, width: r.width, height: r.height };
}).sort((a, b) => a.x - b.x));

/** Waits until the stage holds the pages `expected`, left to right, each loaded; else fails naming `what`. */
export async function waitForStage(page, expected, what) {
  try {
    await page.waitForFunction((want) => {
      const got = [...document.querySelectorAll('#stage .pg-page')]
        .sort((a, b) => a.getBoundingClientRect().x - b.getBoundingClientRect().x)
        .map((el) => Number(el.dataset.page));
      return JSON.stringify(got) === JSON.stringify(want) &&
        got.every((p) => document.querySelector(`#stage .pg-page[data-page="${p}"][data-loaded="1"]`));
    }, expected, { timeout: 10000 });
  } catch {
    assert.fail(`${what}: on screen ${JSON.stringify((await onStage(page)).map((b) => b.page))}, expected ${JSON.stringify(expected)}`);
  }
}

// A click in the middle shows or hides the bars; then a moment for them to slide.
async function setBarsHidden(page, hidden) {
  if ((await page.evaluate(() => document.body.classList.contains('bars-hidden'))) === hidden) return;
  const vp = page.viewportSize();
  await page.mouse.click(vp.width / 2, vp.height / 2);
  await page.waitForFunction((h) => document.body.classList.contains('bars-hidden') === h, hidden);
  await page.waitForTimeout(300);
}

/** Puts the bars away, so that a screenshot shows the page alone. */
export const hideBars = (page) => setBarsHidden(page, true);
/** Brings the bars back, for their buttons and slider. */
export const showBars = (page) => setBarsHidden(page, false);

/** Asserts that `box` lies inside the viewport, give or take half a pixel. */
export function assertWhole(box, viewport, what) {
  const slack = 0.5;
  assert.ok(box.x >= -slack && box.y >= -slack && box.x + box.width <= viewport.width + slack &&
    box.y + box.height <= viewport.height + slack, `${what}: ${JSON.stringify(box)} is not inside ${viewport.width} x ${viewport.height}`);
}
