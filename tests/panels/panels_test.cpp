// The panel finder on small drawn pages whose panels are known: each panel
// found must cover its known box (intersection over union), in the order a
// reader takes them in either direction; where a page has no clear panels,
// the page is the one panel.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "page_canvas.h"
#include "panels/detect.h"
#include "panels/reading_order.h"

namespace {

using panels::Direction;
using panels::Rect;
using panelstest::boxOf;
using panelstest::Canvas;

struct Page {
  Canvas canvas;
  std::vector<Rect> rtl;  // the panels in right-to-left reading order
  std::vector<Rect> ltr;
};

std::string show(const std::vector<Rect>& rs) {
  std::string s;
  for (const Rect& r : rs) s += "(" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) + ") ";
  return s;
}

void expectPanels(const std::vector<Rect>& got, const std::vector<Rect>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what << ": found " << show(got) << "; want " << show(want);
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_GE(panels::overlap(got[i], want[i]), 0.9) << what << ", panel " << i + 1 << ": found " << show(got) << "; want " << show(want);
  }
}

Page whole(Canvas c) {
  const Rect page{0, 0, c.width, c.height};
  return {std::move(c), {page}, {page}};
}

// 3 rows of 2 bordered panels on an A4-shaped page.
Page borderedGrid() {
  Canvas c(600, 850);
  std::vector<Rect> rows[3];
  for (int r = 0; r < 3; ++r) {
    for (int k = 0; k < 2; ++k) {
      const Rect p{30 + k * 280, 30 + r * 265, 260, 245};
      c.panel(p);
      rows[r].push_back(p);
    }
  }
  Page page{std::move(c), {}, {}};
  for (auto& row : rows) {
    page.ltr.insert(page.ltr.end(), row.begin(), row.end());
    page.rtl.insert(page.rtl.end(), row.rbegin(), row.rend());
  }
  return page;
}

// Grey art without borders on white: one wide panel over two.
Page borderlessOnWhite() {
  Canvas c(600, 850);
  const Rect top{30, 30, 540, 380}, left{30, 440, 250, 380}, right{310, 440, 260, 380};
  for (const Rect& r : {top, left, right}) {
    c.fill(r, 170);
    c.fill({r.x + 20, r.y + 40, r.width / 2, 8}, 20);
  }
  return {std::move(c), {top, right, left}, {top, left, right}};
}

// Light panels on a black page, with dark art touching their edges.
Page blackGutters() {
  Canvas c(600, 850, 0);
  const Rect a{25, 25, 550, 250}, b{25, 300, 260, 525}, d{310, 300, 265, 250}, e{310, 575, 265, 250};
  for (const Rect& r : {a, b, d, e}) {
    c.fill(r, 235);
    c.fill({r.x, r.y + r.height / 2, r.width / 2, 6}, 10);
  }
  // Right to left: the wide one, the column on the right, then the tall left one.
  return {std::move(c), {a, d, e, b}, {a, b, d, e}};
}

// A balloon across the gutter between the two top panels joins them: the
// balloon is never cut.
Page balloonAcrossGutter() {
  Canvas c(600, 850);
  const Rect tl{30, 30, 260, 380}, tr{310, 30, 260, 380}, bl{30, 440, 260, 380}, br{310, 440, 260, 380};
  for (const Rect& r : {tl, tr, bl, br}) c.panel(r);
  c.balloon(300, 120, 60, 40);
  c.words({270, 105, 60, 30}, 6);
  const Rect top = panels::united(tl, tr);
  return {std::move(c), {top, br, bl}, {top, bl, br}};
}

// A slanted gutter between two borderless panels: each comes as its
// enclosing rectangle, and the two overlap a little.
Page slantedGutter() {
  Canvas c(600, 850);
  const std::vector<std::pair<double, double>> left{{30, 30}, {290, 30}, {250, 420}, {30, 420}};
  const std::vector<std::pair<double, double>> right{{315, 30}, {570, 30}, {570, 420}, {275, 420}};
  c.polygon(left, 150);
  c.polygon(right, 150);
  const Rect bottom{30, 450, 540, 370};
  c.panel(bottom);
  return {std::move(c), {boxOf(right), boxOf(left), bottom}, {boxOf(left), boxOf(right), bottom}};
}

// A tall panel beside a column of two: a reader takes the tall one and the
// column each whole.
Page nested() {
  Canvas c(600, 850);
  const Rect wide{30, 30, 540, 270}, tall{320, 320, 250, 500}, upper{30, 320, 270, 240}, lower{30, 580, 270, 240};
  for (const Rect& r : {wide, tall, upper, lower}) c.panel(r);
  return {std::move(c), {wide, tall, upper, lower}, {wide, upper, lower, tall}};
}

