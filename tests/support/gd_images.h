#pragma once

#include <gd.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace testsupport {

struct GdImageDeleter {
  void operator()(gdImagePtr im) const { if (im) gdImageDestroy(im); }
};
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

// Colour of pixel (x, y) as 0xRRGGBB.
using PixelFn = std::function<int(int x, int y)>;

// A true-colour picture whose pixels come from fn; by default a pattern with
// many colours so that palette reduction has something to do.
GdImage makeTrueColor(int w, int h, const PixelFn& fn = {});

enum class Format { Png, Jpeg, Gif };
void saveImage(gdImagePtr im, const std::filesystem::path& file, Format format = Format::Png);

// Writes makeTrueColor(w, h, fn) as a PNG file.
void writePng(const std::filesystem::path& file, int w, int h, const PixelFn& fn = {});

// Loads a PNG, JPEG or GIF by its content; null when libgd refuses it.
GdImage loadImage(const std::filesystem::path& file);

}  // namespace testsupport
