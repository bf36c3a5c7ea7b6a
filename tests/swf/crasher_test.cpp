// Damaged PNG files are refused with a reason; none may crash the reader.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "swf/bitmap.h"
#include "swf/png_reader.h"

namespace {

TEST(PngReader, CrashersFailCleanly) {
  std::filesystem::path folder = BRIXOLA_TEST_DATA "/swf/crashers";
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    SCOPED_TRACE(entry.path().filename().string());
    auto bytes = testsupport::readBytes(entry.path());
    swf::PngPixels pixels;
    std::string error;
    EXPECT_FALSE(swf::readPng(bytes, &pixels, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";
    EXPECT_FALSE(swf::Bitmap::fromPng(1, swf::Input(bytes), &error));
    ++seen;
  }
  EXPECT_GE(seen, 15);
}

TEST(PngReader, AbsurdSizesAreRefusedByTheHeader) {
  for (const char* name : {"huge-dimensions.png", "huge-area.png", "very-tall.png"}) {
    auto bytes = testsupport::readBytes(std::filesystem::path(BRIXOLA_TEST_DATA "/swf/crashers") / name);
    swf::PngPixels pixels;
    std::string error;
    EXPECT_FALSE(swf::readPng(bytes, &pixels, &error));
    EXPECT_TRUE(error.find("too large") != std::string::npos || error.find("limit") != std::string::npos)
        << name << ": " << error;
  }
}

// Every prefix of a good file is refused or decoded, never a crash.
TEST(PngReader, EveryTruncationOfAGoodFile) {
  auto good = testsupport::readBytes(BRIXOLA_TEST_DATA "/swf/good-4bit.png");
  swf::PngPixels pixels;
  std::string error;
  ASSERT_TRUE(swf::readPng(good, &pixels, &error)) << error;
  for (std::size_t n = 0; n < good.size() - 12; ++n) {  // up to the end of the last IDAT
    std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<long>(n));
    EXPECT_FALSE(swf::readPng(part, &pixels, &error)) << n << " bytes";
  }
}

}  // namespace

namespace {

// Every byte of a good file flipped in turn: decoded or refused, never a crash.
TEST(PngReader, EveryFlippedByteOfAGoodFile) {
  auto good = testsupport::readBytes(BRIXOLA_TEST_DATA "/swf/good-4bit.png");
  int refused = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    auto bytes = good;
    bytes[i] ^= 0xff;
    swf::PngPixels pixels;
    std::string error;
    if (!swf::readPng(bytes, &pixels, &error)) {
      ++refused;
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(pixels.indices.size(), std::size_t{pixels.width} * pixels.height);
    }
  }
  EXPECT_GT(refused, static_cast<int>(good.size()) / 2);  // CRCs catch most damage
}

}  // namespace
