/*
 * Takes bit fields and little-endian integers from a byte span through one shared position, a byte
 * index plus the bits used in that byte. Whole-byte reads first drop the rest of a partly read
 * byte. Rectangles and matrices are built on these reads and end on a byte boundary.
 */
#include "swf/bit_reader.h"

#include <algorithm>

namespace swf {

std::uint32_t BitReader::readBits(int bits) {
  std::uint32_t value = 0;
  for (int i = 0; i < bits; ++i) {
    if (pos_ >= data_.size()) {
      ok_ = false;
      return 0;
    }
    // Takes the highest unread bit first: three bits from 0xB0 (10110000) give 101, which is 5.
    value = (value << 1) | ((data_[pos_] >> (7 - bit_)) & 1u);
    if (++bit_ == 8) {
      bit_ = 0;
      ++pos_;
    }
  }
  return value;
}

std::int32_t BitReader::readSignedBits(int bits) {
  if (bits == 0) return 0;
  std::uint32_t value = readBits(bits);
  // Copies the sign bit upwards: 110 in three bits is 6, and with the higher bits set it is -2.
  // The test for 32 avoids a shift by the full width, which is undefined.
  if (bits < 32 && (value & (1u << (bits - 1)))) value |= ~((1u << bits) - 1u);
  return static_cast<std::int32_t>(value);
}

std::uint8_t BitReader::readU8() {
  if (bit_ != 0) {
    bit_ = 0;
    ++pos_;
  }
  if (pos_ >= data_.size()) {
    ok_ = false;
    return 0;
  }
  return data_[pos_++];
}

std::uint16_t BitReader::readU16() {
  // The low byte needs its own statement, as the operands of | have no fixed order of evaluation.
  std::uint16_t lo = readU8();
  return static_cast<std::uint16_t>(lo | (readU8() << 8));
}

std::uint32_t BitReader::readU32() {
  std::uint32_t lo = readU16();
  return lo | (std::uint32_t{readU16()} << 16);
}

std::string BitReader::readString() {
  std::string text;
  for (;;) {
    std::uint8_t c = readU8();
    if (!ok_ || c == 0) return text;
    text.push_back(static_cast<char>(c));
  }
}

void BitReader::skip(std::size_t bytes) {
  if (bit_ != 0) {
    bit_ = 0;
    ++pos_;
  }
  // Compares with what is left, as pos_ + bytes could overflow.
  if (bytes > data_.size() - std::min(pos_, data_.size())) {
    ok_ = false;
    pos_ = data_.size();
    return;
  }
  pos_ += bytes;
}

Rect readRect(BitReader& in) {
  int bits = static_cast<int>(in.readBits(5));
  Rect r;
  r.xMin = in.readSignedBits(bits);
  r.xMax = in.readSignedBits(bits);
  r.yMin = in.readSignedBits(bits);
  r.yMax = in.readSignedBits(bits);
  in.align();
  return r;
}

Matrix readMatrix(BitReader& in) {
  Matrix m;
  m.hasScale = in.readBits(1) != 0;
  if (m.hasScale) {
    int bits = static_cast<int>(in.readBits(5));
    m.scaleX = in.readSignedBits(bits);
    m.scaleY = in.readSignedBits(bits);
  }
  m.hasRotate = in.readBits(1) != 0;
  if (m.hasRotate) {
    int bits = static_cast<int>(in.readBits(5));
    m.rotateSkew0 = in.readSignedBits(bits);
    m.rotateSkew1 = in.readSignedBits(bits);
  }
  int bits = static_cast<int>(in.readBits(5));
  m.translateX = in.readSignedBits(bits);
  m.translateY = in.readSignedBits(bits);
  in.align();
  return m;
}

}  // namespace swf
