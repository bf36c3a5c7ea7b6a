#pragma once

#include <cstdint>

#include "swf/bit_writer.h"

namespace swf {

// Values in twips unless a name says otherwise.
struct Rect {
  std::int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
  bool operator==(const Rect&) const = default;
};

// A 2D transform: scale and rotate-skew as 16.16 fixed point, translation in
// twips. The identity has scale 1.0 (0x10000) and no rotation.
struct Matrix {
  bool hasScale = false;
  std::int32_t scaleX = 0x10000, scaleY = 0x10000;
  bool hasRotate = false;
  std::int32_t rotateSkew0 = 0, rotateSkew1 = 0;
  std::int32_t translateX = 0, translateY = 0;

  static Matrix translation(std::int32_t x, std::int32_t y);
  static Matrix scale(std::int32_t sx, std::int32_t sy);
  bool operator==(const Matrix&) const = default;
};

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// Each field takes the fewest bits that hold every value of its group.
void writeRect(BitWriter& out, const Rect& rect);
void writeMatrix(BitWriter& out, const Matrix& matrix);
// A colour transform with alpha that changes nothing: no add, no multiply terms.
void writeEmptyCxformWithAlpha(BitWriter& out);

// Pixels to twips, rounded, clamped to ±2^29 so that differences fit in 31 bits.
std::int32_t toTwips(double pixels);

}  // namespace swf
