#pragma once
// Comic pages drawn in grey for the panel finder's tests: boxes, bordered
// panels with a little art, slanted shapes, balloons and screentone.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "panels/ink_grid.h"
#include "panels/rect.h"

namespace panelstest {

using panels::Rect;

struct Canvas {
  int width, height;
  std::vector<std::uint8_t> pixels;
  Rect clip;  // where drawing lands; the whole canvas unless set, as art stays in its panel

  Canvas(int w, int h, std::uint8_t paper = 255)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, paper), clip{0, 0, w, h} {}

  panels::GreyView view() const { return {pixels.data(), width, height, width}; }

  void dot(int x, int y, std::uint8_t v) {
    if (x >= clip.x && y >= clip.y && x < clip.right() && y < clip.bottom()) pixels[static_cast<std::size_t>(y) * width + x] = v;
  }

  void fill(const Rect& r, std::uint8_t v) {
    for (int y = r.y; y < r.bottom(); ++y)
      for (int x = r.x; x < r.right(); ++x) dot(x, y, v);
  }

  // A panel as printed: a black border `line` thick around white, with a
  // diagonal stroke and a patch of tone well inside it.
  void panel(const Rect& r, int line = 3) {
    fill(r, 0);
    fill({r.x + line, r.y + line, r.width - 2 * line, r.height - 2 * line}, 255);
    for (int k = r.width / 5; k < r.width * 4 / 5; ++k) dot(r.x + k, r.y + r.height / 5 + k * r.height / (2 * r.width), 30);
    tone({r.x + r.width / 2, r.y + r.height * 3 / 5, r.width / 3, r.height / 4});
  }

  // Dots of screentone every `pitch` pixels.
  void tone(const Rect& r, int pitch = 6, std::uint8_t v = 40) {
    for (int y = r.y; y < r.bottom(); y += pitch)
      for (int x = r.x + (y / pitch) % 2 * pitch / 2; x < r.right(); x += pitch) fill({x, y, 2, 2}, v);
  }

  // A filled polygon (convex or not), by the even-odd rule at pixel centres.
  void polygon(const std::vector<std::pair<double, double>>& pts, std::uint8_t v) {
    for (int y = 0; y < height; ++y) {
      const double cy = y + 0.5;
      std::vector<double> xs;
      for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto [x0, y0] = pts[i];
        const auto [x1, y1] = pts[(i + 1) % pts.size()];
        if ((y0 <= cy) != (y1 <= cy)) xs.push_back(x0 + (cy - y0) * (x1 - x0) / (y1 - y0));
      }
      std::sort(xs.begin(), xs.end());
      for (std::size_t i = 0; i + 1 < xs.size(); i += 2)
        for (int x = static_cast<int>(std::ceil(xs[i] - 0.5)); x + 0.5 < xs[i + 1]; ++x) dot(x, y, v);
    }
  }

  // A balloon: white inside a black outline `line` thick.
  void balloon(int cx, int cy, int rx, int ry, int line = 3) {
    for (int y = cy - ry; y <= cy + ry; ++y) {
      for (int x = cx - rx; x <= cx + rx; ++x) {
        const double d = std::hypot((x - cx) / static_cast<double>(rx), (y - cy) / static_cast<double>(ry));
        if (d <= 1.0) dot(x, y, d * std::min(rx, ry) >= std::min(rx, ry) - line ? 0 : 255);
      }
    }
  }

  // Letters: small dark blocks in lines, as lettering looks from afar.
  void words(const Rect& r, int size = 10) {
    for (int y = r.y; y + size <= r.bottom(); y += size * 2)
      for (int x = r.x; x + size <= r.right(); x += size + size / 2) fill({x, y, size, size}, 20);
  }

  void noise(unsigned seed) {
    std::mt19937 rng(seed);
    for (auto& p : pixels) p = static_cast<std::uint8_t>(rng() & 0xFF);
  }
};

// The box of a polygon.
inline Rect boxOf(const std::vector<std::pair<double, double>>& pts) {
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (const auto& [x, y] : pts) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  return {static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0), static_cast<int>(y1 - y0)};
}

}  // namespace panelstest
