// One browser page (or popup) with a movie in Ruffle: look at the stage, click
// on it, wait for the movie, and follow where it leads.
import { inflateSync } from 'node:zlib';
import { decodePng } from './png.mjs';
import { StageImage, NEXT_BUTTON, PREV_BUTTON, centreOf } from './stage.mjs';

export const TIMEOUTS = Object.freeze({
  load: 30000, // Ruffle compiles 14 MB of WebAssembly on a fresh profile
  stop: 15000,
  navigation: 15000,
});
// Renders in a row without a change that count as "the movie stands still".
// Our movies move something in every frame while they play, except the one
// frame before some stops, so four (a third of a second) is safe.
export const QUIET_RENDERS = 4;

const stageImageFrom = (raw, place) => new StageImage(raw.width, raw.height, new Uint8Array(inflateSync(Buffer.from(raw.data, 'base64'))), { ...place, render: raw.render ?? null });

export class MoviePage {
  /** page: a playwright Page on the harness's server. */
  constructor(page, harness) {
    this.page = page;
    this.harness = harness;
    this.popups = [];
    this.navigations = [];
    this.consoleErrors = [];
    page.on('popup', (p) => this.popups.push(p));
    page.on('framenavigated', (frame) => {
      if (frame === page.mainFrame()) this.navigations.push(frame.url());
    });
    page.on('console', (m) => {
      if (m.type() === 'error') this.consoleErrors.push(m.text());
    });
    page.on('pageerror', (e) => this.consoleErrors.push(String(e)));
  }

  /** The address the page shows now. */
  currentUrl() {
    return this.page.url();
  }

  /** Waits until a player has loaded its movie and rendered it; gives the movie's metadata. */
  async waitUntilPlaying({ timeout = TIMEOUTS.load } = {}) {
    try {
      await this.page.waitForFunction(() => {
        const e2e = window.__brixolaE2E;
        const player = e2e?.player();
        return !!player && typeof player.ruffle === 'function' && player.ruffle().readyState === 2 && e2e.status().renders >= 2;
      }, null, { timeout, polling: 50 });
    } catch (e) {
      const state = await this.page.evaluate(() => ({
        player: window.__brixolaE2E?.player()?.tagName ?? null,
        status: window.__brixolaE2E?.status() ?? null,
      })).catch(() => null);
      throw new Error(`no movie playing in ${this.currentUrl()} after ${timeout} ms (${JSON.stringify(state)}; console errors: ${this.consoleErrors.join(' | ') || 'none'}; blocked requests: ${this.harness.blockedRequests.join(' ') || 'none'})`, { cause: e });
    }
    this.meta = await this.page.evaluate(() => ({ ...window.__brixolaE2E.player().ruffle().metadata }));
    return this.meta;
  }

  /** The movie's metadata: width, height, frameRate, numFrames, swfVersion, backgroundColor. */
  async metadata() {
    return this.meta ?? this.waitUntilPlaying();
  }

  // Where the stage lies on the page (left, top, scale: CSS pixels), and how a picture of
  // the player element `imageWidth` pixels wide (the canvas, a screenshot) maps stage pixels.
  async geometry() {
    const meta = await this.metadata();
    const g = await this.page.evaluate(() => {
      const player = window.__brixolaE2E.player();
      const box = player.getBoundingClientRect();
      const canvas = player.shadowRoot.querySelector('canvas');
      return { left: box.left, top: box.top, width: box.width, height: box.height, canvasWidth: canvas?.width ?? 0 };
    });
    // Ruffle shows the whole stage ("showAll"), centred in the element.
    const scale = Math.min(g.width / meta.width, g.height / meta.height);
    const marginX = (g.width - meta.width * scale) / 2;
    const marginY = (g.height - meta.height * scale) / 2;
    const placeIn = (imageWidth) => {
      const k = imageWidth / g.width;
      return { scale: scale * k, originX: marginX * k, originY: marginY * k };
    };
    return { left: g.left + marginX, top: g.top + marginY, scale, canvas: placeIn(g.canvasWidth), placeIn };
  }

