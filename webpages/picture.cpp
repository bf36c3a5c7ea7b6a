/*
 * Turns a frame's PNG bytes into packed RGB rows and supplies the steps around it: grey
 * conversion, width fitting, cropping and tile heights, WebP encoding, a similarity score and a
 * content hash. Decoding checks the chunk layout and the claimed size first, then tries
 * decodePlainPng and falls back to libpng; on both paths transparency is flattened through
 * overWhite. Encoding an Image goes through toPlanes to the overload that takes Planes. No state
 * is kept between calls, so results travel only through arguments and return values.
 */
#include "webpages/picture.h"

#include <gd.h>

#include <png.h>
#include <xxhash.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fileio/byte_order.h"
#include "imagecommon/image_header.h"
#include "normaliser/png_rows.h"
#include "webpages/planes.h"

namespace webpages {
namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Walks the chunks before libpng sees them: each must fit in the bytes, the
// first must be a sound IHDR whose size is within the limit, and an IEND
// must close them.
ReadError checkChunks(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), kPngSignature, 8) != 0) return ReadError::NotPng;
  std::size_t at = 8;
  bool first = true;
  while (true) {
    // 12 is a chunk's fixed cost: length, type and checksum, 4 bytes each. `at` never passes the
    // end, because a chunk's length is checked before it is stepped over, so this subtraction can
    // not wrap. Bytes that run out before an IEND end here too.
    if (bytes.size() - at < 12) return ReadError::NotPng;
    const std::uint32_t length = fileio::loadBe32(bytes.data() + at);
    const std::uint8_t* type = bytes.data() + at + 4;
    if (length > 0x7fffffffu || bytes.size() - at - 12 < length) return ReadError::NotPng;
    if (first) {
      // The length must be known to be 13 before the sides are read, since they lie in the chunk's
      // data, right after the type.
      if (std::memcmp(type, "IHDR", 4) != 0 || length != 13) return ReadError::NotPng;
      // Two 32-bit sides multiplied in 64 unsigned bits, which holds any product.
      const std::uint64_t width = fileio::loadBe32(type + 4), height = fileio::loadBe32(type + 8);
      if (width == 0 || height == 0) return ReadError::NotPng;
      if (width * height > static_cast<std::uint64_t>(kMaxFramePixels)) return ReadError::TooLarge;
      first = false;
    }
    at += 12 + std::size_t{length};
    // The walk ends at the first IEND; whatever follows it is not looked at.
    if (std::memcmp(type, "IEND", 4) == 0) return ReadError::None;
  }
}

// Over white: v * a + 255 * (255 - a), divided by 255 and rounded.
std::uint8_t overWhite(unsigned v, unsigned a) {
  // The 127 rounds to nearest. Black at alpha 128 gives (0 + 32385 + 127) / 255 = 127; alpha 255
  // returns v unchanged and alpha 0 gives 255.
  return static_cast<std::uint8_t>((v * a + 255u * (255u - a) + 127u) / 255u);
}

}  // namespace

