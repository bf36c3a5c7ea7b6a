#pragma once
// The steps of one page's pictures, open to the tests and the benchmark:
// reading a frame, scaling it with a Lanczos-3 filter and encoding it.

#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fileio/read_file.h"
#include "imagecommon/image_header.h"

namespace webpages {

// Pixels a resize leaves as it finds them instead of filling with zeros:
// each routine here writes every pixel it makes room for, and a worker's
// buffers are resized for each frame.
using Pixels = std::vector<std::uint8_t, fileio::Unfilled<std::uint8_t>>;

// 8-bit pixels, `channels` (1: grey, 3: RGB) per pixel, rows packed.
struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;
  Pixels pixels;
  std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width * channels; }
  const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width * channels; }
};

// The largest frame decoded, nubra's limit: a header that claims more
// pixels is refused before any pixel memory is taken.
inline constexpr std::int64_t kMaxFramePixels = imagecommon::kMaxImagePixels;

// Where a frame's work asks whether to go on: every few rows of its
// decoding, conversion and scaling, and in libwebp's progress hook while it
// encodes, so that a cancelled build does not wait for a large frame to be
// finished. Stopped once *stop is set; *onCheck, when set, is called at
// each asking (how far a frame's work has gone). The default never stops.
struct Cancel {
  const std::atomic<bool>* stop = nullptr;
  const std::function<void()>* onCheck = nullptr;
  bool operator()() const {
    if (onCheck && *onCheck) (*onCheck)();
    return stop && stop->load(std::memory_order_relaxed);
  }
};
// Rows between two askings: a few milliseconds of work on the largest frame.
inline constexpr int kRowsBetweenChecks = 64;

enum class ReadError { None, NotPng, TooLarge, Stopped };

// Decodes a PNG held in `bytes` as RGB, its transparent parts laid over
// white. Refused: what is no PNG, a chunk whose length runs past the end of
// the bytes, a picture of more than kMaxFramePixels pixels (TooLarge), and
// image data far more than the picture can need or too little to fill it
// (imagecommon::pngLayoutSound, as nubra refuses them): no decoder is given
// a file that would cost it more than its picture is worth.
ReadError decodePng(std::span<const std::uint8_t> bytes, Image* out, const Cancel& cancel = {});

// Whether every pixel of an RGB picture is a grey (red, green and blue
// equal); a one-channel picture is.
bool isGreyPicture(const Image& image);

// Luma (ITU-R BT.601 weights) of an RGB picture, one channel.
Image toGrey(const Image& rgb);
// The same of one pixel.
inline std::uint8_t greyOf(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint8_t>((299u * r + 587u * g + 114u * b + 500u) / 1000u);
}

// `source` resampled to width x height with a separable Lanczos-3 filter
// (widened when shrinking, so that it averages over the pixels it drops).
Image resample(const Image& source, int width, int height);
// The same into *out, with *scratch for the pass between the two
// dimensions: a worker that keeps both for its next frame takes no fresh
// memory, whose first touch is much of the time on a virtual machine.
// False, with *out unfinished, when `cancel` stopped it.
bool resampleInto(const Image& source, int width, int height, Image* out, std::vector<float>* scratch,
                  const Cancel& cancel = {});

// The size `width` x `height` scaled down, never up, to at most `maxWidth`
// wide, keeping the aspect (rounded, at least 1 x 1).
void fitWidth(int width, int height, int maxWidth, int* outWidth, int* outHeight);

// Rows [top, top + height) of `image`.
Image cropRows(const Image& image, int top, int height);

// The heights of the tiles a picture `height` px tall is cut into: as few
// as keep each at most `tileHeight`, as even as can be, top to bottom.
std::vector<int> tileHeights(int height, int tileHeight);

// Lossy WebP of `image` at `quality` (0..100) with libwebp's `method`
// (0 fastest .. 6 smallest), through the planes of planes.h; empty when
// libwebp fails.
std::vector<std::uint8_t> encodeWebp(const Image& image, float quality, int method);

// The structural similarity of the luma of two pictures of one size (mean
// over 8 x 8 windows at a 4-pixel step): 1 for the same picture, lower the
// more blur, blocks or ringing one has against the other.
double similarity(const Image& a, const Image& b);

// The first 16 hex digits of the XXH3-128 hash of `bytes`.
std::string hash16(std::span<const std::uint8_t> bytes);

}  // namespace webpages
