// The writers of the format's building blocks, byte by byte.
#include <gtest/gtest.h>

#include "swf/bit_reader.h"
#include "swf/bit_writer.h"
#include "swf/records.h"
#include "swf/tag_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitWriter, PacksFieldsMostSignificantBitFirst) {
  swf::BitWriter w;
  w.writeBits(0b101, 3);
  w.writeBits(0b11110, 5);
  w.writeBits(0b1, 1);
  // The first two fields fill one byte exactly; the last bit opens a second byte, whose other
  // seven bits are zero.
  EXPECT_EQ(w.bytes(), (Bytes{0b10111110, 0b10000000}));
}

TEST(BitWriter, WholeBytesPadTheBitFieldAndAreLittleEndian) {
  swf::BitWriter w;
  // This single bit sits at the top of its byte, and the next whole-byte write pads it to 0x80.
  w.writeBits(1, 1);
  w.writeU16(0x1234);
  w.writeU32(0xa1b2c3d4);
  w.writeU8(0xff);
  w.writeString("ab");
  EXPECT_EQ(w.bytes(), (Bytes{0x80, 0x34, 0x12, 0xd4, 0xc3, 0xb2, 0xa1, 0xff, 'a', 'b', 0}));
}

TEST(BitWriter, SignedFieldsAreTwosComplement) {
  swf::BitWriter w;
  w.writeSignedBits(-1, 3);
  // In 14 bits -4800 is 16384 - 4800 = 11584, the middle group in the pattern below.
  w.writeSignedBits(-4800, 14);
  w.writeSignedBits(3, 3);
  // 111 | 10110101000000 | 011
  EXPECT_EQ(w.bytes(), (Bytes{0b11110110, 0b10100000, 0b00110000}));
}

TEST(BitWriter, BitCounts) {
  struct Case {
    std::int64_t value;
    int bits;
  };
  // The count includes the sign bit, except that 0 takes no bits at all. Negative powers of two
  // need one bit less than their positive twins: 512 takes 11 bits, -512 only 10.
  const Case cases[] = {{0, 0},      {1, 2},      {-1, 1},     {-2, 2},     {2, 3},          {400, 10},
                        {511, 10},   {512, 11},   {-512, 10},  {-513, 11},  {4800, 14},      {-4800, 14},
                        {81920, 18}, {0x140000, 22}, {65535, 17}, {-65536, 17}, {1 << 29, 31}};
  for (const auto& c : cases) EXPECT_EQ(swf::signedBitCount(c.value), c.bits) << c.value;
  EXPECT_EQ(swf::unsignedBitCount(0), 0);
  EXPECT_EQ(swf::unsignedBitCount(1), 1);
  EXPECT_EQ(swf::unsignedBitCount(255), 8);
  EXPECT_EQ(swf::unsignedBitCount(256), 9);
}

TEST(Records, RectTakesTheFewestBits) {
  struct Case {
    swf::Rect rect;
    Bytes bytes;
  };
  // A rectangle is a five-bit width followed by four fields of that width, which the widest value
  // decides. 4800 and 5060 need 14 bits, so the stage takes 5 + 4 * 14 = 61 bits, or eight bytes.
  // With all values zero, only the width itself is left.
  const Case cases[] = {
      // The stage of a segment movie, 240 x 253 pixels.
      {{0, 4800, 0, 5060}, {0x70, 0x00, 0x09, 0x60, 0x00, 0x00, 0x9e, 0x20}},
      {{0, 0, 0, 0}, {0x00}},
      // A 48 x 13 button picture.
      {{0, 960, 0, 260}, {0x58, 0x00, 0x78, 0x00, 0x00, 0x82, 0x00}},
      {{-1, 1, -1, 1}, {0x16, 0xe8}},  // 00010 11 01 11 01
  };
  for (const auto& c : cases) {
    swf::BitWriter w;
    swf::writeRect(w, c.rect);
    EXPECT_EQ(w.bytes(), c.bytes) << c.rect.xMax << "," << c.rect.yMax;
    // Reading the bytes back shows that the reader and the writer agree on the layout.
    swf::BitReader r(w.bytes());
    EXPECT_EQ(swf::readRect(r), c.rect);
  }
}

