// Every kind of PNG becomes the lossless bitmap a player expects.
#include <gtest/gtest.h>

#include "png_fixture.h"
#include "swf/bitmap.h"
#include "swf/reader.h"
#include "swf/tag_codes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using swftest::PngSpec;

// The numbers are the PNG standard's colour types, sums of 1 for palette, 2 for colour and 4 for
// alpha. RGBA is therefore 2 + 4 = 6.
constexpr int kPalette = 3, kGrey = 0, kGreyAlpha = 4, kRgb = 2, kRgba = 6;

// Samples run row by row, one value per channel at the file's own depth, so a 2 x 1 RGB picture
// takes six. Palette and tRNS data are added afterwards by the with... helpers below.
PngSpec spec(int type, int depth, int w, int h, std::vector<std::uint16_t> samples) {
  PngSpec s;
  s.colourType = type;
  s.bitDepth = depth;
  s.width = w;
  s.height = h;
  s.samples = std::move(samples);
  return s;
}

struct Converted {
  std::uint16_t code = 0;
  swf::LosslessBitmap bitmap;
};

// Takes the picture through the writer and back: encode as PNG, convert, write the definition tag,
// cut off its header and parse the body. When the conversion fails, the result keeps code 0 and an
// empty bitmap, so the caller's comparisons fail instead of a null pointer being followed.
Converted convert(const PngSpec& s) {
  Converted c;
  std::string error;
  auto bitmap = swf::Bitmap::fromPng(7, swf::Input(swftest::encodePng(s)), &error);
  EXPECT_TRUE(bitmap) << error;
  if (!bitmap) return c;
  EXPECT_EQ(bitmap->width(), s.width);
  EXPECT_EQ(bitmap->height(), s.height);
  Bytes tag;
  bitmap->appendDefinition(tag);
  swf::Tag parsed;
  // The first two bytes are little-endian, with the tag code in the upper ten bits and the length
  // in the lower six.
  parsed.code = static_cast<std::uint16_t>((tag[0] | tag[1] << 8) >> 6);
  EXPECT_EQ(tag[0] & 63, 63) << "bitmaps always take the long tag header";
  // A long header is two bytes of code and marker plus a four-byte length, so the body starts at
  // byte 6.
  parsed.body.assign(tag.begin() + 6, tag.end());
  c.code = parsed.code;
  EXPECT_TRUE(swf::parseLosslessBitmap(parsed, &c.bitmap, &error)) << error;
  EXPECT_EQ(c.bitmap.id, 7);
  return c;
}

struct Case {
  const char* what;
  PngSpec png;
  swf::TagCode code;
  int format;
  // Compared for format 3 only; the format 5 cases leave it 0.
  int tableSize;
  // The bytes after inflating. Left empty, they are not compared.
  Bytes raw;
};

// The alpha list may be shorter than the palette, and the entries beyond it count as opaque.
PngSpec withPalette(PngSpec s, std::vector<std::array<std::uint8_t, 3>> palette, Bytes alpha = {}) {
  s.palette = std::move(palette);
  s.paletteAlpha = std::move(alpha);
  return s;
}

// The grey is given at the file's sample depth; pixels of exactly this value become transparent.
PngSpec withGreyTrns(PngSpec s, int grey) {
  s.trnsGrey = grey;
  return s;
}

PngSpec withRgbTrns(PngSpec s, int r, int g, int b) {
  s.trnsRgb = {r, g, b};
  return s;
}

