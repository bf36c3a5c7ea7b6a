// What the web reader's benchmarks share: a publication of scanned-manga
// frames, the slow link a phone reads it over, and the figures they print.
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { installCli } from './served-preview.mjs';
import { makeSampleFrames } from './sample-frames.mjs';
import { publishWithReader } from './web-reader.mjs';

/** A phone's link: 1.6 Mbit/s down, 0.75 up, 150 ms latency (CDP's Network.emulateNetworkConditions). */
export const SLOW_LINK = Object.freeze({ offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8 });

/** The value below which a share `q` of `values` lies. */
export const quantile = (values, q) => [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * q))];
export const median = (values) => quantile(values, 0.5);

/**
 * Draws `count` scanned-manga frames of mixed sizes in `work` and publishes
 * them with --web into `work`/pub with the publish `options` (two jobs, the
 * title "Bench"). Gives { pub, web } (the publication and its web folder).
 */
export async function publishScannedManga(work, count, options) {
  const files = await makeSampleFrames(path.join(work, 'frames'), count,
    ['1200x1700', '1000x1400', '1700x2600', '1100x1000', '1300x1800', '--manga'], { timeoutMs: 600000 });
  const cli = await installCli(path.join(work, 'program'));
  const pub = path.join(work, 'pub');
  await mkdir(pub, { recursive: true });
  await publishWithReader(cli, files, pub, ['--jobs', '2', ...options, '--title', 'Bench', '--direction', 'rtl']);
  return { pub, web: path.join(pub, 'web') };
}

/** A CDP session on `page` with its network throttled to `link`. */
export async function throttle(context, page, link = SLOW_LINK) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', link);
  return cdp;
}
