// The guided view, 「コマ送り」: a page shown one panel at a time, as large
// as the screen allows. The panels come from comic.json (each page's
// "panels", in reading order, in the full picture's pixels); a page without
// them is one panel, the page itself. No DOM, so node can test it.

// CSS pixels left around a panel on screen.
export const PANEL_MARGIN = 8;
// A panel is shown larger than a pinch may zoom a page: a small panel on a
// phone needs it, and the full picture holds the pixels for it.
export const PANEL_MAX_ZOOM = 8;

const isCount = (v) => Number.isFinite(v) && v >= 0;

/**
 * The panels of a page ({ width, height, panels }) as [{ x, y, width, height }]
 * in its pixels: those comic.json gives when there are two or more that lie
 * on the page, else the whole page.
 */
export function panelsOf(page) {
  const given = Array.isArray(page?.panels) ? page.panels : [];
  const inside = given.filter((r) => Array.isArray(r) && r.length === 4 && r.every(isCount) &&
    r[2] > 0 && r[3] > 0 && r[0] + r[2] <= page.width && r[1] + r[3] <= page.height);
  if (inside.length < 2 || inside.length !== given.length) return [{ x: 0, y: 0, width: page.width, height: page.height }];
  return inside.map(([x, y, width, height]) => ({ x, y, width, height }));
}

/**
 * The zoom { scale, tx, ty } that shows `panel` of a page standing in `box`
 * ({ x, y, width, height }: where the page stands at zoom 1, in CSS pixels)
 * centred on a screen { width, height }, as large as it fits within
 * PANEL_MARGIN, never smaller than the whole page shows.
 */
export function panelZoom(page, box, panel, screen) {
  const k = box.width / page.width;
  const w = panel.width * k;
  const h = panel.height * k;
  const room = (length) => Math.max(1, length - 2 * PANEL_MARGIN);
  const scale = Math.max(1, Math.min(PANEL_MAX_ZOOM, room(screen.width) / w, room(screen.height) / h));
  const cx = box.x + (panel.x + panel.width / 2) * k;
  const cy = box.y + (panel.y + panel.height / 2) * k;
  return { scale, tx: screen.width / 2 - cx * scale, ty: screen.height / 2 - cy * scale };
}

/** Where a panel of a page in `box` stands on screen at `zoom`: { x, y, width, height } in CSS pixels. */
export function panelOnScreen(page, box, panel, zoom) {
  const k = (box.width / page.width) * zoom.scale;
  return {
    x: zoom.tx + box.x * zoom.scale + panel.x * k,
    y: zoom.ty + box.y * zoom.scale + panel.y * k,
    width: panel.width * k,
    height: panel.height * k,
  };
}