// Format 3 expects an RGB table and then index rows padded to four bytes; format 5 expects alpha,
// red, green, blue for each pixel. The format 5 colours equal colour * alpha / 256 rounded down:
// 200 at alpha 100 gives 78, and an opaque 255 gives 254, not 255.
std::vector<Case> cases() {
  const std::array<std::uint8_t, 3> red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255};
  return {
      {"palette 1 bit, rows padded to four bytes",
       withPalette(spec(kPalette, 1, 3, 2, {0, 1, 1, 1, 0, 0}), {red, white}),
       swf::TagCode::DefineBitsLossless, 3, 2,
       {255, 0, 0, 255, 255, 255, /* rows */ 0, 1, 1, 0, 1, 0, 0, 0}},
      {"palette 2 bit", withPalette(spec(kPalette, 2, 5, 1, {3, 2, 1, 0, 3}), {red, green, blue, white}),
       swf::TagCode::DefineBitsLossless, 3, 4,
       {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255, 3, 2, 1, 0, 3, 0, 0, 0}},
      {"palette 4 bit", withPalette(spec(kPalette, 4, 4, 1, {2, 0, 1, 2}), {red, green, blue}),
       swf::TagCode::DefineBitsLossless, 3, 3, {255, 0, 0, 0, 255, 0, 0, 0, 255, 2, 0, 1, 2}},
      {"palette 8 bit", withPalette(spec(kPalette, 8, 1, 2, {1, 0}), {red, blue}),
       swf::TagCode::DefineBitsLossless, 3, 2, {255, 0, 0, 0, 0, 255, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"palette with tRNS: premultiplied ARGB",
       withPalette(spec(kPalette, 8, 3, 1, {0, 1, 2}), {red, white, blue}, {0, 128}),
       swf::TagCode::DefineBitsLossless2, 5, 0,
       {0, 0, 0, 0, /* white at 128 */ 128, 127, 127, 127, /* no tRNS entry: opaque */ 255, 0, 0, 254}},
      {"grey 1 bit", spec(kGrey, 1, 2, 1, {1, 0}), swf::TagCode::DefineBitsLossless, 3, 2,
       {0, 0, 0, 255, 255, 255, 1, 0, 0, 0}},
      {"grey 2 bit", spec(kGrey, 2, 4, 1, {0, 1, 2, 3}), swf::TagCode::DefineBitsLossless, 3, 4,
       {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255, 0, 1, 2, 3}},
      {"grey 16 bit keeps the high byte", spec(kGrey, 16, 2, 1, {0x1234, 0xffff}), swf::TagCode::DefineBitsLossless,
       3, 256, {}},
      {"grey with tRNS", withGreyTrns(spec(kGrey, 8, 2, 1, {10, 200}), 10), swf::TagCode::DefineBitsLossless2, 5, 0,
       {0, 0, 0, 0, 255, 199, 199, 199}},
      {"grey and alpha 8 bit", spec(kGreyAlpha, 8, 1, 1, {200, 100}), swf::TagCode::DefineBitsLossless2, 5, 0,
       {100, 78, 78, 78}},
      {"grey and alpha 16 bit", spec(kGreyAlpha, 16, 1, 1, {0xc8ff, 0x6400}), swf::TagCode::DefineBitsLossless2, 5,
       0, {100, 78, 78, 78}},
      {"RGB 8 bit", spec(kRgb, 8, 2, 1, {255, 128, 0, 1, 2, 3}), swf::TagCode::DefineBitsLossless, 5, 0,
       {255, 254, 127, 0, 255, 0, 1, 2}},
      {"RGB 16 bit", spec(kRgb, 16, 1, 1, {0xffff, 0x8000, 0x00ff}), swf::TagCode::DefineBitsLossless, 5, 0,
       {255, 254, 127, 0}},
      {"RGB with tRNS", withRgbTrns(spec(kRgb, 8, 2, 1, {1, 2, 3, 4, 5, 6}), 1, 2, 3),
       swf::TagCode::DefineBitsLossless2, 5, 0, {0, 0, 0, 0, 255, 3, 4, 5}},
      {"RGBA 8 bit", spec(kRgba, 8, 1, 1, {200, 100, 50, 128}), swf::TagCode::DefineBitsLossless2, 5, 0,
       {128, 100, 50, 25}},
      {"RGBA 16 bit", spec(kRgba, 16, 1, 1, {0xc800, 0x6400, 0x3200, 0x80ff}), swf::TagCode::DefineBitsLossless2, 5,
       0, {128, 100, 50, 25}},
  };
}

TEST(Bitmap, EveryPngKind) {
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.what);
    auto got = convert(c.png);
    EXPECT_EQ(got.code, static_cast<std::uint16_t>(c.code));
    EXPECT_EQ(got.bitmap.format, c.format);
    EXPECT_EQ(got.bitmap.width, c.png.width);
    EXPECT_EQ(got.bitmap.height, c.png.height);
    if (c.format == 3) {
      EXPECT_EQ(got.bitmap.tableSize, c.tableSize);
    }
    // The 16-bit grey case has no expected bytes here because its 256-entry table is checked by
    // SixteenBitGreyTable.
    if (!c.raw.empty()) {
      EXPECT_EQ(got.bitmap.raw, c.raw);
    }
  }
}

