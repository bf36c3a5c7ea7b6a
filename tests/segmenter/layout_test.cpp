// Classification, first positions, measuring and the scripts of a segment.
#include <gtest/gtest.h>

#include <sstream>

#include "segmenter/frame_layout.h"
#include "segmenter/scripts.h"
#include "support/temp_dir.h"
#include "swf/action/compiler.h"
#include "swf/reader.h"

namespace {

// The rows sit on both sides of the limits. At 247 by 247 there is no effect, at 248 by 248 the
// effect is 1, and one more pixel each way gives -1. Width settles some close calls: 247 by 248
// gives 1, but 240 by 248 gives 2.
TEST(Layout, EffectTypes) {
  struct Case {
    int w, h, effect;
  };
  const Case cases[] = {{240, 240, 0}, {247, 247, 0}, {200, 150, 0}, {248, 248, 1},  {480, 200, 1},
                        {600, 248, 1}, {245, 1000, 1}, {240, 500, 2}, {100, 300, 2}, {249, 249, -1},
                        {300, 1000, -1}, {247, 248, 1}, {240, 248, 2}, {248, 247, 1}, {1, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(segmenter::getEffectType(c.w, c.h), c.effect) << c.w << " x " << c.h;
}

// Up to 240 a side is centred, with the half cut off: 200 gives (240 - 200) / 2 = 20 and 239 gives
// 0. Beyond that the two differ: a wide picture starts with its right edge at 240, so 480 gives
// -240, while a tall one starts at 0.
TEST(Layout, FirstPositions) {
  struct Case {
    int w, h, x, y;
  };
  const Case cases[] = {{200, 150, 20, 45}, {239, 239, 0, 0},    {240, 240, 0, 0},   {245, 245, -5, 0},
                        {480, 200, -240, 20}, {240, 500, 0, 0}, {238, 238, 1, 1}, {250, 241, -10, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(segmenter::getFirstHorizontalPosition(c.w), c.x) << c.w;
    EXPECT_EQ(segmenter::getFirstVerticalPosition(c.h), c.y) << c.h;
  }
}

TEST(Layout, PngSizeReadsBytesSixteenToTwentyThree) {
  testsupport::TempDir dir;
  std::vector<std::uint8_t> bytes(64, 0);
  // The size is read with the high byte first: 0x01e0 is 256 + 224 = 480. The bytes before it stay
  // zero, so success here does not depend on a PNG signature.
  bytes[16] = 0x00, bytes[17] = 0x00, bytes[18] = 0x01, bytes[19] = 0xe0;  // 480
  bytes[20] = 0xff, bytes[21] = 0xff, bytes[22] = 0xff, bytes[23] = 0xff;  // -1, whatever the content
  testsupport::writeBytes(dir / "x.png", bytes);
  int w = 0, h = 0;
  std::ostringstream out;
  EXPECT_EQ(segmenter::getPngSize(dir / "x.png", "x.png", &w, &h, out), 0);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, -1);
  EXPECT_EQ(out.str(), "file:x.png width:480 height:-1\n");

  // One byte under 64 is already too short, although the size itself ends at byte 23.
  bytes.resize(63);
  testsupport::writeBytes(dir / "short.png", bytes);
  std::ostringstream shortOut;
  EXPECT_EQ(segmenter::getPngSize(dir / "short.png", "short.png", &w, &h, shortOut), -1);
  EXPECT_EQ(shortOut.str(), "can not read png buffer\n");

  std::ostringstream missing;
  EXPECT_EQ(segmenter::getPngSize(dir / "none.png", "none.png", &w, &h, missing), -1);
  EXPECT_EQ(missing.str(), "getPngSize:can not open none.png...\n");
}

// Two words, none and nolink, stand for no link and become empty text. Other values pass through
// unchanged, with no extension added or removed.
TEST(Scripts, LinkText) {
  EXPECT_EQ(segmenter::linkText("none"), "");
  EXPECT_EQ(segmenter::linkText("nolink"), "");
  EXPECT_EQ(segmenter::linkText("./"), "./");
  EXPECT_EQ(segmenter::linkText("abc.swf"), "abc.swf");
  EXPECT_EQ(segmenter::linkText("abc.swf.html"), "abc.swf.html");
}

// A failed compile is reported with EXPECT because ASSERT needs a function that returns void. The
// caller therefore goes on with whatever actions were written.
std::vector<std::uint8_t> compiled(const std::string& script) {
  std::vector<std::uint8_t> actions;
  swf::action::CompileError error;
  EXPECT_TRUE(swf::action::compileScript(script, &actions, &error)) << error.describe();
  return actions;
}

TEST(Scripts, NextScriptsOfTheThreeLinks) {
  struct Case {
    std::string link;
    std::size_t bytes;
    std::string getUrl;
  };
  // The last two sizes check each other: the link grows from 2 to 13 characters and the target
  // shrinks from 6 to 5, so 67 + 11 - 1 = 77.
  const Case cases[] = {{"", 56, ""},
                        {"./", 67, "Push \"./\"\nPush \"_blank\"\nGetURL2 00\n"},
                        {"next.swf.html", 77, "Push \"next.swf.html\"\nPush \"_self\"\nGetURL2 00\n"}};
  for (const auto& c : cases) {
    auto actions = compiled(segmenter::nextScript(c.link));
    EXPECT_EQ(actions.size(), c.bytes) << c.link;
    std::string text = swf::describeActions(actions);
    if (c.getUrl.empty()) {
      EXPECT_EQ(text.find("GetURL2"), std::string::npos);
    } else {
      EXPECT_NE(text.find(c.getUrl), std::string::npos) << text;
    }
  }
}

// A link that holds quotes or backslashes stays one string: the script keeps
// its shape and the player is handed exactly the link.
TEST(Scripts, LinkIsQuotedSafely) {
  // The first link would end the string and add a stop call if its quote were not escaped. The
  // third ends in a backslash, which would otherwise swallow the closing quote.
  const std::string links[] = {"a\".swf\");stop();//", "back\\slash.html", "x.html\\", "sp ace.\t\x01.swf"};
  for (const auto& link : links) {
    auto actions = compiled(segmenter::nextScript(link));
    std::string text = swf::describeActions(actions);
    std::string expected = swf::describeActions(compiled("getURL(" + swf::action::quoteString(link) + ", \"_self\");"));
    // The expected text ends with the four characters of "End" and its newline. They are cut off
    // because in the full script other actions may follow the link.
    EXPECT_NE(text.find(expected.substr(0, expected.size() - 4)), std::string::npos) << text;
    // The search is for the action's name with a capital S, so the word stop inside the first link
    // does not trip it.
    EXPECT_EQ(text.find("Stop"), std::string::npos) << "the link became code: " << text;
  }
}

TEST(Scripts, StopScripts) {
  EXPECT_EQ(segmenter::chainedStopScript(22), "ac_LastStopFlame=22;stop();");
  auto actions = compiled(segmenter::chainedStopScript(22));
  // The frame number is pushed as the string 22, not as a number. In the next check, 0x07 is the
  // Stop action and 0x00 ends the list.
  EXPECT_EQ(swf::describeActions(actions), "Push \"ac_LastStopFlame\"\nPush \"22\"\nSetVariable\nStop\nEnd\n");
  EXPECT_EQ(compiled(segmenter::kFinalStopScript), (std::vector<std::uint8_t>{0x07, 0x00}));
  EXPECT_EQ(compiled(segmenter::kResetScript).size(), 29u);
}

}  // namespace
