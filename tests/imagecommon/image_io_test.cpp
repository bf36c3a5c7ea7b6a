/*
 * Checks how image files are recognised, measured and loaded, and how damaged or oversized ones
 * are refused before they can do harm. Most tests build a byte sequence in memory, either by hand
 * or by altering a file made with libgd, write it to a temporary folder and compare the verdict
 * with the one expected. The helpers that build GIF and PNG headers work on fixed offsets of those
 * formats, so a claimed size can be set apart from the image data that really follows.
 */
#include "imagecommon/image_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <cstdio>
#include <span>
#include <tuple>

#include "imagecommon/image_header.h"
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
    // Each case uses the same .png name, so a type taken from the name would fail for the JPEG,
    // GIF and text cases.
    writeBytes(dir / "f.png", c.bytes);
    EXPECT_EQ(getImageType(dir / "f.png"), c.type);
  }
  EXPECT_EQ(getImageType(dir / "missing.png"), imagecommon::kNone);
}

TEST(ImageType, ReadOnlyFileIsReadableAndOnlyRegularFilesCount) {
  TempDir dir;
  std::filesystem::permissions(dir.path(), std::filesystem::perms::all);  // "nobody" must reach it
  testsupport::writePng(dir / "ro.png", 4, 4);
  const auto size = static_cast<int>(std::filesystem::file_size(dir / "ro.png"));
  std::filesystem::permissions(dir / "ro.png", std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::group_read |
                                                   std::filesystem::perms::others_read);
  // Run as an ordinary user, because root can open the file for writing despite its mode and would
  // hide a reader that asks for more than read access.
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return getImageType(dir / "ro.png"); }), imagecommon::kPng);
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return static_cast<int>(getFileSize(dir / "ro.png")) == size; }), 1);
  EXPECT_EQ(testsupport::asOrdinaryUser([&] { return getImage(dir / "ro.png") ? 1 : 0; }), 1);
  // A FIFO would block a reader for good; it is refused without being read.
  ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0644), 0);
  EXPECT_EQ(getImageType(dir / "fifo.png"), imagecommon::kNone);
  EXPECT_EQ(getFileSize(dir / "fifo.png"), -1);
  EXPECT_FALSE(getImage(dir / "fifo.png"));
}

// Where the first image descriptor of a GIF starts.
std::size_t descriptorAt(const std::vector<std::uint8_t>& b) {
  // The signature and the screen descriptor take 13 bytes. If the top flag bit of byte 10 is set,
  // a colour table of 3 << (n + 1) bytes follows, n being the low three bits: n = 7 gives 768
  // bytes, so the position is 781.
  std::size_t pos = 13 + ((b[10] & 0x80) ? (3u << ((b[10] & 7) + 1)) : 0u);
  while (b[pos] == 0x21) {  // extensions: label, then sub-blocks
    // Skips the introducer and the label. Each sub-block is then one length byte plus that many
    // bytes, and a length of zero ends the row.
    pos += 2;
    while (b[pos] != 0) pos += b[pos] + 1u;
    ++pos;
  }
  return pos;
}

