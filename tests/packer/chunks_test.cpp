// The merged file and its cut into chunks, driven on crafted inputs whose
// sizes reach chosen totals exactly.
#include <gtest/gtest.h>

#include "fixtures.h"
#include "packer/merge.h"
#include "packer/reader.h"

namespace {

using packertest::Work;
using testsupport::readBytes;

// Fields of the merged file with one single frame: 16 + 4 (size table) + 12
// (layout table) + 4 (GIF length).
constexpr std::size_t kOverhead = 36;

// Reads four bytes, lowest first. The top byte is widened to unsigned before the shift, because a
// value of 128 or more shifted by 24 would not fit a signed int. There is no bounds check, so the
// caller must know that at + 3 lies inside the buffer.
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

// The wanted length of the merged file and the chunk sizes it must be cut into, in order, with a
// trailing 0 where an empty chunk is expected.
struct ChunkCase {
  std::size_t total;
  std::vector<std::uintmax_t> chunks;
};

// A chunk holds at most 153600 bytes, and a total that is an exact multiple ends in an extra empty
// chunk: 307200 gives 153600, 153600 and 0, while 153601 gives 153600 and 1.
TEST(DivToZpk, CutsTheMergedFileAtEveryBoundary) {
  const ChunkCase cases[] = {
      {5036, {5036}},
      {153599, {153599}},
      {153600, {153600, 0}},
      {153601, {153600, 1}},
      {300000, {153600, 146400}},
      {307200, {153600, 153600, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    Work work;
    // The GIF takes what the fixed fields leave: for a total of 153600 it is 153564 bytes, and the
    // size returned is 153568, as it counts the 4-byte length in front of the GIF.
    const auto size = packertest::craftSingleFrameInputs(work.dir.path(), c.total - kOverhead);
    ASSERT_EQ(packer::getTotalSize(work.ws, 1, 1), static_cast<std::int64_t>(c.total));
    ASSERT_EQ(packer::divToZpk(work.ws, 1, 1, {size}), 0) << work.out.str();

    const auto merged = readBytes(work.dir / "merge");
    ASSERT_EQ(merged.size(), c.total);
    EXPECT_EQ(le32(merged, 4), c.chunks.size());  // K in the header
    EXPECT_EQ(packertest::chunkSizes(work.dir.path()), c.chunks);
    // Chunks are numbered from 0, so their count is also the first number that must not have been
    // used.
    EXPECT_FALSE(std::filesystem::exists(work.dir / packer::chunkName(static_cast<int>(c.chunks.size()))));

    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < c.chunks.size(); ++i) {
      auto chunk = readBytes(work.dir / packer::chunkName(static_cast<int>(i)));
      joined.insert(joined.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(joined, merged);
    // The final non-empty chunk ends with the GIF's last byte.
    EXPECT_EQ(merged.back(), readBytes(work.dir / "0.gif").back());

    // With a single GIF in the frame, its len and the frame's size are the same number. Each chunk
    // adds an r= line, the empty one too, and the total line ends without a newline.
    std::string expectedOut = "numimg=1\nsize[0]=" + std::to_string(size) + "\nmerge=0.gif len=" +
                              std::to_string(size) + " size=" + std::to_string(size) + "\n";
    for (auto n : c.chunks) expectedOut += "r=" + std::to_string(n) + "\n";
    expectedOut += "total=" + std::to_string(c.total);
    EXPECT_EQ(work.out.str(), expectedOut);

    // A viewer gets the comic back from the chunks as published (no empty one).
    if (c.chunks.back() == 0) {
      std::filesystem::remove(work.dir / packer::chunkName(static_cast<int>(c.chunks.size() - 1)));
    }
    // The header's K still counts the empty chunk just removed, so joining has to succeed with one
    // file fewer than K says.
    std::string error;
    packer::PackedComic comic;
    ASSERT_TRUE(packer::joinChunks(work.dir.path(), &joined, &error)) << error;
    ASSERT_TRUE(packer::parseMerged(joined, &comic, &error)) << error;
    ASSERT_EQ(comic.frames.size(), 1u);
    EXPECT_EQ(comic.frames[0].strips.at(0).gif, readBytes(work.dir / "0.gif"));
  }
}

// The offsets add up as 16 bytes of header, 4 of size table at 16, 12 of layout table at 20, the
// GIF length at 32 and the GIF at 36, so 36 + 5000 = 5036.
TEST(GenMergeFile, LaysOutHeaderTablesAndRecords) {
  // One single frame whose GIF is 5000 bytes: its record starts at offset 32.
  Work work;
  const auto size = packertest::craftSingleFrameInputs(work.dir.path(), 5000);
  EXPECT_EQ(size, 5004);
  ASSERT_EQ(packer::genMergeFile(work.ws, 1, 1, {size}), 0);
  const auto m = readBytes(work.dir / "merge");
  ASSERT_EQ(m.size(), 5036u);
  EXPECT_EQ(std::string(m.begin(), m.begin() + 4), "BEEF");
  EXPECT_EQ(le32(m, 4), 1u);      // K
  EXPECT_EQ(le32(m, 8), 12u);     // E
  EXPECT_EQ(le32(m, 12), 1u);     // F
  EXPECT_EQ(le32(m, 16), 5004u);  // size table
  const auto eft = readBytes(work.dir / "eft.bin");
  EXPECT_TRUE(std::equal(eft.begin(), eft.end(), m.begin() + 20));
  EXPECT_EQ(le32(m, 32), 5000u);  // L
  const auto gif = readBytes(work.dir / "0.gif");
  EXPECT_TRUE(std::equal(gif.begin(), gif.end(), m.begin() + 36));
}

TEST(GenMergeFile, SizeLinePrintsZeroPastTheLastFrame) {
  // Two GIFs of one frame: the second GIF's number has no size table entry.
  Work work;
  // Twenty bytes of layout table, the first one stored XORed with the mask.
  testsupport::writeBytes(work.dir / "eft.bin", {0x12 ^ packer::kLayoutMask, 2, 0, 0, 8, 0, 0, 0, 0,
                                                 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  testsupport::writeBytes(work.dir / "0.gif", std::vector<std::uint8_t>(10, 1));
  testsupport::writeBytes(work.dir / "1.gif", std::vector<std::uint8_t>(3, 2));
  // The frame's size covers both records with their length fields: (4 + 10) + (4 + 3) = 21.
  ASSERT_EQ(packer::genMergeFile(work.ws, 2, 1, {21}), 0);
  EXPECT_EQ(work.out.str(),
            "numimg=1\nsize[0]=21\nmerge=0.gif len=14 size=21\nmerge=1.gif len=7 size=0\n");
  EXPECT_EQ(readBytes(work.dir / "merge").size(), 16u + 4 + 20 + 14 + 7);
}

// Each call carries on where the last one left both files, so 4, 0 and 2 bytes make up the whole
// source, and a request for 0 succeeds without moving anything.
TEST(AddFileBuff, CopiesExactlyTheBytesAskedFor) {
  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "src", {1, 2, 3, 4, 5, 6});
  {
    auto src = packer::File::open(dir / "src", "rb");
    auto dst = packer::File::open(dir / "dst", "wb");
    ASSERT_EQ(packer::addFileBuff(dst.get(), src.get(), 4), 0);
    ASSERT_EQ(packer::addFileBuff(dst.get(), src.get(), 0), 0);
    ASSERT_EQ(packer::addFileBuff(dst.get(), src.get(), 2), 0);
    // Closing flushes what is still buffered, so it must succeed before dst is read back.
    ASSERT_TRUE(dst.close());
  }
  EXPECT_EQ(readBytes(dir / "dst"), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
}

// Asking for 4 bytes of a 3-byte source must be reported as -1, not passed off as a shorter copy.
TEST(AddFileBuff, ShortSourceFails) {
  testsupport::TempDir dir;
  testsupport::writeBytes(dir / "src", {1, 2, 3});
  auto src = packer::File::open(dir / "src", "rb");
  auto dst = packer::File::open(dir / "dst", "wb");
  EXPECT_EQ(packer::addFileBuff(dst.get(), src.get(), 4), -1);
}

}  // namespace
