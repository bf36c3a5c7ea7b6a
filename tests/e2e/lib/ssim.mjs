// Structural similarity of two pictures, for checking that what the reader
// shows is the author's page and as sharp: a blurred or blocky copy scores
// clearly lower than a faithful one, while small shifts of colour or the
// browser's own resampling barely count.
import { RgbaImage } from './png.mjs';

/** The luma (BT.601) of an RgbaImage as a Float32Array. */
export function luma(image) {
  const { width, height, data } = image;
  const out = new Float32Array(width * height);
  for (let i = 0, p = 0; i < out.length; i++, p += 4) out[i] = 0.299 * data[p] + 0.587 * data[p + 1] + 0.114 * data[p + 2];
  return out;
}

// For each output position along an axis of n source pixels scaled to m:
// the source pixels it covers and how much of each (an area average), or
// the two nearest with their bilinear weights when the axis grows.
function axisWeights(n, m) {
  const out = [];
  const f = n / m;
  for (let i = 0; i < m; i++) {
    if (f > 1) {
      const a = i * f;
      const b = (i + 1) * f;
      const taps = [];
      for (let s = Math.floor(a); s < Math.min(n, Math.ceil(b)); s++) {
        const w = Math.min(b, s + 1) - Math.max(a, s);
        if (w > 0) taps.push([s, w / f]);
      }
      out.push(taps);
    } else {
      const g = Math.max(0, Math.min(n - 1, (i + 0.5) * f - 0.5));
      const s = Math.floor(g);
      const t = g - s;
      out.push(t > 0 && s + 1 < n ? [[s, 1 - t], [s + 1, t]] : [[s, 1]]);
    }
  }
  return out;
}

/**
 * image scaled to width x height: an area average where it shrinks, a
 * bilinear blend where it grows (as a browser draws a picture).
 */
export function scaleImage(image, width, height) {
  const { width: sw, height: sh, data } = image;
  const wx = axisWeights(sw, width);
  const wy = axisWeights(sh, height);
  // Across first, into floats, then down.
  const across = new Float32Array(width * sh * 4);
  for (let y = 0; y < sh; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (const [s, w] of wx[x]) {
        const p = (y * sw + s) * 4;
        r += data[p] * w; g += data[p + 1] * w; b += data[p + 2] * w; a += data[p + 3] * w;
      }
      const o = (y * width + x) * 4;
      across[o] = r; across[o + 1] = g; across[o + 2] = b; across[o + 3] = a;
    }
  }
  const out = new RgbaImage(width, height);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      let r = 0, g = 0, b = 0, a = 0;
      for (const [s, w] of wy[y]) {
        const p = (s * width + x) * 4;
        r += across[p] * w; g += across[p + 1] * w; b += across[p + 2] * w; a += across[p + 3] * w;
      }
      const o = (y * width + x) * 4;
      out.data[o] = Math.round(r); out.data[o + 1] = Math.round(g); out.data[o + 2] = Math.round(b); out.data[o + 3] = Math.round(a);
    }
  }
  return out;
}

/**
 * The mean SSIM of two pictures of the same size, on their luma, over the
 * 8 x 8 windows every 4 pixels that are not flat in both (1 for the same
 * picture, near 0 for unrelated ones).
 */
export function ssim(a, b) {
  if (a.width !== b.width || a.height !== b.height) throw new Error(`ssim of ${a.width} x ${a.height} and ${b.width} x ${b.height}`);
  const x = luma(a);
  const y = luma(b);
  const w = a.width;
  const C1 = (0.01 * 255) ** 2;
  const C2 = (0.03 * 255) ** 2;
  const N = 8;
  const FLAT = 2 * 4 * 4;  // both windows within a few grey levels of flat
  let total = 0;
  let count = 0;
  for (let top = 0; top + N <= a.height; top += 4) {
    for (let left = 0; left + N <= w; left += 4) {
      let sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      for (let j = 0; j < N; j++) {
        let p = (top + j) * w + left;
        for (let i = 0; i < N; i++, p++) {
          const u = x[p];
          const v = y[p];
          sx += u; sy += v; sxx += u * u; syy += v * v; sxy += u * v;
        }
      }
      const n = N * N;
      const mx = sx / n;
      const my = sy / n;
      const vx = sxx / n - mx * mx;
      const vy = syy / n - my * my;
      const cxy = sxy / n - mx * my;
      // Flat paper says nothing about sharpness: only windows with a drawing count.
      if (vx + vy < FLAT) continue;
      total += ((2 * mx * my + C1) * (2 * cxy + C2)) / ((mx * mx + my * my + C1) * (vx + vy + C2));
      count++;
    }
  }
  return count ? total / count : 1;
}

/** The SSIM of `shown` (a screenshot) against `source` scaled to the same size. */
export function similarity(shown, source) {
  return ssim(shown, scaleImage(source, shown.width, shown.height));
}