// A GIF of w x h from libgd, with its logical screen set to screen x screen
// and, when given, a stray byte before the image descriptor.
std::vector<std::uint8_t> gifWithScreen(const TempDir& dir, int w, int h, int screen, bool strayByte) {
  auto im = testsupport::makeTrueColor(w, h);
  testsupport::saveImage(im.get(), dir / "made.gif", testsupport::Format::Gif);
  auto b = testsupport::readBytes(dir / "made.gif");
  // Width is at bytes 6 and 7, height at 8 and 9, low byte first: 9000 is 0x2328 and is stored as
  // 0x28, 0x23.
  for (int at : {6, 8}) {
    b[at] = static_cast<std::uint8_t>(screen & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>(screen >> 8);
  }
  const std::size_t pos = descriptorAt(b);
  // 0x2C opens an image descriptor. Any other value means the walk went astray, and the changes
  // made relative to this position would hit the wrong bytes.
  EXPECT_EQ(b[pos], 0x2C);
  if (strayByte) b.insert(b.begin() + static_cast<long>(pos), 0x55);
  return b;
}

TEST(GetImage, GifIsGuardedByTheImageNotTheScreen) {
  TempDir dir;
  // The image is 100 x 100 in each case; only the screen size and the stray byte vary, and neither
  // may cause a refusal.
  struct Case {
    const char* name;
    int screen;
    bool stray;
  } cases[] = {{"large screen", 9000, false}, {"stray byte", 100, true}, {"both", 9000, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    writeBytes(dir / "f.gif", gifWithScreen(dir, 100, 100, c.screen, c.stray));
    // libgd's own result is the measure: a file it can read in spite of these oddities must load
    // here with the same width.
    auto reference = testsupport::loadImage(dir / "f.gif");  // as libgd reads it
    ASSERT_TRUE(reference);
    auto loaded = getImage(dir / "f.gif");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(gdImageSX(loaded.get()), gdImageSX(reference.get()));
    EXPECT_EQ(gdImageSY(loaded.get()), 100);
  }
  // An image descriptor claiming more than the bound is still refused.
  auto huge = gifWithScreen(dir, 100, 100, 9000, false);
  const std::size_t at = descriptorAt(huge);
  // After the 0x2C come left and top with two bytes each, so width starts at offset 5 and height
  // at offset 7, low byte first.
  huge[at + 5] = 0x28;  // width 9000
  huge[at + 6] = 0x23;
  huge[at + 7] = 0x28;  // height 9000
  huge[at + 8] = 0x23;
  writeBytes(dir / "huge.gif", huge);
  EXPECT_FALSE(getImage(dir / "huge.gif"));
}

TEST(GetImage, LoadsByContentNotByName) {
  TempDir dir;
  // Unequal sides, so that swapped width and height would be noticed.
  auto im = testsupport::makeTrueColor(31, 17);
  testsupport::saveImage(im.get(), dir / "jpeg.png", testsupport::Format::Jpeg);
  testsupport::saveImage(im.get(), dir / "gif.png", testsupport::Format::Gif);
  testsupport::saveImage(im.get(), dir / "png.gif", testsupport::Format::Png);
  // Every name carries the wrong extension for its content.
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
  // The eight signature bytes, then the length of the IHDR data, 13, as four bytes, then the
  // chunk's name.
  std::vector<std::uint8_t> b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                 'I',  'H', 'D', 'R'};
  for (std::uint32_t v : {w, h}) {
    // PNG stores numbers with the high byte first: 100000 is 0x000186A0 and is written as 00 01 86
    // A0.
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  }
  // Bit depth 8, colour type 2 (RGB) and three zero method bytes complete the 13 bytes of data;
  // the last four zeros take the place of the checksum.
  b.insert(b.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

TEST(GetImage, RefusesBadInputWithoutCrashing) {
  TempDir dir;
  testsupport::writePng(dir / "good.png", 40, 30);
  auto good = testsupport::readBytes(dir / "good.png");
  auto truncated = std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2);
  auto corrupt = good;
  // The signature and the whole IHDR chunk fill the first 33 bytes and stay intact, so the claimed
  // size is still right and the damage lies in what follows.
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

// The chunk walk gives the same verdict on a stream and on the bytes read
// into memory, at the end of the file and past it, and says which fault it
// found, for the line a tool refuses the file with.
TEST(PngLayout, SameVerdictOnAStreamAndInMemory) {
  TempDir dir;
  testsupport::writePng(dir / "good.png", 40, 30);
  const auto good = testsupport::readBytes(dir / "good.png");
  // An IEND chunk has no data: its length, name and checksum make exactly 12 bytes.
  auto withoutEnd = std::vector<std::uint8_t>(good.begin(), good.end() - 12);
  auto trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5});
  auto runsPastEnd = pngHeaderClaiming(40, 30);
  // This chunk claims 0x1000, or 4096, bytes of data, but only two follow.
  runsPastEnd.insert(runsPastEnd.end(), {0, 0, 0x10, 0, 'I', 'D', 'A', 'T', 0, 0});

  using imagecommon::PngLayout;
  // A cut at 37 leaves the 33 bytes up to the end of IHDR plus the next chunk's length without its
  // name. 65536 x 65536 is 2^32, which becomes 0 in 32 bits, so the product needs a wider type to
  // be refused. 8192 x 8192 passes the pixel limit and fails only because no data backs it.
  const std::tuple<const char*, std::vector<std::uint8_t>, PngLayout> cases[] = {
      {"good", good, PngLayout::kSound},
      {"no IEND after whole data", withoutEnd, PngLayout::kSound},
      {"bytes after IEND", trailing, PngLayout::kSound},
      {"cut in half", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2), PngLayout::kCutShort},
      {"cut inside a chunk head", std::vector<std::uint8_t>(good.begin(), good.begin() + 37), PngLayout::kCutShort},
      {"header and no data", pngHeaderClaiming(40, 30), PngLayout::kOutOfProportion},
      {"chunk past the end", runsPastEnd, PngLayout::kCutShort},
      {"huge claimed size", pngHeaderClaiming(100000, 100000), PngLayout::kTooManyPixels},
      {"wrapping claimed size", pngHeaderClaiming(65536, 65536), PngLayout::kTooManyPixels},
      {"largest claimed size", pngHeaderClaiming(8192, 8192), PngLayout::kOutOfProportion},
      {"no sides", pngHeaderClaiming(0, 10), PngLayout::kNoHeader},
      {"empty", {}, PngLayout::kNoHeader},
  };
  for (const auto& [name, bytes, layout] : cases) {
    SCOPED_TRACE(name);
    writeBytes(dir / "f.png", bytes);
    std::FILE* f = std::fopen((dir / "f.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The stream and memory forms answer only sound or not; pngLayoutOf also names the fault, and
    // all three must agree.
    EXPECT_EQ(imagecommon::pngLayoutSound(f), layout == PngLayout::kSound);
    std::fclose(f);
    EXPECT_EQ(imagecommon::pngLayoutSound(std::span<const std::uint8_t>(bytes)), layout == PngLayout::kSound);
    EXPECT_EQ(imagecommon::pngLayoutOf(std::span<const std::uint8_t>(bytes)), layout);
  }
}

TEST(FileSize, SizeOrMinusOne) {
  TempDir dir;
  writeBytes(dir / "five", {1, 2, 3, 4, 5});
  writeBytes(dir / "empty", {});
  EXPECT_EQ(getFileSize(dir / "five"), 5);
  // An empty file has the valid size 0, so callers must test for -1, not for zero, to find a file
  // that cannot be measured.
  EXPECT_EQ(getFileSize(dir / "empty"), 0);
  EXPECT_EQ(getFileSize(dir / "missing"), -1);
  EXPECT_EQ(getFileSize(""), -1);
}

}  // namespace
