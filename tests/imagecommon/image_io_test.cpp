#include "imagecommon/image_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/gd_images.h"
#include "support/ordinary_user.h"
#include "support/temp_dir.h"

namespace {

using imagecommon::getFileSize;
using imagecommon::getImage;
using imagecommon::getImageType;
using testsupport::TempDir;
using testsupport::writeBytes;

struct TypeCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  int type;
};

TEST(ImageType, DecidedByLeadingBytesOnly) {
  const TypeCase cases[] = {
      {"png signature", {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}, imagecommon::kPng},
      {"png first three bytes only", {0x89, 0x50, 0x4E}, imagecommon::kPng},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0}, imagecommon::kJpeg},
      {"two jpeg bytes alone", {0xFF, 0xD8}, imagecommon::kJpeg},
      {"gif", {'G', 'I', 'F', '8', '9', 'a'}, imagecommon::kGif},
      {"two png bytes are not png", {0x89, 0x50}, imagecommon::kNone},
      {"gi is not gif", {'G', 'I'}, imagecommon::kNone},
      {"text", {'h', 'e', 'l', 'l', 'o'}, imagecommon::kNone},
      {"empty", {}, imagecommon::kNone},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "f.png", c.bytes);
    EXPECT_EQ(getImageType(dir / "f.png"), c.type);
  }
  EXPECT_EQ(getImageType(dir / "missing.png"), imagecommon::kNone);
}

TEST(ImageType, ReadOnlyFileIsUnreadable) {
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // "nobody" must reach it
  testsupport::writePng(dir / "ro.png", 4, 4);
  std::filesystem::permissions(dir / "ro.png", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return getImageType(dir / "ro.png"); }),
            imagecommon::kNone);
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return static_cast<int>(getFileSize(dir / "ro.png")); }),
            -1);
  // The same file, writable again, is a PNG of its size.
  std::filesystem::permissions(dir / "ro.png", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(getImageType(dir / "ro.png"), imagecommon::kPng);
}

TEST(GetImage, LoadsByContentNotByName) {
  TempDir dir;
  auto im = testsupport::makeTrueColor(31, 17);
  testsupport::saveImage(im.get(), dir / "jpeg.png", testsupport::Format::Jpeg);
  testsupport::saveImage(im.get(), dir / "gif.png", testsupport::Format::Gif);
  testsupport::saveImage(im.get(), dir / "png.gif", testsupport::Format::Png);
  for (const char* name : {"jpeg.png", "gif.png", "png.gif"}) {
    SCOPED_TRACE(name);
    auto loaded = getImage(dir / name);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(gdImageSX(loaded.get()), 31);
    EXPECT_EQ(gdImageSY(loaded.get()), 17);
  }
}

// PNG with an IHDR claiming the given size and nothing valid after it.
std::vector<std::uint8_t> pngHeaderClaiming(std::uint32_t w, std::uint32_t h) {
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                 'I',  'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(GetImage, RefusesBadInputWithoutCrashing) {
  TempDir dir;
  testsupport::writePng(dir / "good.png", 40, 30);
  auto good = testsupport::readBytes(dir / "good.png");
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  auto corrupt = good;
  for (size_t i = 40; i < corrupt.size(); i += 7) corrupt[i] ^= 0x5A;

  const std::pair<const char*, std::vector<std::uint8_t>> cases[] = {
      {"empty", {}},
      {"text named png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}},
      {"truncated png", truncated},
      {"corrupt png", corrupt},
      {"huge claimed size", pngHeaderClaiming(100000, 100000)},
      {"zero claimed size", pngHeaderClaiming(0, 10)},
      {"jpeg marker only", {0xFF, 0xD8}},
      {"gif header only", {'G', 'I', 'F', '8', '9', 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    writeBytes(dir / "bad.png", bytes);
    EXPECT_FALSE(getImage(dir / "bad.png"));
  }
  EXPECT_FALSE(getImage(dir / "missing.png"));
}

TEST(FileSize, SizeOrMinusOne) {
  TempDir dir;
  writeBytes(dir / "five", {1, 2, 3, 4, 5});
  writeBytes(dir / "empty", {});
  EXPECT_EQ(getFileSize(dir / "five"), 5);
  EXPECT_EQ(getFileSize(dir / "empty"), 0);
  EXPECT_EQ(getFileSize(dir / "missing"), -1);
  EXPECT_EQ(getFileSize(""), -1);
}

}  // namespace
