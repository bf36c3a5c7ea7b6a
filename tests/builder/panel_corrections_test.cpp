// The author's panel file: what it sets, and a message naming the file and
// the line for every line it cannot take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builder/publish/panel_corrections.h"

namespace {

using builder::applyPanelCorrections;
using builder::parsePanelCorrections;
using panels::Rect;

// Every page starts with two panels stacked over its full height (1000 + 1036 = 2036), so a page
// cleared, replaced or left alone can be told apart.
std::vector<webpages::Page> threePages() {
  std::vector<webpages::Page> pages(3);
  for (auto& p : pages) {
    p.width = 1440;
    p.height = 2036;
    p.panels = {{0, 0, 1440, 1000}, {0, 1000, 1440, 1036}};
  }
  return pages;
}

TEST(PanelCorrections, SetPanelsInTheirOrderOrReadAPageWhole) {
  // Mixes what the format allows: a comment, an empty line, a CR LF ending, blanks around the page
  // number, and pages out of order.
  const auto parsed = parsePanelCorrections(
      "# corrections\n\n1: off\n3: 720,0,720,1000 0,0,720,1000\r\n  2 : 0,0,1440,2036\n", "p.txt");
  ASSERT_TRUE(parsed) << parsed.status().message();
  std::vector<webpages::Page> pages = threePages();
  ASSERT_TRUE(applyPanelCorrections(*parsed, pages, "p.txt"));
  EXPECT_TRUE(pages[0].panels.empty());
  EXPECT_TRUE(pages[1].panels.empty()) << "one panel is the whole page";
  // The right-hand panel was written first and stays first; sorting by position would swap the
  // two.
  EXPECT_EQ(pages[2].panels, (std::vector<Rect>{{720, 0, 720, 1000}, {0, 0, 720, 1000}}));
  EXPECT_TRUE(pages[2].panelsGiven);
  // The author's order stands in either direction.
  EXPECT_NE(webpages::pagesJson(pages, panels::Direction::LeftToRight).find("\"panels\":[[720,0,720,1000],[0,0,720,1000]]"),
            std::string::npos);
}

TEST(PanelCorrections, LinesItCannotTakeAreNamed) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"1 off\n", "p.txt:1: expected a page number from 1"},
      {"# a\n0: off\n", "p.txt:2: expected a page number from 1"},
      {"x: off\n", "p.txt:1: expected"},
      {"1:\n", "p.txt:1: give \"off\" or at least one panel"},
      {"1: 0,0,10\n", "p.txt:1: \"0,0,10\" is no panel"},
      {"1: 0,0,10,10,5\n", "\"0,0,10,10,5\" is no panel"},
      {"1: 0,0,10,10,\n", "\"0,0,10,10,\" is no panel"},
      {"1: 0,0,0,10\n", "is no panel"},
      {"1: -1,0,10,10\n", "is no panel"},
      {"1: 0,0,99999999999,10\n", "is no panel"},
      {"1: of\n", "\"of\" is no panel"},
  };
  for (const auto& c : cases) {
    const auto parsed = parsePanelCorrections(c.text, "p.txt");
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_NE(parsed.status().message().find(c.says), std::string::npos) << c.text << ": " << parsed.status().message();
  }
}

// The parser does not know the comic, so these texts parse and are refused only when applied to
// its pages.
TEST(PanelCorrections, APageOrPanelBeyondTheComicIsRefusedAndChangesNothing) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"1: off\n\n4: off\n", "p.txt:3: page 4 does not exist (the comic has 3 pages)"},
      {"2: 0,0,1441,10 0,10,10,10\n", "p.txt:1: a panel lies outside page 2's picture of 1440 x 2036 pixels"},
      {"3: 0,2000,10,37 0,0,10,10\n", "p.txt:1: a panel lies outside page 3's"},
  };
  for (const auto& c : cases) {
    const auto parsed = parsePanelCorrections(c.text, "p.txt");
    ASSERT_TRUE(parsed) << c.text;
    std::vector<webpages::Page> pages = threePages();
    const auto applied = applyPanelCorrections(*parsed, pages, "p.txt");
    ASSERT_FALSE(applied) << c.text;
    EXPECT_NE(applied.message().find(c.says), std::string::npos) << applied.message();
    // In the first case the valid "1: off" stands before the refused line, so page 1 keeps its
    // panels only if nothing is changed until every line has passed.
    EXPECT_EQ(pages[0].panels, threePages()[0].panels) << c.text;
  }
}

}  // namespace
