// Runs the real pelloc in a work folder, as the builder does: no arguments,
// the work folder as the current directory.
#include <gtest/gtest.h>
#include <zlib.h>

#include "fixtures.h"
#include "imagecommon/image_io.h"

namespace {

// The merge line expected for GIF g: len includes the 4-byte length field before the GIF, and size
// is the size table entry with the GIF's own number, not its frame's.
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

  // The 481-wide frame is cut into strips of 240, 240 and 1 and the single frame adds one, hence
  // GIFs 0 to 3.
  std::int64_t gif[4];
  for (int g = 0; g < 4; ++g) gif[g] = imagecommon::getFileSize(dir / (std::to_string(g) + ".gif"));
  const std::int64_t size0 = gif[0] + gif[1] + gif[2] + 12, size1 = gif[3] + 4;
  const std::int64_t total = imagecommon::getFileSize(dir / "merge");
  ASSERT_GT(total, 0);
  // Header 16, size table 2 * 4, layout table (4 + 3 * 8) + (4 + 8) = 40, then the GIF records.
  EXPECT_EQ(total, 16 + 8 + 40 + size0 + size1);
  // The absent 2.png ends the scan with its own line. With two frames there are no table entries 2
  // and 3, so those GIFs print size 0.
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
  // A folder of this name keeps the tool from creating its layout table; the failure must come
  // before any GIF is written.
  std::filesystem::create_directory(dir / "eft.bin");
  packertest::writeFrame(dir / "0.png", 200, 200);
  auto run = testsupport::runTool(PELLOC_PATH, {}, dir.path());
  EXPECT_NE(run.status, 0);
  EXPECT_EQ(run.output, "can not create eft.bin\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "0.gif"));
  EXPECT_FALSE(packertest::anyChunkFile(dir.path()));
}

// 141 bytes: a 240 x 240 header, then a tEXt chunk whose length says 2 GiB.
std::vector<std::uint8_t> longTextPng() {
  std::vector<std::uint8_t> f = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The length field takes the claimed value, while the CRC covers the type and the body really
  // present, so the length alone is false.
  auto chunk = [&f](const char* type, std::vector<std::uint8_t> body, std::uint32_t claimed) {
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(claimed >> s));
    body.insert(body.begin(), type, type + 4);
    f.insert(f.end(), body.begin(), body.end());
    const auto crc = static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size())));
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(crc >> s));
  };
  chunk("IHDR", {0, 0, 0, 240, 0, 0, 0, 240, 8, 2, 0, 0, 0}, 13);
  // Signature and IHDR chunk take 8 + 25 = 33 bytes, this chunk's length, type and CRC 12, which
  // leaves 96 for the text.
  chunk("tEXt", std::vector<std::uint8_t>(141 - 33 - 12, 'x'), 0x7FFFFFFF);
  return f;
}

TEST(PellocTool, HostileFrameEndsTheFramesCheaply) {
  testsupport::TempDir dir;
  packertest::writeFrame(dir / "0.png", 240, 240);
  const auto hostile = longTextPng();
  ASSERT_EQ(hostile.size(), 141u);
  testsupport::writeBytes(dir / "1.png", hostile);
  const auto run = testsupport::runMeasured(PEAK_RSS_PATH, PELLOC_PATH, {}, dir.path());
  EXPECT_EQ(run.status, 0);
  // Searching back from position 0 can match only at the start, so the size-dependent lines that
  // follow are left unchecked.
  EXPECT_EQ(run.output.rfind("0.png:w=240 h=240\ncan not open image\nnumimg=1\n", 0), 0u) << run.output;
  EXPECT_LE(run.peakKiB, 64 * 1024);
  EXPECT_LT(run.cpuSeconds, 1.0);  // CPU time: the shared machine's load does not count
}

}  // namespace