// A spread of two pages whose rows do not line up: the right page first.
Page spread() {
  Canvas c(1200, 850);
  std::vector<Rect> leftPage, rightPage;
  for (int r = 0; r < 2; ++r) leftPage.push_back({30, 30 + r * 400, 540, 380});
  for (int r = 0; r < 3; ++r) rightPage.push_back({630, 30 + r * 265, 540, 245});
  for (const Rect& r : leftPage) c.panel(r);
  for (const Rect& r : rightPage) c.panel(r);
  Page page{std::move(c), rightPage, leftPage};
  page.rtl.insert(page.rtl.end(), leftPage.begin(), leftPage.end());
  page.ltr.insert(page.ltr.end(), rightPage.begin(), rightPage.end());
  return page;
}

// A tall strip: panels down it, with narration on the white between them
// taken with the panel it is near.
Page tallStrip() {
  Canvas c(400, 3040);
  std::vector<Rect> down;
  for (int k = 0; k < 4; ++k) {
    const Rect p{20, 40 + k * 800, 360, 560};
    c.fill(p, 120);
    c.fill({p.x + 30, p.y + 30, 100, 100}, 240);
    down.push_back(p);
  }
  c.words({60, 630, 200, 30}, 8);
  down[0] = panels::united(down[0], {60, 630, 196, 24});
  // Lines far from both panels around them are read on their own.
  c.words({100, 1490, 240, 40}, 12);
  down.insert(down.begin() + 2, Rect{100, 1490, 228, 36});
  return {std::move(c), down, down};
}

Page onePanel() {
  Canvas c(600, 850);
  c.panel({40, 40, 520, 770});
  return whole(std::move(c));
}

// A title banner: lettering on white.
Page banner() {
  Canvas c(1200, 320);
  c.words({100, 100, 1000, 120}, 40);
  return whole(std::move(c));
}

// Two round figures on white: shapes, not panels.
Page figuresOnWhite() {
  Canvas c(600, 850);
  c.balloon(180, 300, 150, 200, 200);
  c.balloon(420, 600, 140, 180, 200);
  return whole(std::move(c));
}

Page noisePage() {
  Canvas c(600, 850);
  c.noise(7);
  return whole(std::move(c));
}

// A photograph: light and shade to every edge.
Page photograph() {
  Canvas c(600, 850);
  for (int y = 0; y < c.height; ++y)
    for (int x = 0; x < c.width; ++x) c.dot(x, y, static_cast<std::uint8_t>(60 + (x * 3 + y * 2) % 140));
  return whole(std::move(c));
}

// Panels of borderless screentone: the dots are one area each.
Page borderlessTone() {
  Canvas c(600, 850);
  const Rect top{30, 30, 540, 390}, bottom{30, 450, 540, 370};
  c.tone(top);
  c.tone(bottom, 5);
  return {std::move(c), {top, bottom}, {top, bottom}};
}

struct Case {
  const char* name;
  std::function<Page()> make;
};

const Case kCases[] = {
    {"bordered grid", borderedGrid},
    {"borderless on white", borderlessOnWhite},
    {"black gutters", blackGutters},
    {"a balloon across a gutter", balloonAcrossGutter},
    {"a slanted gutter", slantedGutter},
    {"a tall panel beside a column", nested},
    {"a spread", spread},
    {"a tall strip", tallStrip},
    {"borderless screentone", borderlessTone},
    {"a one-panel page", onePanel},
    {"a title banner", banner},
    {"figures on white", figuresOnWhite},
    {"noise", noisePage},
    {"a photograph", photograph},
};

TEST(FindPanels, KnownPagesInBothDirections) {
  for (const Case& c : kCases) {
    const Page page = c.make();
    expectPanels(panels::findPanels(page.canvas.view(), Direction::RightToLeft), page.rtl, std::string(c.name) + ", right to left");
    expectPanels(panels::findPanels(page.canvas.view(), Direction::LeftToRight), page.ltr, std::string(c.name) + ", left to right");
  }
}

TEST(FindPanels, ABalloonIsNeverCut) {
  const Page page = balloonAcrossGutter();
  const Rect balloon{240, 80, 121, 81};
  int holding = 0;
  for (const Rect& r : panels::findPanels(page.canvas.view(), Direction::RightToLeft)) {
    const std::int64_t inside = panels::intersected(r, balloon).area();
    EXPECT_TRUE(inside == 0 || inside == balloon.area()) << "a panel cuts the balloon: " << show({r});
    if (inside == balloon.area()) ++holding;
  }
  EXPECT_GE(holding, 1);
}

TEST(FindPanels, NoPageNoPanels) {
  EXPECT_TRUE(panels::findPanels({}, Direction::RightToLeft).empty());
}

// The order alone, on boxes: rows top to bottom, and a row's boxes in the
// comic's direction, whatever order they come in.
TEST(ReadingOrder, RowsThenTheComicsDirection) {
  const Rect a{0, 0, 100, 100}, b{110, 0, 100, 100}, c{0, 110, 210, 100};
  EXPECT_EQ(panels::inReadingOrder({c, a, b}, Direction::RightToLeft), (std::vector<Rect>{b, a, c}));
  EXPECT_EQ(panels::inReadingOrder({c, b, a}, Direction::LeftToRight), (std::vector<Rect>{a, b, c}));
}

}  // namespace
