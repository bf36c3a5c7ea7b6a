#pragma once

#include <gd.h>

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
  // Row y's samples as the file holds them, one byte each, when the picture
  // is opaque grey (*channels 1) or RGB (*channels 3): a reader that wants
  // bytes need not unpack the ints of row(). Null otherwise. With 3
  // channels, four bytes can be read at every pixel, the last pixel of the
  // last row too.
  virtual const unsigned char* opaqueSamples(int /*y*/, int* /*channels*/) const { return nullptr; }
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
