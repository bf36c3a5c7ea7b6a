#pragma once
// The connected pieces of ink on a page's grid, each with its box and how
// much of that box it fills together with what it encloses.

#include <cstdint>
#include <vector>

#include "panels/ink_grid.h"
#include "panels/rect.h"

namespace panels {

struct Shape {
  Rect box;                 // in cells
  std::int64_t cells = 0;   // ink cells of the piece itself
  // The share of the box that is ink or gutter shut in by ink: near 1 for
  // a panel (a border closes its white; a slanted edge leaves a sliver), far
  // less for a figure or a word standing on the gutter.
  double solidity = 0;
};

// The 8-connected pieces of ink of `grid`, in the order of their first cell
// (top to bottom, left to right).
std::vector<Shape> shapesOf(const InkGrid& grid);

}  // namespace panels
