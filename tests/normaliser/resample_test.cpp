#include "normaliser/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/gd_images.h"

namespace {

using testsupport::GdImage;

// Pixels with every channel varying, so that a portion rounded differently
// anywhere shows in some pixel.
GdImage noisyTrueColour(int w, int h, bool withAlpha, std::uint32_t seed) {
  GdImage im(gdImageCreateTrueColor(w, h));
  std::mt19937 random(seed);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const int alpha = withAlpha ? static_cast<int>(random() % 128) : 0;
      im->tpixels[y][x] = gdTrueColorAlpha(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                           static_cast<int>(random() % 256), alpha);
    }
  }
  return im;
}

// A palette picture as libgd reads a grey or indexed PNG, optionally with a
// transparent entry and entries that are partly transparent.
GdImage noisyPalette(int w, int h, bool withTransparency, std::uint32_t seed) {
  GdImage im(gdImageCreate(w, h));
  std::mt19937 random(seed);
  for (int c = 0; c < gdMaxColors; ++c) {
    const int alpha = withTransparency && c % 7 == 3 ? static_cast<int>(random() % 128) : 0;
    gdImageColorAllocateAlpha(im.get(), static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                              static_cast<int>(random() % 256), alpha);
  }
  if (withTransparency) gdImageColorTransparent(im.get(), 5);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) im->pixels[y][x] = static_cast<unsigned char>(random() % 256);
  }
  return im;
}

// First differing pixel, or "" when the two pictures are the same.
std::string firstDifference(gdImagePtr a, gdImagePtr b) {
  for (int y = 0; y < gdImageSY(a); ++y) {
    for (int x = 0; x < gdImageSX(a); ++x) {
      if (a->tpixels[y][x] != b->tpixels[y][x]) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(a->tpixels[y][x]) +
               " against libgd's " + std::to_string(b->tpixels[y][x]);
      }
    }
  }
  return "";
}

TEST(ResampleInto, SamePixelsAsLibgd) {
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
    bool palette, transparency;
  };
  const Case cases[] = {
      {"scan fitted to 240 wide", 1200, 1700, 240, 340, false, false},
      {"odd ratio", 1013, 1451, 240, 343, false, false},
      {"wide scroll", 1700, 1000, 408, 240, false, false},
      {"tall strip", 240, 3000, 240, 3000, false, false},
      {"same size", 97, 61, 97, 61, false, false},
      {"one row", 731, 1, 240, 1, false, false},
      {"one column", 1, 977, 1, 240, false, false},
      {"enlarged", 7, 5, 23, 19, false, false},
      {"with alpha", 613, 419, 240, 164, false, true},
      {"grey or indexed PNG", 1111, 1501, 240, 324, true, false},
      {"palette with transparency", 509, 733, 240, 345, true, true},
      // Rounding in float puts the last tap one column past the right edge
      // (a 16th of a pixel here), where libgd reads its outside pixel.
      {"tap past the edge", 741466, 2, 185377, 1, false, false},
      {"tap past the edge of a palette", 741466, 1, 185377, 1, true, true},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GdImage src = c.palette ? noisyPalette(c.srcW, c.srcH, c.transparency, seed++)
                                  : noisyTrueColour(c.srcW, c.srcH, c.transparency, seed++);
    GdImage ours(gdImageCreateTrueColor(c.dstW, c.dstH));
    GdImage libgds(gdImageCreateTrueColor(c.dstW, c.dstH));
    normaliser::resampleInto(ours.get(), normaliser::GdPixelRows(src.get()));
    gdImageCopyResampled(libgds.get(), src.get(), 0, 0, 0, 0, c.dstW, c.dstH, c.srcW, c.srcH);
    EXPECT_EQ(firstDifference(ours.get(), libgds.get()), "");
  }
}

// Opaque pixels kept as bytes, grey (1 a pixel) or red, green and blue (3),
// as a decoded PNG gives them to resampleInto.
class OpaqueBytes final : public normaliser::PixelRows {
 public:
  OpaqueBytes(int w, int h, int bpp, std::uint32_t seed)
      : w_(w), h_(h), bpp_(bpp), bytes_(static_cast<std::size_t>(w) * h * bpp + 1) {
    std::mt19937 random(seed);
    for (auto& b : bytes_) b = static_cast<std::uint8_t>(random() % 256);
  }
  int width() const override { return w_; }
  int height() const override { return h_; }
  int outside() const override { return 0; }
  const unsigned char* opaqueSamples(int y, int* channels) const override {
    *channels = bpp_;
    return bytes_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w_ * bpp_);
  }
  const int* row(int y, int* scratch) const override {
    int channels = 0;
    const std::uint8_t* p = opaqueSamples(y, &channels);
    for (int x = 0; x < w_; ++x, p += bpp_) {
      scratch[x] = bpp_ == 3 ? gdTrueColorAlpha(p[0], p[1], p[2], 0) : gdTrueColorAlpha(p[0], p[0], p[0], 0);
    }
    return scratch;
  }
  // The same pixels as a libgd picture.
  GdImage image() const {
    GdImage im(gdImageCreateTrueColor(w_, h_));
    for (int y = 0; y < h_; ++y) row(y, im->tpixels[y]);
    return im;
  }

 private:
  int w_, h_, bpp_;
  std::vector<std::uint8_t> bytes_;
};

TEST(ResampleInto, OpaqueBytesSamePixelsAsLibgd) {
  struct Case {
    const char* name;
    int srcW, srcH, dstW, dstH;
  };
  // Target widths that are not a multiple of 4 and columns with different
  // numbers of taps side by side.
  const Case cases[] = {
      {"scan fitted to 240 wide", 1200, 1700, 240, 340},
      {"odd ratio", 1013, 1451, 241, 343},
      {"wide scroll", 1700, 1000, 408, 240},
      {"same size", 97, 61, 97, 61},
      {"one column", 1, 977, 1, 240},
      {"enlarged", 7, 5, 23, 19},
  };
  std::uint32_t seed = 100;
  for (const int bpp : {3, 1}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (bpp == 3 ? ", colour" : ", grey"));
      const OpaqueBytes src(c.srcW, c.srcH, bpp, seed++);
      const GdImage libgdSrc = src.image();
      GdImage ours(gdImageCreateTrueColor(c.dstW, c.dstH));
      GdImage libgds(gdImageCreateTrueColor(c.dstW, c.dstH));
      normaliser::resampleInto(ours.get(), src);
      gdImageCopyResampled(libgds.get(), libgdSrc.get(), 0, 0, 0, 0, c.dstW, c.dstH, c.srcW, c.srcH);
      EXPECT_EQ(firstDifference(ours.get(), libgds.get()), "");
    }
  }
}

}  // namespace
