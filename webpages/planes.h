#pragma once
// A picture in the planes libwebp encodes, YUV 4:2:0: luma at full size,
// the two chroma planes at half size each way (rounded up). A frame is
// converted once and then scaled and encoded in these planes: they hold
// half the samples of RGB, and libwebp takes them as they are.

#include <cstdint>
#include <vector>

#include "webpages/picture.h"

namespace webpages {

// y, u and v have one channel each; u and v are empty for a grey picture,
// whose chroma is neutral.
struct Planes {
  Image y, u, v;
  bool grey() const { return u.pixels.empty(); }
  int width() const { return y.width; }
  int height() const { return y.height; }
};

// `image` (RGB, or grey: one channel) in the planes, by libwebp's own
// fixed-point BT.601 mapping; each chroma sample is that of the mean of
// its 2 x 2 pixels (an edge pixel counting twice where the size is odd).
// False, *out unfinished, when `cancel` stopped it; so below.
bool toPlanes(const Image& image, Planes* out, const Cancel& cancel = {});

// toPlanes(toGrey(rgb)), without the grey picture between.
bool toGreyPlanes(const Image& rgb, Planes* out, const Cancel& cancel = {});

// Each plane resampled as resampleInto does, to width x height (chroma to
// half that, rounded up); *scratch is kept between calls.
bool resamplePlanes(const Planes& source, int width, int height, Planes* out, std::vector<float>* scratch,
                    const Cancel& cancel = {});

// Rows [top, top + height) of the picture. When `top` is odd, each chroma
// row is the mean of the two rows its pixels straddle.
Planes cropPlanes(const Planes& planes, int top, int height);

// Lossy WebP of the planes at `quality` (0..100) with libwebp's `method`;
// empty when libwebp fails or `cancel` stopped it.
std::vector<std::uint8_t> encodeWebp(const Planes& planes, float quality, int method, const Cancel& cancel = {});

}  // namespace webpages
