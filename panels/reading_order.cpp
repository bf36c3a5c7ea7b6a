#include "panels/reading_order.h"

#include <algorithm>

namespace panels {
namespace {

// How far two boxes on either side of a cut may overlap, as a share of the
// smaller one's extent across the cut: a slanted gutter's lean.
constexpr double kSlant = 0.25;

struct Span {
  int (*start)(const Rect&);
  int (*end)(const Rect&);
};
const Span kAcross{[](const Rect& r) { return r.y; }, [](const Rect& r) { return r.bottom(); }};
const Span kDown{[](const Rect& r) { return r.x; }, [](const Rect& r) { return r.right(); }};

// `panels` in groups that a line along `span` parts, in the order of `span`.
std::vector<std::vector<Rect>> cut(std::vector<Rect> panels, const Span& span) {
  std::sort(panels.begin(), panels.end(),
            [&](const Rect& a, const Rect& b) { return span.start(a) < span.start(b); });
  std::vector<std::vector<Rect>> groups;
  int reach = 0;
  int shortest = 0;
  for (const Rect& r : panels) {
    const int extent = span.end(r) - span.start(r);
    if (!groups.empty()) {
      const int lean = static_cast<int>(kSlant * std::min(shortest, extent));
      if (span.start(r) < reach - lean) {
        groups.back().push_back(r);
        reach = std::max(reach, span.end(r));
        shortest = std::min(shortest, extent);
        continue;
      }
    }
    groups.push_back({r});
    reach = span.end(r);
    shortest = extent;
  }
  return groups;
}

void order(std::vector<Rect> panels, Direction direction, std::vector<Rect>& out) {
  if (panels.size() <= 1) {
    out.insert(out.end(), panels.begin(), panels.end());
    return;
  }
  auto rows = cut(panels, kAcross);
  if (rows.size() > 1) {
    for (auto& row : rows) order(std::move(row), direction, out);
    return;
  }
  auto columns = cut(panels, kDown);
  if (columns.size() > 1) {
    if (direction == Direction::RightToLeft) std::reverse(columns.begin(), columns.end());
    for (auto& column : columns) order(std::move(column), direction, out);
    return;
  }
  std::sort(panels.begin(), panels.end(), [&](const Rect& a, const Rect& b) {
    if (a.y != b.y) return a.y < b.y;
    return direction == Direction::RightToLeft ? a.right() > b.right() : a.x < b.x;
  });
  out.insert(out.end(), panels.begin(), panels.end());
}

}  // namespace

std::vector<Rect> inReadingOrder(std::vector<Rect> panels, Direction direction) {
  std::vector<Rect> out;
  out.reserve(panels.size());
  order(std::move(panels), direction, out);
  return out;
}

}  // namespace panels
