#include "webpages/webpages.h"

#include <gd.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>
// The hash itself, as the builder computes it, without a library to link.
#define XXH_INLINE_ALL
#include <xxhash.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/gd_images.h"
#include "fileio/atomic_file.h"
#include "support/temp_dir.h"
#include "webpages/picture.h"
#include "webpages/planes.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using webpages::Image;

namespace {

// A page as a scan of manga looks to an encoder: paper, ruled panel
// borders, fine lettering strokes, hatching and dot screentone; `colour`
// adds tinted areas.
int mangaPixel(int x, int y, bool colour) {
  int v = 238 + ((x * 7 + y * 13) % 9);  // paper with a little grain
  const int region = (x / 160 + y / 220) % 4;
  if (region == 0 && (x % 6 - 3) * (x % 6 - 3) + (y % 6 - 3) * (y % 6 - 3) < 5) v = 50;  // screentone dots
  if (region == 1 && (x + y) % 7 == 0) v = 40;                                           // hatching
  if (region == 2 && x % 9 < 2 && y % 14 < 10) v = 15;                                   // lettering strokes
  if (x % 320 < 3 || y % 450 < 3) v = 20;                                                // panel borders
  if (colour && (x / 100 + y / 70) % 3 == 1) return (v << 16) | ((v * 2 / 3) << 8) | (v / 3);  // orange tint
  return (v << 16) | (v << 8) | v;
}

void writeManga(const fs::path& file, int w, int h, bool colour = true) {
  testsupport::writePng(file, w, h, [colour](int x, int y) { return mangaPixel(x, y, colour); });
}

Image decodeWebpFile(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = testsupport::readBytes(file);
  int w = 0, h = 0;
  std::uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
  Image image{w, h, 3, {}};
  if (rgb) image.pixels.assign(rgb, rgb + static_cast<std::size_t>(w) * h * 3);
  WebPFree(rgb);
  return image;
}

// The tiles of one picture, decoded and stacked.
Image joinTiles(const fs::path& web, const std::vector<webpages::Tile>& tiles) {
  Image joined{0, 0, 3, {}};
  for (const webpages::Tile& tile : tiles) {
    Image part = decodeWebpFile(web / tile.src);
    EXPECT_EQ(part.width, tile.width) << tile.src;
    EXPECT_EQ(part.height, tile.height) << tile.src;
    joined.width = part.width;
    joined.height += part.height;
    joined.pixels.insert(joined.pixels.end(), part.pixels.begin(), part.pixels.end());
  }
  return joined;
}

// The frame as the pictures should show it: read, grey when asked, scaled
// to the size given.
Image expectedPicture(const fs::path& frame, bool grey, int w, int h) {
  Image source;
  EXPECT_EQ(webpages::decodePng(testsupport::readBytes(frame), &source), webpages::ReadError::None);
  if (grey) source = webpages::toGrey(source);
  return webpages::resample(source, w, h);
}

// The similarity an encoded picture must reach against the frame scaled to
// its size. The pictures made from the manga fixture score 0.988 to 0.999;
// the same fixture blurred by a 3 x 3 box scores about 0.69, and shown at a
// quarter of its resolution in 4 x 4 blocks about 0.24 (Similarity.
// RejectsBlurAndBlocks keeps both below the bar), so an encoder or a scaler
// that blurs or blocks the lettering and screentone fails here, while the
// bar leaves room for another libwebp version's rounding.
constexpr double kMinSimilarity = 0.95;

struct SizeCase {
  const char* name;
  int width, height;
  bool grey;       // the frame is drawn grey (red, green and blue equal)
  int pageWidth;   // published before two pages this wide (2:3); 0: alone
  int fullWidth, fullHeight;
  bool spread;
  int fullTiles;
  int smallWidth, smallHeight;
  int smallTiles;
};

class PageSizes : public testing::TestWithParam<SizeCase> {};

TEST_P(PageSizes, PicturesHaveTheirSizesTilesNamesAndLikeness) {
  const SizeCase& c = GetParam();
  TempDir dir("webpages");
  const fs::path frame = dir / "frame.png";
  writeManga(frame, c.width, c.height, !c.grey);
  std::vector<fs::path> frames{frame};
  if (c.pageWidth > 0) {
    testsupport::writePng(dir / "page.png", c.pageWidth, c.pageWidth * 3 / 2, [](int, int) { return 0xffffff; });
    frames.insert(frames.end(), 2, dir / "page.png");
  }
  webpages::Settings settings;
  settings.outputFolder = dir / "web" / "pages";
  const webpages::Result result = webpages::makePages(frames, settings);
  ASSERT_TRUE(result.ok) << result.failure;
  ASSERT_EQ(result.pages.size(), frames.size());
  const webpages::Page& page = result.pages[0];
  EXPECT_EQ(page.width, c.fullWidth);
  EXPECT_EQ(page.height, c.fullHeight);
  EXPECT_EQ(page.spread, c.spread);
  ASSERT_EQ(page.full.size(), static_cast<std::size_t>(c.fullTiles));
  ASSERT_EQ(page.small.size(), static_cast<std::size_t>(c.smallTiles));

  const fs::path web = dir / "web";
  struct Picture {
    const std::vector<webpages::Tile>* tiles;
    const char* prefix;
    int width, height;
  };
  for (const Picture& picture : {Picture{&page.full, "0", c.fullWidth, c.fullHeight},
                                 Picture{&page.small, "0s", c.smallWidth, c.smallHeight}}) {
    SCOPED_TRACE(picture.prefix);
    int sum = 0;
    for (std::size_t k = 0; k < picture.tiles->size(); ++k) {
      const webpages::Tile& tile = (*picture.tiles)[k];
      const std::string tilePart = picture.tiles->size() > 1 ? "-t" + std::to_string(k) : "";
      EXPECT_TRUE(std::regex_match(tile.src, std::regex(std::string("pages/") + picture.prefix + tilePart +
                                                        "-[0-9a-f]{16}\\.webp")))
          << tile.src;
      // The name carries the hash of the file's own bytes.
      const std::vector<std::uint8_t> bytes = testsupport::readBytes(web / tile.src);
      EXPECT_NE(tile.src.find("-" + webpages::hash16(bytes) + ".webp"), std::string::npos) << tile.src;
      EXPECT_EQ(tile.width, picture.width);
      EXPECT_LE(tile.height, webpages::kTileHeight);
      sum += tile.height;
    }
    EXPECT_EQ(sum, picture.height);
    const Image shown = joinTiles(web, *picture.tiles);
    ASSERT_EQ(shown.height, picture.height);
    const Image expected = expectedPicture(frame, c.grey, picture.width, picture.height);
    EXPECT_GE(webpages::similarity(shown, expected), kMinSimilarity);
    if (c.grey) {
      // No colour: the chroma planes hold nothing but their neutral value.
      // libwebp's conversion back to RGB (the one browsers use) then gives
      // red equal to blue and green equal or one less, from its fixed-point
      // rounding; a tint of any colour would move them apart.
      std::size_t tinted = 0;
      for (std::size_t i = 0; i < shown.pixels.size(); i += 3) {
        const int r = shown.pixels[i], g = shown.pixels[i + 1], b = shown.pixels[i + 2];
        if (r != b || g > r || g < r - 1) ++tinted;
      }
      EXPECT_EQ(tinted, 0u);
      for (const webpages::Tile& tile : *picture.tiles) {
        const std::vector<std::uint8_t> bytes = testsupport::readBytes(web / tile.src);
        int w = 0, h = 0, uvStride = 0, yStride = 0;
        std::uint8_t *u = nullptr, *v = nullptr;
        std::uint8_t* y = WebPDecodeYUV(bytes.data(), bytes.size(), &w, &h, &u, &v, &yStride, &uvStride);
        ASSERT_NE(y, nullptr);
        std::size_t chroma = 0;
        for (int row = 0; row < (h + 1) / 2; ++row) {
          for (int col = 0; col < (w + 1) / 2; ++col) {
            if (u[row * uvStride + col] != 128 || v[row * uvStride + col] != 128) ++chroma;
          }
        }
        WebPFree(y);
        EXPECT_EQ(chroma, 0u) << tile.src;
      }
    } else {
      // The tint survives in colour.
      std::size_t tinted = 0;
      for (std::size_t i = 0; i < shown.pixels.size(); i += 3) {
        if (shown.pixels[i] > shown.pixels[i + 2] + 60) ++tinted;
      }
      EXPECT_GT(tinted, shown.pixels.size() / 3 / 20);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, PageSizes,
    testing::Values(
        // name, frame size, grey, beside pages of width, full size, spread, full tiles, small size, small tiles
        SizeCase{"portrait", 1000, 1500, false, 0, 1000, 1500, false, 1, 720, 1080, 1},
        SizeCase{"large_portrait", 2000, 3000, false, 0, 1440, 2160, false, 1, 720, 1080, 1},
        SizeCase{"grey_portrait", 1000, 1500, true, 0, 1000, 1500, false, 1, 720, 1080, 1},
        SizeCase{"spread", 2000, 1500, false, 1000, 2000, 1500, true, 1, 720, 540, 1},
        SizeCase{"wide_spread", 3600, 2000, true, 2000, 2880, 1600, true, 1, 720, 400, 1},
        SizeCase{"just_a_spread", 1600, 1000, false, 1000, 1600, 1000, true, 1, 720, 450, 1},
        SizeCase{"just_no_spread", 1599, 1000, false, 1000, 1440, 901, false, 1, 720, 450, 1},
        // A title banner: wider than tall, yet a page's width, so sized as a page.
        SizeCase{"banner", 1600, 400, false, 1200, 1440, 360, false, 1, 720, 180, 1},
        // With no page beside it to be twice as wide as, a wide frame is none.
        SizeCase{"wide_alone", 2000, 1500, false, 0, 1440, 1080, false, 1, 720, 540, 1},
        SizeCase{"tall", 800, 9000, false, 0, 800, 9000, false, 3, 720, 8100, 2},
        SizeCase{"exactly_one_tile", 700, 4096, true, 0, 700, 4096, false, 1, 700, 4096, 1},
        SizeCase{"small_never_enlarged", 300, 400, false, 0, 300, 400, false, 1, 300, 400, 1}),
    [](const testing::TestParamInfo<SizeCase>& param) { return std::string(param.param.name); });

struct SpreadCase {
  const char* name;
  std::vector<webpages::FrameSize> sizes;
  std::vector<bool> spreads;
};

TEST(SpreadRule, ATwoPageWidthBesideTheUsualPageIsASpread) {
  const std::vector<SpreadCase> cases = {
      {"a4_pages_a_spread_and_banners",
       {{2481, 3508}, {2481, 663}, {4962, 3508}, {2481, 3508}, {2481, 663}},
       {false, false, true, false, false}},
      // More spreads than pages: the usual page is still the upright one.
      {"mostly_spreads", {{1000, 1500}, {2000, 1500}, {2000, 1500}, {2000, 1500}}, {false, true, true, true}},
      // Strips wider than tall, every one: none is twice the usual one.
      {"four_panel_strips", {{1600, 500}, {1600, 500}, {1600, 520}}, {false, false, false}},
      {"a_wide_frame_alone", {{3000, 1000}}, {false}},
      // A tall page counts as a page; a wide page twice its width is no
      // spread when it is taller than wide.
      {"tall_pages", {{800, 9000}, {800, 12000}, {1700, 1800}, {1700, 1600}}, {false, false, false, true}},
      // A frame whose header could not be read decides nothing.
      {"unreadable_frame", {{0, 0}, {1000, 1400}, {1600, 1000}}, {false, false, true}},
      {"no_frames", {}, {}},
  };
  for (const SpreadCase& c : cases) {
    EXPECT_EQ(webpages::findSpreads(c.sizes), c.spreads) << c.name;
  }
}

TEST(SpreadRule, SizesComeFromThePngHeader) {
  TempDir dir("webpages");
  testsupport::writePng(dir / "frame.png", 321, 123, [](int, int) { return 0; });
  const webpages::FrameSize size = webpages::pngFrameSize(dir / "frame.png");
  EXPECT_EQ(size.width, 321);
  EXPECT_EQ(size.height, 123);
  testsupport::writeBytes(dir / "short.png", {0x89, 'P', 'N', 'G'});
  for (const char* name : {"short.png", "missing.png"}) {
    const webpages::FrameSize none = webpages::pngFrameSize(dir / name);
    EXPECT_EQ(none.width, 0) << name;
    EXPECT_EQ(none.height, 0) << name;
  }
}

// Box blur 3 x 3 of a picture.
Image blurred(const Image& image) {
  Image out = image;
  const int c = image.channels;
  for (int y = 1; y + 1 < image.height; ++y) {
    for (int x = 1; x + 1 < image.width; ++x) {
      for (int k = 0; k < c; ++k) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
          for (int dx = -1; dx <= 1; ++dx) sum += image.row(y + dy)[(x + dx) * c + k];
        }
        out.row(y)[x * c + k] = static_cast<std::uint8_t>(sum / 9);
      }
    }
  }
  return out;
}

// A quarter of the resolution shown in 4 x 4 blocks.
Image blocky(const Image& image) {
  Image out = image;
  const int c = image.channels;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      for (int k = 0; k < c; ++k) out.row(y)[x * c + k] = image.row(y / 4 * 4)[(x / 4 * 4) * c + k];
    }
  }
  return out;
}

