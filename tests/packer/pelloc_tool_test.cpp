// Runs the real pelloc in a work folder, as the builder does: no arguments,
// the work folder as the current directory.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "imagecommon/image_io.h"

namespace {

std::string gifLine(const testsupport::TempDir& dir, int g, std::int64_t size) {
  auto len = imagecommon::getFileSize(dir / (std::to_string(g) + ".gif")) + 4;
  return "merge=" + std::to_string(g) + ".gif len=" + std::to_string(len) + " size=" +
         std::to_string(size) + "\n";
}

TEST(PellocTool, PrintsEveryLineInOrder) {
  testsupport::TempDir dir;
  packertest::writeFrame(dir / "0.png", 481, 200);
  packertest::writeFrame(dir / "1.png", 240, 240, 1);
  auto run = testsupport::runTool(PELLOC_PATH, {"ignored", "arguments"}, dir.path());
  EXPECT_EQ(run.status, 0);

  std::int64_t gif[4];
  for (int g = 0; g < 4; ++g) gif[g] = imagecommon::getFileSize(dir / (std::to_string(g) + ".gif"));
  const std::int64_t size0 = gif[0] + gif[1] + gif[2] + 12, size1 = gif[3] + 4;
  const std::int64_t total = imagecommon::getFileSize(dir / "merge");
  ASSERT_GT(total, 0);
  EXPECT_EQ(total, 16 + 8 + 40 + size0 + size1);
  const std::string expected =
      "0.png:w=481 h=200\n1.png:w=240 h=240\ncan not open image\nnumimg=2\n"
      "size[0]=" + std::to_string(size0) + "\nsize[1]=" + std::to_string(size1) + "\n" +
      gifLine(dir, 0, size0) + gifLine(dir, 1, size1) + gifLine(dir, 2, 0) + gifLine(dir, 3, 0) +
      "r=" + std::to_string(total) + "\ntotal=" + std::to_string(total);
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(testsupport::readBytes(dir / "data0.zpk"), testsupport::readBytes(dir / "merge"));
}

TEST(PellocTool, FailsWithNonZeroStatusAndOneLine) {
  testsupport::TempDir dir;
  std::filesystem::create_directory(dir / "eft.bin");
  packertest::writeFrame(dir / "0.png", 200, 200);
  auto run = testsupport::runTool(PELLOC_PATH, {}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output, "can not create eft.bin\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "0.gif"));
  EXPECT_FALSE(packertest::anyChunkFile(dir.path()));
}

}  // namespace
