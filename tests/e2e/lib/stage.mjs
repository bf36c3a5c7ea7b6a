// Reading what the player shows: stage images and their comparison with the
// pictures a movie was made from.
import { RgbaImage } from './png.mjs';

export const STAGE = Object.freeze({ width: 240, height: 253 });
// The 240 x 240 viewing window; the control strip lies below it.
export const WINDOW = Object.freeze({ x: 0, y: 0, width: 240, height: 240 });
export const NEXT_BUTTON = Object.freeze({ x: 192, y: 240, width: 48, height: 13 });
export const PREV_BUTTON = Object.freeze({ x: 0, y: 240, width: 48, height: 13 });
export const BANNER = Object.freeze({ x: 0, y: 88, width: 240, height: 48 });
/** The middle of a rectangle, where a click lands on it. */
export const centreOf = (r) => ({ x: r.x + Math.floor(r.width / 2), y: r.y + Math.floor(r.height / 2) });

/**
 * One rendered picture of the player, with stage coordinates mapped onto its pixels:
 * stage pixel (x, y) is image pixel (originX + (x + 0.5) * scale, originY + (y + 0.5) * scale).
 */
export class StageImage extends RgbaImage {
  constructor(width, height, data, { scale = 1, originX = 0, originY = 0, render = null } = {}) {
    super(width, height, data);
    this.scale = scale;
    this.originX = originX;
    this.originY = originY;
    this.render = render;
  }

  /** [r, g, b, a] at stage pixel (x, y), or null off the image. */
  at(x, y) {
    return this.pixel(Math.floor(this.originX + (x + 0.5) * this.scale), Math.floor(this.originY + (y + 0.5) * this.scale));
  }
}

const close = (p, q, tolerance) => Math.abs(p[0] - q[0]) <= tolerance && Math.abs(p[1] - q[1]) <= tolerance && Math.abs(p[2] - q[2]) <= tolerance;

function intersect(a, b) {
  const x = Math.max(a.x, b.x);
  const y = Math.max(a.y, b.y);
  const right = Math.min(a.x + a.width, b.x + b.width);
  const bottom = Math.min(a.y + a.height, b.y + b.height);
  return right > x && bottom > y ? { x, y, width: right - x, height: bottom - y } : null;
}

/**
 * Compares the stage with picture `png` placed with its top-left corner at (x, y), over
 * the part of it inside `clip` (the viewing window by default). Gives
 * { checked, mismatches, first } where first describes the first differing pixel.
 */
export function comparePicture(stage, png, x, y, { clip = WINDOW, tolerance = 2, giveUpAfter = Infinity } = {}) {
  const area = intersect({ x, y, width: png.width, height: png.height }, clip);
  const result = { checked: 0, mismatches: 0, first: null };
  if (!area) return result;
  for (let sy = area.y; sy < area.y + area.height; sy++) {
    for (let sx = area.x; sx < area.x + area.width; sx++) {
      const want = png.pixel(sx - x, sy - y);
      const got = stage.at(sx, sy);
      result.checked += 1;
      if (!got || !close(got, want, tolerance)) {
        result.mismatches += 1;
        if (!result.first) result.first = { x: sx, y: sy, want: want.slice(0, 3), got: got && got.slice(0, 3) };
        if (result.mismatches > giveUpAfter) return result;
      }
    }
  }
  return result;
}

/** Counts the pixels of rect that are not black; gives { checked, mismatches, first }. */
export function compareBlack(stage, rect, { tolerance = 2 } = {}) {
  const result = { checked: 0, mismatches: 0, first: null };
  for (let y = rect.y; y < rect.y + rect.height; y++) {
    for (let x = rect.x; x < rect.x + rect.width; x++) {
      const got = stage.at(x, y);
      result.checked += 1;
      if (!got || !close(got, [0, 0, 0], tolerance)) {
        result.mismatches += 1;
        if (!result.first) result.first = { x, y, got: got && got.slice(0, 3) };
      }
    }
  }
  return result;
}

/**
 * Of the candidate positions [{x, y}], the one at which `png` matches the stage best
 * (inside the viewing window). Gives { x, y, mismatches, checked } or null when none
 * matches at all pixels but `allowed` of them.
 */
export function findPicture(stage, png, candidates, { allowed = 0, clip = WINDOW, tolerance = 2 } = {}) {
  let best = null;
  for (const c of candidates) {
    const r = comparePicture(stage, png, c.x, c.y, { clip, tolerance, giveUpAfter: best ? best.mismatches : allowed });
    if (r.checked > 0 && (!best || r.mismatches < best.mismatches)) best = { x: c.x, y: c.y, mismatches: r.mismatches, checked: r.checked };
  }
  return best && best.mismatches <= allowed ? best : null;
}

/**
 * Where `png` stands in each of `frames` (from MoviePage.stopRecording), among the
 * candidate positions; null for a frame in which it stands at none of them.
 */
export function trackPicture(frames, png, candidates, options = {}) {
  return frames.map((frame) => {
    const found = findPicture(frame, png, candidates, options);
    return found && { x: found.x, y: found.y };
  });
}

/** Candidate positions along a line: x (or y) from `from` to `to` by 1, the other fixed. */
export const along = (axis, from, to, fixed) => {
  const out = [];
  for (let v = Math.min(from, to); v <= Math.max(from, to); v++) out.push(axis === 'x' ? { x: v, y: fixed } : { x: fixed, y: v });
  return out;
};

/** A short text for assertion messages. */
export function describe(result) {
  if (result.mismatches === 0) return `all ${result.checked} pixels match`;
  const f = result.first;
  return `${result.mismatches} of ${result.checked} pixels differ, first at (${f.x}, ${f.y}): got ${JSON.stringify(f.got)}${f.want ? `, want ${JSON.stringify(f.want)}` : ''}`;
}