  /** The stage as the player's canvas holds it now. */
  async snapshot() {
    const { canvas } = await this.geometry();
    const raw = await this.page.evaluate(() => window.__brixolaE2E.snapshot());
    if (!raw) throw new Error('the player has no 2D canvas to read: is Ruffle using its canvas renderer?');
    return stageImageFrom(raw, canvas);
  }

  /** The stage as the screen shows it (a screenshot of the player element). */
  async screenshot() {
    const { placeIn } = await this.geometry();
    const player = await this.page.evaluateHandle(() => window.__brixolaE2E.player());
    try {
      const png = await player.asElement().screenshot({ animations: 'allow', timeout: TIMEOUTS.stop });
      const image = decodePng(png);
      return new StageImage(image.width, image.height, image.data, placeIn(image.width));
    } finally {
      await player.dispose();
    }
  }

  /** [r, g, b, a] of stage pixel (x, y) now. */
  async pixelAt(x, y) {
    return (await this.snapshot()).at(x, y);
  }

  /** Clicks (press and release) at stage pixel (x, y). */
  async clickStage(x, y) {
    const { left, top, scale } = await this.geometry();
    await this.page.mouse.click(left + (x + 0.5) * scale, top + (y + 0.5) * scale);
  }

  /** Number of renders the player has completed on this page. */
  async renders() {
    return (await this.page.evaluate(() => window.__brixolaE2E.status())).renders;
  }

  /**
   * Waits for at least n more renders. Ruffle renders once per tick in which the movie
   * advanced, so n renders mean at least n movie frames went by.
   */
  async waitForFrames(n, { timeout = TIMEOUTS.stop } = {}) {
    const start = await this.renders();
    await this.#waitForStatus((s, start, n) => s.renders >= start + n, [start, n], timeout, `${n} frames`);
  }

