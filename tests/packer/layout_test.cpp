// How frames are cut and how their entries in the layout table are encoded.
#include <gtest/gtest.h>

#include "packer/layout.h"

namespace {

using packer::FrameKind;
using packer::planFrame;

struct Xy {
  int x, y;
  bool operator==(const Xy&) const = default;
};

struct PlanCase {
  int w, h;
  FrameKind kind;
  std::uint8_t layout;
  std::vector<Xy> sizes;      // strip width x height, in strip order
  std::vector<Xy> sources;    // where each strip starts in the frame
  std::vector<Xy> positions;  // view position per strip
};

std::string label(const PlanCase& c) { return std::to_string(c.w) + "x" + std::to_string(c.h); }

TEST(PlanFrame, CutsEveryKindOfFrame) {
  const PlanCase cases[] = {
      {240, 240, FrameKind::kSingle, 0x11, {{240, 240}}, {{0, 0}}, {{0, 0}}},
      // Smaller frames sit in the middle; 191 puts the odd column on the right.
      {190, 240, FrameKind::kSingle, 0x11, {{240, 240}}, {{-25, 0}}, {{0, 0}}},
      {191, 240, FrameKind::kSingle, 0x11, {{240, 240}}, {{-24, 0}}, {{0, 0}}},
      {240, 191, FrameKind::kSingle, 0x11, {{240, 240}}, {{0, -24}}, {{0, 0}}},
      {247, 247, FrameKind::kSingle, 0x11, {{240, 240}}, {{3, 3}}, {{0, 0}}},
      {1, 1, FrameKind::kSingle, 0x11, {{240, 240}}, {{-119, -119}}, {{0, 0}}},
      {248, 200, FrameKind::kWide, 0x12, {{240, 200}, {8, 200}}, {{0, 0}, {240, 0}}, {{8, 0}, {0, 0}}},
      {480, 200, FrameKind::kWide, 0x12, {{240, 200}, {240, 200}}, {{0, 0}, {240, 0}},
       {{240, 0}, {0, 0}}},
      {481, 200, FrameKind::kWide, 0x13, {{240, 200}, {240, 200}, {1, 200}},
       {{0, 0}, {240, 0}, {480, 0}}, {{241, 0}, {1, 0}, {0, 0}}},
      {248, 247, FrameKind::kWide, 0x12, {{240, 247}, {8, 247}}, {{0, 0}, {240, 0}}, {{8, 0}, {0, 0}}},
      {200, 300, FrameKind::kTall, 0x21, {{200, 240}, {200, 60}}, {{0, 0}, {0, 240}}, {{0, 0}, {0, 60}}},
      {200, 481, FrameKind::kTall, 0x31, {{200, 240}, {200, 240}, {200, 1}},
       {{0, 0}, {0, 240}, {0, 480}}, {{0, 0}, {0, 240}, {0, 241}}},
      {247, 248, FrameKind::kTall, 0x21, {{247, 240}, {247, 8}}, {{0, 0}, {0, 240}}, {{0, 0}, {0, 8}}},
      {248, 248, FrameKind::kEmpty, 0x00, {}, {}, {}},
      {3000, 3000, FrameKind::kEmpty, 0x00, {}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(label(c));
    auto plan = planFrame(c.w, c.h);
    EXPECT_EQ(plan.kind, c.kind);
    EXPECT_EQ(plan.layout, c.layout);
    std::vector<Xy> sizes, sources, positions;
    for (const auto& s : plan.strips) {
      sizes.push_back({s.width, s.height});
      sources.push_back({s.srcX, s.srcY});
      positions.push_back({s.viewX, s.viewY});
    }
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_EQ(sources, c.sources);
    EXPECT_EQ(positions, c.positions);
  }
}

// Sixteen strips no longer fit the layout byte's nibble; the count byte holds them.
TEST(PlanFrame, SixteenStripsOverflowTheLayoutNibble) {
  auto wide = planFrame(3601, 200);
  EXPECT_EQ(wide.layout, 0x10);
  ASSERT_EQ(wide.strips.size(), 16u);
  EXPECT_EQ(wide.strips.front().viewX, 3361);
  EXPECT_EQ(wide.strips[14].viewX, 1);
  EXPECT_EQ(wide.strips.back().viewX, 0);
  EXPECT_EQ(wide.strips.back().width, 1);
  EXPECT_EQ(packer::encodeFrameHeader(wide)[1], 16);

  auto tall = planFrame(200, 3601);
  EXPECT_EQ(tall.layout, 0x01);
  ASSERT_EQ(tall.strips.size(), 16u);
  EXPECT_EQ(tall.strips[14].viewY, 3360);
  EXPECT_EQ(tall.strips.back().viewY, 3361);
  EXPECT_EQ(tall.strips.back().height, 1);
}

// The count byte holds at most 255; one strip more would put the table out of
// step with the GIF records, so such a frame gets an empty entry.
TEST(PlanFrame, MoreStripsThanTheCountByteHoldsGivesAnEmptyEntry) {
  EXPECT_EQ(planFrame(255 * 240, 10).strips.size(), 255u);
  EXPECT_EQ(planFrame(255 * 240, 10).layout, 0xFF);
  EXPECT_EQ(planFrame(10, 255 * 240).layout, 0xF1);
  EXPECT_EQ(planFrame(255 * 240, 10).strips.front().viewX, 254 * 240);
  EXPECT_EQ(planFrame(255 * 240 + 1, 10).kind, FrameKind::kEmpty);
  EXPECT_TRUE(planFrame(10, 255 * 240 + 1).strips.empty());
}

TEST(EncodeEntry, WritesMaskedHeaderAndLittleEndianPositions) {
  auto wide = planFrame(481, 200);
  EXPECT_EQ(packer::encodeFrameHeader(wide),
            (std::vector<std::uint8_t>{0x13 ^ packer::kLayoutMask, 3, 0, 0}));
  EXPECT_EQ(packer::encodeStripRecord(wide.strips[0]),
            (std::vector<std::uint8_t>{0b1111'0001, 0b0000'0000, 0, 0, 0, 0, 0, 0}));  // 241

  auto tall = planFrame(100, 1000);
  EXPECT_EQ(packer::encodeFrameHeader(tall),
            (std::vector<std::uint8_t>{0x51 ^ packer::kLayoutMask, 5, 0, 0}));
  EXPECT_EQ(packer::encodeStripRecord(tall.strips[4]),
            (std::vector<std::uint8_t>{0, 0, 0b1111'1000, 0b0000'0010, 0, 0, 0, 0}));  // 760
}

TEST(EncodeEntry, EmptyEntryIsMaskedZeroWithNoStrips) {
  EXPECT_EQ(packer::encodeFrameHeader(planFrame(300, 300)),
            (std::vector<std::uint8_t>{packer::kLayoutMask, 0, 0, 0}));
}

}  // namespace
