#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "imagecommon/gd_image.h"
#include "normaliser/pixel_rows.h"

namespace normaliser {

// Fits the picture to the target size s and prints "w=%d h=%d", the fitting
// case ("default", "no scroll" or "scroll") as a line and, for "scroll",
// "dw=%d dh=%d". Gives a new true-colour picture; the source stays as it is.
// Null for a source without positive sides or a fitted size of zero.
imagecommon::GdImage resize(const PixelRows& src, int s, std::ostream& out);
imagecommon::GdImage resize(gdImagePtr src, int s, std::ostream& out);

// Turns a true-colour picture grey in place: each pixel becomes the opaque
// grey of the truncated mean of its red, green and blue.
void convGray(gdImagePtr im);

// Turns a true-colour picture into a palette picture of at most n colours
// (no dithering) and makes the entry nearest to white pure white.
// false when libgd could not make the palette.
bool decColorDepth(gdImagePtr im, int n);

// libgd's quantiser keeps green at a finer step than red and blue, so the
// palette of a grey picture comes out with tints like (10, 11, 10). A grey
// frame must stay grey: every entry becomes the mean of its three values.
void evenGrayPalette(gdImagePtr im);

// The whole run of the tool: args are the five positional arguments (output,
// input, colour count, target size, mode word). Prints its diagnostics to out
// and gives the exit status.
int runNubra(const std::vector<std::string>& args, std::ostream& out);

// Leading decimal digits, optionally signed, as atoi reads them; none give 0.
int readInt(const std::string& text);

}  // namespace normaliser