TEST(Similarity, RejectsBlurAndBlocks) {
  TempDir dir("webpages");
  writeManga(dir / "frame.png", 600, 800);
  const Image frame = expectedPicture(dir / "frame.png", false, 600, 800);
  EXPECT_DOUBLE_EQ(webpages::similarity(frame, frame), 1.0);
  EXPECT_LT(webpages::similarity(blurred(frame), frame), kMinSimilarity);
  EXPECT_LT(webpages::similarity(blocky(frame), frame), kMinSimilarity);
}

TEST(Resample, KeepsAFlatPictureFlatToTheEdges) {
  for (int channels : {1, 3}) {
    Image flat{997, 1301, channels, webpages::Pixels(997u * 1301u * channels, 77)};
    const Image small = webpages::resample(flat, 331, 433);
    ASSERT_EQ(small.pixels.size(), 331u * 433u * channels);
    for (std::uint8_t v : small.pixels) ASSERT_EQ(v, 77);
  }
}

TEST(Resample, ShrinksStripesToTheirMeanAndKeepsAnEdgeSharp) {
  // One-pixel black and white stripes halve to their mean grey; a step from
  // black to white keeps a short ramp with the Lanczos filter's small
  // over- and undershoot, where a box or bilinear filter would spread it.
  Image stripes{400, 40, 1, {}};
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 400; ++x) stripes.pixels.push_back(x % 2 ? 255 : 0);
  }
  const Image half = webpages::resample(stripes, 200, 20);
  for (int x = 5; x < 195; ++x) EXPECT_NEAR(half.row(10)[x], 128, 2) << x;

  Image step{400, 16, 1, {}};
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 400; ++x) step.pixels.push_back(x < 200 ? 0 : 255);
  }
  const Image shrunk = webpages::resample(step, 100, 4);
  EXPECT_LE(shrunk.row(2)[47], 2);
  EXPECT_GE(shrunk.row(2)[52], 253);
  EXPECT_GT(shrunk.row(2)[50], 100);
  EXPECT_LT(shrunk.row(2)[49], 155);
}

