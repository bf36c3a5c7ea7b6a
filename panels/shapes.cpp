/*
 * Finds the pieces of ink with two flood fills over arrays that hold the grid row by row. The
 * first marks the gutter that can be reached from the grid's edge. What it leaves, ink or enclosed
 * gutter, goes into a table of sums, so the filled share of a box costs four lookups. The second
 * fill gathers a piece's cells and bounding box, and the table then gives its solidity. Both fills
 * use a list of cells to visit instead of recursion, so a large area cannot exhaust the call
 * stack.
 */
#include "panels/shapes.h"

#include <vector>

namespace panels {
namespace {

// Gutter cells joined to the grid's edge: the open gutter, as opposed to
// the white inside a panel's border or a balloon.
std::vector<std::uint8_t> openGutter(const InkGrid& g) {
  std::vector<std::uint8_t> open(g.ink.size(), 0);
  std::vector<int> todo;
  // Marks a cell as it is pushed, not as it is popped, so none enters the list twice. It does no
  // range check: x and y must lie inside the grid.
  const auto seed = [&](int x, int y) {
    const int c = y * g.width + x;
    if (!g.ink[c] && !open[c]) {
      open[c] = 1;
      todo.push_back(c);
    }
  };
  for (int x = 0; x < g.width; ++x) {
    seed(x, 0);
    seed(x, g.height - 1);
  }
  for (int y = 0; y < g.height; ++y) {
    seed(0, y);
    seed(g.width - 1, y);
  }
  // Gutter spreads through the four sides while ink joins at corners too, so a diagonal line of
  // ink one cell thick still holds the gutter back.
  while (!todo.empty()) {
    const int c = todo.back();
    todo.pop_back();
    const int x = c % g.width, y = c / g.width;
    if (x > 0) seed(x - 1, y);
    if (x + 1 < g.width) seed(x + 1, y);
    if (y > 0) seed(x, y - 1);
    if (y + 1 < g.height) seed(x, y + 1);
  }
  return open;
}

}  // namespace

std::vector<Shape> shapesOf(const InkGrid& g) {
  std::vector<Shape> shapes;
  if (g.width <= 0 || g.height <= 0) return shapes;
  const std::vector<std::uint8_t> open = openGutter(g);
  // Summed counts of closed cells (ink or shut-in gutter), for any box at once.
  const int w1 = g.width + 1;
  // One extra row and column of zeros, so a box touching the top or left edge needs no special
  // case.
  std::vector<std::int64_t> closed(static_cast<std::size_t>(w1) * (g.height + 1), 0);
  for (int y = 0; y < g.height; ++y) {
    std::int64_t run = 0;
    for (int x = 0; x < g.width; ++x) {
      run += open[y * g.width + x] ? 0 : 1;
      closed[(y + 1) * w1 + x + 1] = closed[y * w1 + x + 1] + run;
    }
  }
  const auto closedIn = [&](const Rect& r) {
    return closed[r.bottom() * w1 + r.right()] - closed[r.y * w1 + r.right()] -
           closed[r.bottom() * w1 + r.x] + closed[r.y * w1 + r.x];
  };

  std::vector<std::uint8_t> seen(g.ink.size(), 0);
  std::vector<int> todo;
  for (int start = 0; start < static_cast<int>(g.ink.size()); ++start) {
    if (!g.ink[start] || seen[start]) continue;
    int x0 = start % g.width, y0 = start / g.width, x1 = x0, y1 = y0;
    std::int64_t cells = 0;
    seen[start] = 1;
    todo.push_back(start);
    while (!todo.empty()) {
      const int c = todo.back();
      todo.pop_back();
      ++cells;
      const int x = c % g.width, y = c / g.width;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
      for (int dy = -1; dy <= 1; ++dy) {
        const int ny = y + dy;
        if (ny < 0 || ny >= g.height) continue;
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx;
          if (nx < 0 || nx >= g.width) continue;
          const int n = ny * g.width + nx;
          if (g.ink[n] && !seen[n]) {
            seen[n] = 1;
            todo.push_back(n);
          }
        }
      }
    }
    Shape s;
    // x1 and y1 are inside the piece, hence the + 1: a single cell gives a 1 x 1 box, and the
    // division below never meets a zero area.
    s.box = {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    s.cells = cells;
    // A closed ring 5 cells wide and high has 16 ink cells and shuts in 9, so its solidity is 25 /
    // 25 = 1.
    s.solidity = static_cast<double>(closedIn(s.box)) / static_cast<double>(s.box.area());
    shapes.push_back(s);
  }
  return shapes;
}

}  // namespace panels
