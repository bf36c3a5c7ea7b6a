#include "panels/detect.h"

#include <algorithm>

#include "panels/reading_order.h"
#include "panels/shapes.h"

namespace panels {
namespace {

// About a quarter of a million cells: an A4 page at 300 dpi in cells of
// 6 x 6 pixels, where a gutter is still several cells wide.
constexpr int kCells = 250000;
// Shares of the page's shorter side, or of its area, in cells.
constexpr double kSpeck = 0.02;        // smaller both ways: dust, a dot of tone
constexpr double kPanelSide = 0.05;    // a panel is at least this wide and high
constexpr double kPanelArea = 0.01;
constexpr double kPanelSolid = 0.82;  // above a disc's pi / 4: a round figure is no panel
constexpr double kUnclearArea = 0.04;  // an open shape this large: no clear panels
constexpr double kLineGap = 0.04;     // lines of lettering this near are one block
constexpr double kAttachGap = 0.1;     // a word or a balloon this near joins its panel
// Boxes that share this much of the smaller one are one panel: art inside
// a border, two pieces of one picture.
constexpr double kSameShare = 0.35;

std::int64_t gap(const Rect& a, const Rect& b) {
  const int dx = std::max({0, b.x - a.right(), a.x - b.right()});
  const int dy = std::max({0, b.y - a.bottom(), a.y - b.bottom()});
  return std::max(dx, dy);
}

void mergeOverlapping(std::vector<Rect>& boxes) {
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < boxes.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const std::int64_t common = intersected(boxes[i], boxes[j]).area();
        if (common > kSameShare * std::min(boxes[i].area(), boxes[j].area())) {
          boxes[i] = united(boxes[i], boxes[j]);
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          merged = true;
          break;
        }
      }
    }
  }
}

// Joins boxes at most `within` cells apart, as the lines of a caption.
void joinNear(std::vector<Rect>& boxes, std::int64_t within) {
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < boxes.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (gap(boxes[i], boxes[j]) <= within) {
          boxes[i] = united(boxes[i], boxes[j]);
          boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
          joined = true;
          break;
        }
      }
    }
  }
}

}  // namespace

std::vector<Rect> findPanels(const GreyView& page, Direction direction) {
  const Rect whole{0, 0, page.width, page.height};
  if (page.width <= 0 || page.height <= 0) return {};
  const InkGrid grid = inkGrid(page, kCells);
  if (!grid.gutters) return {whole};

  const double side = std::min(grid.width, grid.height);
  const double area = static_cast<double>(grid.width) * grid.height;
  std::vector<Rect> boxes;
  std::vector<Rect> loose;  // words, balloons and bits of art outside a panel's box
  for (const Shape& s : shapesOf(grid)) {
    const Rect& b = s.box;
    if (b.width < kSpeck * side && b.height < kSpeck * side) continue;
    const bool panelSized = b.width >= kPanelSide * side && b.height >= kPanelSide * side &&
                            static_cast<double>(b.area()) >= kPanelArea * area;
    if (panelSized && s.solidity >= kPanelSolid) {
      boxes.push_back(b);
    } else if (static_cast<double>(b.area()) >= kUnclearArea * area) {
      return {whole};
    } else {
      loose.push_back(b);
    }
  }
  mergeOverlapping(boxes);
  if (boxes.size() < 2) return {whole};

  // What lies inside a panel's box is read with it already.
  std::erase_if(loose, [&](const Rect& l) {
    return std::any_of(boxes.begin(), boxes.end(), [&](const Rect& b) { return intersected(b, l).area() == l.area(); });
  });
  joinNear(loose, static_cast<std::int64_t>(kLineGap * side));
  std::vector<Rect> extra;
  for (const Rect& l : loose) {
    auto nearest = boxes.end();
    std::int64_t best = 0;
    for (auto it = boxes.begin(); it != boxes.end(); ++it) {
      const std::int64_t d = gap(*it, l);
      if (nearest == boxes.end() || d < best) {
        nearest = it;
        best = d;
      }
    }
    if (static_cast<double>(best) <= kAttachGap * side) {
      *nearest = united(*nearest, l);
    } else if (l.width >= kPanelSide * side || l.height >= kPanelSide * side) {
      // Narration far from any panel, as on a long strip: read on its own.
      extra.push_back(l);
    }
  }
  boxes.insert(boxes.end(), extra.begin(), extra.end());
  mergeOverlapping(boxes);
  if (boxes.size() < 2) return {whole};

  for (Rect& b : boxes) {
    const int s = grid.scale;
    b = intersected({b.x * s, b.y * s, b.width * s, b.height * s}, whole);
  }
  return inReadingOrder(std::move(boxes), direction);
}

}  // namespace panels
