#include "normaliser/png_rows.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "normaliser/pixel_rows.h"
#include "support/gd_images.h"
#include "support/zlib_bomb.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using normaliser::decodePlainPng;

struct PngRecipe {
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  int filters = PNG_ALL_FILTERS;
  bool interlaced = false;
  bool transparentColour = false;  // a tRNS chunk
  bool smallDataChunks = false;    // the image data in many IDAT chunks
  bool textChunks = false;         // ancillary chunks before and after the data
  int height = 150;                // rows: a few of the bands the stoppable path works in
};

int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY: return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;  // palette indices
  }
}

// A picture 37 wide with gradients, noise and flat runs, so that every
// filter has differences to undo, written by libpng as the recipe says.
Bytes encodePng(const PngRecipe& recipe) {
  const int w = 37, h = recipe.height;
  const int channels = channelsOf(recipe.colourType);
  const int sampleBytes = recipe.bitDepth == 16 ? 2 : 1;
  std::mt19937 random(static_cast<std::uint32_t>(recipe.colourType * 131 + recipe.filters));
  std::vector<Bytes> rows(h, Bytes(static_cast<std::size_t>(w * channels * sampleBytes)));
  for (int y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < rows[y].size(); ++i) {
      const int x = static_cast<int>(i) / (channels * sampleBytes);
      int v = x < 10 ? 200 : (x * 7 + y * 5 + static_cast<int>(random() % 40)) & 0xFF;
      if (recipe.bitDepth < 8) v &= (1 << recipe.bitDepth) - 1;
      rows[y][i] = static_cast<std::uint8_t>(v);
    }
  }
  if (recipe.bitDepth < 8) {  // packed: several pixels a byte
    for (auto& row : rows) row.resize(static_cast<std::size_t>((w * recipe.bitDepth + 7) / 8));
  }

  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep data, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), data, data + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, recipe.bitDepth, recipe.colourType,
               recipe.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, recipe.filters);
  if (recipe.smallDataChunks) png_set_compression_buffer_size(png, 64);
  png_color palette[256];
  if (recipe.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < 256; ++i) palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i), 7};
    png_set_PLTE(png, info, palette, 256);
  }
  png_color_16 transparent{};
  transparent.gray = 200;
  transparent.red = transparent.green = transparent.blue = 200;
  if (recipe.transparentColour) png_set_tRNS(png, info, nullptr, 0, &transparent);
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("Comment");
  text.text = const_cast<char*>("a frame");
  if (recipe.textChunks) png_set_text(png, info, &text, 1);
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (auto& row : rows) pointers.push_back(row.data());
  png_write_image(png, pointers.data());
  if (recipe.textChunks) png_set_text(png, info, &text, 1);  // again, after the data
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Every row as libgd reads the same bytes; "" when they agree.
std::string differenceFromLibgd(const Bytes& file, const normaliser::PixelRows& ours) {
  testsupport::GdImage im(gdImageCreateFromPngPtr(static_cast<int>(file.size()), const_cast<std::uint8_t*>(file.data())));
  if (!im) return "libgd refuses the file";
  const normaliser::GdPixelRows theirs(im.get());
  if (ours.width() != theirs.width() || ours.height() != theirs.height()) return "size differs";
  if (ours.outside() != theirs.outside()) return "outside pixel differs";
  std::vector<int> a(static_cast<std::size_t>(ours.width())), b(a.size());
  for (int y = 0; y < ours.height(); ++y) {
    const int* mine = ours.row(y, a.data());
    const int* libgds = theirs.row(y, b.data());
    for (int x = 0; x < ours.width(); ++x) {
      if (mine[x] != libgds[x]) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(mine[x]) +
               " against libgd's " + std::to_string(libgds[x]);
      }
    }
  }
  return "";
}

// A caller that can be stopped but is not: the pieces-at-a-time path.
const std::function<bool()> kNeverStopped = [] { return false; };

// The file recipe describes decodes, to libgd's pixels, in one piece and
// a band of rows at a time.
void expectDecodedAsLibgdReadsIt(const PngRecipe& recipe) {
  const Bytes file = encodePng(recipe);
  for (const bool stoppable : {false, true}) {
    SCOPED_TRACE(stoppable ? "in bands" : "in one piece");
    const auto ours = stoppable ? decodePlainPng(file, kNeverStopped) : decodePlainPng(file);
    ASSERT_TRUE(ours);
    EXPECT_EQ(differenceFromLibgd(file, *ours), "");
  }
}

TEST(DecodePlainPng, SamePixelsAsLibgdForEveryKindAndFilter) {
  const int kinds[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                       PNG_COLOR_TYPE_RGB_ALPHA};
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                         PNG_ALL_FILTERS};
  for (const int kind : kinds) {
    for (const int filter : filters) {
      SCOPED_TRACE("colour type " + std::to_string(kind) + ", filters " + std::to_string(filter));
      PngRecipe recipe;
      recipe.colourType = kind;
      recipe.filters = filter;
      expectDecodedAsLibgdReadsIt(recipe);
    }
  }
}

TEST(DecodePlainPng, DataInManyChunksAndAncillaryChunksAround) {
  PngRecipe recipe;
  recipe.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  recipe.smallDataChunks = true;
  recipe.textChunks = true;
  expectDecodedAsLibgdReadsIt(recipe);
}

