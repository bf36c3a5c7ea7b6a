#include "panels/ink_grid.h"

#include <algorithm>
#include <cmath>

namespace panels {
namespace {

// How far a pixel may stand from pure white or black and still be gutter:
// anti-aliasing and a scanner's faint noise, not a drawn line.
constexpr int kWhiteGutter = 200;
constexpr int kBlackGutter = 55;
// The share of the margin's cells that must be gutter for the page to have
// gutters at all.
constexpr double kMarginGutterShare = 0.5;

// One step of a 3 x 3 dilation (grow) or erosion (shrink) of the ink,
// done along rows and then along columns; outside the grid is gutter.
std::vector<std::uint8_t> spread(const std::vector<std::uint8_t>& in, int w, int h, bool grow) {
  const auto pick = [grow](std::uint8_t a, std::uint8_t b) { return grow ? std::max(a, b) : std::min(a, b); };
  std::vector<std::uint8_t> rows(in.size()), out(in.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t c = static_cast<std::size_t>(y) * w + x;
      std::uint8_t v = in[c];
      v = pick(v, x > 0 ? in[c - 1] : 0);
      v = pick(v, x + 1 < w ? in[c + 1] : 0);
      rows[c] = v;
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const std::size_t c = static_cast<std::size_t>(y) * w + x;
      std::uint8_t v = rows[c];
      v = pick(v, y > 0 ? rows[c - w] : 0);
      v = pick(v, y + 1 < h ? rows[c + w] : 0);
      out[c] = v;
    }
  }
  return out;
}

}  // namespace

InkGrid inkGrid(const GreyView& page, int maxCells) {
  InkGrid grid;
  if (page.width <= 0 || page.height <= 0 || maxCells <= 0) return grid;
  const double pixels = static_cast<double>(page.width) * page.height;
  grid.scale = std::max(1, static_cast<int>(std::ceil(std::sqrt(pixels / maxCells))));
  grid.width = (page.width + grid.scale - 1) / grid.scale;
  grid.height = (page.height + grid.scale - 1) / grid.scale;
  const std::size_t cells = static_cast<std::size_t>(grid.width) * grid.height;
  std::vector<std::uint8_t> darkest(cells, 255), lightest(cells, 0);
  for (int y = 0; y < page.height; ++y) {
    const std::uint8_t* row = page.pixels + static_cast<std::ptrdiff_t>(y) * page.stride;
    const std::size_t base = static_cast<std::size_t>(y / grid.scale) * grid.width;
    for (int cx = 0; cx < grid.width; ++cx) {
      const int x0 = cx * grid.scale, x1 = std::min(page.width, x0 + grid.scale);
      std::uint8_t lo = 255, hi = 0;
      for (int x = x0; x < x1; ++x) {
        lo = std::min(lo, row[x]);
        hi = std::max(hi, row[x]);
      }
      darkest[base + cx] = std::min(darkest[base + cx], lo);
      lightest[base + cx] = std::max(lightest[base + cx], hi);
    }
  }

  // The margin: the cells of the grid's outer ring.
  int white = 0, black = 0, ring = 0;
  const auto count = [&](int x, int y) {
    const std::size_t c = static_cast<std::size_t>(y) * grid.width + x;
    ++ring;
    if (darkest[c] >= kWhiteGutter) ++white;
    if (lightest[c] <= kBlackGutter) ++black;
  };
  for (int x = 0; x < grid.width; ++x) {
    count(x, 0);
    if (grid.height > 1) count(x, grid.height - 1);
  }
  for (int y = 1; y + 1 < grid.height; ++y) {
    count(0, y);
    if (grid.width > 1) count(grid.width - 1, y);
  }
  const bool onWhite = white >= black;
  grid.gutters = std::max(white, black) >= kMarginGutterShare * ring;
  grid.ink.resize(cells);
  for (std::size_t c = 0; c < cells; ++c) {
    grid.ink[c] = onWhite ? darkest[c] < kWhiteGutter : lightest[c] > kBlackGutter;
  }
  // A closing joins the dots of screentone and the strokes of loose art
  // into the areas they cover; a gutter wider than two cells stays open.
  grid.ink = spread(spread(grid.ink, grid.width, grid.height, true), grid.width, grid.height, false);
  return grid;
}

}  // namespace panels
