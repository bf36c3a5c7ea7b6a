// The similarity score the reader's browser tests rest on: a faithful copy of
// a manga page scores high, a blurred or blocky one clearly lower.
import { before, test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { readPng } from './lib/png.mjs';
import { scaleImage, similarity, ssim } from './lib/ssim.mjs';
import { runTool } from './lib/tools.mjs';
import { SHARP_ENOUGH } from './lib/web-pictures.mjs';

let page;
before(async () => {
  const dir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-ssim-'));
  try {
    const run = await runTool('make_sample_frames', [dir, '1', '1000x1500', '--manga']);
    assert.equal(run.status, 0, run.stderr);
    page = readPng(path.join(dir, 'frame-001.png'));
  } finally {
    await rm(dir, { recursive: true, force: true });
  }
});

test('the same picture scores 1, and the page drawn at another size stays well above the bar', () => {
  assert.equal(ssim(page, page), 1);
  const shown = scaleImage(page, 390, 585);
  assert.ok(similarity(shown, page) > 0.98);
  assert.ok(similarity(scaleImage(page, 600, 900), page) > 0.98);
});

test('a blurry or blocky picture of the page falls under the bar the reader\'s tests use', () => {
  const cases = [
    ['the 240-pixel phone data blown up', scaleImage(scaleImage(scaleImage(page, 240, 360), 1170, 1755), 390, 585)],
    ['a 360-pixel picture blown up', scaleImage(scaleImage(scaleImage(page, 360, 540), 1170, 1755), 390, 585)],
    ['blocks of 3 pixels', (() => {
      const small = scaleImage(page, 130, 195);
      const big = scaleImage(page, 390, 585);
      for (let y = 0; y < 585; y++) {
        for (let x = 0; x < 390; x++) {
          const s = (Math.floor(y / 3) * 130 + Math.floor(x / 3)) * 4;
          big.data.set(small.data.subarray(s, s + 4), (y * 390 + x) * 4);
        }
      }
      return big;
    })()],
  ];
  for (const [name, shown] of cases) {
    const score = similarity(shown, page);
    assert.ok(score < SHARP_ENOUGH, `${name}: ${score.toFixed(3)}`);
  }
});
