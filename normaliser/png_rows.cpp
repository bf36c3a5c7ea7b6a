#include "normaliser/png_rows.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <vector>

#include "fileio/byte_order.h"
#include "imagecommon/image_header.h"
#include "normaliser/png_unfilter.h"

namespace normaliser {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// libpng's own limit on either side; larger pictures are for libgd to refuse.
constexpr std::uint32_t kMaxSide = 1000000;

enum ColourType : std::uint8_t { kGrey = 0, kRgb = 2, kGreyAlpha = 4, kRgbAlpha = 6 };

// Bytes a pixel of the kinds read here; 0 for every other colour type.
int channelsOf(std::uint8_t colourType) {
  switch (colourType) {
    case kGrey: return 1;
    case kGreyAlpha: return 2;
    case kRgb: return 3;
    case kRgbAlpha: return 4;
    default: return 0;
  }
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return fileio::loadBe32(p);
}

struct Deflater {
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  ~Deflater() {
    if (d) libdeflate_free_decompressor(d);
  }
};

// The decoded picture: its unfiltered rows, one filter byte before each.
class PlainPng final : public PixelRows {
 public:
  PlainPng(int width, int height, ColourType type)
      : width_(width),
        height_(height),
        type_(type),
        channels_(channelsOf(type)),
        // Left uninitialised: the inflater writes every byte. A few bytes
        // more than the rows, for reading pixels four bytes at a time.
        data_(std::make_unique_for_overwrite<std::uint8_t[]>(stride() * static_cast<std::size_t>(height) +
                                                             kUnfilterSlack)) {
    std::memset(data_.get() + stride() * static_cast<std::size_t>(height), 0, kUnfilterSlack);
  }

  std::uint8_t* data() { return data_.get(); }
  std::size_t size() const { return stride() * static_cast<std::size_t>(height_); }

  int width() const override { return width_; }
  int height() const override { return height_; }
  int outside() const override { return 0; }  // black and opaque for all four kinds

  const int* row(int y, int* scratch) const override {
    const std::uint8_t* p = data_.get() + static_cast<std::size_t>(y) * stride() + 1;
    // 7-bit alpha, 0 opaque, as libgd keeps it.
    const auto alpha = [](std::uint8_t a) { return gdAlphaMax - (a >> 1); };
    switch (type_) {
      case kGrey:
        for (int x = 0; x < width_; ++x) scratch[x] = gdTrueColorAlpha(p[x], p[x], p[x], 0);
        break;
      case kGreyAlpha:
        for (int x = 0; x < width_; ++x, p += 2) scratch[x] = gdTrueColorAlpha(p[0], p[0], p[0], alpha(p[1]));
        break;
      case kRgb: {
        // Four bytes a pixel at a time, the fourth the next pixel's (or,
        // after the last pixel of the last row, the padding byte).
        if constexpr (std::endian::native == std::endian::little) {
          for (int x = 0; x < width_; ++x, p += 3) {
            std::uint32_t v;
            std::memcpy(&v, p, 4);
            scratch[x] = static_cast<int>(__builtin_bswap32(v) >> 8);  // opaque 0xRRGGBB
          }
        } else {
          for (int x = 0; x < width_; ++x, p += 3) scratch[x] = gdTrueColorAlpha(p[0], p[1], p[2], 0);
        }
        break;
      }
      case kRgbAlpha:
        for (int x = 0; x < width_; ++x, p += 4) scratch[x] = gdTrueColorAlpha(p[0], p[1], p[2], alpha(p[3]));
        break;
    }
    return scratch;
  }

  const unsigned char* opaqueSamples(int y, int* channels) const override {
    if (type_ != kGrey && type_ != kRgb) return nullptr;
    *channels = channels_;
    return data_.get() + static_cast<std::size_t>(y) * stride() + 1;
  }

  std::size_t stride() const { return static_cast<std::size_t>(width_) * static_cast<std::size_t>(channels_) + 1; }

  // Undoes the rows' filters in place; false for a filter type that does not exist.
  bool unfilter() {
    return unfilterRows(data_.get(), stride(), static_cast<std::size_t>(height_), static_cast<std::size_t>(channels_));
  }

