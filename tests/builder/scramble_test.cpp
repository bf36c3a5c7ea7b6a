#include "builder/publish/scramble.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "builder_fixture.h"

namespace fs = std::filesystem;
using builder::kScrambleTable;
using testsupport::readBytes;
using testsupport::writeBytes;

namespace buildertest {
namespace {

std::vector<std::uint8_t> pattern(std::size_t size, std::uint8_t last) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
  // The caller picks the table offset here; back() on an empty vector would be undefined, hence
  // the guard.
  if (size) bytes.back() = last;
  return bytes;
}

TEST(ScrambleBytes, UsesTheLastByteAsTableOffset) {
  struct Case {
    std::size_t size;
    // Size 1 holds only the offset byte, so nothing changes; 300 bytes make the position wrap at
    // 256.
    std::uint8_t last;
  } cases[] = {{1, 9}, {2, 40}, {300, 0}, {300, 255}, {153600, 128}};
  for (const auto& c : cases) {
    auto original = pattern(c.size, c.last);
    auto chunk = original;
    builder::scrambleBytes(chunk);
    ASSERT_EQ(chunk.back(), c.last);
    for (std::size_t p = 0; p + 1 < c.size; ++p)
      ASSERT_EQ(chunk[p], original[p] ^ kScrambleTable[(p % 256) + c.last]) << c.size << " at " << p;
    builder::scrambleBytes(chunk);
    EXPECT_EQ(chunk, original) << c.size;
  }
}

TEST(ScrambleBytes, OffsetZeroWrapsAtPosition256AndOffset255ReachesEntry510) {
  // Byte 257 is the offset 0, so position 256 is the last one scrambled and takes entry 256 % 256
  // = 0.
  std::vector<std::uint8_t> chunk(258, 0);  // zeros show the table itself
  builder::scrambleBytes(chunk);
  EXPECT_EQ(chunk[0], kScrambleTable[0]);
  EXPECT_EQ(chunk[255], kScrambleTable[255]);
  EXPECT_EQ(chunk[256], kScrambleTable[0]);
  std::vector<std::uint8_t> high(257, 0);
  // The offset byte sits at position 256, so position 255 is still scrambled, with entry 255 + 255
  // = 510.
  high.back() = 255;
  builder::scrambleBytes(high);
  EXPECT_EQ(high[0], kScrambleTable[255]);
  EXPECT_EQ(high[255], kScrambleTable[510]);
}

using Chunks = BuilderTest;

TEST_F(Chunks, ScramblingTwiceRestoresTheFile) {
  auto original = pattern(5000, 77);
  writeBytes(work() / "data0.zpk", original);
  ASSERT_EQ(builder::scrambleChunk(session->folder(), session->desktop(), 0), 0);
  auto once = readBytes(work() / "data0.zpk");
  EXPECT_NE(once, original);
  EXPECT_EQ(once.back(), 77);
  ASSERT_EQ(builder::scrambleChunk(session->folder(), session->desktop(), 0), 0);
  EXPECT_EQ(readBytes(work() / "data0.zpk"), original);
  EXPECT_FALSE(fs::exists(work() / "data0.zpk.part"));
}

TEST_F(Chunks, MissingChunkSaysNoFile) {
  EXPECT_EQ(builder::scrambleChunk(session->folder(), session->desktop(), 3), -1);
  EXPECT_EQ(platform->messages, (std::vector<std::string>{"NO_FILE"}));
}

TEST_F(Chunks, FailedWriteLeavesTheChunkWhole) {
  auto original = pattern(1000, 5);
  writeBytes(work() / "data0.zpk", original);
  // The new file cannot be made: the work folder is closed to an ordinary user.
  for (const fs::path& folder : {dir.path(), programFolder}) fs::permissions(folder, fs::perms::all);
  // Others may list and enter the folder but not create files in it.
  fs::permissions(work(), fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
  EXPECT_EQ(asOrdinaryUser([&] { return builder::scrambleChunk(session->folder(), session->desktop(), 0); }), -1);
  EXPECT_EQ(readBytes(work() / "data0.zpk"), original);
  for (const auto& name : entriesOf(work())) EXPECT_FALSE(name.ends_with(".tmp")) << name;
}

TEST_F(Chunks, CountStopsAtTheFirstEmptyOrMissingChunk) {
  struct Case {
    const char* chunks;  // what the stand-in packer writes
    int count;
  } cases[] = {
      {"153600,153600,0", 2},
      {"1000,-,1000", 1},
      {"", 0},
      {"0,500", 0},
      {"10,20,30", 3},
  };
  for (const auto& c : cases) {
    session->folder().prepare(session->desktop());
    setToolEnv("STANDIN_CHUNKS", c.chunks);
    EXPECT_EQ(builder::makeMobileData(session->runs(), session->folder(), session->desktop()), c.count) << c.chunks;
    EXPECT_EQ(platform->commands.back(), "pelloc");
    // Chunks past the count are left as the packer wrote them.
    if (std::string(c.chunks) == "1000,-,1000") {
      auto third = readBytes(work() / "data2.zpk");
      session->folder().clear("*.zpk");
      session->runs().runCommandLine("pelloc");
      EXPECT_EQ(readBytes(work() / "data2.zpk"), third);
    }
    // Leftover chunks could be counted in the next case, as the packer deletes none.
    session->folder().clear("*.zpk");
  }
  EXPECT_TRUE(platform->messages.empty());
}

TEST_F(Chunks, ChunkFileSizeMeasuresInTheWorkFolder) {
  writeBytes(work() / "data4.zpk", pattern(123, 1));
  EXPECT_EQ(builder::chunkFileSize(session->folder(), 4), 123);
  // A missing chunk gives -1, which keeps it apart from an empty one of size 0.
  EXPECT_EQ(builder::chunkFileSize(session->folder(), 5), -1);
}

}  // namespace
}  // namespace buildertest

namespace buildertest {
namespace {

TEST(ScrambleTable, DocumentShowsTheTableInUse) {
  // A viewer author works from the document: it must match the program.
  std::ifstream doc(SCRAMBLING_DOC_PATH);
  ASSERT_TRUE(doc) << SCRAMBLING_DOC_PATH;
  std::vector<int> values;
  for (std::string line; std::getline(doc, line);) {
    int row = 0;
    char colon = 0;
    std::istringstream in(line);
    // A row counts only if its decimal label equals the number of values read so far: after 16
    // values the next must begin "16:". Other text is passed over, and a misnumbered row leaves
    // the total short.
    if (!(in >> row >> colon) || colon != ':' || row != static_cast<int>(values.size())) continue;
    for (std::string hex; in >> hex;) values.push_back(std::stoi(hex, nullptr, 16));
  }
  // Must stop the test on a mismatch, since the loop below indexes the table by the document's
  // count.
  ASSERT_EQ(values.size(), builder::kScrambleTableSize);
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_EQ(values[i], kScrambleTable[i]) << i;
}

}  // namespace
}  // namespace buildertest