TEST(Resample, OneChannelGivesThePixelsOfThree) {
  // One channel is summed eight output pixels at a time, the last few of a
  // row one by one; three channels pixel by pixel. Both hold the same
  // picture, so they differ at most by the rounding of the sums' order.
  struct Size {
    int fromWidth, fromHeight, toWidth, toHeight;
  };
  for (const Size& s : {Size{1001, 97, 357, 40}, Size{1200, 60, 720, 36}, Size{1700, 50, 1440, 42},
                        Size{45, 30, 13, 9}, Size{300, 20, 601, 41}}) {
    Image grey{s.fromWidth, s.fromHeight, 1, {}}, rgb{s.fromWidth, s.fromHeight, 3, {}};
    for (int y = 0; y < s.fromHeight; ++y) {
      for (int x = 0; x < s.fromWidth; ++x) {
        const auto v = static_cast<std::uint8_t>(mangaPixel(x, y, false) & 0xff);
        grey.pixels.push_back(v);
        rgb.pixels.insert(rgb.pixels.end(), {v, v, v});
      }
    }
    const Image one = webpages::resample(grey, s.toWidth, s.toHeight);
    const Image three = webpages::resample(rgb, s.toWidth, s.toHeight);
    ASSERT_EQ(one.pixels.size(), three.pixels.size() / 3);
    int worst = 0;
    for (std::size_t i = 0; i < one.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(int{one.pixels[i]} - int{three.pixels[i * 3 + 1]}));
    }
    EXPECT_LE(worst, 1) << s.fromWidth << " to " << s.toWidth;
  }
}

TEST(Decode, LaysTransparentPixelsOverWhite) {
  TempDir dir("webpages");
  gdImagePtr im = gdImageCreateTrueColor(20, 10);
  gdImageAlphaBlending(im, 0);
  gdImageSaveAlpha(im, 1);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Black: transparent on the left, opaque on the right.
      gdImageSetPixel(im, x, y, gdTrueColorAlpha(0, 0, 0, x < 10 ? gdAlphaTransparent : gdAlphaOpaque));
    }
  }
  testsupport::saveImage(im, dir / "alpha.png");
  gdImageDestroy(im);
  Image image;
  ASSERT_EQ(webpages::decodePng(testsupport::readBytes(dir / "alpha.png"), &image), webpages::ReadError::None);
  EXPECT_EQ(image.row(5)[0], 255);
  EXPECT_EQ(image.row(5)[9 * 3 + 2], 255);
  EXPECT_EQ(image.row(5)[10 * 3], 0);
}

// Whether a picture is encoded grey is the frame's own: grey once its
// transparent parts are laid over white, whatever colour they hide.
TEST(GreyOrColour, FollowsTheFrameOverWhite) {
  struct Case {
    const char* name;
    std::function<int(int x, int y)> pixel;  // libgd true colour with alpha
    bool grey;
  };
  const Case cases[] = {
      {"greys", [](int x, int y) { return gdTrueColorAlpha(x * 3, x * 3, x * 3, y % 2 ? 0 : 60); }, true},
      {"colour_fully_transparent",
       [](int x, int) { return x < 32 ? gdTrueColorAlpha(255, 0, 0, gdAlphaTransparent) : gdTrueColor(90, 90, 90); },
       true},
      {"red_half_transparent", [](int, int) { return gdTrueColorAlpha(255, 0, 0, 64); }, false},
      {"one_red_pixel",
       [](int x, int y) { return x == 40 && y == 20 ? gdTrueColor(230, 20, 20) : gdTrueColor(120, 120, 120); },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir("webpages");
    gdImagePtr im = gdImageCreateTrueColor(64, 48);
    gdImageAlphaBlending(im, 0);
    gdImageSaveAlpha(im, 1);
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 64; ++x) gdImageSetPixel(im, x, y, c.pixel(x, y));
    }
    testsupport::saveImage(im, dir / "frame.png");
    gdImageDestroy(im);
    webpages::Settings settings;
    settings.outputFolder = dir / "pages";
    const webpages::Result result = webpages::makePages({dir / "frame.png"}, settings);
    ASSERT_TRUE(result.ok) << result.failure;
    const std::vector<std::uint8_t> bytes =
        testsupport::readBytes(settings.outputFolder / fs::path(result.pages[0].full[0].src).filename());
    int w = 0, h = 0, uvStride = 0, yStride = 0;
    std::uint8_t *u = nullptr, *v = nullptr;
    std::uint8_t* y = WebPDecodeYUV(bytes.data(), bytes.size(), &w, &h, &u, &v, &yStride, &uvStride);
    ASSERT_NE(y, nullptr);
    bool neutral = true;
    for (int row = 0; row < (h + 1) / 2; ++row) {
      for (int col = 0; col < (w + 1) / 2; ++col) {
        neutral = neutral && u[row * uvStride + col] == 128 && v[row * uvStride + col] == 128;
      }
    }
    WebPFree(y);
    EXPECT_EQ(neutral, c.grey);
  }
}

