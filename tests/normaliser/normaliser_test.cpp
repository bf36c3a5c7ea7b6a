/*
 * Checks the picture steps one by one on small gd images held in memory, with no file and no child
 * process. The fitting step returns a new picture and writes its report to a stream, so those
 * tests compare both the text and the result. The grey and palette steps change the picture they
 * are given, and the palette grey step works on the colour table that the depth reduction leaves,
 * so the reduction has to run first.
 */
#include "normaliser/normaliser.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/gd_images.h"

namespace {

using normaliser::convGray;
using normaliser::decColorDepth;
using normaliser::readInt;
using normaliser::resize;

TEST(Resize, PrintsSizeCaseAndNewSize) {
  struct Case {
    int w, h, s;
    const char* printed;
  };
  // The new size is printed in the scroll case only, and without a newline after it. There the
  // shorter side becomes 240: 1300 * 240 / 1000 = 312.
  const Case cases[] = {
      {300, 300, 240, "w=300 h=300no scroll\n"},
      {200, 600, 240, "w=200 h=600default\n"},
      {1300, 1000, 240, "w=1300 h=1000scroll\ndw=312 dh=240"},
  };
  for (const auto& c : cases) {
    auto src = testsupport::makeTrueColor(c.w, c.h);
    std::ostringstream out;
    auto fitted = resize(src.get(), c.s, out);
    ASSERT_TRUE(fitted);
    EXPECT_EQ(out.str(), c.printed);
    EXPECT_TRUE(gdImageTrueColor(fitted.get()));
    EXPECT_EQ(gdImageSX(src.get()), c.w) << "source must stay as it was";
  }
}

TEST(Resize, ZeroTargetSizeGivesNothing) {
  auto src = testsupport::makeTrueColor(300, 300);
  std::ostringstream out;
  EXPECT_FALSE(resize(src.get(), 0, out));
}

TEST(ConvGray, TruncatedMeanOpaque) {
  auto im = testsupport::makeTrueColor(3, 1, [](int x, int) {
    const int colours[] = {0x102030, 0xFF0001, 0x010100};
    return colours[x];
  });
  gdImageSetPixel(im.get(), 2, 0, gdTrueColorAlpha(1, 1, 0, 100));  // alpha is dropped
  convGray(im.get());
  // (16 + 32 + 48) / 3 = 32 = 0x20. Multiplying by 65793 (0x010101) puts the same value in all
  // three channels.
  EXPECT_EQ(gdImageTrueColorPixel(im.get(), 0, 0), 0x20 * 65793);
  // (255 + 0 + 1) / 3 is 85.33, cut to 85.
  EXPECT_EQ(gdImageTrueColorPixel(im.get(), 1, 0), 85 * 65793);
  // (1 + 1 + 0) / 3 is cut to 0. The whole pixel is compared, so alpha left in its high bits would
  // fail too.
  EXPECT_EQ(gdImageTrueColorPixel(im.get(), 2, 0), 0);
}

TEST(DecColorDepth, NearWhiteBecomesPureWhite) {
  auto im = testsupport::makeTrueColor(8, 8, [](int x, int) { return x < 4 ? 0xF0F0EE : 0x202080; });
  ASSERT_TRUE(decColorDepth(im.get(), 4));
  ASSERT_FALSE(gdImageTrueColor(im.get()));
  EXPECT_LE(gdImageColorsTotal(im.get()), 4);
  // The entry is found through a pixel, because the order of the palette is not fixed.
  int idx = gdImageGetPixel(im.get(), 0, 0);
  EXPECT_EQ(im->red[idx], 255);
  EXPECT_EQ(im->green[idx], 255);
  EXPECT_EQ(im->blue[idx], 255);
  int dark = gdImageGetPixel(im.get(), 7, 0);
  EXPECT_NE(dark, idx);
}

TEST(DecColorDepth, ExistingWhiteStays) {
  auto im = testsupport::makeTrueColor(8, 8, [](int x, int) { return x < 4 ? 0xFFFFFF : 0x000000; });
  ASSERT_TRUE(decColorDepth(im.get(), 16));
  int white = 0;
  // Counts over the whole table, so a second white added beside the existing one would show as 2.
  for (int i = 0; i < gdImageColorsTotal(im.get()); ++i) {
    if (im->red[i] == 255 && im->green[i] == 255 && im->blue[i] == 255) ++white;
  }
  EXPECT_EQ(white, 1);
  int idx = gdImageGetPixel(im.get(), 7, 0);
  EXPECT_LT(im->red[idx] + im->green[idx] + im->blue[idx], 30) << "black stays (nearly) black";
}

TEST(EvenGrayPalette, EntriesBecomeGrey) {
  auto im = testsupport::makeTrueColor(4, 1, [](int x, int) { return x * 0x3F3F3F; });
  ASSERT_TRUE(decColorDepth(im.get(), 4));
  // Puts one entry off balance, so that there is at least one that is certainly not grey to even
  // out.
  im->green[0] = im->red[0] + 1;
  normaliser::evenGrayPalette(im.get());
  for (int i = 0; i < gdImageColorsTotal(im.get()); ++i) {
    EXPECT_EQ(im->red[i], im->green[i]);
    EXPECT_EQ(im->green[i], im->blue[i]);
  }
}

TEST(ReadInt, LikeAtoi) {
  const std::pair<const char*, int> cases[] = {
      {"240", 240}, {"16abc", 16}, {"abc", 0}, {"", 0}, {" 42", 42}, {"-5", -5}, {"+7", 7},
      {"99999999999999", 2147483647},
  };
  // Parsing stops at the first character that is no digit, and text without a number gives 0. A
  // number too large is held at 2147483647, where the standard leaves atoi undefined.
  for (const auto& [text, value] : cases) EXPECT_EQ(readInt(text), value) << text;
}

}  // namespace
