/*
 * Checks the small file helpers of the builder: size, byte sum, PNG header, PNG test and copying.
 * Each test builds its input files in a fresh temporary folder and compares return codes, output
 * values and logged text. The codes matter as much as the results, since callers tell an empty
 * file from an unreadable one, or a bad source from a bad target, by them alone.
 */
#include "builder/common/probes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "builder_fixture.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeBytes;

namespace {

// Eight bytes with mode 0444. Bytes one to three spell PNG, so the same file serves the size, sum,
// PNG and copy checks.
fs::path readOnlyFile(const TempDir& dir) {
  fs::path file = dir / "locked.png";
  writeBytes(file, {0x89, 'P', 'N', 'G', 0, 0, 0, 0});
  fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  return file;
}

TEST(FileSize, MeasuresFilesAndRefusesWhatCannotBeOpened) {
  TempDir dir;
  writeBytes(dir / "empty", {});
  writeBytes(dir / "five", {1, 2, 3, 4, 5});
  fs::create_directory(dir / "folder");
  EXPECT_EQ(builder::fileSize(""), -1);
  EXPECT_EQ(builder::fileSize(dir / "missing"), -1);
  // A folder is refused like a missing file. An empty file gives 0, so -1 stays reserved for
  // failure.
  EXPECT_EQ(builder::fileSize(dir / "folder"), -1);
  EXPECT_EQ(builder::fileSize(dir / "empty"), 0);
  EXPECT_EQ(builder::fileSize(dir / "five"), 5);
}

TEST(Probes, ReadOnlyFileIsReadable) {
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all);  // "nobody" must reach the file
  fs::path file = readOnlyFile(dir);
  std::ostringstream log;
  // Root passes permission checks whatever the mode says, so the probes have to run as an ordinary
  // user for the read-only mode to mean something.
  EXPECT_EQ(buildertest::asOrdinaryUser([&] { return static_cast<int>(builder::fileSize(file)); }), 8);
  EXPECT_EQ(buildertest::asOrdinaryUser([&] { return builder::isPngFile(file); }), 0);
  // The sum is 137 + 80 + 78 + 71 = 366; the lambda compares it itself and hands back just 1 or 0.
  EXPECT_EQ(buildertest::asOrdinaryUser([&] { return builder::fileByteSum(file, log) == 0x89 + 'P' + 'N' + 'G' ? 1 : 0; }), 1);
  // The copy is created by the ordinary user as well, which needs the write permission given to
  // the folder above.
  EXPECT_EQ(buildertest::asOrdinaryUser([&] { return builder::copyWholeFile(dir / "copy.png", file); }), 0);
  EXPECT_EQ(testsupport::readBytes(dir / "copy.png"), testsupport::readBytes(file));
}

// "abc" is 97 + 98 + 99 = 294 and stays below the modulus; forty 0xFF bytes make 10200, which
// wraps to 201. An empty file sums to 0, and a missing one gives -1, which no real sum can be.
TEST(FileByteSum, SumsBytesModulo9999) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int expected;
  } cases[] = {
      {"abc", {'a', 'b', 'c'}, 294},
      {"ff40", std::vector<std::uint8_t>(40, 0xFF), 201},  // 10200 mod 9999
      {"empty", {}, 0},
  };
  std::ostringstream log;
  for (const auto& c : cases) {
    writeBytes(dir / c.name, c.bytes);
    EXPECT_EQ(builder::fileByteSum(dir / c.name, log), c.expected) << c.name;
  }
  EXPECT_EQ(builder::fileByteSum(dir / "missing", log), -1);
}

TEST(FileByteSum, LargeFileDoesNotOverflow) {
  // 9 MB of 0xFF add up to more than a signed 32-bit sum can hold.
  TempDir dir;
  // 9437184 * 255 = 2406481920, past the signed limit of 2147483647; the remainder by 9999 is
  // 2592.
  const std::size_t size = 9u * 1024 * 1024;
  writeBytes(dir / "big", std::vector<std::uint8_t>(size, 0xFF));
  std::ostringstream log;
  EXPECT_EQ(builder::fileByteSum(dir / "big", log), static_cast<int>((std::uint64_t{size} * 255) % 9999));
}

TEST(ReadPngSize, ReadsHeaderFieldsAndReports) {
  TempDir dir;
  testsupport::writePng(dir / "wide.png", 300, 20);
  std::ostringstream log;
  int w = 0, h = 0;
  ASSERT_EQ(builder::readPngSize(dir / "wide.png", w, h, log), 0);
  EXPECT_EQ(w, 300);
  EXPECT_EQ(h, 20);
  EXPECT_EQ(log.str(), "file:" + (dir / "wide.png").string() + " width:300 height:20\n");

  // The signature is not checked; a width of 70000 comes back as it stands.
  std::vector<std::uint8_t> header(64, 0);
  // Width is big-endian in bytes 16 to 19: 0x00011170 = 65536 + 4464 = 70000. Height follows in
  // bytes 20 to 23, so setting the last one to 5 gives 5.
  header[16] = 0x00; header[17] = 0x01; header[18] = 0x11; header[19] = 0x70;  // 70000
  header[23] = 5;
  writeBytes(dir / "huge", header);
  ASSERT_EQ(builder::readPngSize(dir / "huge", w, h, log), 0);
  EXPECT_EQ(w, 70000);
  EXPECT_EQ(h, 5);
}

