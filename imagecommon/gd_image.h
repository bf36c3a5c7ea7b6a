#pragma once

#include <gd.h>

#include <memory>

namespace imagecommon {

struct GdImageDeleter {
  void operator()(gdImagePtr im) const {
    if (im) gdImageDestroy(im);
  }
};

// Owns one libgd image; the tools release every image through it.
using GdImage = std::unique_ptr<gdImage, GdImageDeleter>;

}  // namespace imagecommon
