#pragma once
// A page reduced to a coarse grid of cells that hold ink or lie in a gutter.
// Panels are found on the grid, not on the page's own pixels: a page of
// 2480 x 3508 pixels becomes about a quarter of a million cells, which keeps
// finding them within a few milliseconds.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace panels {

// An 8-bit grey picture (0 black, 255 white), rows `stride` bytes apart.
struct GreyView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::ptrdiff_t stride = 0;
};

struct InkGrid {
  int width = 0;
  int height = 0;
  int scale = 1;                    // page pixels a cell is wide and high
  bool gutters = false;             // the page's margins are of one colour
  std::vector<std::uint8_t> ink;    // 1 where a cell holds anything but gutter

  bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};

// The grid of `page` with at most about `maxCells` cells. The gutter's
// colour is taken from the page's margins: white or black. A cell is ink
// when any of its pixels stands out from that colour, so a line one pixel
// thin still parts a panel from its gutter at any scale. When the margins
// are neither (art to the edge, a photograph, noise), `gutters` is false.
InkGrid inkGrid(const GreyView& page, int maxCells);

}  // namespace panels