TEST(Records, MatrixTakesTheFewestBits) {
  struct Case {
    const char* what;
    swf::Matrix matrix;
    Bytes bytes;
  };
  // A flag bit each for scale and rotation comes first, and a group that isn't set costs nothing
  // more. For (400, 900) the larger value needs 11 bits, so 1 + 1 + 5 + 2 * 11 = 29 bits make four
  // bytes. Scales are 16.16 fixed point, hence 20 << 16.
  const Case cases[] = {
      {"origin", swf::Matrix::translation(0, 0), {0x00}},
      {"(20, 45) px", swf::Matrix::translation(400, 900), {0x16, 0x64, 0x1c, 0x20}},
      {"parking (4096, 4096) px", swf::Matrix::translation(81920, 81920), {0x24, 0xa0, 0x00, 0x28, 0x00, 0x00}},
      {"(0, 20) px", swf::Matrix::translation(0, 400), {0x14, 0x00, 0x32, 0x00}},
      {"(-240, 20) px", swf::Matrix::translation(-4800, 400), {0x1d, 0x6a, 0x00, 0x32, 0x00}},
      {"bitmap fill scale 20", swf::Matrix::scale(20 << 16, 20 << 16),
       {0xd9, 0x40, 0x00, 0x05, 0x00, 0x00, 0x00}},
  };
  for (const auto& c : cases) {
    swf::BitWriter w;
    swf::writeMatrix(w, c.matrix);
    EXPECT_EQ(w.bytes(), c.bytes) << c.what;
    swf::BitReader r(w.bytes());
    EXPECT_EQ(swf::readMatrix(r), c.matrix) << c.what;
  }
}

TEST(Records, MatrixWithRotation) {
  swf::Matrix m;
  // The rotation pair shares one width: 1 needs two signed bits, so -1 is written in two as well.
  m.hasRotate = true;
  m.rotateSkew0 = 1;
  m.rotateSkew1 = -1;
  swf::BitWriter w;
  swf::writeMatrix(w, m);
  // 0 | 1 00010 01 11 | 00000
  EXPECT_EQ(w.bytes(), (Bytes{0b01000100, 0b11100000}));
}

TEST(Records, EmptyColourTransformIsOneByte) {
  swf::BitWriter w;
  swf::writeEmptyCxformWithAlpha(w);
  // Two clear flags and a four-bit width of zero make six bits, padded to a byte.
  EXPECT_EQ(w.bytes(), Bytes{0x00});
}

TEST(Records, PixelsToTwips) {
  EXPECT_EQ(swf::toTwips(240), 4800);
  EXPECT_EQ(swf::toTwips(-480), -9600);
  // 0.06 pixels are 1.2 twips, which gives 1.
  EXPECT_EQ(swf::toTwips(0.06), 1);
  // Huge values stop at the ends of the 30-bit signed range, so their bit counts still fit the
  // five-bit width fields.
  EXPECT_EQ(swf::toTwips(1e12), (1 << 29) - 1);
  EXPECT_EQ(swf::toTwips(-1e12), -(1 << 29));
}

TEST(TagWriter, ShortAndLongHeaders) {
  struct Case {
    swf::TagCode code;
    std::size_t length;
    bool forceLong;
    Bytes header;
  };
  // The first two bytes are code * 64 + length, little-endian: code 9 with length 3 is 579, or
  // 0x0243. A length of 63 marks the long form, so 62 is the longest short body and 63 itself
  // already needs the four extra bytes.
  const Case cases[] = {
      {swf::TagCode::ShowFrame, 0, false, {0x40, 0x00}},
      {swf::TagCode::SetBackgroundColor, 3, false, {0x43, 0x02}},
      {swf::TagCode::DefineShape3, 62, false, {0x3e, 0x08}},
      {swf::TagCode::DefineShape3, 63, false, {0x3f, 0x08, 63, 0, 0, 0}},
      {swf::TagCode::DefineBitsLossless, 5, true, {0x3f, 0x05, 5, 0, 0, 0}},
      {swf::TagCode::DoAction, 70000, false, {0x3f, 0x03, 0x70, 0x11, 0x01, 0x00}},
  };
  for (const auto& c : cases) {
    Bytes out;
    Bytes body(c.length, 0xab);
    swf::appendTag(out, c.code, body, c.forceLong);
    // The slices below rely on this size, so a mismatch has to end the test here.
    ASSERT_EQ(out.size(), c.header.size() + c.length);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.header.size())), c.header)
        << static_cast<int>(c.code) << " " << c.length;
  }
}

TEST(BitReader, ReadingPastTheEndFails) {
  Bytes one = {0xff};
  swf::BitReader r(one);
  EXPECT_EQ(r.readBits(4), 0xfu);
  EXPECT_TRUE(r.ok());
  // Four bits are left, but a 16-bit value needs two whole bytes. The failure shows in ok(), so
  // the returned value is not looked at.
  r.readU16();
  EXPECT_FALSE(r.ok());
}

}  // namespace
