#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/character.h"
#include "swf/input.h"
#include "swf/png_reader.h"

namespace swf {

// A lossless bitmap made from a PNG:
// - palette without transparency: DefineBitsLossless, colour-mapped, the PLTE
//   entries as an RGB table, one byte per pixel, rows padded to four bytes;
// - grey without transparency: the same with a grey table of 2^depth entries;
// - true colour: DefineBitsLossless, ARGB with alpha FF;
// - anything with transparency (alpha channel or tRNS): DefineBitsLossless2,
//   premultiplied ARGB.
// Colour channels are premultiplied as c * a >> 8 in every ARGB form, the
// alpha-FF case included, so a true-colour 255 is stored as 254: players of
// such movies have always seen that value.
class Bitmap final : public Character {
 public:
  // Decodes the PNG and compresses the pixels; nullptr and *error on failure.
  static std::shared_ptr<Bitmap> fromPng(std::uint16_t id, const Input& input, std::string* error);
  static std::shared_ptr<Bitmap> fromPixels(std::uint16_t id, const PngPixels& pixels, std::string* error);

  // The same picture under another character id.
  std::shared_ptr<Bitmap> renumbered(std::uint16_t id) const;

  // A bitmap made before and kept: the fields of its definition as
  // format(), tableSize() and zlibData() gave them.
  static std::shared_ptr<Bitmap> fromParts(std::uint16_t id, int width, int height, bool alpha,
                                           std::uint8_t format, int tableSize, std::vector<std::uint8_t> zlibData);
  std::uint8_t format() const { return format_; }
  int tableSize() const { return tableSize_; }
  const std::vector<std::uint8_t>& zlibData() const { return zlibData_; }

  int width() const { return width_; }
  int height() const { return height_; }
  bool hasAlpha() const { return alpha_; }

  void appendDefinition(std::vector<std::uint8_t>& out) const override;

 private:
  Bitmap(std::uint16_t id, int width, int height, bool alpha, std::uint8_t format, int tableSize,
         std::vector<std::uint8_t> zlibData);

  int width_, height_;
  bool alpha_;
  std::uint8_t format_;
  int tableSize_;  // colour-mapped only: number of table entries
  std::vector<std::uint8_t> zlibData_;
};

// The costly part of making a bitmap (decoding and compressing), done ahead
// of the movie, possibly on another thread, for the bytes of one input.
struct PreparedBitmap {
  bool ready = false;                // false: not prepared, to be made in place
  std::vector<std::uint8_t> source;  // the input's bytes it was made from
  std::shared_ptr<Bitmap> bitmap;    // id 0; null when the input was refused
  std::string error;                 // why it was refused
};
PreparedBitmap prepareBitmap(const Input& input);

// The bitmap data before compression, as DefineBitsLossless(2) stores it:
// for colour-mapped data the table then the padded index rows, for ARGB the
// pixels. Exposed for tests and for the reader's comparisons.
struct LosslessData {
  std::uint8_t format = 0;
  bool alpha = false;
  int tableSize = 0;
  std::vector<std::uint8_t> raw;
};
LosslessData toLossless(const PngPixels& pixels);

}  // namespace swf
