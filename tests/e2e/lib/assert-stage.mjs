// Assertions on the stage with messages that say where and how it differs.
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { comparePicture, compareBlack, describe } from './stage.mjs';
import { encodePng } from './png.mjs';
import { sourceDir } from './env.mjs';

// Where a stage that failed an assertion is saved, to be looked at.
export const failureDir = process.env.BRIXOLA_E2E_OUT ?? path.join(sourceDir, 'tests', 'e2e', 'out');

/** Saves stage as a PNG named after label; gives the path (or a note when it could not). */
export function saveStage(stage, label) {
  const file = path.join(failureDir, `${label.replace(/[^A-Za-z0-9._-]+/g, '_').slice(0, 100)}.png`);
  try {
    mkdirSync(failureDir, { recursive: true });
    writeFileSync(file, encodePng(stage));
    return file;
  } catch (e) {
    return `(not saved: ${e.message})`;
  }
}

function failWith(stage, label, message) {
  assert.fail(`${message} [stage saved as ${saveStage(stage, label)}]`);
}

/** The stage shows `png` with its top-left corner at (x, y), inside the viewing window or `clip`. */
export function assertPicture(stage, png, x, y, label, options = {}) {
  const r = comparePicture(stage, png, x, y, options);
  assert.ok(r.checked > 0, `${label}: the picture at (${x}, ${y}) lies outside the area checked`);
  if (r.mismatches) failWith(stage, label, `${label}: picture expected at (${x}, ${y}); ${describe(r)}`);
}

/** Every pixel of rect on the stage is black. */
export function assertBlack(stage, rect, label, options = {}) {
  const r = compareBlack(stage, rect, options);
  if (r.mismatches) failWith(stage, label, `${label}: (${rect.x}, ${rect.y}) ${rect.width} x ${rect.height} should be black; ${describe(r)}`);
}

/** Two stage pictures are identical. */
export function assertSameStage(a, b, label) {
  assert.equal(a.width, b.width, `${label}: widths differ`);
  assert.equal(a.height, b.height, `${label}: heights differ`);
  const differing = a.data.findIndex((v, i) => v !== b.data[i]);
  if (differing >= 0) {
    const p = differing >> 2;
    saveStage(a, `${label}-expected`);
    failWith(b, label, `${label}: the stage changed, first at canvas pixel (${p % a.width}, ${Math.floor(p / a.width)})`);
  }
}

/**
 * The positions a picture was seen at while the movie played (from trackPicture)
 * follow `expected` in order, end at its last entry and skip at most `maxSkipped`.
 * A loaded machine may run two movie frames in one render, so frames can be missed,
 * but never seen out of order or at a position off the timeline.
 */
export function assertMotion(seen, expected, label, { maxSkipped = Math.floor(expected.length / 2) } = {}) {
  const key = (p) => (p ? `${p.x},${p.y}` : 'nowhere');
  const wanted = expected.map(key);
  let at = -1;
  for (const p of seen) {
    const k = key(p);
    const i = wanted.indexOf(k, at + 1);
    assert.ok(i > at, `${label}: seen at ${k}, which is not on the timeline after ${at >= 0 ? wanted[at] : 'the start'} (seen: ${seen.map(key).join(' ')})`);
    at = i;
  }
  assert.equal(at, wanted.length - 1, `${label}: did not end at ${wanted[wanted.length - 1]} (seen: ${seen.map(key).join(' ')})`);
  const skipped = wanted.length - seen.length;
  assert.ok(skipped <= maxSkipped, `${label}: only ${seen.length} of ${wanted.length} positions seen; the picture jumped instead of moving (seen: ${seen.map(key).join(' ')})`);
}
