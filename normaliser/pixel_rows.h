#pragma once

#include <gd.h>

#include <cstdint>

namespace normaliser {

// A picture as the fitting step reads it: row by row, each pixel an int in
// libgd's true-colour layout (7-bit alpha, 0 opaque). A frame can come from
// libgd's readers or, for the common kinds of PNG, straight from the file.
class PixelRows {
 public:
  virtual ~PixelRows() = default;
  virtual int width() const = 0;
  virtual int height() const = 0;
  // Row y (0 <= y < height()); scratch has room for width() pixels and may
  // be used to build the row.
  virtual const int* row(int y, int* scratch) const = 0;
  // What libgd reads for a pixel outside the picture.
  virtual int outside() const = 0;
  // For a picture kept as bytes of opaque pixels: bytes a pixel, 1 (grey)
  // or 3 (red, green, blue); 0 for every other picture.
  virtual int opaqueBytes() const { return 0; }
  // Row y's bytes when opaqueBytes() is not 0. With 3 bytes a pixel, four
  // can be read at every pixel, the last pixel of the last row too.
  virtual const std::uint8_t* bytes(int y) const { return nullptr; }
};

// A libgd picture's pixels as gdImageGetTrueColorPixel gives them.
class GdPixelRows final : public PixelRows {
 public:
  explicit GdPixelRows(gdImagePtr im);
  int width() const override { return gdImageSX(im_); }
  int height() const override { return gdImageSY(im_); }
  const int* row(int y, int* scratch) const override;
  int outside() const override;

 private:
  gdImagePtr im_;
  int colours_[gdMaxColors];  // a palette picture's entries as true colour
};

}  // namespace normaliser