TEST(Bitmap, SixteenBitGreyTable) {
  auto got = convert(spec(kGrey, 16, 2, 1, {0x1234, 0xffff}));
  // The table has 256 entries of three bytes, and the one row of two indices is padded to four.
  // This must be an ASSERT, as the loop below indexes by that size.
  ASSERT_EQ(got.bitmap.raw.size(), 256u * 3 + 4);
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(got.bitmap.raw[i * 3], i);
    EXPECT_EQ(got.bitmap.raw[i * 3 + 2], i);
  }
  // 0x1234 is cut to 0x12 and 0xffff to 0xff; two pad bytes fill up the row.
  EXPECT_EQ(Bytes(got.bitmap.raw.end() - 4, got.bitmap.raw.end()), (Bytes{0x12, 0xff, 0, 0}));
}

TEST(Bitmap, GreyFourBitTable) {
  auto got = convert(spec(kGrey, 4, 1, 1, {15}));
  ASSERT_EQ(got.bitmap.tableSize, 16);
  // Entry 1 starts at byte 3. Sixteen levels spread over 0 to 255 lie 17 apart, so the last, at
  // byte 15 * 3 = 45, is 255.
  EXPECT_EQ(got.bitmap.raw[3], 17);
  EXPECT_EQ(got.bitmap.raw[45], 255);
  // Byte 48 is the first after the table: the pixel keeps its index 15 and is not scaled.
  EXPECT_EQ(got.bitmap.raw[48], 15);
}

// Interlaced files give exactly the pixels of the same picture stored plainly.
TEST(Bitmap, InterlacedEqualsPlain) {
  // Neither side is a multiple of eight, so the interlace pattern is cut off at the right and
  // bottom edges, and rows below 8 bits per pixel end inside a byte.
  const int w = 13, h = 11;
  struct Kind {
    int type, depth, channels;
  };
  const Kind kinds[] = {{kPalette, 4, 1}, {kPalette, 1, 1}, {kGrey, 2, 1}, {kGrey, 16, 1},
                        {kRgb, 8, 3},     {kRgba, 16, 4},   {kGreyAlpha, 8, 2}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(std::to_string(k.type) + "/" + std::to_string(k.depth));
    PngSpec s = spec(k.type, k.depth, w, h, {});
    int top = (1 << k.depth) - 1;
    // The factor is odd and the modulus a power of two, so the samples run through the whole range
    // before they repeat, and a misplaced pixel is likely to show.
    for (int i = 0; i < w * h * k.channels; ++i) s.samples.push_back(static_cast<std::uint16_t>((i * 7919) % (top + 1)));
    if (k.type == kPalette) {
      // Each index that can occur needs an entry, 16 of them at 4 bits. The last channel is the
      // index itself, so no two entries are alike.
      for (int i = 0; i <= top; ++i) s.palette.push_back({std::uint8_t(i * 3), std::uint8_t(255 - i), std::uint8_t(i)});
    }
    auto plain = convert(s);
    s.interlaced = true;
    auto interlaced = convert(s);
    EXPECT_EQ(interlaced.code, plain.code);
    EXPECT_EQ(interlaced.bitmap.raw, plain.bitmap.raw);
    // Two failed conversions would also compare equal, so the plain one must have given data.
    EXPECT_FALSE(plain.bitmap.raw.empty());
  }
}

TEST(Bitmap, WithoutRowPaddingDropsOnlyThePad) {
  // Each row of three indices is stored as four bytes. Without the pad, the six table bytes are
  // followed by exactly six indices.
  auto got = convert(withPalette(spec(kPalette, 8, 3, 2, {0, 1, 0, 1, 1, 1}), {{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(swf::withoutRowPadding(got.bitmap), (Bytes{1, 2, 3, 4, 5, 6, 0, 1, 0, 1, 1, 1}));
}

}  // namespace
