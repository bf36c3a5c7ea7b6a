#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "normaliser/pixel_rows.h"

namespace normaliser {

// Decodes the kinds of PNG that scans and drawings are usually saved as
// (8 bits a sample; grey, grey with alpha, RGB or RGBA; not interlaced; no
// tRNS) and gives the pixels libgd's PNG reader would give. It inflates the
// image data in one piece with libdeflate, which takes about half of zlib's
// time on a scan, and builds no libgd picture of millions of pixels.
//
// Null for every other file: another kind of PNG, no PNG at all, and any
// fault (a CRC, the zlib check value, too little or too much data, a
// filter type out of range). The caller then reads the file with libgd,
// which decides on it as it always has.
std::unique_ptr<PixelRows> decodePlainPng(std::span<const std::uint8_t> file);
// The same, inflating and undoing the filters a band of rows at a time and
// asking `stopped` between bands: null, as soon as it says so, for a caller
// that was cancelled. Inflated with zlib, which can be cut into pieces,
// rather than libdeflate, which is one call and about twice as fast.
std::unique_ptr<PixelRows> decodePlainPng(std::span<const std::uint8_t> file, const std::function<bool()>& stopped);

// The same, using the file's own bytes as room to work in: they are no
// longer the file afterwards.
std::unique_ptr<PixelRows> decodePlainPngInPlace(std::span<std::uint8_t> file);

}  // namespace normaliser
