// The browser end-to-end harness: a loopback server, Debian's Chromium driven by
// playwright-core, and Ruffle added to every page. One Harness per test file:
//
//   const h = await Harness.start();            // in before()
//   const movie = await h.openMovie(dir, 'out.swf');
//   const stage = await movie.snapshot();
//   await h.close();                            // in after()
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { loadPlaywright, chromiumPath, ruffleDir as defaultRuffleDir } from './env.mjs';
import { startServer } from './server.mjs';
import { instrumentationScript, RUFFLE_CONFIG } from './instrument.mjs';
import { embedPageHtml } from './pages.mjs';
import { MoviePage, TIMEOUTS } from './movie-page.mjs';

export const CHROMIUM_ARGS = Object.freeze([
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
]);

export class Harness {
  constructor(server, context, userDataDir, ruffleConfig) {
    this.server = server;
    this.context = context;
    this.userDataDir = userDataDir;
    this.ruffleConfig = ruffleConfig;
    this.contexts = [];
    /** Every request the browser tried to make to anything but our server. */
    this.blockedRequests = [];
  }

  /**
   * Starts the server and the browser. options.ruffleConfig replaces the player
   * options (see RUFFLE_CONFIG); options.headless false shows the window (needs a display).
   */
  static async start({ ruffleDir = defaultRuffleDir, ruffleConfig = RUFFLE_CONFIG, headless = true } = {}) {
    const { chromium } = await loadPlaywright();
    const server = await startServer({ ruffleDir });
    const userDataDir = await mkdtemp(path.join(tmpdir(), 'brixola-e2e-'));
    let context = null;
    try {
      // A persistent context on a fresh folder: nothing is left over from an earlier run.
      context = await chromium.launchPersistentContext(userDataDir, {
        executablePath: chromiumPath,
        headless,
        args: [...CHROMIUM_ARGS],
        viewport: { width: 640, height: 480 },
        deviceScaleFactor: 1,
        serviceWorkers: 'block',
        acceptDownloads: false,
        timeout: TIMEOUTS.load,
      });
      const harness = new Harness(server, context, userDataDir, ruffleConfig);
      await harness.#prepare(context);
      return harness;
    } catch (e) {
      await context?.close().catch(() => {});
      await server.close();
      await rm(userDataDir, { recursive: true, force: true });
      throw new Error(`could not start Chromium (${chromiumPath}): ${e.message}`, { cause: e });
    }
  }

  async #prepare(context) {
    const origin = this.server.url;
    await context.addInitScript({ content: instrumentationScript(origin, this.ruffleConfig) });
    // Nothing leaves the machine: every request not for our server fails at once.
    await context.route(() => true, (route) => {
      const url = route.request().url();
      if (url.startsWith(origin + '/')) return route.continue();
      this.blockedRequests.push(url);
      return route.abort('blockedbyclient');
    });
    context.setDefaultTimeout(TIMEOUTS.navigation);
  }

  /** The base URL of the server ("http://127.0.0.1:port"). */
  get url() {
    return this.server.url;
  }

  /** Serves folder; gives its URL ending in "/". */
  serve(folder) {
    return this.server.url + this.server.mount(folder);
  }

  /** Opens url in a new tab and waits for its movie to play. */
  async openUrl(url, { waitForMovie = true } = {}) {
    const page = await this.context.newPage();
    const movie = new MoviePage(page, this);
    await page.goto(url, { waitUntil: 'domcontentloaded', timeout: TIMEOUTS.load });
    if (waitForMovie) await movie.waitUntilPlaying();
    return movie;
  }

  /** Opens movie swfName of folder in a page of the harness's own (object + embed). */
  async openMovie(folder, swfName) {
    const base = this.serve(folder);
    const pagePath = new URL(base).pathname + `${encodeURIComponent(swfName)}.e2e.html`;
    const url = this.server.addPage(pagePath, embedPageHtml(swfName));
    return this.openUrl(url);
  }

  /** Opens the page htmlName of folder as it stands (a preview page, say). */
  async openPage(folder, htmlName) {
    const base = this.serve(folder);
    return this.openUrl(base + htmlName.split('/').map(encodeURIComponent).join('/'));
  }

  /** Closes every page. Call between tests that must not see each other's windows. */
  async closePages() {
    await Promise.all(this.context.pages().map((p) => p.close().catch(() => {})));
  }

  async close() {
    await this.context.close().catch(() => {});
    await this.server.close();
    await rm(this.userDataDir, { recursive: true, force: true });
  }
}
