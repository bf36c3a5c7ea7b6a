/*
 * Turns PNG pixels into SWF lossless bitmap definitions. toLossless lays the pixels out either as
 * a colour table with index rows or as premultiplied ARGB, and fromPixels checks the sizes,
 * compresses that layout and stores it in a Bitmap. Since a Bitmap keeps only the compressed
 * bytes, renumbering or writing it needs no further compression. Failures come back as a null
 * pointer with a message.
 */
#include "swf/bitmap.h"

#include <zlib.h>

#include <new>

#include "swf/bit_writer.h"
#include "swf/tag_codes.h"
#include "swf/tag_writer.h"

namespace swf {
namespace {

// Dropping eight bits brings the product back into a byte: 200 at alpha 128 is 25600 >> 8, which
// is 100.
std::uint8_t premultiply(std::uint8_t channel, std::uint8_t alpha) {
  return static_cast<std::uint8_t>((channel * alpha) >> 8);
}

void pushArgb(std::vector<std::uint8_t>& raw, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  raw.push_back(a);
  raw.push_back(premultiply(r, a));
  raw.push_back(premultiply(g, a));
  raw.push_back(premultiply(b, a));
}

// Rounds up to a multiple of 4: a width of 5 gives 8, a width of 8 stays 8.
std::size_t paddedRow(std::size_t width) { return (width + 3) & ~std::size_t{3}; }

// Expects one index byte per pixel with no gaps between rows, so indices must hold width * height
// bytes. The zeros added after each row are padding, not pixels.
void appendIndexRows(const PngPixels& pixels, std::vector<std::uint8_t>& raw) {
  std::size_t stride = paddedRow(pixels.width);
  for (std::uint32_t y = 0; y < pixels.height; ++y) {
    const std::uint8_t* row = pixels.indices.data() + std::size_t{y} * pixels.width;
    raw.insert(raw.end(), row, row + pixels.width);
    raw.insert(raw.end(), stride - pixels.width, 0);
  }
}

bool deflate9(const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>* out) {
  // compressBound gives the largest size the result can have, so one call is enough; compress2
  // then sets length to the real size, to which the buffer is cut.
  uLongf length = compressBound(static_cast<uLong>(raw.size()));
  out->resize(length);
  if (compress2(out->data(), &length, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  out->resize(length);
  return true;
}

}  // namespace

// The colour table has three bytes per entry and no room for alpha, so a palette with alpha is
// expanded to four bytes per pixel. Those rows are multiples of 4 already and need no padding.
LosslessData toLossless(const PngPixels& pixels) {
  LosslessData data;
  std::size_t count = std::size_t{pixels.width} * pixels.height;
  switch (pixels.kind) {
    case PngPixels::Kind::Palette:
      if (!pixels.hasAlpha) {
        data.format = kBitmapColourMapped;
        data.tableSize = static_cast<int>(pixels.palette.size());
        for (const auto& c : pixels.palette) data.raw.insert(data.raw.end(), c.begin(), c.end());
        appendIndexRows(pixels, data.raw);
      } else {
        data.format = kBitmapArgb;
        data.alpha = true;
        data.raw.reserve(count * 4);
        for (std::uint8_t index : pixels.indices) {
          // An index beyond the palette is a damaged file; show it as clear.
          if (index >= pixels.palette.size()) {
            pushArgb(data.raw, 0, 0, 0, 0);
            continue;
          }
          const auto& c = pixels.palette[index];
          // The alpha list may be shorter than the palette; colours past its end are opaque.
          std::uint8_t a = index < pixels.paletteAlpha.size() ? pixels.paletteAlpha[index] : 0xff;
          pushArgb(data.raw, c[0], c[1], c[2], a);
        }
      }
      break;
    case PngPixels::Kind::Grey: {
      data.format = kBitmapColourMapped;
      int levels = 1 << pixels.greyBits;
      data.tableSize = levels;
      for (int i = 0; i < levels; ++i) {
        // Spreads the levels evenly from black to white: 2 bits give 0, 85, 170 and 255.
        auto v = static_cast<std::uint8_t>(i * 255 / (levels - 1));
        data.raw.insert(data.raw.end(), {v, v, v});
      }
      appendIndexRows(pixels, data.raw);
      break;
    }
    case PngPixels::Kind::TrueColour:
      data.format = kBitmapArgb;
      data.alpha = pixels.hasAlpha;
      data.raw.reserve(count * 4);
      for (std::size_t i = 0; i < count; ++i) {
        // The source has four bytes per pixel even without alpha; the fourth is then ignored and
        // 0xff used.
        const std::uint8_t* p = pixels.rgba.data() + i * 4;
        pushArgb(data.raw, p[0], p[1], p[2], pixels.hasAlpha ? p[3] : 0xff);
      }
      break;
  }
  return data;
}

Bitmap::Bitmap(std::uint16_t id, int width, int height, bool alpha, std::uint8_t format, int tableSize,
               std::vector<std::uint8_t> zlibData)
    : Character(id),
      width_(width),
      height_(height),
      alpha_(alpha),
      format_(format),
      tableSize_(tableSize),
      zlibData_(std::move(zlibData)) {}

std::shared_ptr<Bitmap> Bitmap::fromPng(std::uint16_t id, const Input& input, std::string* error) {
  PngPixels pixels;
  if (!readPng(input.bytes(), &pixels, error)) return nullptr;
  return fromPixels(id, pixels, error);
}

std::shared_ptr<Bitmap> Bitmap::fromPixels(std::uint16_t id, const PngPixels& pixels, std::string* error) try {
  // Tested before toLossless, which multiplies the sides and allocates by the result.
  if (pixels.width == 0 || pixels.height == 0 || pixels.width > kMaxPngSide || pixels.height > kMaxPngSide) {
    if (error) *error = "bitmap size out of range";
    return nullptr;
  }
  LosslessData data = toLossless(pixels);
  // appendDefinition stores the size minus one in a single byte, so only 1 to 256 can be written.
  if (data.format == kBitmapColourMapped && (data.tableSize < 1 || data.tableSize > 256)) {
    if (error) *error = "colour table size out of range";
    return nullptr;
  }
  std::vector<std::uint8_t> compressed;
  if (!deflate9(data.raw, &compressed)) {
    if (error) *error = "compression failed";
    return nullptr;
  }
  return std::shared_ptr<Bitmap>(new Bitmap(id, static_cast<int>(pixels.width), static_cast<int>(pixels.height),
                                            data.alpha, data.format, data.tableSize, std::move(compressed)));
} catch (const std::bad_alloc&) {
  if (error) *error = "out of memory";
  return nullptr;
}

// Copies the compressed bytes under another id, so the pixels are not needed again.
std::shared_ptr<Bitmap> Bitmap::renumbered(std::uint16_t id) const {
  return std::shared_ptr<Bitmap>(new Bitmap(id, width_, height_, alpha_, format_, tableSize_, zlibData_));
}

// Takes the parts as they are, without the checks of fromPixels: the data must already be
// compressed and match the format and sizes given.
std::shared_ptr<Bitmap> Bitmap::fromParts(std::uint16_t id, int width, int height, bool alpha, std::uint8_t format,
                                          int tableSize, std::vector<std::uint8_t> zlibData) {
  return std::shared_ptr<Bitmap>(new Bitmap(id, width, height, alpha, format, tableSize, std::move(zlibData)));
}

PreparedBitmap prepareBitmap(const Input& input) {
  PreparedBitmap prepared;
  prepared.source.assign(input.bytes().begin(), input.bytes().end());
  // Uses id 0; renumbered() gives a copy with another id.
  prepared.bitmap = Bitmap::fromPng(0, input, &prepared.error);
  // Set after a failure too: it tells that the work is done, while a null bitmap with the text in
  // error tells that it failed.
  prepared.ready = true;
  return prepared;
}

void Bitmap::appendDefinition(std::vector<std::uint8_t>& out) const {
  BitWriter body;
  body.writeU16(id());
  body.writeU8(format_);
  body.writeU16(static_cast<std::uint16_t>(width_));
  body.writeU16(static_cast<std::uint16_t>(height_));
  // This byte exists only in the colour-mapped format; 256 colours are stored as 255.
  if (format_ == kBitmapColourMapped) body.writeU8(static_cast<std::uint8_t>(tableSize_ - 1));
  body.writeBytes(zlibData_);
  appendTag(out, alpha_ ? TagCode::DefineBitsLossless2 : TagCode::DefineBitsLossless, body.bytes(), true);
}

}  // namespace swf