// Each kind of PNG a scan is saved as gives the pixels it holds, the
// transparent ones over white: the opaque kinds are read from the file's
// bytes, the others through their alpha.
struct PngKind {
  const char* name;
  png_uint_32 format;
  int channels;
};

class DecodeKinds : public testing::TestWithParam<PngKind> {};

TEST_P(DecodeKinds, GiveThePixelsTheFileHolds) {
  const PngKind& kind = GetParam();
  constexpr int w = 37, h = 5;  // odd, so that rows are not a whole number of words
  std::vector<std::uint8_t> samples(static_cast<std::size_t>(w) * h * kind.channels);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 37 + i / 7);
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = w;
  image.height = h;
  image.format = kind.format;
  png_alloc_size_t size = 0;
  ASSERT_TRUE(png_image_write_get_memory_size(image, size, 0, samples.data(), 0, nullptr));
  std::vector<std::uint8_t> file(size);
  ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, samples.data(), 0, nullptr));
  file.resize(size);
  Image decoded;
  ASSERT_EQ(webpages::decodePng(file, &decoded), webpages::ReadError::None);
  ASSERT_EQ(decoded.width, w);
  ASSERT_EQ(decoded.height, h);
  ASSERT_EQ(decoded.channels, 3);
  const bool alpha = kind.channels == 2 || kind.channels == 4;
  std::size_t wrong = 0;
  for (int i = 0; i < w * h; ++i) {
    const std::uint8_t* s = samples.data() + static_cast<std::size_t>(i) * kind.channels;
    const int a = alpha ? s[kind.channels - 1] : 255;
    for (int c = 0; c < 3; ++c) {
      const int v = kind.channels <= 2 ? s[0] : s[c];
      const int expected = (v * a + 255 * (255 - a) + 127) / 255;
      // libgd keeps 7 bits of alpha: one step of it either way.
      if (std::abs(decoded.pixels[static_cast<std::size_t>(i) * 3 + c] - expected) > (alpha ? 2 : 0)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

INSTANTIATE_TEST_SUITE_P(Kinds, DecodeKinds,
                         testing::Values(PngKind{"grey", PNG_FORMAT_GRAY, 1}, PngKind{"grey_alpha", PNG_FORMAT_GA, 2},
                                         PngKind{"rgb", PNG_FORMAT_RGB, 3}, PngKind{"rgba", PNG_FORMAT_RGBA, 4}),
                         [](const testing::TestParamInfo<PngKind>& kindInfo) { return kindInfo.param.name; });

// The planes hold what libwebp's own conversion of the RGB pixels would:
// the same luma; chroma within a few steps (libwebp averages the four
// pixels of a chroma sample in gamma-corrected light, the planes linearly,
// which parts by 3 where ink meets a tint), so no coefficient, channel or
// plane is swapped or lost.
TEST(Planes, HoldWhatLibwebpMakesOfTheRgb) {
  Image rgb{45, 31, 3, {}};  // odd sizes: edge pixels count twice
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      const int c = mangaPixel(x * 37, y * 23, true);
      rgb.pixels.insert(rgb.pixels.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                                           static_cast<std::uint8_t>(c)});
    }
  }
  webpages::Planes planes;
  webpages::toPlanes(rgb, &planes);
  WebPPicture picture;
  ASSERT_TRUE(WebPPictureInit(&picture));
  picture.width = rgb.width;
  picture.height = rgb.height;
  ASSERT_TRUE(WebPPictureImportRGB(&picture, rgb.pixels.data(), rgb.width * 3));
  int lumaOff = 0, chromaOff = 0;
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) lumaOff += planes.y.row(y)[x] != picture.y[y * picture.y_stride + x];
  }
  ASSERT_EQ(planes.u.width, (rgb.width + 1) / 2);
  ASSERT_EQ(planes.u.height, (rgb.height + 1) / 2);
  for (int y = 0; y < planes.u.height; ++y) {
    for (int x = 0; x < planes.u.width; ++x) {
      chromaOff += std::abs(planes.u.row(y)[x] - picture.u[y * picture.uv_stride + x]) > 4;
      chromaOff += std::abs(planes.v.row(y)[x] - picture.v[y * picture.uv_stride + x]) > 4;
    }
  }
  WebPPictureFree(&picture);
  EXPECT_EQ(lumaOff, 0);
  EXPECT_EQ(chromaOff, 0);
}

// A tile cut from the planes is the tile's rows converted by themselves,
// also where it starts on an odd row, between two chroma rows.
TEST(Planes, CutAsTheRowsThemselves) {
  Image rgb{9, 40, 3, {}};
  for (int y = 0; y < rgb.height; ++y) {
    for (int x = 0; x < rgb.width; ++x) {
      // Colour that changes from row to row, evenly.
      rgb.pixels.insert(rgb.pixels.end(), {static_cast<std::uint8_t>(40 + 5 * y),
                                           static_cast<std::uint8_t>(230 - 4 * y),
                                           static_cast<std::uint8_t>(20 + 3 * y + x)});
    }
  }
  webpages::Planes planes;
  webpages::toPlanes(rgb, &planes);
  for (int top : {0, 1, 6, 7, 27}) {
    SCOPED_TRACE(top);
    const int height = 12;
    const webpages::Planes cut = webpages::cropPlanes(planes, top, height);
    webpages::Planes expected;
    webpages::toPlanes(webpages::cropRows(rgb, top, height), &expected);
    EXPECT_EQ(cut.y.pixels, expected.y.pixels);
    ASSERT_EQ(cut.u.height, expected.u.height);
    ASSERT_EQ(cut.v.width, expected.v.width);
    int off = 0;
    for (std::size_t i = 0; i < expected.u.pixels.size(); ++i) {
      off += std::abs(cut.u.pixels[i] - expected.u.pixels[i]) > 1;
      off += std::abs(cut.v.pixels[i] - expected.v.pixels[i]) > 1;
    }
    EXPECT_EQ(off, 0);
  }
}

std::vector<std::uint8_t> be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// A PNG of chunks given as type and data, with sound lengths and CRCs.
std::vector<std::uint8_t> pngOf(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  for (const auto& [type, data] : chunks) {
    const auto length = be32(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), length.begin(), length.end());
    std::vector<std::uint8_t> body(type.begin(), type.end());
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    const auto crc = be32(static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
    out.insert(out.end(), crc.begin(), crc.end());
  }
  return out;
}

