#pragma once
// Finding a comic page's panels, for reading it panel by panel.

#include <vector>

#include "panels/ink_grid.h"
#include "panels/rect.h"

namespace panels {

// Made again when a cached result carries another number: raise it with
// every change to what findPanels gives.
inline constexpr int kDetectorVersion = 1;

// The panels of `page`, as rectangles in its pixels, in reading order. A
// panel is a closed piece of ink on the page's gutters: a bordered box with
// what it holds, or borderless art on white or black; panels a balloon or
// art joins across a gutter come as one, and a slanted gutter gives each
// side its enclosing rectangle. Where the page has no clear panels (no
// gutters, a figure on white, a single panel) the whole page is the one
// panel: a page is never cut where it is not sure.
std::vector<Rect> findPanels(const GreyView& page, Direction direction);

}  // namespace panels