// *out is complete only when None is returned: a stop part way leaves it sized but with rows not
// yet written.
ReadError decodePng(std::span<const std::uint8_t> bytes, Image* out, const Cancel& cancel) {
  if (ReadError e = checkChunks(bytes); e != ReadError::None) return e;
  if (!imagecommon::pngLayoutSound(bytes)) return ReadError::NotPng;
  // The plain kinds of PNG scans are saved as go through nubra's reader,
  // which inflates with libdeflate; the rest through libpng.
  if (cancel()) return ReadError::Stopped;
  bool stopped = false;
  // The answer is kept in `stopped` because an empty result alone is ambiguous: without it, a
  // cancelled decode would look like a kind of PNG this reader does not take and start again in
  // libpng.
  auto rows = normaliser::decodePlainPng(bytes, [&] { return stopped = cancel(); });
  if (stopped) return ReadError::Stopped;
  if (rows) {
    out->width = rows->width();
    out->height = rows->height();
    out->channels = 3;
    out->pixels.resize(static_cast<std::size_t>(out->width) * out->height * 3);
    std::vector<int> scratch(static_cast<std::size_t>(out->width));
    for (int y = 0; y < out->height; ++y) {
      if (y % kRowsBetweenChecks == 0 && cancel()) return ReadError::Stopped;
      std::uint8_t* p = out->row(y);
      // Scans are opaque: their rows are taken as they are, without the
      // arithmetic of transparency, which took as long as the inflating.
      int channels = 0;
      // Null when the row can not be had as plain samples; otherwise `channels` tells RGB from one
      // grey sample per pixel.
      if (const unsigned char* samples = rows->opaqueSamples(y, &channels)) {
        if (channels == 3) {
          std::memcpy(p, samples, static_cast<std::size_t>(out->width) * 3);
        } else {
          for (int x = 0; x < out->width; ++x, p += 3) p[0] = p[1] = p[2] = samples[x];
        }
        continue;
      }
      const int* row = rows->row(y, scratch.data());
      int alpha = 0;
      // ORing the row together finds any alpha bit in one pass. libgd keeps alpha in bits 24 to 30
      // with 0 as opaque, so a zero result there means each pixel is opaque and its colours can be
      // copied without blending.
      for (int x = 0; x < out->width; ++x) alpha |= row[x];
      if ((alpha & 0x7f000000) == 0) {  // an opaque row of a picture with alpha
        for (int x = 0; x < out->width; ++x, p += 3) {
          const unsigned c = static_cast<unsigned>(row[x]);
          p[0] = static_cast<std::uint8_t>(c >> 16);
          p[1] = static_cast<std::uint8_t>(c >> 8);
          p[2] = static_cast<std::uint8_t>(c);
        }
        continue;
      }
      for (int x = 0; x < out->width; ++x, p += 3) {
        const int c = row[x];
        // libgd's 7-bit alpha, 0 opaque, back to 8 bits, 255 opaque.
        const unsigned a = static_cast<unsigned>((gdAlphaMax - gdTrueColorGetAlpha(c)) * 255 + gdAlphaMax / 2) / gdAlphaMax;
        // Worked through: libgd alpha 64 gives a = (63 * 255 + 63) / 127 = 126, and a red of 0
        // then becomes 129 over white. Alpha 127, fully transparent, gives a = 0 and so pure
        // white.
        p[0] = overWhite(static_cast<unsigned>(gdTrueColorGetRed(c)), a);
        p[1] = overWhite(static_cast<unsigned>(gdTrueColorGetGreen(c)), a);
        p[2] = overWhite(static_cast<unsigned>(gdTrueColorGetBlue(c)), a);
      }
    }
    return ReadError::None;
  }
  png_image image;
  // libpng's simplified reader needs the struct zeroed and its version set before the first call.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (cancel()) return ReadError::Stopped;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return ReadError::NotPng;
  if (std::int64_t{image.width} * image.height > kMaxFramePixels) {
    // After a successful begin the struct owns libpng's read state, so leaving before the finish
    // must free it.
    png_image_free(&image);
    return ReadError::TooLarge;
  }
  // Asking for RGBA makes libpng expand palette, grey and 16-bit files to four 8-bit samples, so
  // the loop below handles one layout.
  image.format = PNG_FORMAT_RGBA;
  // Unfilled: a file that fails part way touches only the rows it decoded.
  Pixels rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return ReadError::NotPng;
  }
  out->width = static_cast<int>(image.width);
  out->height = static_cast<int>(image.height);
  out->channels = 3;
  const std::size_t n = static_cast<std::size_t>(out->width) * out->height;
  out->pixels.resize(n * 3);
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) out->pixels[i * 3 + c] = overWhite(rgba[i * 4 + c], a);
  }
  return ReadError::None;
}

// Equality is exact: one pixel of (100, 100, 101) makes the picture coloured. The scan stops at
// the first such pixel, and a picture without pixels counts as grey.
bool isGreyPicture(const Image& image) {
  if (image.channels == 1) return true;
  const std::uint8_t* p = image.pixels.data();
  const std::uint8_t* end = p + image.pixels.size();
  for (; p < end; p += 3) {
    if (p[0] != p[1] || p[1] != p[2]) return false;
  }
  return true;
}

// Expects three channels. The weights of greyOf add up to 1000, so a pixel with equal channels
// keeps its value and a picture that passes isGreyPicture loses nothing; pure red becomes (76245 +
// 500) / 1000 = 76.
Image toGrey(const Image& rgb) {
  Image grey{rgb.width, rgb.height, 1, {}};
  const std::size_t n = static_cast<std::size_t>(rgb.width) * rgb.height;
  grey.pixels.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* p = rgb.pixels.data() + i * 3;
    grey.pixels[i] = greyOf(p[0], p[1], p[2]);
  }
  return grey;
}

