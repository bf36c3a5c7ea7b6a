/*
 * Builds the small geometric values of an SWF file and packs them into a bit stream. The rectangle
 * and matrix writers find the width of a group with bitsForAll, store it in 5 bits, write the
 * values in that many bits and end on a byte boundary. toTwips limits coordinates so that they fit
 * such fields.
 */
#include "swf/records.h"
#include "swf/tag_codes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace swf {
namespace {

int bitsForAll(std::initializer_list<std::int32_t> values) {
  int bits = 0;
  for (auto v : values) bits = std::max(bits, signedBitCount(v));
  return bits;
}

}  // namespace

Matrix Matrix::translation(std::int32_t x, std::int32_t y) {
  Matrix m;
  m.translateX = x;
  m.translateY = y;
  return m;
}

// Sets hasScale too, since writeMatrix leaves the factors out without it.
Matrix Matrix::scale(std::int32_t sx, std::int32_t sy) {
  Matrix m;
  m.hasScale = true;
  m.scaleX = sx;
  m.scaleY = sy;
  return m;
}

// For 0, 11000, 0 and 8000 the width is 15, set by 11000 and its sign bit; the 65 bits are padded
// to 9 bytes.
void writeRect(BitWriter& out, const Rect& rect) {
  int bits = bitsForAll({rect.xMin, rect.xMax, rect.yMin, rect.yMax});
  out.writeBits(static_cast<std::uint32_t>(bits), 5);
  out.writeSignedBits(rect.xMin, bits);
  out.writeSignedBits(rect.xMax, bits);
  out.writeSignedBits(rect.yMin, bits);
  out.writeSignedBits(rect.yMax, bits);
  out.align();
}

void writeMatrix(BitWriter& out, const Matrix& matrix) {
  out.writeBits(matrix.hasScale ? 1 : 0, 1);
  if (matrix.hasScale) {
    int bits = bitsForAll({matrix.scaleX, matrix.scaleY});
    out.writeBits(static_cast<std::uint32_t>(bits), 5);
    out.writeSignedBits(matrix.scaleX, bits);
    out.writeSignedBits(matrix.scaleY, bits);
  }
  out.writeBits(matrix.hasRotate ? 1 : 0, 1);
  if (matrix.hasRotate) {
    int bits = bitsForAll({matrix.rotateSkew0, matrix.rotateSkew1});
    out.writeBits(static_cast<std::uint32_t>(bits), 5);
    out.writeSignedBits(matrix.rotateSkew0, bits);
    out.writeSignedBits(matrix.rotateSkew1, bits);
  }
  // Translation has no flag bit and is written even when zero.
  int bits = bitsForAll({matrix.translateX, matrix.translateY});
  out.writeBits(static_cast<std::uint32_t>(bits), 5);
  out.writeSignedBits(matrix.translateX, bits);
  out.writeSignedBits(matrix.translateY, bits);
  out.align();
}

void writeEmptyCxformWithAlpha(BitWriter& out) {
  out.writeBits(0, 1);  // no add terms
  out.writeBits(0, 1);  // no multiply terms
  out.writeBits(0, 4);  // field width
  out.align();
}

std::int32_t toTwips(double pixels) {
  // Kept well inside 31 bits, so that differences of two values fit as well.
  constexpr double kLimit = 536870911.0;
  double twips = std::round(pixels * kTwips);
  // Must come before the cast: clamp lets NaN through, and converting it to an integer is
  // undefined. Infinities are caught by the clamp.
  if (!(twips == twips)) return 0;  // NaN
  return static_cast<std::int32_t>(std::clamp(twips, -kLimit - 1, kLimit));
}

}  // namespace swf
