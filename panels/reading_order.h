#pragma once
// The order a reader takes a page's panels in.

#include <vector>

#include "panels/rect.h"

namespace panels {

// `panels` in reading order. The page is cut where no panel crosses: first
// across (rows, top to bottom), then down (columns, right to left for a
// right-to-left comic), each part again in the same way. So a tall panel
// beside a column of small ones comes before or after the whole column, as
// a reader takes them. Boxes of panels parted by a slanted gutter overlap a
// little and still count as apart. Where no cut is left, top to bottom.
std::vector<Rect> inReadingOrder(std::vector<Rect> panels, Direction direction);

}  // namespace panels
