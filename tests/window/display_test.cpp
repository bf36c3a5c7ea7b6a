// The real brixola on a virtual X display: the window comes up at its fixed
// size with its caption, drawn in a font that has every Japanese character
// of its texts, with the frames of its command line in its list, and the
// picture it grabs of itself has the window's size.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace {

TEST(Display, WindowShowsWithItsCaptionAndJapaneseFont) {
  const std::filesystem::path xvfbRun = "/usr/bin/xvfb-run";
  if (!std::filesystem::exists(xvfbRun)) GTEST_SKIP() << "xvfb-run is not installed (scripts/setup.sh installs it)";
  testsupport::TempDir dir{"brixola-display"};
  const auto shot = dir / "window.png";
  ::setenv("BRIXOLA_GRAB_WINDOW", shot.c_str(), 1);
  ::unsetenv("QT_QPA_PLATFORM");
  // One frame by a relative path, as a terminal gives it, one absolute.
  const auto run = testsupport::runTool(xvfbRun, {"-a", BRIXOLA_PATH, "b 2.png", (dir / "a.png").string()}, dir.path());
  ::unsetenv("BRIXOLA_GRAB_WINDOW");
  EXPECT_EQ(run.status, 0) << run.output;

  std::smatch m;
  const std::regex line(R"re(window (\d+)x(\d+) "(.*)" font "(.*)" missing (\d+) saved)re");
  ASSERT_TRUE(std::regex_search(run.output, m, line)) << run.output;
  const int width = std::stoi(m[1]), height = std::stoi(m[2]);
  EXPECT_EQ(m[3], "ZORBLY Creater Ver 0.5");
  EXPECT_EQ(m[4], "IPAPGothic");
  EXPECT_EQ(m[5], "0");
  // 311 x 221 dialog units and a menu bar, in a 9-point font: roughly
  // 450 to 650 pixels across.
  EXPECT_GT(width, 400);
  EXPECT_LT(width, 700);
  EXPECT_GT(height, 280);
  const std::string frames = "frame 0 \"" + (dir / "b 2.png").string() + "\"\nframe 1 \"" +
                             (dir / "a.png").string() + "\"\n";
  EXPECT_NE(run.output.find(frames), std::string::npos) << run.output;

  const auto picture = testsupport::loadImage(shot);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(gdImageSX(picture.get()), width);
  EXPECT_EQ(gdImageSY(picture.get()), height);
}

}  // namespace