std::vector<std::uint8_t> header(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> data = be32(w);
  const auto height = be32(h);
  data.insert(data.end(), height.begin(), height.end());
  data.insert(data.end(), {8, 2, 0, 0, 0});
  return data;
}

struct BadFrame {
  const char* name;
  std::function<void(const fs::path&)> write;  // nothing: the file is missing
  const char* says;
};

class Failures : public testing::TestWithParam<BadFrame> {};

TEST_P(Failures, NameTheFirstFrameThatCannotBeMade) {
  const BadFrame& c = GetParam();
  TempDir dir("webpages");
  writeManga(dir / "a.png", 200, 300);
  writeManga(dir / "c.png", 200, 300);
  const fs::path bad = dir / "b.png";
  if (c.write) c.write(bad);
  for (int jobs : {1, 2}) {
    webpages::Settings settings;
    settings.jobs = jobs;
    settings.outputFolder = dir / "pages";
    // The bad frame second and fourth: the second is named.
    const webpages::Result result = webpages::makePages({dir / "a.png", bad, dir / "c.png", bad}, settings);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.pages.empty());
    EXPECT_EQ(result.failedFrame, 1);
    EXPECT_NE(result.failure.find(bad.string()), std::string::npos) << result.failure;
    EXPECT_NE(result.failure.find(c.says), std::string::npos) << result.failure;
  }
  // A build's copy of a frame is named by the author's file, never by the copy's own.
  const fs::path authors = "/home/author/漫画/第2話.png";
  webpages::Settings settings;
  settings.outputFolder = dir / "pages";
  const webpages::Result result = webpages::makePages(
      std::vector<webpages::Frame>{{dir / "a.png", {}, {}}, {bad, authors, {}}, {dir / "c.png", {}, {}}}, settings);
  EXPECT_EQ(result.failedFrame, 1);
  EXPECT_NE(result.failure.find(authors.string()), std::string::npos) << result.failure;
  EXPECT_EQ(result.failure.find(bad.string()), std::string::npos) << result.failure;
  EXPECT_NE(result.failure.find(c.says), std::string::npos) << result.failure;
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Failures,
    testing::Values(
        BadFrame{"missing", nullptr, "を読めませんでした"},
        BadFrame{"folder", [](const fs::path& p) { fs::create_directory(p); }, "を読めませんでした"},
        BadFrame{"text", [](const fs::path& p) { testsupport::writeText(p, "no picture"); },
                 "PNG画像として読めませんでした"},
        BadFrame{"cut_short",
                 [](const fs::path& p) {
                   std::vector<std::uint8_t> png = pngOf({{"IHDR", header(20, 20)}, {"IDAT", std::vector<std::uint8_t>(100)},
                                                          {"IEND", {}}});
                   png.resize(png.size() - 60);  // the IDAT chunk runs past the end
                   testsupport::writeBytes(p, png);
                 },
                 "PNG画像として読めませんでした"},
        BadFrame{"chunk_length_past_the_end",
                 [](const fs::path& p) {
                   std::vector<std::uint8_t> png = pngOf({{"IHDR", header(20, 20)}, {"IEND", {}}});
                   const auto huge = be32(0x7ffffff0u);
                   std::copy(huge.begin(), huge.end(), png.begin() + 33);  // the IEND chunk's length
                   testsupport::writeBytes(p, png);
                 },
                 "PNG画像として読めませんでした"},
        BadFrame{"broken_pixels",
                 [](const fs::path& p) {
                   testsupport::writeBytes(p, pngOf({{"IHDR", header(20, 20)},
                                                     {"IDAT", std::vector<std::uint8_t>(40, 0xAB)},
                                                     {"IEND", {}}}));
                 },
                 "PNG画像として読めませんでした"},
        BadFrame{"huge_header",
                 [](const fs::path& p) {
                   testsupport::writeBytes(p, pngOf({{"IHDR", header(10000, 10000)},
                                                     {"IDAT", std::vector<std::uint8_t>(40)},
                                                     {"IEND", {}}}));
                 },
                 "大きすぎます"}),
    [](const testing::TestParamInfo<BadFrame>& param) { return std::string(param.param.name); });

// A stopped build cuts a frame short wherever its work is: at the very
// asking that saw the stop, whether the frame is being decoded, converted,
// scaled or encoded, and without writing any of its pictures.
TEST(Cancel, StopsAFrameAtTheNextAskingWhereverItsWorkIs) {
  TempDir dir("webpages");
  // Two tiles full size, one small: every step of a frame's work.
  writeManga(dir / "tall.png", 1500, 5000);
  const auto makeStoppingAt = [&](long stopAt, long* asked) {
    std::atomic<bool> stop{false};
    webpages::Settings settings;
    settings.outputFolder = dir / ("out-" + std::to_string(stopAt));
    settings.durable = false;
    settings.stop = &stop;
    settings.onStopCheck = [&] {
      if (++*asked == stopAt) stop = true;
    };
    return webpages::makePages({dir / "tall.png"}, settings);
  };
  long all = 0;
  ASSERT_TRUE(makeStoppingAt(0, &all).ok);
  // Decoding's rows, the conversion's, the scaling's and the encoder's.
  ASSERT_GT(all, 5000 / webpages::kRowsBetweenChecks * 3);
  for (const long stopAt : {1L, all / 8, all / 4, all * 3 / 8, all / 2, all * 5 / 8, all * 3 / 4, all * 7 / 8, all}) {
    SCOPED_TRACE("stopped at asking " + std::to_string(stopAt) + " of " + std::to_string(all));
    long asked = 0;
    const webpages::Result result = makeStoppingAt(stopAt, &asked);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failedFrame, 0);
    EXPECT_EQ(result.failure, "stopped");
    // Once more at most: whether libwebp failed of the stop.
    EXPECT_LE(asked, stopAt + 1);
    EXPECT_TRUE(fs::is_empty(dir / ("out-" + std::to_string(stopAt))));
  }
}

