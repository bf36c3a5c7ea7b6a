// Pointer events turned into gestures, with the times given by the test.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { DOUBLE_TAP_MS, Gestures, WHEEL_PAUSE_MS, WheelTurns, wheelPixels } from '../../reader/gestures.js';

const types = (list) => list.map((g) => g.type);

test('a tap is told only once the time for a second one is over', () => {
  const g = new Gestures();
  assert.deepEqual(g.down(1, 100, 100, 0), []);
  assert.deepEqual(g.up(1, 102, 101, 50), []);
  assert.deepEqual(g.flush(50 + DOUBLE_TAP_MS), []);
  assert.deepEqual(g.flush(51 + DOUBLE_TAP_MS), [{ type: 'tap', x: 102, y: 101 }]);
  assert.deepEqual(g.flush(10000), [], 'told once');
});

test('two taps close in time and place are one double tap and no tap', () => {
  const g = new Gestures();
  g.down(1, 100, 100, 0);
  g.up(1, 100, 100, 40);
  assert.deepEqual(g.down(2, 110, 105, 200), []);
  assert.deepEqual(g.up(2, 110, 105, 240), [{ type: 'doubletap', x: 110, y: 105 }]);
  assert.deepEqual(g.flush(5000), []);
});

test('two taps far apart are two taps, the first told when the second comes down', () => {
  const g = new Gestures();
  g.down(1, 20, 100, 0);
  g.up(1, 20, 100, 40);
  assert.deepEqual(g.down(2, 370, 100, 100), []);
  assert.deepEqual(g.up(2, 370, 100, 140), [{ type: 'tap', x: 20, y: 100 }]);
  assert.deepEqual(g.flush(1000), [{ type: 'tap', x: 370, y: 100 }]);
});

test('a drag pans as it goes and is a swipe when it ends', () => {
  const g = new Gestures();
  g.down(1, 300, 400, 0);
  assert.deepEqual(g.move(1, 305, 400), [], 'inside the slop');
  assert.deepEqual(g.move(1, 250, 402), [{ type: 'pan', dx: -50, dy: 2 }]);
  assert.deepEqual(g.move(1, 100, 410), [{ type: 'pan', dx: -150, dy: 8 }]);
  assert.deepEqual(g.up(1, 60, 410, 200), [{ type: 'swipe', dx: -240, dy: 10 }]);
});

test('two fingers pinch: zoom by the change of their distance about their middle, and no swipe or tap after', () => {
  const g = new Gestures();
  g.down(1, 100, 400, 0);
  g.down(2, 200, 400, 10);
  const out = g.move(2, 300, 400);
  assert.equal(out[0].type, 'pinch');
  assert.equal(out[0].factor, 2);
  assert.deepEqual([out[0].cx, out[0].cy], [200, 400]);
  assert.deepEqual(out[1], { type: 'pan', dx: 50, dy: 0 });
  assert.deepEqual(g.up(2, 300, 400, 100), []);
  assert.deepEqual(types(g.move(1, 20, 400)), [], 'the finger left over does not drag');
  assert.deepEqual(g.up(1, 20, 400, 150), []);
  assert.deepEqual(g.flush(10000), []);
});

test('a cancelled pointer (the browser took the gesture) gives nothing', () => {
  const g = new Gestures();
  g.down(1, 100, 100, 0);
  g.move(1, 100, 300);
  assert.deepEqual(g.up(1, 100, 300, 100, true), []);
  assert.deepEqual(g.flush(10000), []);
});

describe('the wheel turns one page a notch, one a stream', () => {
  // Streams of [dy, ms after the one before, moved]; the turns they give.
  const notch = (gap = 500) => [100, gap, false];
  const cases = [
    ['one notch down', [notch()], ['next']],
    ['one notch up', [[-100, 500, false]], ['back']],
    ['notches a reading pace apart: a turn each', [notch(), notch(), notch()], ['next', 'next', 'next']],
    ['notches spun fast: one turn', [notch(), notch(30), notch(30), notch(30)], ['next']],
    ['a touchpad stream of small deltas with its momentum: one turn', Array.from({ length: 60 }, (_, k) => [Math.max(1, 20 - k / 3), 16, false]), ['next']],
    ['a nudge under the threshold: nothing', [[20, 500, false]], []],
    ['a stream that moved the page to its end does not also turn it', [[100, 500, true], [100, 50, false], [100, 50, false]], []],
    ['the next stream at the end does', [[100, 500, true], [100, 50, false], notch(WHEEL_PAUSE_MS + 1)], ['next']],
    ['a change of way starts over', [[40, 500, false], [-40, 20, false], [-40, 20, false]], ['back']],
  ];
  for (const [name, events, expected] of cases) {
    test(name, () => {
      const w = new WheelTurns();
      let t = 0;
      const turns = [];
      for (const [dy, gap, moved] of events) {
        t += gap;
        const turn = w.wheel(dy, t, moved);
        if (turn) turns.push(turn);
      }
      assert.deepEqual(turns, expected);
    });
  }

  test('lines and pages in pixels', () => {
    assert.deepEqual([wheelPixels(3, 1, 800), wheelPixels(1, 2, 800), wheelPixels(53, 0, 800)], [120, 800, 53]);
  });
});