// 1000 x 3000 at a maximum of 800 becomes 800 x 2400. For 5000 x 2 the height rounds to 0 and is
// raised to 1.
void fitWidth(int width, int height, int maxWidth, int* outWidth, int* outHeight) {
  if (width <= maxWidth) {
    *outWidth = width;
    *outHeight = height;
    return;
  }
  *outWidth = maxWidth;
  *outHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(height) * maxWidth / width)));
}

// Copies the rows into a picture of their own. The range is not checked: the caller must keep top
// + height within the image.
Image cropRows(const Image& image, int top, int height) {
  Image part{image.width, height, image.channels, {}};
  const std::size_t rowLength = static_cast<std::size_t>(image.width) * image.channels;
  part.pixels.assign(image.pixels.begin() + static_cast<std::ptrdiff_t>(top * rowLength),
                     image.pixels.begin() + static_cast<std::ptrdiff_t>((top + height) * rowLength));
  return part;
}

// Each height is the gap between two rounded-down boundaries, so the heights add up to `height`
// exactly. 2500 cut at 1000 gives count 3, boundaries 833, 1666 and 2500, and heights 833, 833 and
// 834. A height of 0 gives no tiles; tileHeight must be positive.
std::vector<int> tileHeights(int height, int tileHeight) {
  const int count = (height + tileHeight - 1) / tileHeight;
  std::vector<int> heights;
  for (int k = 0; k < count; ++k) {
    // 64 bits, since a tall picture's height times the tile number could overflow an int.
    heights.push_back(static_cast<int>(std::int64_t{height} * (k + 1) / count - std::int64_t{height} * k / count));
  }
  return heights;
}

std::vector<std::uint8_t> encodeWebp(const Image& image, float quality, int method) {
  Planes planes;
  toPlanes(image, &planes);
  return encodeWebp(planes, quality, method);
}

namespace {

// Left as unrounded floats on the 0 to 255 scale, so a grey picture can be compared with an RGB
// one.
std::vector<float> lumaOf(const Image& image) {
  const std::size_t n = static_cast<std::size_t>(image.width) * image.height;
  std::vector<float> luma(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (image.channels == 1) {
      luma[i] = image.pixels[i];
    } else {
      const std::uint8_t* p = image.pixels.data() + i * image.channels;
      luma[i] = 0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2];
    }
  }
  return luma;
}

}  // namespace

double similarity(const Image& a, const Image& b) {
  // Refusing sides under 8 also guarantees at least one window, so the final division is never by
  // zero.
  if (a.width != b.width || a.height != b.height || a.width < 8 || a.height < 8) return 0.0;
  const std::vector<float> x = lumaOf(a), y = lumaOf(b);
  constexpr double c1 = (0.01 * 255) * (0.01 * 255), c2 = (0.03 * 255) * (0.03 * 255);
  double total = 0;
  long windows = 0;
  // Windows overlap by half: a 16 x 16 picture has 3 x 3 of them. Only full windows count, so with
  // a width of 10 the last two columns are not measured.
  for (int top = 0; top + 8 <= a.height; top += 4) {
    for (int left = 0; left + 8 <= a.width; left += 4) {
      double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      for (int r = top; r < top + 8; ++r) {
        const float* px = x.data() + static_cast<std::size_t>(r) * a.width + left;
        const float* py = y.data() + static_cast<std::size_t>(r) * a.width + left;
        for (int k = 0; k < 8; ++k) {
          sx += px[k];
          sy += py[k];
          sxx += double{px[k]} * px[k];
          syy += double{py[k]} * py[k];
          sxy += double{px[k]} * py[k];
        }
      }
      const double n = 64, mx = sx / n, my = sy / n;
      // Variance is the mean of the squares less the square of the mean, a small difference of
      // large numbers, hence the sums in double.
      const double vx = sxx / n - mx * mx, vy = syy / n - my * my, cov = sxy / n - mx * my;
      // c1 and c2 keep the divisor above zero in flat or black windows. Identical windows give 1;
      // flat black against flat white gives about 0.0001.
      total += (2 * mx * my + c1) * (2 * cov + c2) / ((mx * mx + my * my + c1) * (vx + vy + c2));
      ++windows;
    }
  }
  return total / static_cast<double>(windows);
}

std::string hash16(std::span<const std::uint8_t> bytes) {
  const XXH128_hash_t h = XXH3_128bits(bytes.data(), bytes.size());
  // 16 digits and the closing zero. The format pads with zeros, so the text has the same length
  // for every hash.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h.high64));
  return text;
}

}  // namespace webpages
