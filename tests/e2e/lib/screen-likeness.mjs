// A page on screen against the author's frame: the screenshot of the part of
// a page's box that is on screen, and the same part of the frame, to compare
// by structure or by colour.
import { decodePng, readPng, RgbaImage } from './png.mjs';
import { similarity } from './ssim.mjs';

/**
 * The author's frames (PNG files) as pictures, `images[i]` decoded when a
 * test first compares with frame i.
 */
export function frameImages(files) {
  const decoded = new Map();
  return new Proxy({}, {
    get: (_, i) => {
      if (!decoded.has(i)) decoded.set(i, readPng(files[Number(i)]));
      return decoded.get(i);
    },
  });
}

/**
 * The screen inside `box` (its part on screen, `inset` pixels in from each
 * edge) in CSS pixels: how the browser resamples at 2 or 3 device pixels a
 * pixel does not count, a picture with less detail than the box does.
 * Gives { clip, image }.
 */
export async function shotOfBox(page, box, { inset = 0 } = {}) {
  const vp = page.viewportSize();
  const x0 = Math.ceil(Math.max(0, box.x) + inset);
  const y0 = Math.ceil(Math.max(0, box.y) + inset);
  const x1 = Math.floor(Math.min(vp.width, box.x + box.width) - inset);
  const y1 = Math.floor(Math.min(vp.height, box.y + box.height) - inset);
  const clip = { x: x0, y: y0, width: x1 - x0, height: y1 - y0 };
  return { clip, image: decodePng(await page.screenshot({ clip, scale: 'css' })) };
}

/** The part of `frame` (an RgbaImage) that stands in `clip` when the whole frame fills `box`. */
export function framePart(frame, box, clip) {
  const fx = frame.width / box.width;
  const fy = frame.height / box.height;
  const cx0 = Math.round((clip.x - box.x) * fx);
  const cy0 = Math.round((clip.y - box.y) * fy);
  const cw = Math.min(frame.width - cx0, Math.round(clip.width * fx));
  const ch = Math.min(frame.height - cy0, Math.round(clip.height * fy));
  const crop = new RgbaImage(cw, ch);
  for (let y = 0; y < ch; y++) {
    crop.data.set(frame.data.subarray(((cy0 + y) * frame.width + cx0) * 4, ((cy0 + y) * frame.width + cx0 + cw) * 4), y * cw * 4);
  }
  return crop;
}

/** The screen inside `box` and the part of `frame` that stands there: { shown, source } (see shotOfBox). */
export async function shownAndSource(page, box, frame, { inset = 0 } = {}) {
  const { clip, image } = await shotOfBox(page, box, { inset });
  return { shown: image, source: framePart(frame, box, clip) };
}

/** How much the screen inside a page's box looks like the same part of the author's frame (SSIM). */
export async function likeness(page, box, frame) {
  const { shown, source } = await shownAndSource(page, box, frame);
  return similarity(shown, source);
}