// Each step of a frame's work asks as it goes: stopped at its second
// asking, it gives up there rather than at its end.
TEST(Cancel, EveryStepAsksAsItGoes) {
  TempDir dir("webpages");
  writeManga(dir / "tall.png", 1500, 5000);
  const std::vector<std::uint8_t> file = testsupport::readBytes(dir / "tall.png");
  Image source;
  ASSERT_EQ(webpages::decodePng(file, &source), webpages::ReadError::None);
  webpages::Planes planes, scaled;
  ASSERT_TRUE(webpages::toPlanes(source, &planes));
  std::vector<float> scratch;
  struct Step {
    const char* name;
    std::function<bool(const webpages::Cancel&)> stopped;
  } steps[] = {
      {"decoding", [&](const webpages::Cancel& c) {
         Image out;
         return webpages::decodePng(file, &out, c) == webpages::ReadError::Stopped;
       }},
      {"conversion", [&](const webpages::Cancel& c) {
         webpages::Planes out;
         return !webpages::toPlanes(source, &out, c);
       }},
      {"grey conversion", [&](const webpages::Cancel& c) {
         webpages::Planes out;
         return !webpages::toGreyPlanes(source, &out, c);
       }},
      {"scaling", [&](const webpages::Cancel& c) {
         return !webpages::resamplePlanes(planes, 1440, 4800, &scaled, &scratch, c);
       }},
      {"encoding", [&](const webpages::Cancel& c) {
         return webpages::encodeWebp(planes, webpages::kQuality, webpages::kMethod, c).empty();
       }},
  };
  for (const Step& step : steps) {
    std::atomic<bool> stop{false};
    int asked = 0;
    const std::function<void()> onCheck = [&] {
      if (++asked == 2) stop = true;
    };
    EXPECT_TRUE(step.stopped(webpages::Cancel{&stop, &onCheck})) << step.name;
    EXPECT_EQ(asked, 2) << step.name;
  }
}

TEST(Failures, NameTheFileThatCannotBeWritten) {
  TempDir dir("webpages");
  writeManga(dir / "a.png", 200, 300);
  testsupport::writeText(dir / "pages", "a file where the folder should be");
  webpages::Settings settings;
  settings.outputFolder = dir / "pages";
  const webpages::Result result = webpages::makePages({dir / "a.png"}, settings);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failedFrame, 0);
  EXPECT_EQ(result.failure.rfind((dir / "pages").string() + "/0-", 0), 0u) << result.failure;
}

// Every file of a folder, name to bytes.
std::map<std::string, std::vector<std::uint8_t>> filesIn(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  for (const auto& entry : fs::directory_iterator(folder)) {
    files[entry.path().filename().string()] = testsupport::readBytes(entry.path());
  }
  return files;
}

struct Outputs {
  std::string json;
  std::map<std::string, std::vector<std::uint8_t>> files;
};

class SameBytes : public testing::Test {
 protected:
  void SetUp() override {
    // A spread no wider than a page's full picture: alone (no spread) or
    // beside the portrait (a spread), its pictures are the same.
    writeManga(dir_ / "portrait.png", 800, 1150);
    writeManga(dir_ / "spread.png", 1400, 1000, false);
    writeManga(dir_ / "tall.png", 600, 5000);
    writeManga(dir_ / "small.png", 300, 200);
    frames_ = {dir_ / "portrait.png", dir_ / "spread.png", dir_ / "tall.png", dir_ / "small.png",
               dir_ / "portrait.png"};
  }
  Outputs run(const std::string& out, int jobs, bool cache) {
    webpages::Settings settings;
    settings.jobs = jobs;
    settings.outputFolder = dir_ / out;
    if (cache) settings.cacheFolder = dir_ / "cache";
    const webpages::Result result = webpages::makePages(frames_, settings);
    EXPECT_TRUE(result.ok) << result.failure;
    return {webpages::pagesJson(result.pages), filesIn(dir_ / out)};
  }
  std::vector<fs::path> cacheEntries() {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(dir_ / "cache")) entries.push_back(entry.path());
    std::sort(entries.begin(), entries.end());
    return entries;
  }
  TempDir dir_{"webpages"};
  std::vector<fs::path> frames_;
};

TEST_F(SameBytes, WhateverTheNumberOfWorkers) {
  const Outputs one = run("one", 1, false);
  const Outputs two = run("two", 2, false);
  const Outputs four = run("four", 4, false);
  EXPECT_EQ(one.json, two.json);
  EXPECT_EQ(one.json, four.json);
  EXPECT_TRUE(one.files == two.files);
  EXPECT_TRUE(one.files == four.files);
  // The same frame twice: the same pictures under each page's own names.
  EXPECT_EQ(one.files.size(), 2u + 2u + 4u + 2u + 2u);
}

TEST_F(SameBytes, EveryWorkerCallsTheStartHookOnItsOwnThread) {
  // A caller lowers the workers' priority there: a worker that skipped it
  // would make its pictures at the build's own priority.
  for (int jobs : {1, 3, 9}) {
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    webpages::Settings settings;
    settings.jobs = jobs;
    settings.outputFolder = dir_ / ("hook-" + std::to_string(jobs));
    settings.onWorkerStart = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      threads.push_back(std::this_thread::get_id());
    };
    const webpages::Result result = webpages::makePages(frames_, settings);
    ASSERT_TRUE(result.ok) << result.failure;
    const std::size_t workers = std::min<std::size_t>(jobs, frames_.size());
    EXPECT_EQ(threads.size(), workers) << jobs;
    EXPECT_EQ(std::set<std::thread::id>(threads.begin(), threads.end()).size(), workers) << jobs;
    EXPECT_NE(std::find(threads.begin(), threads.end(), std::this_thread::get_id()), threads.end()) << jobs;
  }
}

TEST_F(SameBytes, AfterFramesOfOtherSizesAsAlone) {
  // One worker keeps its buffers from frame to frame, none of them cleared
  // between, grey frames and colour ones: each frame still gets the
  // pictures it gets on its own.
  const auto picturesOf = [&](const std::vector<fs::path>& frames, const std::string& out) {
    webpages::Settings settings;
    settings.outputFolder = dir_ / out;
    const webpages::Result result = webpages::makePages(frames, settings);
    EXPECT_TRUE(result.ok) << result.failure;
    std::vector<std::vector<std::uint8_t>> files;
    for (const webpages::Page& page : result.pages) {
      for (const auto* tiles : {&page.full, &page.small}) {
        for (const webpages::Tile& tile : *tiles) {
          files.push_back(testsupport::readBytes(settings.outputFolder / fs::path(tile.src).filename()));
        }
      }
    }
    return files;
  };
  std::vector<std::vector<std::uint8_t>> alone;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    for (auto& file : picturesOf({frames_[i]}, "alone-" + std::to_string(i))) alone.push_back(file);
  }
  const std::vector<std::vector<std::uint8_t>> together = picturesOf(frames_, "together");
  ASSERT_EQ(together.size(), alone.size());
  for (std::size_t k = 0; k < alone.size(); ++k) EXPECT_TRUE(together[k] == alone[k]) << "file " << k;
}

