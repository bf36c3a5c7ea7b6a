/*
 * Makes, saves and loads pictures for the tests through libgd. Images travel as GdImage, which
 * frees them when it goes, while saveImage only borrows the raw pointer. Failing to create an
 * image or open an output file throws, but loading gives null instead.
 */
#include "support/gd_images.h"

#include <cstdio>
#include <stdexcept>

namespace testsupport {

GdImage makeTrueColor(int w, int h, const PixelFn& fn) {
  GdImage im(gdImageCreateTrueColor(w, h));
  if (!im) throw std::runtime_error("gdImageCreateTrueColor failed");
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Without fn, pixel (10, 20) gets red 70, green 100 and blue 30.
      int rgb = fn ? fn(x, y) : (((x * 7) & 0xff) << 16) | (((y * 5) & 0xff) << 8) | ((x + y) & 0xff);
      // The mask clears gd's alpha bits, which keeps each pixel opaque.
      gdImageSetPixel(im.get(), x, y, rgb & 0xffffff);
    }
  }
  return im;
}

void saveImage(gdImagePtr im, const std::filesystem::path& file, Format format) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) throw std::runtime_error("cannot write " + file.string());
  switch (format) {
    case Format::Png: gdImagePng(im, f); break;
    case Format::Jpeg: gdImageJpeg(im, f, 90); break;
    case Format::Gif: gdImageGif(im, f); break;
  }
  std::fclose(f);
}

void writePng(const std::filesystem::path& file, int w, int h, const PixelFn& fn) {
  GdImage im = makeTrueColor(w, h, fn);
  saveImage(im.get(), file, Format::Png);
}

GdImage loadImage(const std::filesystem::path& file) {
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return nullptr;
  unsigned char head[3] = {0, 0, 0};
  size_t n = std::fread(head, 1, 3, f);
  // The decoders need the file from its first byte, including the signature just read.
  std::rewind(f);
  gdImagePtr im = nullptr;
  if (n >= 3 && head[0] == 0x89 && head[1] == 'P') im = gdImageCreateFromPng(f);
  else if (n >= 2 && head[0] == 0xFF && head[1] == 0xD8) im = gdImageCreateFromJpeg(f);
  else if (n >= 3 && head[0] == 'G' && head[1] == 'I' && head[2] == 'F') im = gdImageCreateFromGif(f);
  std::fclose(f);
  return GdImage(im);
}

}  // namespace testsupport
