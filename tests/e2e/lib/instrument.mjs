// What the harness adds to every page of its own server before the page's
// scripts run: Ruffle with a fixed configuration, and a watcher of the
// player's canvas. The product's pages stay byte for byte as written.
//
// Ruffle's canvas renderer starts every rendered movie frame with
// resetTransform() on the canvas's 2D context and renders once per tick in
// which the movie advanced (12 times a second for our movies, also while a
// movie stands on a stop). At the start of render n the canvas still shows
// render n - 1 complete, so that is the moment to read it.

/** The player options of Ruffle 0.6.0 the tests run with (names from its config/default.js). */
export const RUFFLE_CONFIG = Object.freeze({
  preferredRenderer: 'canvas', // readable with getImageData, and exact for 1:1 bitmaps
  publicPath: '/ruffle/',
  splashScreen: false,
  autoplay: 'on',
  unmuteOverlay: 'hidden',
  letterbox: 'off',
  openUrlMode: 'allow', // getURL navigates and opens windows without asking
  allowScriptAccess: false,
  contextMenu: 'off',
  warnOnUnsupportedContent: false,
  showSwfDownload: false,
  upgradeToHttps: false,
  logLevel: 'warn',
});

// Runs in the page; must not refer to anything outside itself.
function install(origin, config) {
  if (window.__brixolaE2E || location.origin !== origin) return;

  const state = {
    renders: 0, // renders completed and seen
    lastChange: 0, // number of the latest completed render that differed from the one before
    lastHash: null,
    recording: null,
    recordLimit: 0,
    canvas: null,
  };

  // FNV-1a, taken a 32-bit word at a time: cheap enough for every render.
  const hashOf = (data) => {
    const words = new Uint32Array(data.buffer, data.byteOffset, data.byteLength >> 2);
    let h = 0x811c9dc5;
    for (let i = 0; i < words.length; i++) h = Math.imul(h ^ words[i], 0x01000193);
    return h >>> 0;
  };

  const isPlayerCanvas = (canvas) => {
    if (!(canvas instanceof HTMLCanvasElement)) return false;
    const root = canvas.getRootNode();
    return root instanceof ShadowRoot && root.host.tagName.startsWith('RUFFLE-');
  };

  const onRenderStart = (ctx) => {
    const canvas = ctx.canvas;
    if (state.canvas !== canvas) {
      // A new player (or a new canvas after a resize): start counting afresh.
      state.canvas = canvas;
      state.lastHash = null;
      return;
    }
    const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
    const hash = hashOf(image.data);
    state.renders += 1;
    if (hash !== state.lastHash) {
      state.lastHash = hash;
      state.lastChange = state.renders;
      if (state.recording && state.recording.length < state.recordLimit) {
        state.recording.push({ render: state.renders, width: image.width, height: image.height, data: image.data });
      }
    }
  };

  const P = CanvasRenderingContext2D.prototype;
  const resetTransform = P.resetTransform;
  P.resetTransform = function (...args) {
    try {
      if (isPlayerCanvas(this.canvas)) onRenderStart(this);
    } catch (e) {
      state.error = String(e);
    }
    return resetTransform.apply(this, args);
  };

  // Pixels leave the page deflated and in base64, with the browser's own
  // encoders: a stage of flat colours shrinks to a few kilobytes, and the
  // protocol between browser and test is what takes the time.
  const toBase64 = async (bytes) => {
    const deflated = await new Response(new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate'))).blob();
    return new Promise((resolve, reject) => {
      const reader = new FileReader();
      reader.onload = () => resolve(String(reader.result).slice(String(reader.result).indexOf(',') + 1));
      reader.onerror = () => reject(reader.error);
      reader.readAsDataURL(deflated);
    });
  };

  window.__brixolaE2E = {
    status() {
      return { renders: state.renders, lastChange: state.lastChange, error: state.error ?? null };
    },
    player() {
      return Array.from(document.querySelectorAll('*')).find((e) => e.tagName.startsWith('RUFFLE-') && e.shadowRoot) ?? null;
    },
    startRecording(limit) {
      state.recording = [];
      state.recordLimit = limit;
    },
    async takeRecording() {
      const kept = state.recording ?? [];
      state.recording = null;
      return Promise.all(kept.map(async (f) => ({ render: f.render, width: f.width, height: f.height, data: await toBase64(f.data) })));
    },
    // The canvas as it stands now, as deflated RGBA in base64.
    async snapshot() {
      const player = this.player();
      const canvas = player?.shadowRoot.querySelector('canvas');
      if (!canvas) return null;
      const ctx = canvas.getContext('2d');
      if (!ctx) return null;
      const image = ctx.getImageData(0, 0, canvas.width, canvas.height);
      return { width: image.width, height: image.height, data: await toBase64(image.data) };
    },
  };

  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = { ...config };
  const addRuffle = () => {
    const script = document.createElement('script');
    script.src = '/ruffle/ruffle.js';
    (document.head || document.documentElement).appendChild(script);
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', addRuffle, { once: true });
  else addRuffle();
}

/** The init script's text for a server at origin. */
export function instrumentationScript(origin, config = RUFFLE_CONFIG) {
  return `(${install.toString()})(${JSON.stringify(origin)}, ${JSON.stringify(config)});`;
}