// Big-endian 32 bits.
void put32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void putChunk(Bytes& out, const char* name, const Bytes& body) {
  put32(out, static_cast<std::uint32_t>(body.size()));
  Bytes named(name, name + 4);
  named.insert(named.end(), body.begin(), body.end());
  out.insert(out.end(), named.begin(), named.end());
  put32(out, static_cast<std::uint32_t>(crc32(0, named.data(), static_cast<uInt>(named.size()))));
}

// A grey 8-bit PNG of w x h whose image data is exactly the given zlib
// stream, so that broken data can be made on purpose.
Bytes greyPngWithData(int w, int h, const Bytes& zlibStream) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  put32(header, static_cast<std::uint32_t>(w));
  put32(header, static_cast<std::uint32_t>(h));
  header.insert(header.end(), {8, 0, 0, 0, 0});
  putChunk(out, "IHDR", header);
  putChunk(out, "IDAT", zlibStream);
  putChunk(out, "IEND", {});
  return out;
}

Bytes zlibOf(const Bytes& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes out(size);
  compress(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  out.resize(size);
  return out;
}

// Four rows of 3 grey pixels, each row with the given filter byte.
Bytes greyScanlines(std::uint8_t filter) {
  Bytes raw;
  for (int y = 0; y < 4; ++y) raw.insert(raw.end(), {filter, 10, 20, 30});
  return raw;
}

TEST(DecodePlainPng, LeavesEveryOtherFileToLibgd) {
  struct Case {
    const char* name;
    Bytes file;
  };
  const auto recipe = [](auto change) {
    PngRecipe s;
    change(s);
    return encodePng(s);
  };
  Bytes good = greyPngWithData(3, 4, zlibOf(greyScanlines(1)));
  ASSERT_TRUE(decodePlainPng(good)) << "the broken files below are made from this good one";

  Bytes badCrc = good;
  badCrc[good.size() - 20] ^= 0x01;  // a byte of the image data, its CRC left alone
  Bytes badAdler = zlibOf(greyScanlines(1));
  badAdler.back() ^= 0x01;
  Bytes moreData = greyScanlines(1);
  moreData.insert(moreData.end(), {0, 1, 2, 3});
  Bytes trailing = zlibOf(greyScanlines(1));
  trailing.push_back(0);
  Bytes noEnd(good.begin(), good.end() - 12);

  const Case cases[] = {
      {"16 bits a sample", recipe([](PngRecipe& s) { s.bitDepth = 16; })},
      {"1 bit grey", recipe([](PngRecipe& s) { s.colourType = PNG_COLOR_TYPE_GRAY; s.bitDepth = 1; })},
      {"interlaced", recipe([](PngRecipe& s) { s.interlaced = true; })},
      {"palette", recipe([](PngRecipe& s) { s.colourType = PNG_COLOR_TYPE_PALETTE; })},
      {"grey with a transparent shade", recipe([](PngRecipe& s) { s.colourType = PNG_COLOR_TYPE_GRAY; s.transparentColour = true; })},
      {"RGB with a transparent colour", recipe([](PngRecipe& s) { s.transparentColour = true; })},
      {"a CRC that does not match", badCrc},
      {"a zlib check value that does not match", greyPngWithData(3, 4, badAdler)},
      {"filter type 5", greyPngWithData(3, 4, zlibOf(greyScanlines(5)))},
      {"less image data than the picture needs", greyPngWithData(3, 5, zlibOf(greyScanlines(1)))},
      {"more image data than the picture needs", greyPngWithData(3, 4, zlibOf(moreData))},
      {"bytes after the zlib stream", greyPngWithData(3, 4, trailing)},
      {"no IEND", noEnd},
      {"cut short", Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2))},
      {"no PNG at all", Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'}},
      {"empty", Bytes{}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(decodePlainPng(c.file)) << c.name;
    EXPECT_FALSE(decodePlainPng(c.file, kNeverStopped)) << c.name << ", in bands";
  }
}

// Stopped, the banded path gives up at the asking that saw it.
TEST(DecodePlainPng, StoppedInBandsGivesUpThere) {
  PngRecipe recipe;
  recipe.height = 1000;
  const Bytes file = encodePng(recipe);
  int asked = 0;
  EXPECT_FALSE(decodePlainPng(file, [&] { return ++asked == 3; }));
  EXPECT_EQ(asked, 3);
}

// A header over the pixel limit is refused before the picture's memory is
// taken and image data are inflated into it, also where its sides
// multiplied in 32 bits wrap to little or nothing. Each file is decoded in
// a child process, so that the peak memory measured is that decoding's.
TEST(DecodePlainPng, RefusesAHeaderOverThePixelLimitBeforeInflating) {
  const Bytes bomb = testsupport::zlibOfZeros(256);
  const struct {
    std::uint32_t width, height;
  } headers[] = {{65536, 65536}, {131072, 65536}, {8193, 8192}};
  for (const auto& h : headers) {
    SCOPED_TRACE(std::to_string(h.width) + " x " + std::to_string(h.height));
    const Bytes file = greyPngWithData(static_cast<int>(h.width), static_cast<int>(h.height), bomb);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rusage before{}, after{};
      ::getrusage(RUSAGE_SELF, &before);
      const bool decoded = decodePlainPng(file) != nullptr;
      ::getrusage(RUSAGE_SELF, &after);
      ::_exit(decoded ? 2 : after.ru_maxrss - before.ru_maxrss < 32 * 1024 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: decoded, 1: the image data were inflated";
  }
}

}  // namespace
