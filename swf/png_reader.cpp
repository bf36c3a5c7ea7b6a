/*
 * Decodes a PNG held in memory into palette indices, grey levels or RGBA pixels, using libpng.
 * readPng wraps decode, which checks the signature and chunk layout, reads the header, chooses one
 * of the three kinds, sets the matching transforms and reads all rows into a buffer sized
 * beforehand. The libpng steps that are expected to fail on bad data run in small functions with
 * their own setjmp, and onError leaves its text in the shared ReadState for decode to report. The
 * caller's output is assigned only after the last row has been read.
 */
#include "swf/png_reader.h"

#include <png.h>

#include <cstring>
#include <memory>
#include <new>

#include "fileio/byte_order.h"
namespace swf {
namespace {

// libpng reports errors by longjmp. Everything it can jump over is plain C
// data: the jumps land in the small functions below, which hold no objects
// with destructors, and the decoder's own buffers live in the caller's frame.
struct ReadState {
  const std::uint8_t* data;
  std::size_t size;
  // Never larger than size, so size - pos in onRead can not wrap.
  std::size_t pos;
  char message[160];
};

void onError(png_structp png, png_const_charp message) {
  auto* state = static_cast<ReadState*>(png_get_error_ptr(png));
  // Copied before the jump, since the text may live in a stack frame that the jump discards.
  // Longer messages are cut to 159 characters.
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

void onRead(png_structp png, png_bytep out, png_size_t length) {
  auto* state = static_cast<ReadState*>(png_get_io_ptr(png));
  if (length > state->size - state->pos) png_error(png, "file is truncated");
  std::memcpy(out, state->data + state->pos, length);
  state->pos += length;
}

bool readHeader(png_structp png, png_infop info) {
  // A jump target is valid only while the function that set it is running, so each step sets its
  // own before calling libpng.
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  return true;
}

// Sets the transforms for the kind chosen and updates the info; all of it can
// raise a libpng error.
bool prepareRows(png_structp png, png_infop info, int colourType, int bitDepth, bool expandToRgba) {
  if (setjmp(png_jmpbuf(png))) return false;
  // Keeps the high byte of each sample: 0x12FF becomes 0x12.
  if (bitDepth == 16) png_set_strip_16(png);
  if (expandToRgba) {
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    // Scales the levels to the full range, so level 2 of a 2-bit picture becomes 170.
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // Fills in an opaque alpha only where the row has none by then, so every pixel ends up with
    // four bytes.
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  } else if (bitDepth < 8) {
    png_set_packing(png);  // one byte per index or grey level, not scaled
  }
  png_set_interlace_handling(png);
  // Has to follow the transforms: decode takes the row size from the info updated here.
  png_read_update_info(png, info);
  return true;
}

bool readRows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  return true;
}

struct PngHandles {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on every way out of decode. Either handle may still be null when creating it failed.
  ~PngHandles() { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); }
};

bool fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return fileio::loadBe32(p);
}

// Looks at the chunk layout before libpng does: a header that claims an
// absurd size, or a chunk that claims more bytes than the file holds, is
// refused here, before anything is allocated for it.
bool checkLayout(std::span<const std::uint8_t> data, std::string* error) {
  // 8 bytes of signature, 8 of chunk length and type, 13 of IHDR data. The type therefore stands
  // at 12, the width at 16 and the height at 20.
  if (data.size() < 8 + 8 + 13 || std::memcmp(data.data() + 12, "IHDR", 4) != 0) {
    return fail(error, "damaged PNG: no header chunk");
  }
  std::uint32_t width = bigEndian32(data.data() + 16), height = bigEndian32(data.data() + 20);
  if (width > kMaxPngSide || height > kMaxPngSide || std::uint64_t{width} * height > kMaxPngPixels) {
    return fail(error, "picture too large: " + std::to_string(width) + " x " + std::to_string(height));
  }
  std::size_t pos = 8;
  while (pos + 8 <= data.size()) {
    std::uint32_t length = bigEndian32(data.data() + pos);
    // The loop condition guarantees pos + 8 <= size, so the subtraction can not wrap; adding
    // length to pos instead could overflow a 32-bit size_t.
    if (length > 0x7fffffffu || length > data.size() - pos - 8) {
      return fail(error, "damaged PNG: a chunk runs past the end of the file");
    }
    if (std::memcmp(data.data() + pos + 4, "IEND", 4) == 0) break;
    // 12 covers the length, type and checksum fields: IHDR at 8 with 13 data bytes puts the next
    // chunk at 33. Running out of data without an IEND is not refused here.
    pos += std::size_t{length} + 12;
  }
  return true;
}

}  // namespace

