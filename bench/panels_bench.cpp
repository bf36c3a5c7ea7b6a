// panels_bench [PAGES] [SEED]
// The panel finder on generated manga pages whose panels are known: grids
// of bordered panels, borderless art on white, black gutters, a tall panel
// beside a column, slanted gutters; each with figures, screentone and
// balloons of lettering. Each page is drawn at 1240 x 1754 and scaled to the
// small picture's 720 px width (the publish looks there), then the panels
// found are matched with the known ones: a page is right when it has as
// many panels as drawn, each in reading order covering its own with an
// intersection over union of at least 0.8. Prints the share of pages right
// for each kind of layout and the time per page.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "panels/detect.h"
#include "panels/reading_order.h"
#include "../tests/panels/page_canvas.h"

using panels::Rect;
using panelstest::Canvas;

namespace {

constexpr int kWidth = 1240, kHeight = 1754, kSmallWidth = 720;

enum Kind { kGrid, kBorderless, kBlack, kNested, kSlanted, kKinds };
const char* const kNames[kKinds] = {"bordered grid", "borderless on white", "black gutters", "tall beside a column",
                                    "slanted gutter"};

struct Page {
  Canvas canvas{kWidth, kHeight};
  std::vector<Rect> truth;  // in reading order, right to left
};

int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

// Figures, tone and a balloon of lettering, well inside `r`.
void art(Canvas& c, const Rect& r, std::mt19937& rng, bool onBlack) {
  const Rect whole = c.clip;
  c.clip = r;
  const int figures = pick(rng, 1, 3);
  if (pick(rng, 0, 1)) c.tone({r.x + r.width / 8, r.y + r.height / 2, r.width * 3 / 4, r.height / 3}, pick(rng, 5, 8));
  for (int f = 0; f < figures; ++f) {
    const int cx = r.x + pick(rng, r.width / 4, r.width * 3 / 4);
    const int cy = r.y + pick(rng, r.height / 2, r.height * 3 / 4);
    const int s = std::max(12, std::min(r.width, r.height) / pick(rng, 5, 8));
    c.balloon(cx, cy + s, s, s * 3 / 2, 3);
    c.balloon(cx, cy - s / 2, s * 3 / 4, s * 3 / 4, 2);
    c.fill({cx - s * 3 / 4, cy - s * 5 / 4, s * 3 / 2, s / 2}, 20);
  }
  (void)onBlack;
  if (r.width > 160 && r.height > 140) {
    const int bw = r.width / 3, bh = std::max(40, r.height / 6);
    const int bx = r.x + pick(rng, 12 + bw / 2, r.width - 12 - bw / 2), by = r.y + 16 + bh / 2;
    c.balloon(bx, by, bw / 2, bh / 2, 3);
    c.words({bx - bw / 4, by - bh / 5, bw / 2, bh / 2}, 7);
  }
  c.clip = whole;
}

void panel(Canvas& c, const Rect& r, Kind kind, std::mt19937& rng) {
  if (kind == kBorderless) {
    c.fill(r, static_cast<std::uint8_t>(pick(rng, 150, 200)));
    c.fill({r.x, r.bottom() - r.height / 4, r.width, r.height / 4}, 110);
  } else if (kind == kBlack) {
    c.fill(r, 240);
  } else {
    c.panel(r, pick(rng, 3, 6));
  }
  art(c, {r.x + 8, r.y + 8, r.width - 16, r.height - 16}, rng, kind == kBlack);
}

// Rows of panels, each row 1 to 3 panels, right to left in the truth.
Page rowsPage(Kind kind, std::mt19937& rng) {
  Page page;
  if (kind == kBlack) page.canvas = Canvas(kWidth, kHeight, 0);
  const int margin = pick(rng, 50, 90), gutter = pick(rng, 18, 40);
  const int rows = pick(rng, 2, 4);
  int y = margin;
  const int rowSpace = kHeight - 2 * margin - (rows - 1) * gutter;
  for (int r = 0; r < rows; ++r) {
    const int h = r + 1 == rows ? kHeight - margin - y : rowSpace / rows + pick(rng, -rowSpace / 12, rowSpace / 12);
    const int cols = pick(rng, 1, 3);
    std::vector<Rect> row;
    int x = margin;
    const int colSpace = kWidth - 2 * margin - (cols - 1) * gutter;
    for (int k = 0; k < cols; ++k) {
      const int w = k + 1 == cols ? kWidth - margin - x : colSpace / cols + pick(rng, -colSpace / 10, colSpace / 10);
      row.push_back({x, y, w, h});
      x += w + gutter;
    }
    for (const Rect& p : row) panel(page.canvas, p, kind, rng);
    page.truth.insert(page.truth.end(), row.rbegin(), row.rend());
    y += h + gutter;
  }
  return page;
}

// A wide panel, then a tall one on one side of a column of two.
Page nestedPage(std::mt19937& rng) {
  Page page;
  const int m = pick(rng, 50, 90), g = pick(rng, 18, 40);
  const int topH = pick(rng, 350, 550);
  const Rect wide{m, m, kWidth - 2 * m, topH};
  const int y = m + topH + g, h = kHeight - m - y;
  const int tallW = pick(rng, 400, 600);
  const bool tallRight = pick(rng, 0, 1);
  const Rect tall{tallRight ? kWidth - m - tallW : m, y, tallW, h};
  const int colX = tallRight ? m : m + tallW + g, colW = kWidth - 2 * m - tallW - g;
  const int upperH = (h - g) / 2 + pick(rng, -80, 80);
  const Rect upper{colX, y, colW, upperH}, lower{colX, y + upperH + g, colW, h - upperH - g};
  for (const Rect& r : {wide, tall, upper, lower}) panel(page.canvas, r, kGrid, rng);
  page.truth = tallRight ? std::vector<Rect>{wide, tall, upper, lower} : std::vector<Rect>{wide, upper, lower, tall};
  return page;
}

// Rows of two panels parted by a slanted gutter.
Page slantedPage(std::mt19937& rng) {
  Page page;
  const int m = pick(rng, 50, 90), g = pick(rng, 22, 40);
  const int rows = pick(rng, 2, 3);
  const int rowH = (kHeight - 2 * m - (rows - 1) * g) / rows;
  for (int r = 0; r < rows; ++r) {
    const double y0 = m + r * (rowH + g), y1 = y0 + rowH;
    const double mid = kWidth / 2.0 + pick(rng, -150, 150), lean = pick(rng, -90, 90);
    const std::vector<std::pair<double, double>> left{{m, y0}, {mid - g / 2.0 + lean, y0}, {mid - g / 2.0 - lean, y1}, {m, y1}};
    const std::vector<std::pair<double, double>> right{{mid + g / 2.0 + lean, y0}, {kWidth - m, y0}, {kWidth - m, y1}, {mid + g / 2.0 - lean, y1}};
    page.canvas.polygon(left, 0);
    page.canvas.polygon(right, 0);
    auto inset = [](std::vector<std::pair<double, double>> pts, double d, double cx) {
      for (auto& [x, y] : pts) x += x < cx ? d : -d;
      return pts;
    };
    std::vector<std::pair<double, double>> li = inset(left, 4, (m + mid) / 2), ri = inset(right, 4, (mid + kWidth - m) / 2);
    li[0].second += 4; li[1].second += 4; li[2].second -= 4; li[3].second -= 4;
    ri[0].second += 4; ri[1].second += 4; ri[2].second -= 4; ri[3].second -= 4;
    page.canvas.polygon(li, 255);
    page.canvas.polygon(ri, 255);
    const Rect lb = panelstest::boxOf(left), rb = panelstest::boxOf(right);
    art(page.canvas, {lb.x + 100, lb.y + 10, lb.width - 200, lb.height - 20}, rng, false);
    art(page.canvas, {rb.x + 100, rb.y + 10, rb.width - 200, rb.height - 20}, rng, false);
    page.truth.push_back(rb);
    page.truth.push_back(lb);
  }
  return page;
}

// The page scaled down by area to the small picture's width.
Canvas small(const Canvas& c) {
  const int w = kSmallWidth, h = static_cast<int>(static_cast<long>(c.height) * w / c.width);
  Canvas out(w, h);
  for (int y = 0; y < h; ++y) {
    const int y0 = y * c.height / h, y1 = std::max(y0 + 1, (y + 1) * c.height / h);
    for (int x = 0; x < w; ++x) {
      const int x0 = x * c.width / w, x1 = std::max(x0 + 1, (x + 1) * c.width / w);
      long sum = 0;
      for (int yy = y0; yy < y1; ++yy)
        for (int xx = x0; xx < x1; ++xx) sum += c.pixels[static_cast<std::size_t>(yy) * c.width + xx];
      out.pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(sum / ((y1 - y0) * (x1 - x0)));
    }
  }
  return out;
}

bool matches(const std::vector<Rect>& found, const std::vector<Rect>& truth, double scale) {
  if (found.size() != truth.size()) return false;
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const Rect& t = truth[i];
    const Rect s{static_cast<int>(t.x * scale), static_cast<int>(t.y * scale), static_cast<int>(t.width * scale),
                 static_cast<int>(t.height * scale)};
    if (panels::overlap(found[i], s) < 0.8) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int pages = argc > 1 ? std::atoi(argv[1]) : 200;
  std::mt19937 rng(argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 20261218u);
  int right[kKinds] = {}, total[kKinds] = {};
  std::vector<double> ms;
  for (int i = 0; i < pages; ++i) {
    const Kind kind = static_cast<Kind>(i % kKinds);
    Page page = kind == kNested ? nestedPage(rng) : kind == kSlanted ? slantedPage(rng) : rowsPage(kind, rng);
    const Canvas picture = small(page.canvas);
    const auto start = std::chrono::steady_clock::now();
    const std::vector<Rect> found = panels::findPanels(picture.view(), panels::Direction::RightToLeft);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    ++total[kind];
    if (matches(found, page.truth, static_cast<double>(kSmallWidth) / kWidth)) {
      ++right[kind];
    } else if (std::getenv("PANELS_BENCH_SHOW")) {
      std::printf("page %d (%s): found", i, kNames[kind]);
      for (const Rect& r : found) std::printf(" %d,%d,%d,%d", r.x, r.y, r.width, r.height);
      std::printf("; drawn");
      const double s = static_cast<double>(kSmallWidth) / kWidth;
      for (const Rect& r : page.truth) std::printf(" %d,%d,%d,%d", int(r.x * s), int(r.y * s), int(r.width * s), int(r.height * s));
      std::printf("\n");
    }
  }
  int allRight = 0;
  std::printf("%d generated pages, found on their %d-px small pictures\n", pages, kSmallWidth);
  for (int k = 0; k < kKinds; ++k) {
    allRight += right[k];
    std::printf("  %-22s %3d of %3d right (%.0f %%)\n", kNames[k], right[k], total[k], 100.0 * right[k] / std::max(1, total[k]));
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double v : ms) sum += v;
  std::printf("  all                    %3d of %3d right (%.1f %%)\n", allRight, pages, 100.0 * allRight / pages);
  std::printf("time a page: median %.2f ms, 95th percentile %.2f ms, mean %.2f ms; 110 pages %.0f ms on one core\n",
              ms[ms.size() / 2], ms[ms.size() * 95 / 100], sum / ms.size(), 110 * sum / ms.size());
  return 0;
}
