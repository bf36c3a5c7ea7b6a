/*
 * Turns a PngSpec into the bytes of a PNG held in memory. The samples are first packed into rows
 * at the file's bit depth, then libpng gets the header, the palette and the transparency before
 * the image, and its output is appended to a vector through a write callback.
 */
#include "png_fixture.h"

#include <png.h>

#include <stdexcept>

namespace swftest {
namespace {

void onWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void onFlush(png_structp) {}

// A palette image takes the default branch: one index per pixel.
int channels(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

// Packs the samples into the file's row layout.
std::vector<std::vector<std::uint8_t>> packRows(const PngSpec& s) {
  int perPixel = channels(s.colourType);
  std::vector<std::vector<std::uint8_t>> rows;
  std::size_t i = 0;
  for (int y = 0; y < s.height; ++y) {
    std::vector<std::uint8_t> row;
    int bitPos = 0;
    for (int x = 0; x < s.width * perPixel; ++x) {
      // Too few samples make at() throw std::out_of_range; surplus ones are ignored.
      std::uint16_t v = s.samples.at(i++);
      if (s.bitDepth == 16) {
        // PNG stores 16-bit samples high byte first, so 0x1234 becomes 12 34.
        row.push_back(static_cast<std::uint8_t>(v >> 8));
        row.push_back(static_cast<std::uint8_t>(v & 0xff));
      } else if (s.bitDepth == 8) {
        row.push_back(static_cast<std::uint8_t>(v));
      } else {
        if (bitPos == 0) row.push_back(0);
        // The first sample takes the highest bits: at depth 2, samples 1, 2, 3, 0 give 0x6c. Since
        // bitPos restarts with the row, a partly filled last byte keeps zeros in its low bits.
        row.back() |= static_cast<std::uint8_t>(v << (8 - s.bitDepth - bitPos));
        bitPos = (bitPos + s.bitDepth) % 8;
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const PngSpec& spec) {
  std::vector<std::uint8_t> out;
  auto rows = packRows(spec);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng could not write the fixture");
  }
  png_set_write_fn(png, &out, &onWrite, &onFlush);
  // The header goes in first because libpng checks the palette and tRNS data against its colour
  // type.
  png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height),
               spec.bitDepth, spec.colourType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette;
  for (const auto& c : spec.palette) palette.push_back({c[0], c[1], c[2]});
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
  png_color_16 trans{};
  // One form of tRNS is written at most: palette alpha wins over grey, and grey over RGB. The
  // tests use >= 0 because level 0 is a valid transparent colour.
  if (!spec.paletteAlpha.empty()) {
    png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
  } else if (spec.trnsGrey >= 0) {
    trans.gray = static_cast<png_uint_16>(spec.trnsGrey);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  } else if (spec.trnsRgb[0] >= 0) {
    trans.red = static_cast<png_uint_16>(spec.trnsRgb[0]);
    trans.green = static_cast<png_uint_16>(spec.trnsRgb[1]);
    trans.blue = static_cast<png_uint_16>(spec.trnsRgb[2]);
    png_set_tRNS(png, info, nullptr, 0, &trans);
  }
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  // These pointers refer into rows, which must stay unchanged until the image is written.
  for (auto& r : rows) pointers.push_back(r.data());
  // Takes full-width rows even for Adam7, as libpng picks the pixels of each pass itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace swftest