TEST_F(SameBytes, FromTheCacheAsMadeAfresh) {
  const Outputs fresh = run("fresh", 2, false);
  const Outputs cold = run("cold", 2, true);
  ASSERT_EQ(cacheEntries().size(), 4u);  // one per distinct frame
  // Entries made long ago: a hit marks its entry used now.
  for (const fs::path& entry : cacheEntries()) {
    fs::last_write_time(entry, fs::last_write_time(entry) - std::chrono::hours(24 * 365));
  }
  const auto before = fs::file_time_type::clock::now() - std::chrono::hours(1);
  const Outputs cached = run("cached", 2, true);
  for (const fs::path& entry : cacheEntries()) EXPECT_GT(fs::last_write_time(entry), before) << entry;
  EXPECT_EQ(fresh.json, cold.json);
  EXPECT_EQ(fresh.json, cached.json);
  EXPECT_TRUE(fresh.files == cold.files);
  EXPECT_TRUE(fresh.files == cached.files);
  // Into the folder of an earlier run: the same again.
  const Outputs again = run("cached", 1, true);
  EXPECT_EQ(fresh.json, again.json);
  EXPECT_TRUE(fresh.files == again.files);
}

TEST_F(SameBytes, SwappedOrDamagedEntriesAreMisses) {
  const Outputs fresh = run("fresh", 2, false);
  run("cold", 2, true);
  std::vector<fs::path> entries = cacheEntries();
  ASSERT_EQ(entries.size(), 4u);
  // Each entry under the name of the next: sound entries, other keys.
  std::vector<std::vector<std::uint8_t>> contents;
  for (const fs::path& entry : entries) contents.push_back(testsupport::readBytes(entry));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    testsupport::writeBytes(entries[i], contents[(i + 1) % contents.size()]);
  }
  const Outputs swapped = run("swapped", 2, true);
  EXPECT_EQ(fresh.json, swapped.json);
  EXPECT_TRUE(fresh.files == swapped.files);
  // The misses were made again and kept under their own names.
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(testsupport::readBytes(entries[i]), contents[i]);

  // Cut short, or one byte changed: misses too.
  std::vector<std::uint8_t> cut = contents[0];
  cut.resize(cut.size() / 2);
  testsupport::writeBytes(entries[0], cut);
  std::vector<std::uint8_t> flipped = contents[1];
  flipped[flipped.size() - 10] ^= 0x40;
  testsupport::writeBytes(entries[1], flipped);
  const Outputs damaged = run("damaged", 2, true);
  EXPECT_EQ(fresh.json, damaged.json);
  EXPECT_TRUE(fresh.files == damaged.files);
}

// Sparse entries of 8 GiB are refused by their size, unread, and made again.
TEST_F(SameBytes, HugeEntriesAreMissesUnread) {
  const Outputs fresh = run("fresh", 2, false);
  run("cold", 2, true);
  const std::vector<fs::path> entries = cacheEntries();
  ASSERT_EQ(entries.size(), 4u);
  std::vector<std::vector<std::uint8_t>> contents;
  for (const fs::path& entry : entries) {
    contents.push_back(testsupport::readBytes(entry));
    ASSERT_EQ(::truncate(entry.c_str(), std::int64_t{8} << 30), 0);
  }
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  const Outputs huge = run("huge", 2, true);
  ::getrusage(RUSAGE_SELF, &after);
  EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024);
  EXPECT_EQ(fresh.json, huge.json);
  EXPECT_TRUE(fresh.files == huge.files);
  for (std::size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(testsupport::readBytes(entries[i]), contents[i]);
}

// XXH3-128 as 32 hex digits, high half first: how a build's frame reader
// gives the hash of what it read.
std::string frameHashOf(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = testsupport::readBytes(file);
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, XXH3_128bits(bytes.data(), bytes.size()));
  std::string hex;
  for (std::uint8_t b : canonical.digest) hex += "0123456789abcdef"[b >> 4], hex += "0123456789abcdef"[b & 15];
  return hex;
}

TEST_F(SameBytes, AGivenHashFindsTheCachedPicturesWithoutReadingTheFrame) {
  const Outputs fresh = run("fresh", 2, false);
  run("cold", 2, true);
  // Each frame's header (its shape decides spreads) and nothing else: its
  // pictures can only come from the cache, under the hash given.
  std::vector<webpages::Frame> frames;
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    const fs::path header = dir_ / ("header-" + std::to_string(i) + ".png");
    std::vector<std::uint8_t> bytes = testsupport::readBytes(frames_[i]);
    bytes.resize(33);
    testsupport::writeBytes(header, bytes);
    frames.push_back({header, frames_[i], frameHashOf(frames_[i])});
  }
  webpages::Settings settings;
  settings.jobs = 2;
  settings.outputFolder = dir_ / "given";
  settings.cacheFolder = dir_ / "cache";
  const webpages::Result result = webpages::makePages(frames, settings);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(webpages::pagesJson(result.pages), fresh.json);
  EXPECT_TRUE(filesIn(dir_ / "given") == fresh.files);
}

TEST_F(SameBytes, ASpreadIsCachedApartFromThePage) {
  // The same frame, a spread beside narrow pages and a page beside wide
  // ones, has two pictures of two widths: neither is taken for the other.
  writeManga(dir_ / "wide.png", 2000, 1200);
  writeManga(dir_ / "narrow.png", 600, 900);
  writeManga(dir_ / "broad.png", 1500, 2000);
  const auto widthOf = [&](const std::vector<fs::path>& frames, const std::string& out) {
    webpages::Settings settings;
    settings.cacheFolder = dir_ / "cache";
    settings.outputFolder = dir_ / out;
    const webpages::Result result = webpages::makePages(frames, settings);
    EXPECT_TRUE(result.ok) << result.failure;
    return result.ok ? result.pages[0].width : 0;
  };
  for (const char* pass : {"made", "cached"}) {
    EXPECT_EQ(widthOf({dir_ / "wide.png", dir_ / "narrow.png"}, std::string(pass) + "-spread"), 2000) << pass;
    EXPECT_EQ(widthOf({dir_ / "wide.png", dir_ / "broad.png"}, std::string(pass) + "-page"), 1440) << pass;
  }
  EXPECT_EQ(cacheEntries().size(), 4u);
}

