/*
 * Collects fills and straight edges in drawing order and writes them out as one DefineShape3 tag.
 * Fill changes and edges share a single record list, so a call to setRightFill affects the edges
 * drawn after it. Edges are kept as differences from a pen that starts at the origin, and the
 * bounds grow along with them.
 */
#include "swf/shape.h"

#include <algorithm>
#include <cstdlib>

#include "swf/tag_codes.h"
#include "swf/tag_writer.h"

namespace swf {

Shape::Fill Shape::addSolidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  FillStyle style;
  style.type = kFillSolid;
  style.rgba[0] = r;
  style.rgba[1] = g;
  style.rgba[2] = b;
  style.rgba[3] = a;
  fills_.push_back(style);
  return static_cast<Fill>(fills_.size());
}

// The bitmap must not be null, because appendDefinition takes its id for any fill that isn't
// solid.
Shape::Fill Shape::addBitmapFill(std::shared_ptr<const Bitmap> bitmap, std::uint8_t kind) {
  FillStyle style;
  style.type = kind;
  style.bitmap = std::move(bitmap);
  // A bitmap's pixel is one twip; scale it to one pixel.
  style.matrix = Matrix::scale(kTwips << 16, kTwips << 16);
  fills_.push_back(std::move(style));
  return static_cast<Fill>(fills_.size());
}

void Shape::setRightFill(Fill fill) {
  Record record;
  record.styleChange = true;
  record.rightFill = fill;
  records_.push_back(record);
}

// Measures from the pen's rounded position to the rounded target, so rounding errors don't add up
// along a path. A move that rounds to nothing adds no record and leaves pen and bounds alone.
void Shape::drawLineTo(double x, double y) {
  std::int32_t tx = toTwips(x), ty = toTwips(y);
  std::int64_t dx = std::int64_t{tx} - penX_, dy = std::int64_t{ty} - penY_;
  if (dx == 0 && dy == 0) return;
  include(penX_, penY_);
  include(tx, ty);
  // An edge's field width is at most 17 bits; longer edges go in pieces.
  constexpr std::int64_t kMaxDelta = 65535;
  std::int64_t longest = std::max(std::llabs(dx), std::llabs(dy));
  std::int64_t pieces = (longest + kMaxDelta - 1) / kMaxDelta;
  std::int64_t doneX = 0, doneY = 0;
  for (std::int64_t i = 1; i <= pieces; ++i) {
    // Cutting at fractions of the whole distance makes the pieces add up exactly: dx 100000 and dy
    // 3 give 2 pieces, (50000, 1) and (50000, 2).
    std::int64_t toX = dx * i / pieces, toY = dy * i / pieces;
    Record record;
    record.dx = static_cast<std::int32_t>(toX - doneX);
    record.dy = static_cast<std::int32_t>(toY - doneY);
    records_.push_back(record);
    doneX = toX;
    doneY = toY;
  }
  penX_ = tx;
  penY_ = ty;
}

void Shape::include(std::int32_t x, std::int32_t y) {
  if (!hasBounds_) {
    bounds_ = {x, x, y, y};
    hasBounds_ = true;
    return;
  }
  bounds_.xMin = std::min(bounds_.xMin, x);
  bounds_.xMax = std::max(bounds_.xMax, x);
  bounds_.yMin = std::min(bounds_.yMin, y);
  bounds_.yMax = std::max(bounds_.yMax, y);
}

// The definition refers to bitmaps by id only. A bitmap used by two fills is listed twice.
std::vector<std::shared_ptr<const Character>> Shape::dependencies() const {
  std::vector<std::shared_ptr<const Character>> result;
  for (const auto& f : fills_) {
    if (f.bitmap) result.push_back(f.bitmap);
  }
  return result;
}

void Shape::appendDefinition(std::vector<std::uint8_t>& out) const {
  BitWriter body;
  body.writeU16(id());
  writeRect(body, bounds_);

  // One byte holds counts up to 254; 0xff announces a 16-bit count, so 255 itself needs the long
  // form.
  if (fills_.size() < 255) {
    body.writeU8(static_cast<std::uint8_t>(fills_.size()));
  } else {
    body.writeU8(0xff);
    body.writeU16(static_cast<std::uint16_t>(fills_.size()));
  }
  for (const auto& f : fills_) {
    body.writeU8(f.type);
    if (f.type == kFillSolid) {
      for (std::uint8_t c : f.rgba) body.writeU8(c);
    } else {
      body.writeU16(f.bitmap->id());
      writeMatrix(body, f.matrix);
    }
  }
  body.writeU8(0);  // no line styles

  // Wide enough for the highest fill number: 4 fills need 3 bits. Style records below must use
  // this same width.
  int fillBits = unsignedBitCount(fills_.size());
  body.writeBits(static_cast<std::uint32_t>(fillBits), 4);
  body.writeBits(0, 4);
  for (const auto& r : records_) {
    if (r.styleChange) {
      body.writeBits(0, 1);  // non-edge
      body.writeBits(0, 1);  // no new styles
      body.writeBits(0, 1);  // line style unchanged
      body.writeBits(1, 1);  // fill style 1 changes
      body.writeBits(0, 1);  // fill style 0 unchanged
      body.writeBits(0, 1);  // no move
      body.writeBits(static_cast<std::uint32_t>(r.rightFill), fillBits);
      continue;
    }
    body.writeBits(1, 1);  // edge
    body.writeBits(1, 1);  // straight
    // The field stores the width less 2, hence the minimum of 2. drawLineTo keeps pieces within 17
    // bits, so at most 15 is stored, which fits in 4 bits.
    int bits = std::max({2, signedBitCount(r.dx), signedBitCount(r.dy)});
    body.writeBits(static_cast<std::uint32_t>(bits - 2), 4);
    if (r.dx != 0 && r.dy != 0) {
      body.writeBits(1, 1);  // general line
      body.writeSignedBits(r.dx, bits);
      body.writeSignedBits(r.dy, bits);
    } else if (r.dy == 0) {
      body.writeBits(0, 1);
      body.writeBits(0, 1);  // horizontal
      body.writeSignedBits(r.dx, bits);
    } else {
      body.writeBits(0, 1);
      body.writeBits(1, 1);  // vertical
      body.writeSignedBits(r.dy, bits);
    }
  }
  // A non-edge record with no change flag set ends the shape; the fill flag keeps style records
  // from looking like it.
  body.writeBits(0, 6);  // end of shape
  body.align();
  appendTag(out, TagCode::DefineShape3, body.bytes());
}

}  // namespace swf
