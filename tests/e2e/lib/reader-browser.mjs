// Chromium for the web reader's browser tests and benchmarks, and the
// reader opened in it as a device reads: a context of its own, the page's
// script errors kept for the test to check.
import { rm } from 'node:fs/promises';
import { chromiumPath, loadPlaywright } from './env.mjs';
import { CHROMIUM_ARGS } from './harness.mjs';

/** A phone held upright: 390 x 844, touch, 3 device pixels a CSS pixel. */
export const PHONE_DEVICE = Object.freeze({ viewport: { width: 390, height: 844 }, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
/** A desktop screen of 1920 x 1080, one device pixel a CSS pixel. */
export const DESKTOP_DEVICE = Object.freeze({ viewport: { width: 1920, height: 1080 }, deviceScaleFactor: 1 });

/** Debian's Chromium, headless, with the harness's switches. */
export async function launchChromium() {
  const { chromium } = await loadPlaywright();
  return chromium.launch({ executablePath: chromiumPath, headless: true, args: [...CHROMIUM_ARGS] });
}

/**
 * Opens `address` in a new context of `browser` set up as `device` (a
 * Playwright context's options). Gives { context, page, cdp, errors }: with
 * `gestures` on a touch device a CDP session to swipe and pinch with, else
 * null (a session of our own keeps navigator.onLine true under
 * context.setOffline, so a test of being offline goes without); and the
 * page's uncaught errors as they come.
 */
export async function openReader(browser, device, address, { locale = 'ja-JP', serviceWorkers = 'block', gestures = false } = {}) {
  const context = await browser.newContext({ ...device, locale, serviceWorkers });
  context.setDefaultTimeout(20000);
  const page = await context.newPage();
  const cdp = gestures && device.hasTouch ? await context.newCDPSession(page) : null;
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.goto(address);
  return { context, page, cdp, errors };
}

/**
 * Ends what a reader's test set up, as far as its setup got: the browser,
 * then the server of the publication, then the work folder.
 */
export async function closeAll(browser, server, work) {
  await browser?.close();
  await server?.close();
  if (work) await rm(work, { recursive: true, force: true });
}
