#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "swf/bitmap.h"
#include "swf/character.h"
#include "swf/records.h"

namespace swf {

// A DefineShape3 drawn from the origin with straight edges and no lines.
// Coordinates are pixels; the shape stores twips.
class Shape final : public Character {
 public:
  explicit Shape(std::uint16_t id) : Character(id) {}

  // A fill style's number, counted from 1 as shape records refer to it.
  using Fill = int;
  Fill addSolidFill(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a);
  // Paints the bitmap 1:1 in pixels from the shape's origin.
  // REQUIRES: kind is kFillRepeatingBitmap or kFillClippedBitmap.
  Fill addBitmapFill(std::shared_ptr<const Bitmap> bitmap, std::uint8_t kind);

  // The fill to the right of the edges drawn next (fill style 1 in the format).
  void setRightFill(Fill fill);
  void drawLineTo(double x, double y);

  Rect bounds() const { return bounds_; }

  std::vector<std::shared_ptr<const Character>> dependencies() const override;
  void appendDefinition(std::vector<std::uint8_t>& out) const override;

 private:
  struct FillStyle {
    std::uint8_t type = 0;
    std::uint8_t rgba[4] = {0, 0, 0, 0};
    std::shared_ptr<const Bitmap> bitmap;
    Matrix matrix;
  };
  struct Record {
    bool styleChange = false;
    Fill rightFill = 0;
    std::int32_t dx = 0, dy = 0;
  };

  void include(std::int32_t x, std::int32_t y);

  std::vector<FillStyle> fills_;
  std::vector<Record> records_;
  std::int32_t penX_ = 0, penY_ = 0;
  Rect bounds_;
  bool hasBounds_ = false;
};

}  // namespace swf