namespace {

bool decode(std::span<const std::uint8_t> data, PngPixels* out, std::string* error) {
  if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return fail(error, "not a PNG file");
  if (!checkLayout(data, error)) return false;

  // Declared before the handles, so it outlives the libpng structs that point to it.
  ReadState state{data.data(), data.size(), 0, {}};
  PngHandles h;
  h.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, &onError, &onWarning);
  if (!h.png) return fail(error, "out of memory");
  h.info = png_create_info_struct(h.png);
  if (!h.info) return fail(error, "out of memory");
  png_set_read_fn(h.png, &state, &onRead);
  png_set_user_limits(h.png, kMaxPngSide, kMaxPngSide);
  // Ancillary chunks are never needed for the pixels; cap what they may take.
  png_set_chunk_malloc_max(h.png, 8u << 20);

  if (!readHeader(h.png, h.info)) return fail(error, std::string("damaged PNG: ") + state.message);

  png_uint_32 width = png_get_image_width(h.png, h.info);
  png_uint_32 height = png_get_image_height(h.png, h.info);
  int colourType = png_get_color_type(h.png, h.info);
  int bitDepth = png_get_bit_depth(h.png, h.info);
  if (width == 0 || height == 0 || width > kMaxPngSide || height > kMaxPngSide ||
      std::uint64_t{width} * height > kMaxPngPixels) {
    return fail(error, "picture too large: " + std::to_string(width) + " x " + std::to_string(height));
  }
  bool hasTrns = png_get_valid(h.png, h.info, PNG_INFO_tRNS) != 0;

  PngPixels result;
  result.width = width;
  result.height = height;
  bool expandToRgba = false;
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    result.kind = PngPixels::Kind::Palette;
    png_colorp palette = nullptr;
    int entries = 0;
    if (!png_get_PLTE(h.png, h.info, &palette, &entries) || entries <= 0) {
      return fail(error, "damaged PNG: palette missing");
    }
    // Copied, because the array belongs to the libpng info and goes away with it.
    for (int i = 0; i < entries; ++i) result.palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    if (hasTrns) {
      png_bytep alpha = nullptr;
      int alphaCount = 0;
      png_get_tRNS(h.png, h.info, &alpha, &alphaCount, nullptr);
      // May be shorter than the palette; PNG treats the entries beyond it as opaque.
      if (alpha && alphaCount > 0) result.paletteAlpha.assign(alpha, alpha + alphaCount);
      result.hasAlpha = true;
    }
  } else if (colourType == PNG_COLOR_TYPE_GRAY && !hasTrns) {
    result.kind = PngPixels::Kind::Grey;
    // 16-bit grey is cut to 8 by prepareRows. Smaller depths keep their raw levels, 0 to 15 for 4
    // bits, so the depth is needed to interpret them.
    result.greyBits = bitDepth == 16 ? 8 : bitDepth;
  } else {
    result.kind = PngPixels::Kind::TrueColour;
    // Taken from the source picture, since the decoded rows have an alpha byte in any case. Grey
    // with transparency comes here too.
    result.hasAlpha = hasTrns || (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    expandToRgba = true;
  }

  if (!prepareRows(h.png, h.info, colourType, bitDepth, expandToRgba)) {
    return fail(error, std::string("damaged PNG: ") + state.message);
  }
  std::size_t rowBytes = png_get_rowbytes(h.png, h.info);
  std::size_t pixelBytes = expandToRgba ? 4 : 1;
  // The row pointers below rely on this: 100 pixels must give 400 bytes as RGBA or 100 as indices,
  // or libpng would write rows of another length than planned.
  if (rowBytes != std::size_t{width} * pixelBytes) return fail(error, "unexpected PNG row layout");

  std::vector<std::uint8_t>& pixels = expandToRgba ? result.rgba : result.indices;
  pixels.resize(rowBytes * height);
  std::vector<png_bytep> rows(height);
  // The pointers lead into pixels, which must not be resized from here until the rows are read.
  for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
  if (!readRows(h.png, rows.data())) return fail(error, std::string("damaged PNG: ") + state.message);

  *out = std::move(result);
  return true;
}

}  // namespace

bool readPng(std::span<const std::uint8_t> data, PngPixels* out, std::string* error) {
  // Turns a failed allocation of the decoder's buffers into an ordinary error; unwinding decode
  // releases the libpng handles.
  try {
    return decode(data, out, error);
  } catch (const std::bad_alloc&) {
    return fail(error, "out of memory");
  }
}

}  // namespace swf
