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

/**
 * image scaled to width x height: an area average where it shrinks, a
 * bilinear blend where it grows (as a browser draws a picture).
 */
export function scaleImage(image, width, height) {
  const { width: sw, height: sh, data } = image;
  const out = new RgbaImage(width, height);
  const fx = sw / width;
  const fy = sh / height;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const o = (y * width + x) * 4;
      if (fx > 1 || fy > 1) {
        const x0 = Math.floor(x * fx);
        const x1 = Math.max(x0 + 1, Math.min(sw, Math.floor((x + 1) * fx)));
        const y0 = Math.floor(y * fy);
        const y1 = Math.max(y0 + 1, Math.min(sh, Math.floor((y + 1) * fy)));
        const sum = [0, 0, 0, 0];
        for (let yy = y0; yy < y1; yy++) {
          for (let xx = x0; xx < x1; xx++) {
            const p = (yy * sw + xx) * 4;
            for (let c = 0; c < 4; c++) sum[c] += data[p + c];
          }
        }
        const n = (x1 - x0) * (y1 - y0);
        for (let c = 0; c < 4; c++) out.data[o + c] = Math.round(sum[c] / n);
      } else {
        const gx = Math.max(0, Math.min(sw - 1, (x + 0.5) * fx - 0.5));
        const gy = Math.max(0, Math.min(sh - 1, (y + 0.5) * fy - 0.5));
        const ix = Math.floor(gx);
        const iy = Math.floor(gy);
        const ax = gx - ix;
        const ay = gy - iy;
        const jx = Math.min(sw - 1, ix + 1);
        const jy = Math.min(sh - 1, iy + 1);
        for (let c = 0; c < 4; c++) {
          const v = (1 - ay) * ((1 - ax) * data[(iy * sw + ix) * 4 + c] + ax * data[(iy * sw + jx) * 4 + c]) +
            ay * ((1 - ax) * data[(jy * sw + ix) * 4 + c] + ax * data[(jy * sw + jx) * 4 + c]);
          out.data[o + c] = Math.round(v);
        }
      }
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
