#include "builder/build/naming.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace {

TEST(MsvcRand, GivesTheRuntimeLibrarySequence) {
  // srand(1): the run-time library's well-known first draws.
  builder::MsvcRand rand(1);
  EXPECT_EQ(rand.next(), 41);
  EXPECT_EQ(rand.next(), 18467);
  EXPECT_EQ(rand.next(), 6334);
  EXPECT_EQ(rand.next(), 26500);
}

TEST(MakeSegmentName, ReproducesTheWorkedExamples) {
  struct Case {
    std::int32_t startSeed, byteSum, index;
    const char* name;
  } cases[] = {
      {0, 0, 0, "rVBw9s3z3vbgGeaAW71e.swf"},
      {1200000000, 1000, 0, "E9vtYfCjCZIp0CWapdJV.swf"},
      {1200000000, 1000, 1, "Xr9cPVk3GeSQgWmTIGLP.swf"},
      {1200000000, 1000, 12, "T0ZYOQopLyZCSnIiQW6Q.swf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(builder::makeSegmentName(c.startSeed, c.byteSum, c.index), c.name) << c.index;
}

TEST(MakeSegmentName, IndexShowsAtPositionsSixAndEight) {
  // Same seed, so the same shuffled alphabet; only the index positions move.
  // Index 0 puts the alphabet's first character at 6 and 8; 12 its second
  // and third; 7 its first and eighth. Compare them through index 0's name.
  auto name0 = builder::makeSegmentName(5, 0, 0);
  auto name12 = builder::makeSegmentName(5, 0, 12);
  auto name7 = builder::makeSegmentName(5, 0, 7);
  auto name1 = builder::makeSegmentName(5, 0, 1);
  EXPECT_EQ(name0[6], name0[8]);
  EXPECT_EQ(name7[6], name0[6]);
  EXPECT_EQ(name12[6], name1[8]);  // shuffled[1]
  EXPECT_NE(name7[8], name0[8]);
}

TEST(MakeSegmentName, IsStableWithinARunAndWellFormed) {
  for (int index : {0, 1, 9, 10, 99, 629, 630, 5000}) {
    auto name = builder::makeSegmentName(1700000000, 4242, index);
    EXPECT_EQ(name, builder::makeSegmentName(1700000000, 4242, index));
    ASSERT_EQ(name.size(), 24u);
    EXPECT_EQ(name.substr(20), ".swf");
    for (int i = 0; i < 20; ++i)
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(name[i]))) << name;
  }
  EXPECT_NE(builder::makeSegmentName(1700000000, 4242, 3), builder::makeSegmentName(1700000001, 4242, 3));
}

}  // namespace
