#pragma once
// A panel's place on a page, in the page's pixels, and the way a comic is read.

#include <algorithm>
#include <cstdint>

namespace panels {

enum class Direction { RightToLeft, LeftToRight };

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  int right() const { return x + width; }
  int bottom() const { return y + height; }
  std::int64_t area() const { return std::int64_t{width} * height; }
  bool empty() const { return width <= 0 || height <= 0; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// The smallest rectangle holding both.
inline Rect united(const Rect& a, const Rect& b) {
  const int x = std::min(a.x, b.x);
  const int y = std::min(a.y, b.y);
  return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// The common part of both; empty when they do not meet.
inline Rect intersected(const Rect& a, const Rect& b) {
  const int x = std::max(a.x, b.x);
  const int y = std::max(a.y, b.y);
  const int r = std::min(a.right(), b.right());
  const int btm = std::min(a.bottom(), b.bottom());
  if (r <= x || btm <= y) return {};
  return {x, y, r - x, btm - y};
}

// Intersection over union: 1 for the same rectangle, 0 when apart.
inline double overlap(const Rect& a, const Rect& b) {
  const std::int64_t common = intersected(a, b).area();
  const std::int64_t all = a.area() + b.area() - common;
  return all > 0 ? static_cast<double>(common) / static_cast<double>(all) : 0.0;
}

}  // namespace panels