  // Inflates `stream` (all the image data) into the rows and undoes their
  // filters a band of rows at a time, asking `stopped` between bands: with
  // zlib, whose inflating can be cut into pieces, where libdeflate's is one
  // call. False as the one-call path fails (too little or too much data,
  // bytes after the stream, a bad check value or filter type) and when
  // `stopped` says so.
  bool inflateAndUnfilter(std::span<const std::uint8_t> stream, const std::function<bool()>& stopped) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    struct End {
      z_stream* z;
      ~End() { inflateEnd(z); }
    } end{&z};
    z.next_in = const_cast<Bytef*>(stream.data());
    std::size_t inputLeft = stream.size();
    constexpr int kBand = 64;
    int status = Z_OK;
    for (int top = 0; top < height_; top += kBand) {
      if (stopped()) return false;
      const int rows = std::min(kBand, height_ - top);
      std::uint8_t* band = data_.get() + static_cast<std::size_t>(top) * stride();
      std::size_t outputLeft = static_cast<std::size_t>(rows) * stride();
      z.next_out = band;
      while (outputLeft > 0) {
        if (status == Z_STREAM_END) return false;  // too little data
        const auto in = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
        const auto out = static_cast<uInt>(std::min<std::size_t>(outputLeft, 1u << 30));
        z.avail_in = in;
        z.avail_out = out;
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) return false;
        inputLeft -= in - z.avail_in;
        outputLeft -= out - z.avail_out;
        if (status == Z_OK && in == z.avail_in && out == z.avail_out) return false;  // no progress: cut short
      }
      const std::uint8_t* above = top ? band - stride() + 1 : nullptr;
      if (!unfilterRows(band, stride(), static_cast<std::size_t>(rows), static_cast<std::size_t>(channels_), above)) {
        return false;
      }
    }
    // The stream must end with the rows, and nothing follow it.
    if (status != Z_STREAM_END) {
      std::uint8_t extra = 0;
      z.next_out = &extra;
      z.avail_out = 1;
      z.avail_in = static_cast<uInt>(std::min<std::size_t>(inputLeft, 1u << 30));
      const uInt in = z.avail_in;
      status = inflate(&z, Z_NO_FLUSH);
      inputLeft -= in - z.avail_in;
      if (status != Z_STREAM_END || z.avail_out == 0) return false;
    }
    return inputLeft == 0;
  }

 private:
  int width_;
  int height_;
  ColourType type_;
  int channels_;
  std::unique_ptr<std::uint8_t[]> data_;
};

}  // namespace

namespace {

// Decodes the file, gathering the image data at the front of the file's own
// buffer: the bytes of a frame are held once, not a second time for the
// inflater.
std::unique_ptr<PixelRows> decodeInPlace(std::span<std::uint8_t> file, const std::function<bool()>& stopped) {
  if (file.size() < sizeof kSignature || std::memcmp(file.data(), kSignature, sizeof kSignature) != 0) {
    return nullptr;
  }
  std::size_t at = sizeof kSignature;
  std::uint32_t width = 0, height = 0;
  ColourType type = kGrey;
  std::size_t compressed = 0;  // image data gathered so far at file[0, compressed)
  bool sawHeader = false, sawData = false, dataEnded = false, sawEnd = false;
  while (!sawEnd) {
    if (file.size() - at < 12) return nullptr;
    const std::uint32_t length = bigEndian32(file.data() + at);
    if (length > 0x7FFFFFFFu || file.size() - at - 12 < length) return nullptr;
    const std::uint8_t* name = file.data() + at + 4;
    std::uint8_t* body = file.data() + at + 8;
    if (libdeflate_crc32(0, name, length + 4) != bigEndian32(body + length)) return nullptr;
    at += 12 + static_cast<std::size_t>(length);

    const auto is = [&](const char* n) { return std::memcmp(name, n, 4) == 0; };
    if (!sawHeader) {
      if (!is("IHDR") || length != 13) return nullptr;
      width = bigEndian32(body);
      height = bigEndian32(body + 4);
      const std::uint8_t depth = body[8], colour = body[9];
      // compression 0, filter method 0, no interlacing
      if (depth != 8 || body[10] != 0 || body[11] != 0 || body[12] != 0) return nullptr;
      if (channelsOf(colour) == 0) return nullptr;
      type = static_cast<ColourType>(colour);
      if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide ||
          std::int64_t{width} * height > imagecommon::kMaxImagePixels) {
        return nullptr;
      }
      sawHeader = true;
    } else if (is("IDAT")) {
      if (dataEnded) return nullptr;
      sawData = true;
      // Only ever moved towards the front, over chunks already read.
      std::memmove(file.data() + compressed, body, length);
      compressed += length;
    } else if (is("IEND")) {
      sawEnd = true;
    } else {
      if (sawData) dataEnded = true;
      // A palette or a transparent colour changes what libgd makes of the
      // pixels, and a critical chunk we do not know is libpng's to refuse.
      if (is("PLTE") || is("tRNS") || !(name[0] & 0x20)) return nullptr;
    }
  }
  if (!sawData) return nullptr;

  auto png = std::make_unique<PlainPng>(static_cast<int>(width), static_cast<int>(height), type);
  if (stopped) return png->inflateAndUnfilter(std::span(file.data(), compressed), stopped) ? std::move(png) : nullptr;
  Deflater inflater;
  if (!inflater.d) return nullptr;
  std::size_t used = 0, produced = 0;
  if (libdeflate_zlib_decompress_ex(inflater.d, file.data(), compressed, png->data(), png->size(), &used,
                                    &produced) != LIBDEFLATE_SUCCESS ||
      used != compressed || produced != png->size()) {
    return nullptr;
  }
  if (!png->unfilter()) return nullptr;
  return png;
}

}  // namespace

std::unique_ptr<PixelRows> decodePlainPng(std::span<const std::uint8_t> file) { return decodePlainPng(file, {}); }

std::unique_ptr<PixelRows> decodePlainPng(std::span<const std::uint8_t> file, const std::function<bool()>& stopped) {
  std::vector<std::uint8_t> copy(file.begin(), file.end());
  return decodeInPlace(copy, stopped);
}

std::unique_ptr<PixelRows> decodePlainPngInPlace(std::span<std::uint8_t> file) {
  try {
    return decodeInPlace(file, {});
  } catch (const std::bad_alloc&) {
    return nullptr;  // libgd then tries, and says it cannot open the image
  }
}

}  // namespace normaliser
