#pragma once

#include <gd.h>

#include "normaliser/pixel_rows.h"

namespace normaliser {

// Scales all of src onto all of dst (a true-colour picture) with libgd's
// area-averaging filter and gives the same pixels as
// gdImageCopyResampled(dst, src, 0, 0, 0, 0, dst's width and height, src's
// width and height) would for the libgd picture src reads, bit for bit: frames normalised before, the frame cache
// and the reference outputs all rest on those pixels. libgd pays a function
// call and a bounds check for every source pixel it weighs, and it weighs
// about 25 for each pixel of a scan fitted to 240; this works out which
// source rows and columns each target pixel covers once per row and column
// and reads the pixels straight from memory.
void resampleInto(gdImagePtr dst, const PixelRows& src);

}  // namespace normaliser
