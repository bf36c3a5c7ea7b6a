// The chunk reader refuses merged files and chunk sets that are not whole or
// whose fields disagree, so the round trips cannot pass on a lenient parse.
#include <gtest/gtest.h>

#include <functional>

#include "fixtures.h"
#include "packer/merge.h"
#include "packer/pelloc.h"
#include "packer/reader.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using packertest::Work;

// A wide frame of 481 x 200 (3 strips) and a single one. Offsets: size table
// 16-23, frame 0 header 24-27 and records 28-51, frame 1 header 52-55 and
// record 56-63, GIF records from 64.
Bytes twoFrameMerge() {
  Work work;
  packertest::writeFrame(work.dir / "0.png", 481, 200);
  packertest::writeFrame(work.dir / "1.png", 240, 240);
  EXPECT_EQ(packer::runPelloc(work.ws), 0);
  return testsupport::readBytes(work.dir / "merge");
}

struct Mutation {
  const char* name;
  std::function<void(Bytes&)> apply;
};

TEST(ParseMerged, RefusesEveryInconsistentField) {
  const Bytes good = twoFrameMerge();
  packer::PackedComic comic;
  std::string error;
  ASSERT_TRUE(packer::parseMerged(good, &comic, &error)) << error;
  ASSERT_EQ(comic.frames.size(), 2u);
  ASSERT_EQ(comic.layoutLength, 40);

  const Mutation mutations[] = {
      {"magic", [](Bytes& b) { b[3] = 'G'; }},
      {"chunk count", [](Bytes& b) { b[4] += 1; }},
      {"layout length", [](Bytes& b) { b[8] += 1; }},
      {"frame count", [](Bytes& b) { b[12] += 1; }},
      {"negative frame count", [](Bytes& b) { b[15] = 0x80; }},
      {"size table entry", [](Bytes& b) { b[16] += 1; }},
      {"layout byte", [](Bytes& b) { b[24] ^= 0x01; }},
      {"layout byte without mask", [](Bytes& b) { b[24] = 0x13; }},
      {"count byte", [](Bytes& b) { b[25] = 2; }},
      {"header zero field", [](Bytes& b) { b[27] = 1; }},
      {"strip record zero field", [](Bytes& b) { b[33] = 1; }},
      {"wide position", [](Bytes& b) { b[28] -= 1; }},
      {"last wide position", [](Bytes& b) { b[44] = 1; }},
      {"single position", [](Bytes& b) { b[58] = 1; }},
      {"GIF length", [](Bytes& b) { b[64] += 1; }},
      {"byte after the last record", [](Bytes& b) { b.push_back(0); }},
      {"last byte missing", [](Bytes& b) { b.pop_back(); }},
      {"cut inside the header", [](Bytes& b) { b.resize(10); }},
  };
  for (const auto& m : mutations) {
    SCOPED_TRACE(m.name);
    Bytes bad = good;
    m.apply(bad);
    EXPECT_FALSE(packer::parseMerged(bad, &comic, &error));
  }
}

// A missing last chunk can look like the empty one that is never published;
// then the records run short and the parse refuses it.
TEST(ChunkReader, RefusesASetThatIsNotWhole) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> apply;
  } cases[] = {
      {"middle chunk missing", [](const fs::path& d) { fs::remove(d / "data1.zpk"); }},
      {"last non-empty chunk missing", [](const fs::path& d) { fs::remove(d / "data2.zpk"); }},
      {"first chunk missing", [](const fs::path& d) { fs::remove(d / "data0.zpk"); }},
      {"first chunk short", [](const fs::path& d) { fs::resize_file(d / "data0.zpk", 153599); }},
      {"last chunk full", [](const fs::path& d) { fs::resize_file(d / "data2.zpk", 153600); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Work work;
    const auto size = packertest::craftSingleFrameInputs(work.dir.path(), 400000);
    ASSERT_EQ(packer::divToZpk(work.ws, 1, 1, {size}), 0);
    Bytes joined;
    std::string error;
    ASSERT_TRUE(packer::joinChunks(work.dir.path(), &joined, &error)) << error;
    c.apply(work.dir.path());
    packer::PackedComic comic;
    EXPECT_FALSE(packer::joinChunks(work.dir.path(), &joined, &error) &&
                 packer::parseMerged(joined, &comic, &error));
  }
}

}  // namespace
