// The reader's side of reading offline: registers sw.js and hands it the
// pictures shown, so that it keeps them even when they came in before it
// took over the page.
const pending = [];
let worker = null;

/** Registers the service worker where the browser offers one (http(s) only). */
export function registerOffline() {
  if (!('serviceWorker' in navigator) || !/^https?:$/.test(location.protocol)) return;
  navigator.serviceWorker.register('sw.js').catch(() => {});
  navigator.serviceWorker.ready.then((registration) => {
    worker = registration.active;
    flush();
  }).catch(() => {});
}

function flush() {
  if (!worker || !pending.length) return;
  worker.postMessage({ keep: pending.splice(0) });
}

/** Asks the service worker to keep the file at url. */
export function keepForOffline(url) {
  if (!url || url.startsWith('data:') || url.startsWith('blob:')) return;
  pending.push(url);
  if (worker) queueMicrotask(flush);
}
