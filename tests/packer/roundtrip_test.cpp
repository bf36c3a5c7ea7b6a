// pelloc over generated frames: the chunks join to the merged file, the
// merged file parses, and every GIF shows exactly its strip of the frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>

#include "fileio/atomic_file.h"
#include "fixtures.h"
#include "imagecommon/image_io.h"
#include "packer/layout.h"
#include "packer/pelloc.h"
#include "packer/reader.h"

namespace {

using packer::FrameKind;
using packertest::Work;
using testsupport::readBytes;

struct Xy {
  int x, y;
};

struct FrameCase {
  int w, h;
  FrameKind kind;
  std::uint8_t layout;           // before masking
  std::vector<Xy> positions;     // view position per strip
  std::vector<Xy> sizes;         // strip width x height
  Xy singleOffset{0, 0};         // frame pixel shown at canvas (0, 0) of a single frame
};

// A wide or tall frame of 3601 pixels: 15 strips of 240 and one of 1.
FrameCase longFrame(bool wide) {
  FrameCase c{wide ? 3601 : 200, wide ? 200 : 3601, wide ? FrameKind::kWide : FrameKind::kTall,
              static_cast<std::uint8_t>(wide ? 0x10 : 0x01), {}, {}};
  for (int i = 0; i < 16; ++i) {
    const int along = i < 15 ? 240 : 1;
    c.sizes.push_back(wide ? Xy{along, 200} : Xy{200, along});
    // Wide: from 3361 down by 240 to 1, then 0. Tall: up by 240 to 3360, then 3361.
    const int pos = wide ? (i < 15 ? 3361 - 240 * i : 0) : (i < 15 ? 240 * i : 3361);
    c.positions.push_back(wide ? Xy{pos, 0} : Xy{0, pos});
  }
  return c;
}

std::vector<FrameCase> mixedComic() {
  const auto S = FrameKind::kSingle, W = FrameKind::kWide, T = FrameKind::kTall;
  return {
      {240, 240, S, 0x11, {{0, 0}}, {{240, 240}}, {0, 0}},
      {248, 200, W, 0x12, {{8, 0}, {0, 0}}, {{240, 200}, {8, 200}}},
      {190, 240, S, 0x11, {{0, 0}}, {{240, 240}}, {-25, 0}},  // covers columns 25 to 214
      {480, 200, W, 0x12, {{240, 0}, {0, 0}}, {{240, 200}, {240, 200}}},
      {191, 240, S, 0x11, {{0, 0}}, {{240, 240}}, {-24, 0}},  // covers columns 24 to 214
      {481, 200, W, 0x13, {{241, 0}, {1, 0}, {0, 0}}, {{240, 200}, {240, 200}, {1, 200}}},
      {247, 247, S, 0x11, {{0, 0}}, {{240, 240}}, {3, 3}},     // shows rows and columns 3 to 242
      {200, 300, T, 0x21, {{0, 0}, {0, 60}}, {{200, 240}, {200, 60}}},
      {200, 481, T, 0x31, {{0, 0}, {0, 240}, {0, 241}}, {{200, 240}, {200, 240}, {200, 1}}},
      longFrame(true),
      longFrame(false),
  };
}

// The colour of palette entry i as 0xRRGGBB.
int paletteColour(gdImagePtr im, int i) {
  return (gdImageRed(im, i) << 16) | (gdImageGreen(im, i) << 8) | gdImageBlue(im, i);
}

// The strip shows frame pixel (x + offset.x, y + offset.y) at (x, y); where
// that lies outside the frame it shows palette entry 0, as libgd reads it.
void expectStripShowsFrame(gdImagePtr frame, gdImagePtr strip, Xy size, Xy offset) {
  ASSERT_TRUE(strip);
  ASSERT_FALSE(gdImageTrueColor(strip));
  ASSERT_EQ(gdImageSX(strip), size.x);
  ASSERT_EQ(gdImageSY(strip), size.y);
  const int shared = std::min(gdImageColorsTotal(strip), gdImageColorsTotal(frame));
  for (int i = 0; i < shared; ++i) {
    ASSERT_EQ(paletteColour(strip, i), paletteColour(frame, i)) << "palette entry " << i;
  }
  int wrong = 0;
  for (int y = 0; y < size.y; ++y) {
    for (int x = 0; x < size.x; ++x) {
      const int fx = x + offset.x, fy = y + offset.y;
      const bool inside = fx >= 0 && fy >= 0 && fx < gdImageSX(frame) && fy < gdImageSY(frame);
      const int expected = paletteColour(frame, inside ? gdImageGetPixel(frame, fx, fy) : 0);
      const int actual = paletteColour(strip, gdImageGetPixel(strip, x, y));
      if (expected != actual && wrong++ < 5) {
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << actual << " != " << expected;
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

// Runs pelloc in the work folder, checks that the chunks join to the merged
// file byte for byte, and parses it.
packer::PackedComic packAndRead(Work& work) {
  EXPECT_EQ(packer::runPelloc(work.ws), 0) << work.out.str();
  std::vector<std::uint8_t> joined;
  std::string error;
  EXPECT_TRUE(packer::joinChunks(work.dir.path(), &joined, &error)) << error;
  const auto merged = readBytes(work.dir / "merge");
  EXPECT_EQ(joined, merged);
  packer::PackedComic comic;
  EXPECT_TRUE(packer::parseMerged(merged, &comic, &error)) << error;
  return comic;
}

TEST(PellocRoundTrip, MixedComicGivesEveryStripItsPixelsAndPosition) {
  const auto cases = mixedComic();
  Work work;
  for (std::size_t f = 0; f < cases.size(); ++f) {
    packertest::writeFrame(work.dir / packer::frameName(static_cast<int>(f)), cases[f].w, cases[f].h,
                           static_cast<int>(f));
  }
  const auto comic = packAndRead(work);
  ASSERT_EQ(comic.frames.size(), cases.size());

  // The layout table in the merged file is eft.bin, unchanged.
  const auto merged = readBytes(work.dir / "merge");
  const auto eft = readBytes(work.dir / "eft.bin");
  const std::size_t eftAt = 16 + 4 * cases.size();
  EXPECT_EQ(comic.layoutLength, static_cast<std::int32_t>(eft.size()));
  EXPECT_TRUE(std::equal(eft.begin(), eft.end(), merged.begin() + static_cast<long>(eftAt)));

  int gifNumber = 0;
  for (std::size_t f = 0; f < cases.size(); ++f) {
    const auto& c = cases[f];
    const auto& fr = comic.frames[f];
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto frame = testsupport::loadImage(work.dir / packer::frameName(static_cast<int>(f)));
    ASSERT_TRUE(frame);
    EXPECT_EQ(fr.kind, c.kind);
    EXPECT_EQ(fr.layout, c.layout);
    ASSERT_EQ(fr.count, static_cast<int>(c.positions.size()));
    ASSERT_EQ(fr.strips.size(), c.positions.size());
    Xy along{0, 0};  // strips start where the previous one ended
    std::int64_t recordBytes = 0;
    for (std::size_t i = 0; i < fr.strips.size(); ++i, ++gifNumber) {
      SCOPED_TRACE("strip " + std::to_string(i));
      const auto& s = fr.strips[i];
      EXPECT_EQ(s.x, c.positions[i].x);
      EXPECT_EQ(s.y, c.positions[i].y);
      // GIF files are numbered across the comic in frame and strip order.
      EXPECT_EQ(s.gif, readBytes(work.dir / packer::gifName(gifNumber)));
      recordBytes += 4 + static_cast<std::int64_t>(s.gif.size());
      auto strip = packertest::decodeGif(s.gif);
      const Xy offset = c.kind == FrameKind::kSingle ? c.singleOffset : along;
      expectStripShowsFrame(frame.get(), strip.get(), c.sizes[i], offset);
      (c.kind == FrameKind::kWide ? along.x : along.y) += 240;
    }
    EXPECT_EQ(fr.size, recordBytes);
  }
  EXPECT_FALSE(std::filesystem::exists(work.dir / packer::gifName(gifNumber)));
}

TEST(PellocRoundTrip, SingleFrameMarginsComeFromPaletteEntryZero) {
  // Frame 190 wide: canvas columns 0-24 and 215-239 are margin.
  Work work;
  packertest::writeFrame(work.dir / "0.png", 190, 240);
  packAndRead(work);
  auto frame = testsupport::loadImage(work.dir / "0.png");
  auto gif = testsupport::loadImage(work.dir / "0.gif");
  ASSERT_TRUE(gif);
  const int margin = paletteColour(frame.get(), 0);
  for (int x : {0, 24, 215, 239}) {
    EXPECT_EQ(paletteColour(gif.get(), gdImageGetPixel(gif.get(), x, 100)), margin) << x;
  }
  EXPECT_EQ(paletteColour(gif.get(), gdImageGetPixel(gif.get(), 25, 100)),
            paletteColour(frame.get(), gdImageGetPixel(frame.get(), 0, 100)));
  EXPECT_EQ(paletteColour(gif.get(), gdImageGetPixel(gif.get(), 214, 100)),
            paletteColour(frame.get(), gdImageGetPixel(frame.get(), 189, 100)));
}

// A frame that was never normalised may be true colour; its strips take its
// colours into a palette of their own.
TEST(PellocRoundTrip, TrueColourFrameKeepsItsColours) {
  Work work;
  auto blocks = [](int x, int y) { return (x / 60) % 2 ? 0xC03020 : (y / 100) % 2 ? 0x2040A0 : 0xFFFFFF; };
  testsupport::writePng(work.dir / "0.png", 200, 300, blocks);
  const auto comic = packAndRead(work);
  ASSERT_EQ(comic.frames.size(), 1u);
  ASSERT_EQ(comic.frames[0].strips.size(), 2u);
  for (int i = 0; i < 2; ++i) {
    auto strip = packertest::decodeGif(comic.frames[0].strips[i].gif);
    ASSERT_TRUE(strip);
    for (int y = 0; y < gdImageSY(strip.get()); y += 7) {
      for (int x = 0; x < 200; x += 7) {
        ASSERT_EQ(paletteColour(strip.get(), gdImageGetPixel(strip.get(), x, y)), blocks(x, y + 240 * i))
            << x << "," << y;
      }
    }
  }
}

TEST(PellocRoundTrip, GifNumbersRunAcrossFrames) {
  // A wide frame of three strips, then a single: GIFs 0-2 and 3.
  Work work;
  packertest::writeFrame(work.dir / "0.png", 600, 200, 1);
  packertest::writeFrame(work.dir / "1.png", 200, 200, 2);
  const auto comic = packAndRead(work);
  ASSERT_EQ(comic.frames.size(), 2u);
  std::int64_t gifs012 = 0;
  for (int g = 0; g < 3; ++g) gifs012 += imagecommon::getFileSize(work.dir / packer::gifName(g));
  EXPECT_EQ(comic.frames[0].size, gifs012 + 12);
  EXPECT_EQ(comic.frames[1].size, imagecommon::getFileSize(work.dir / "3.gif") + 4);
  EXPECT_EQ(comic.frames[1].strips[0].gif, readBytes(work.dir / "3.gif"));
  EXPECT_FALSE(std::filesystem::exists(work.dir / "4.gif"));
}

TEST(PellocRoundTrip, NoFramesGivesTheSixteenByteHeader) {
  Work work;
  EXPECT_EQ(packer::runPelloc(work.ws), 0);
  const std::vector<std::uint8_t> header = {'B', 'E', 'E', 'F', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(readBytes(work.dir / "merge"), header);
  EXPECT_EQ(readBytes(work.dir / "data0.zpk"), header);
  EXPECT_TRUE(readBytes(work.dir / "eft.bin").empty());
  EXPECT_FALSE(std::filesystem::exists(work.dir / "data1.zpk"));
  EXPECT_EQ(work.out.str(), "can not open image\nnumimg=0\nr=16\ntotal=16");
}

TEST(PellocRoundTrip, ScanStopsAtTheFirstFrameThatDoesNotLoad) {
  Work work;
  packertest::writeFrame(work.dir / "0.png", 200, 200);
  testsupport::writeText(work.dir / "1.png", "not a picture");
  packertest::writeFrame(work.dir / "2.png", 200, 200);
  const auto comic = packAndRead(work);
  EXPECT_EQ(comic.frames.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(work.dir / "1.gif"));
}

// Frames the layout table cannot describe keep their place with an empty
// entry, and the frames after them stay in step.
TEST(PellocRoundTrip, FramesTooLargeToCutGetEmptyEntries) {
  const struct {
    int w, h;
    FrameKind kind;
    std::size_t strips;
  } frames[] = {
      {240, 240, FrameKind::kSingle, 1}, {300, 300, FrameKind::kEmpty, 0},
      {481, 200, FrameKind::kWide, 3},   {255 * 240, 3, FrameKind::kWide, 255},
      {255 * 240 + 1, 3, FrameKind::kEmpty, 0}, {200, 300, FrameKind::kTall, 2},
  };
  Work work;
  for (int f = 0; f < 6; ++f) packertest::writeFrame(work.dir / packer::frameName(f), frames[f].w, frames[f].h, f);
  const auto comic = packAndRead(work);
  ASSERT_EQ(comic.frames.size(), 6u);
  int gifNumber = 0;
  for (int f = 0; f < 6; ++f) {
    SCOPED_TRACE(f);
    const auto& fr = comic.frames[f];
    EXPECT_EQ(fr.kind, frames[f].kind);
    ASSERT_EQ(fr.strips.size(), frames[f].strips);
    if (fr.kind == FrameKind::kEmpty) {
      EXPECT_EQ(fr.size, 0);
      EXPECT_EQ(fr.layout, 0);
    }
    for (const auto& s : fr.strips) EXPECT_EQ(s.gif, readBytes(work.dir / packer::gifName(gifNumber++)));
  }
  EXPECT_EQ(comic.frames[3].layout, 0xFF);
  EXPECT_EQ(comic.frames[3].strips.front().x, 254 * 240);
  EXPECT_NE(work.out.str().find("1.png:w=300 h=300\n1.png:too large to cut, packed without pictures\n"),
            std::string::npos);
}

TEST(PellocRoundTrip, MoreThan999FramesAllGetTheirPlace) {
  // Wide frames two pixels high keep a thousand GIFs quick to make.
  Work work;
  const int count = 1003;
  packertest::writeFrame(work.dir / "0.png", 300, 2);
  for (int f = 1; f < count; ++f) {
    std::filesystem::copy_file(work.dir / "0.png", work.dir / packer::frameName(f));
  }
  const auto comic = packAndRead(work);
  ASSERT_EQ(comic.frames.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(comic.frames.back().strips.at(1).gif, readBytes(work.dir / "2005.gif"));
}

}  // namespace

namespace {

std::atomic<int> syncCount{0};
int countSync(int fd) {
  ++syncCount;
  return ::fsync(fd);
}

}  // namespace

TEST(PellocRoundTrip, WorkFolderFilesAreNeverSynced) {
  // GIFs, eft.bin, merge and the chunks are scrap after a crash: the next
  // run starts over. Written whole, but not one of them flushed to the disk.
  Work work;
  for (int f = 0; f < 3; ++f) packertest::writeFrame(work.dir / packer::frameName(f), 240, 600, f);
  const fileio::SyncCall previous = fileio::replaceSyncCall(&countSync);
  syncCount = 0;
  const int status = packer::runPelloc(work.ws);
  fileio::replaceSyncCall(previous);
  ASSERT_EQ(status, 0) << work.out.str();
  EXPECT_TRUE(std::filesystem::exists(work.dir / "merge"));
  EXPECT_TRUE(std::filesystem::exists(work.dir / "data0.zpk"));
  EXPECT_EQ(syncCount, 0);
}