  /**
   * Waits until the stage has not changed for `quiet` renders in a row, all of them
   * after this call began; gives the stage then. A movie on a stop stands still.
   */
  async waitForStop({ quiet = QUIET_RENDERS, timeout = TIMEOUTS.stop } = {}) {
    const start = await this.renders();
    await this.#waitForStatus(
      (s, start, quiet) => s.renders >= start + quiet && s.renders - s.lastChange >= quiet,
      [start, quiet], timeout, 'the movie to stand still');
    return this.snapshot();
  }

  async #waitForStatus(predicate, args, timeout, what) {
    try {
      await this.page.waitForFunction(
        ([body, args]) => new Function(`return (${body})`)()(window.__brixolaE2E.status(), ...args),
        [predicate.toString(), args], { timeout, polling: 20 });
    } catch (e) {
      const s = await this.page.evaluate(() => window.__brixolaE2E?.status()).catch(() => null);
      throw new Error(`timed out after ${timeout} ms waiting for ${what} in ${this.currentUrl()} (player status ${JSON.stringify(s)})`, { cause: e });
    }
  }

  /** Starts keeping every stage picture that differs from the one before (at most `limit`). */
  async startRecording(limit = 300) {
    await this.page.evaluate((limit) => window.__brixolaE2E.startRecording(limit), limit);
  }

  /** The pictures kept since startRecording, oldest first, each with its render number. */
  async stopRecording() {
    const { canvas } = await this.geometry();
    const frames = await this.page.evaluate(() => window.__brixolaE2E.takeRecording());
    return frames.map((f) => stageImageFrom(f, canvas));
  }

  /** Presses Next and waits for the movie to stop; gives the stage then. */
  async pressNext() {
    const c = centreOf(NEXT_BUTTON);
    await this.clickStage(c.x, c.y);
    return this.waitForStop();
  }

  /** Presses Prev and waits for the movie to stop; gives the stage then. */
  async pressPrev() {
    const c = centreOf(PREV_BUTTON);
    await this.clickStage(c.x, c.y);
    return this.waitForStop();
  }

  /**
   * Does `action` (a function) and waits until this page has loaded another address;
   * gives that address.
   */
  async expectNavigation(action, { timeout = TIMEOUTS.navigation } = {}) {
    const before = this.navigations.length;
    const navigated = this.page.waitForEvent('framenavigated', {
      predicate: (f) => f === this.page.mainFrame(),
      timeout,
    });
    await action();
    await navigated;
    await this.page.waitForLoadState('domcontentloaded', { timeout });
    this.meta = undefined;
    return this.navigations[before] ?? this.currentUrl();
  }

  /** Does `action` and waits for a window it opens; gives that window as a MoviePage. */
  async expectPopup(action, { timeout = TIMEOUTS.navigation } = {}) {
    const popup = this.page.waitForEvent('popup', { timeout });
    await action();
    const page = await popup;
    await page.waitForLoadState('domcontentloaded', { timeout }).catch(() => {});
    return new MoviePage(page, this.harness);
  }

  /**
   * Presses Next, stop after stop, until the movie leads elsewhere (another address in
   * this window, or a new window) or a press changes nothing (the end of a movie
   * without a link). Gives { presses, stops, ended, url, popup }:
   *   stops  the stage at every stop reached, the one it started on first;
   *   ended  'navigated', 'popup' or 'still';
   *   url    the address led to (null when 'still'); popup: the new window as a MoviePage.
   * Throws when the movie has not ended after maxPresses.
   */
  async walkNext({ maxPresses = 50 } = {}) {
    const c = centreOf(NEXT_BUTTON);
    const startUrl = this.currentUrl();
    const wait = TIMEOUTS.stop + 5000;
    // A pause that keeps nothing alive once the walk is over.
    const grace = (ms) => new Promise((resolve) => setTimeout(() => resolve(null), ms).unref());
    const stops = [await this.waitForStop()];
    // Waits still running when the walk ends must not add to what it gave.
    let done = false;
    const finish = (result) => {
      done = true;
      return result;
    };
    for (let presses = 1; presses <= maxPresses; presses++) {
      // The request for the new document comes at once when the movie asks for it,
      // well before the banner frame could count as a stop.
      const navigated = this.page.waitForEvent('request', { predicate: (r) => r.isNavigationRequest() && r.frame() === this.page.mainFrame(), timeout: wait })
        .then(() => 'navigated', () => null);
      const opened = this.page.waitForEvent('popup', { timeout: wait }).then((p) => p, () => null);
      await this.clickStage(c.x, c.y);
      // A page that navigates away ends the wait for a stop with an error: "lost".
      const stopped = this.waitForStop().then((stage) => {
        if (!done) stops.push(stage);
        return 'stopped';
      }, () => 'lost');
      let outcome = await Promise.race([navigated, opened.then((p) => (p ? 'popup' : null)), stopped]);
      if (outcome === 'stopped' || outcome === 'lost' || outcome === null) {
        // Leave a moment for a link that is slow to show.
        outcome = (await Promise.race([navigated, opened.then((p) => (p ? 'popup' : null)), grace(outcome === 'stopped' ? 300 : wait)])) ?? outcome;
      }
      if (outcome === 'navigated' || this.currentUrl() !== startUrl) {
        finish();
        if (this.currentUrl() === startUrl) {
          await this.page.waitForURL((u) => u.href !== startUrl, { waitUntil: 'domcontentloaded', timeout: wait });
        }
        await this.page.waitForLoadState('domcontentloaded');
        this.meta = undefined;
        return { presses, stops: stops.slice(0, presses), ended: 'navigated', url: this.currentUrl(), popup: null };
      }
      if (outcome === 'popup') {
        // The movie shows its banner frame meanwhile; that is no stop of the walk.
        await stopped;
        const popupPage = await opened;
        await popupPage.waitForLoadState('domcontentloaded').catch(() => {});
        return finish({ presses, stops: stops.slice(0, presses), ended: 'popup', url: popupPage.url(), popup: new MoviePage(popupPage, this.harness) });
      }
      if (outcome !== 'stopped') throw new Error(`press ${presses} of Next: the movie neither stopped nor led anywhere`);
      const [before, after] = stops.slice(-2);
      if (before.data.every((v, i) => v === after.data[i])) {
        return finish({ presses, stops: stops.slice(0, presses), ended: 'still', url: null, popup: null });
      }
    }
    finish();
    throw new Error(`the movie had not ended after ${maxPresses} presses of Next`);
  }

  /** Like walkNext, for a movie that must lead somewhere: throws when it ends without. */
  async walkToLink(options) {
    const walk = await this.walkNext(options);
    if (walk.ended === 'still') throw new Error(`the movie led nowhere: Next changed nothing at press ${walk.presses}`);
    return walk;
  }
}