TEST(PagesJson, DescribesEachPageAndItsTiles) {
  std::vector<webpages::Page> pages(2);
  pages[0] = {1440, 2160, false, {{"pages/0-00112233445566ff.webp", 1440, 2160}},
              {{"pages/0s-0011223344556677.webp", 720, 1080}}, {}, false};
  pages[1] = {800, 9000, false,
              {{"pages/1-t0-aaaaaaaaaaaaaaaa.webp", 800, 4500}, {"pages/1-t1-bbbbbbbbbbbbbbbb.webp", 800, 4500}},
              {{"pages/1s-cccccccccccccccc.webp", 720, 8100}}, {}, false};
  pages[1].spread = true;
  EXPECT_EQ(webpages::pagesJson(pages),
            "[{\"width\":1440,\"height\":2160,\"spread\":false,"
            "\"full\":[{\"src\":\"pages/0-00112233445566ff.webp\",\"width\":1440,\"height\":2160}],"
            "\"small\":[{\"src\":\"pages/0s-0011223344556677.webp\",\"width\":720,\"height\":1080}]},"
            "{\"width\":800,\"height\":9000,\"spread\":true,"
            "\"full\":[{\"src\":\"pages/1-t0-aaaaaaaaaaaaaaaa.webp\",\"width\":800,\"height\":4500},"
            "{\"src\":\"pages/1-t1-bbbbbbbbbbbbbbbb.webp\",\"width\":800,\"height\":4500}],"
            "\"small\":[{\"src\":\"pages/1s-cccccccccccccccc.webp\",\"width\":720,\"height\":8100}]}]");
  EXPECT_EQ(webpages::pagesJson({}), "[]");
}

TEST(Tiles, AreAsFewAndAsEvenAsCanBe) {
  EXPECT_EQ(webpages::tileHeights(4096, 4096), std::vector<int>({4096}));
  EXPECT_EQ(webpages::tileHeights(4097, 4096), std::vector<int>({2048, 2049}));
  EXPECT_EQ(webpages::tileHeights(9000, 4096), std::vector<int>({3000, 3000, 3000}));
  EXPECT_EQ(webpages::tileHeights(1, 4096), std::vector<int>({1}));
}

}  // namespace

namespace {

// The field names (first column, in backticks) of the table that follows
// the line `heading` in the document `text`.
std::vector<std::string> documentedFields(const std::string& text, const std::string& heading) {
  std::vector<std::string> fields;
  std::size_t at = text.find("\n" + heading + "\n");
  if (at == std::string::npos) return fields;
  at += heading.size() + 2;
  bool inTable = false;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty() && !inTable) continue;
    if (line.rfind("| `", 0) != 0) {
      if (inTable || line.rfind("|", 0) != 0) break;
      continue;  // the header and the rule under it
    }
    inTable = true;
    // A field kept for other programs says so; the reader need not read it.
    if (line.find("not read by the reader") == std::string::npos) fields.push_back(line.substr(3, line.find('`', 3) - 3));
  }
  return fields;
}

// The keys of the JSON objects in `json` that open with `firstKey`, in order,
// without their values.
std::vector<std::string> keysOf(const std::string& json, const std::string& firstKey) {
  std::vector<std::string> keys;
  const std::size_t start = json.find("{\"" + firstKey + "\"");
  if (start == std::string::npos) return keys;
  int depth = 0;
  for (std::size_t i = start; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) break;
    }
    if (c == '"' && depth == 1) {
      const std::size_t close = json.find('"', i + 1);
      if (json[close + 1] == ':') keys.push_back(json.substr(i + 1, close - i - 1));
      i = close;
    }
  }
  return keys;
}

std::string readText(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = testsupport::readBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// docs/web-edition.md lists the fields of comic.json's pages and tiles that
// pagesJson writes, no more and no fewer, and the reader reads every field
// it lists, but those it says are kept for other programs.
TEST(WebEditionDocument, ListsTheFieldsWrittenAndRead) {
  const std::string doc = readText(WEB_EDITION_DOC_PATH);
  ASSERT_FALSE(doc.empty());
  std::vector<webpages::Page> pages(1);
  pages[0] = {1440, 2160, false, {{"pages/0-00112233445566ff.webp", 1440, 2160}},
              {{"pages/0s-0011223344556677.webp", 720, 1080}}, {{0, 0, 1440, 1000}, {0, 1000, 1440, 1160}}, false};
  const std::string json = webpages::pagesJson(pages);
  EXPECT_EQ(documentedFields(doc, "Each entry of `pages`:"), keysOf(json, "width"));
  EXPECT_EQ(documentedFields(doc, "Each tile:"), keysOf(json, "src"));

  std::string reader;
  for (const auto& entry : fs::directory_iterator(READER_SOURCE_DIR)) {
    if (entry.path().extension() == ".js") reader += readText(entry.path());
  }
  struct Table {
    const char* heading;
    std::vector<std::string> readAs;  // how the reader's code names such an object
  };
  for (const Table& table : {Table{"The fields of the object:", {"meta.", "meta?."}},
                             Table{"Each entry of `pages`:", {"p.", "page."}},
                             Table{"Each tile:", {"t.", "tile.", "t?."}}}) {
    const std::vector<std::string> fields = documentedFields(doc, table.heading);
    EXPECT_FALSE(fields.empty()) << table.heading;
    for (const std::string& field : fields) {
      const bool read = std::any_of(table.readAs.begin(), table.readAs.end(), [&](const std::string& prefix) {
        return std::regex_search(reader, std::regex("\\b" + std::regex_replace(prefix, std::regex("[.?]"), "\\$&") +
                                                    field + "\\b"));
      });
      EXPECT_TRUE(read) << table.heading << " " << field << " is not read by the reader";
    }
  }
  // The limits the document gives are the ones pictures are made to.
  for (int limit : {webpages::kFullWidth, webpages::kSpreadWidth, webpages::kSmallWidth, webpages::kTileHeight}) {
    EXPECT_NE(doc.find(std::to_string(limit) + " px"), std::string::npos) << limit;
  }
  EXPECT_NE(doc.find("quality " + std::to_string(static_cast<int>(webpages::kQuality))), std::string::npos);
}

namespace {
std::atomic<int> syncs{0};
int countSync(int) {
  ++syncs;
  return 0;
}
}  // namespace

// Pictures for a publication are synced before they are named; pictures of
// a work folder are not.
TEST(Durability, PicturesAreSyncedOnlyWhenAsked) {
  TempDir dir("webpages-sync");
  const fs::path frame = dir / "frame.png";
  writeManga(frame, 300, 400);
  for (bool durable : {true, false}) {
    SCOPED_TRACE(durable);
    webpages::Settings settings;
    settings.durable = durable;
    settings.outputFolder = dir / (durable ? "durable" : "scratch");
    syncs = 0;
    const fileio::SyncCall before = fileio::replaceSyncCall(countSync);
    const webpages::Result result = webpages::makePages({frame}, settings);
    fileio::replaceSyncCall(before);
    ASSERT_TRUE(result.ok) << result.failure;
    if (durable) {
      EXPECT_GE(syncs.load(), 2);  // both pictures
    } else {
      EXPECT_EQ(syncs.load(), 0);
    }
  }
}
