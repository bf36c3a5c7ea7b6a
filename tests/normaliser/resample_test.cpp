#include "normaliser/resample.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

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

}  // namespace