TEST(ReadPngSize, ShortFileLeavesSizesAlone) {
  TempDir dir;
  // One byte fewer than the 64-byte header that the test above reads successfully.
  writeBytes(dir / "short", std::vector<std::uint8_t>(63, 1));
  std::ostringstream log;
  // Odd starting values show that a failed read writes to neither output.
  int w = -7, h = -8;
  EXPECT_EQ(builder::readPngSize(dir / "short", w, h, log), -1);
  EXPECT_EQ(builder::readPngSize(dir / "missing", w, h, log), -1);
  EXPECT_EQ(w, -7);
  EXPECT_EQ(h, -8);
  // The log is shared by both failed calls, yet holds a single message.
  EXPECT_EQ(log.str(), "can not read png buffer\n");
}

// 0 means PNG and -1 means anything else. The first byte is free, so "xPNG" passes, while a file
// that ends before byte three fails even if it starts correctly.
TEST(IsPngFile, LooksOnlyAtBytesOneToThree) {
  TempDir dir;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int expected;
  } cases[] = {
      {"real", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, 0},
      {"any-first-byte", {'x', 'P', 'N', 'G'}, 0},
      {"jpeg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F'}, -1},
      {"three-bytes", {0x89, 'P', 'N'}, -1},
      {"empty", {}, -1},
  };
  for (const auto& c : cases) {
    writeBytes(dir / c.name, c.bytes);
    EXPECT_EQ(builder::isPngFile(dir / c.name), c.expected) << c.name;
  }
  fs::create_directory(dir / "folder.png");
  // The name plays no part: a folder called folder.png is still refused.
  EXPECT_EQ(builder::isPngFile(dir / "folder.png"), -1);
  EXPECT_EQ(builder::isPngFile(dir / "missing.png"), -1);
}

TEST(CopyWholeFile, CopiesOrSaysWhy) {
  TempDir dir;
  writeBytes(dir / "src", {1, 2, 3});
  writeBytes(dir / "empty", {});
  writeBytes(dir / "old", {9, 9, 9, 9, 9});

  EXPECT_EQ(builder::copyWholeFile(dir / "dst", dir / "src"), 0);
  EXPECT_EQ(testsupport::readBytes(dir / "dst"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(builder::copyWholeFile(dir / "old", dir / "src"), 0);  // truncates a longer file
  EXPECT_EQ(testsupport::readBytes(dir / "old"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(builder::copyWholeFile(dir / "dst0", dir / "empty"), 0);
  EXPECT_TRUE(fs::exists(dir / "dst0"));
  EXPECT_EQ(fs::file_size(dir / "dst0"), 0u);

  // A missing source gives 1 and must not leave an empty target behind, so the source has to be
  // opened before the target is created. A target that cannot be created gives -1.
  EXPECT_EQ(builder::copyWholeFile(dir / "never", dir / "missing"), 1);
  EXPECT_FALSE(fs::exists(dir / "never"));
  EXPECT_EQ(builder::copyWholeFile(dir / "no-such-folder" / "dst", dir / "src"), -1);

  // Opening the target with truncation before reading would empty the file here.
  EXPECT_EQ(builder::copyWholeFile(dir / "src", dir / "src"), 0);  // onto itself
  EXPECT_EQ(testsupport::readBytes(dir / "src"), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST(CopyWholeFile, FullDiskIsAFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  TempDir dir;
  writeBytes(dir / "src", std::vector<std::uint8_t>(100000, 7));
  // /dev/full opens normally but fails each write with "no space left", so the copy has to notice
  // errors from writing, including those that surface only when buffers are flushed.
  EXPECT_EQ(builder::copyWholeFile("/dev/full", dir / "src"), -1);
}

TEST(CopyWholeFile, JapaneseAndBlankNamesWork) {
  TempDir dir;
  fs::create_directory(dir / "漫画 フォルダ");
  writeBytes(dir / "漫画 フォルダ" / "コマ 1.png", {5, 6});
  EXPECT_EQ(builder::copyWholeFile(dir / "写し.png", dir / "漫画 フォルダ" / "コマ 1.png"), 0);
  EXPECT_EQ(builder::fileSize(dir / "写し.png"), 2);
}

}  // namespace
