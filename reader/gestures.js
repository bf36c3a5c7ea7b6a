// Pointer events in, gestures out: a tap, a double tap, a drag (pans as it
// goes, a swipe when it ends), a pinch. Times are in milliseconds and given
// by the caller, so node can test it; a single tap is only known once the
// time for a second one has passed (flush).

export const TAP_SLOP = 10;          // px a finger may move and still tap
export const DOUBLE_TAP_MS = 300;
export const DOUBLE_TAP_SLOP = 40;

const distance = (a, b) => Math.hypot(a.x - b.x, a.y - b.y);
const middle = (a, b) => ({ x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 });

export class Gestures {
  constructor() {
    this.pointers = new Map();   // id -> { x, y, x0, y0 }
    this.dragging = false;
    this.pinched = false;        // two fingers were down in this gesture
    this.last = null;            // for pinches: { distance, middle }
    this.pendingTap = null;      // { x, y, t }
  }

  /** A pointer went down. */
  down(id, x, y, t) {
    const out = this.flush(t);
    this.pointers.set(id, { x, y, x0: x, y0: y });
    if (this.pointers.size === 2) {
      this.pinched = true;
      this.pendingTap = null;
      const [a, b] = [...this.pointers.values()];
      this.last = { distance: distance(a, b), middle: middle(a, b) };
    }
    return out;
  }

  /** A pointer moved. */
  move(id, x, y) {
    const p = this.pointers.get(id);
    if (!p) return [];
    const dx = x - p.x;
    const dy = y - p.y;
    p.x = x;
    p.y = y;
    if (this.pointers.size >= 2) {
      const [a, b] = [...this.pointers.values()];
      const d = distance(a, b);
      const m = middle(a, b);
      const out = [];
      if (this.last.distance > 0 && d > 0) out.push({ type: 'pinch', factor: d / this.last.distance, cx: m.x, cy: m.y });
      out.push({ type: 'pan', dx: m.x - this.last.middle.x, dy: m.y - this.last.middle.y });
      this.last = { distance: d, middle: m };
      return out;
    }
    if (this.pinched) return [];
    if (!this.dragging && Math.hypot(x - p.x0, y - p.y0) > TAP_SLOP) {
      this.dragging = true;
      return [{ type: 'pan', dx: x - p.x0, dy: y - p.y0 }];
    }
    return this.dragging ? [{ type: 'pan', dx, dy }] : [];
  }

  /** A pointer came up (cancelled: a gesture the browser took over). */
  up(id, x, y, t, cancelled = false) {
    const p = this.pointers.get(id);
    if (!p) return [];
    this.pointers.delete(id);
    if (this.pointers.size > 0) {
      if (this.pointers.size === 1) this.last = null;
      return [];
    }
    const out = [];
    if (!cancelled && !this.pinched) {
      if (this.dragging || Math.hypot(x - p.x0, y - p.y0) > TAP_SLOP) {
        out.push({ type: 'swipe', dx: x - p.x0, dy: y - p.y0 });
      } else if (this.pendingTap && t - this.pendingTap.t <= DOUBLE_TAP_MS &&
                 Math.hypot(x - this.pendingTap.x, y - this.pendingTap.y) <= DOUBLE_TAP_SLOP) {
        this.pendingTap = null;
        out.push({ type: 'doubletap', x, y });
      } else {
        out.push(...this.flush(Infinity));
        this.pendingTap = { x, y, t };
      }
    }
    this.dragging = false;
    this.pinched = false;
    this.last = null;
    return out;
  }

  /** The single tap that waited for a second one, once its time is over. */
  flush(t) {
    if (!this.pendingTap || t - this.pendingTap.t <= DOUBLE_TAP_MS) return [];
    const { x, y } = this.pendingTap;
    this.pendingTap = null;
    return [{ type: 'tap', x, y }];
  }
}

// The wheel turns pages one at a time: a mouse's notch (about 100 px) is
// one turn, and a touchpad's long stream of small deltas with its momentum
// is one turn too, not a run of them. A stream that moved the page (a tall
// page scrolled to its end) does not also turn it: the next one does.
export const WHEEL_TURN = 50;        // px of wheel that turn a page
export const WHEEL_PAUSE_MS = 200;   // a gap that ends a stream

export class WheelTurns {
  constructor() {
    this.sum = 0;
    this.spent = false;          // this stream turned or moved the page already
    this.last = -Infinity;
  }

  /**
   * One wheel event of dy CSS pixels (down is positive) at time t; moved:
   * the page moved with it. Gives 'next', 'back' or null.
   */
  wheel(dy, t, moved) {
    if (t - this.last > WHEEL_PAUSE_MS) {
      this.sum = 0;
      this.spent = false;
    }
    this.last = t;
    if (moved) this.spent = true;
    if (this.spent || dy === 0) return null;
    if (Math.sign(dy) !== Math.sign(this.sum)) this.sum = 0;
    this.sum += dy;
    if (Math.abs(this.sum) < WHEEL_TURN) return null;
    this.spent = true;
    return dy > 0 ? 'next' : 'back';
  }
}

/** A wheel event's vertical delta in CSS pixels, whatever unit it came in. */
export function wheelPixels(deltaY, deltaMode, pageHeight) {
  if (deltaMode === 1) return deltaY * 40;
  if (deltaMode === 2) return deltaY * pageHeight;
  return deltaY;
}
