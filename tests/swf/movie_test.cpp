// The movie's id, depth, placement and tag-order rules, read back with the
// library's own reader.
#include <gtest/gtest.h>

#include "png_fixture.h"
#include "support/temp_dir.h"
#include "swf/movie.h"
#include "swf/reader.h"
#include "swf/tag_codes.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using swf::TagCode;

// The palette has no tRNS data, so these pictures become DefineBitsLossless and not
// DefineBitsLossless2, as the outlines below expect.
swf::Input paletteInput(int w, int h) {
  swftest::PngSpec spec;
  spec.width = w;
  spec.height = h;
  spec.colourType = 3;
  spec.palette = {{0, 0, 0}, {255, 255, 255}};
  spec.samples.assign(static_cast<std::size_t>(w * h), 1);
  return swf::Input(swftest::encodePng(spec));
}

swf::ParsedMovie parse(const Bytes& file) {
  swf::ParsedMovie movie;
  std::string error;
  // An ASSERT can't be used in a function that returns a value, so a failed parse is reported here
  // and the caller still gets a movie to compare.
  EXPECT_TRUE(swf::parseMovie(file, &movie, &error)) << error;
  return movie;
}

// "Code" or "Code:detail" per tag, for compact comparisons of tag order.
std::vector<std::string> outline(const swf::ParsedMovie& movie) {
  std::vector<std::string> lines;
  for (const auto& tag : movie.tags) {
    std::string line = swf::tagName(tag.code);
    if (tag.code == std::uint16_t(TagCode::PlaceObject2)) {
      swf::Placement p;
      EXPECT_TRUE(swf::parsePlaceObject2(tag.body, &p));
      // A placement reads flags/depth#character@x,y, with x and y in twips. In the flags, 1 means
      // an object already at that depth is changed, 2 that a character is given and 4 that a
      // matrix is given.
      line += ":" + std::to_string(p.flags) + "/" + std::to_string(p.depth);
      if (p.character) line += "#" + std::to_string(*p.character);
      if (p.matrix) line += "@" + std::to_string(p.matrix->translateX) + "," + std::to_string(p.matrix->translateY);
    } else if (tag.code == std::uint16_t(TagCode::RemoveObject2)) {
      // The body of RemoveObject2 is the depth alone, as a little-endian 16-bit number.
      line += ":" + std::to_string(tag.body[0] | tag.body[1] << 8);
    } else if (tag.code == std::uint16_t(TagCode::DefineShape3) || tag.code == std::uint16_t(TagCode::DefineButton2) ||
               tag.code == std::uint16_t(TagCode::DefineBitsLossless) ||
               tag.code == std::uint16_t(TagCode::DefineBitsLossless2)) {
      // Each of these definitions starts with its own character id, low byte first.
      line += "#" + std::to_string(tag.body[0] | tag.body[1] << 8);
    }
    lines.push_back(line);
  }
  return lines;
}

TEST(Movie, HeaderOfASegmentMovie) {
  swf::Movie movie(4);
  movie.setDimension(240, 253);
  movie.setRate(12);
  movie.setBackground(0, 0, 0);
  std::string error;
  Bytes file = movie.finish(&error);
  // Version 4, four bytes for the file length, the stage rectangle, the rate 12 as 8.8 fixed point
  // with its low byte first, and one frame.
  const Bytes head = {'F', 'W', 'S', 4, 0, 0, 0, 0, 0x70, 0x00, 0x09, 0x60, 0x00, 0x00, 0x9e, 0x20, 0x00, 0x0c, 1, 0};
  ASSERT_GE(file.size(), head.size());
  Bytes got(file.begin(), file.begin() + static_cast<long>(head.size()));
  // The length depends on the whole file, so it is blanked for this comparison and checked on its
  // own below.
  got[4] = got[5] = got[6] = got[7] = 0;
  EXPECT_EQ(got, head);
  EXPECT_EQ(file[4] | file[5] << 8 | file[6] << 16 | file[7] << 24, static_cast<int>(file.size()));
  // Background, the one ShowFrame that saving adds, End.
  EXPECT_EQ(outline(parse(file)), (std::vector<std::string>{"SetBackgroundColor", "ShowFrame", "End"}));
}

TEST(Movie, IdsDepthsAndTagOrder) {
  swf::Movie movie(4);
  movie.addAction({0x07, 0x00});
  std::string error;
  // Ids are given out when a character is made, not when it is written, so the order of the make
  // and add calls fixes the numbers expected below.
  auto bitmap = movie.makeBitmap(paletteInput(4, 3), &error);  // id 1
  ASSERT_TRUE(bitmap) << error;
  auto* picture = movie.addBitmap(bitmap);  // shape 2, depth 1
  picture->moveTo(20, 45);
  auto solid = movie.makeShape();  // id 3
  solid->setRightFill(solid->addSolidFill(0, 0, 0, 255));
  solid->drawLineTo(10, 0);
  solid->drawLineTo(10, 10);
  auto* strip = movie.add(solid);  // depth 2
  strip->moveTo(0, 240);
  auto button = movie.makeButton();  // id 4
  for (int i = 0; i < 2; ++i) {
    // The shape is made before its bitmap and gets the lower id, yet the bitmap must come first in
    // the file. That is why #6 stands before #5 in the expected order.
    auto s = movie.makeShape();  // 5, 7
    auto b = movie.makeBitmap(paletteInput(2, 2), &error);  // 6, 8
    s->setRightFill(s->addBitmapFill(b, swf::kFillRepeatingBitmap));
    s->drawLineTo(2, 0);
    button->addShape(s, std::uint8_t(1 << i));
  }
  auto* next = movie.add(button);  // depth 3
  next->moveTo(192, 240);
  next->moveTo(4096, 4096);  // the last position before the frame closes counts
  movie.setBackground(1, 2, 3);  // set late, written first
  movie.nextFrame();

  movie.addAction({0x06, 0x00});
  // The position equals the one already written, and the item is removed below in the same frame.
  picture->moveTo(20, 45);  // no change: no tag
  strip->moveTo(0, 0);
  // Called after the strip has moved, but the removal is written before the move, as the expected
  // order shows.
  movie.remove(picture);
  movie.nextFrame();
  movie.nextFrame();  // nothing changed: a bare ShowFrame

  Bytes file = movie.finish(&error);
  // New objects have flags 6, character and matrix. The strip's later move has flags 5, so it
  // names no character and keeps the one at depth 2.
  const std::vector<std::string> expected = {
      "SetBackgroundColor",
      "DoAction",
      "DefineBitsLossless#1",  // when the picture is added
      "DefineBitsLossless#6",  // the button's state bitmaps and shapes, when the button is added
      "DefineShape3#5",
      "DefineBitsLossless#8",
      "DefineShape3#7",
      "DefineShape3#2",  // the frame closes: definitions and placements in depth order
      "PlaceObject2:6/1#2@400,900",
      "DefineShape3#3",
      "PlaceObject2:6/2#3@0,4800",
      "DefineButton2#4",
      "PlaceObject2:6/3#4@81920,81920",
      "ShowFrame",
      "DoAction",
      "RemoveObject2:1",
      "PlaceObject2:5/2@0,0",
      "ShowFrame",
      "ShowFrame",
      "End",
  };
  auto parsed = parse(file);
  EXPECT_EQ(outline(parsed), expected);
  // The last nextFrame left nothing open, so finish adds no fourth frame.
  EXPECT_EQ(parsed.header.frameCount, 3);
  EXPECT_EQ(parsed.tags[0].body, (Bytes{1, 2, 3}));
}

TEST(Movie, SavingClosesAnOpenFrameOnlyWhenNeeded) {
  swf::Movie movie(4);
  movie.addAction({0x07, 0x00});
  std::string error;
  // The action leaves a frame open, and finish closes it with a ShowFrame before End.
  auto once = parse(movie.finish(&error));
  EXPECT_EQ(outline(once), (std::vector<std::string>{"DoAction", "ShowFrame", "End"}));
  // A second finish finds the frame closed and adds nothing.
  auto twice = parse(movie.finish(&error));
  EXPECT_EQ(twice.header.frameCount, 1);
  // Still DoAction, ShowFrame and End: finishing may be repeated without adding frames.
  EXPECT_EQ(twice.tags.size(), 3u);
}

TEST(Movie, ItemAddedAndRemovedInOneFrameLeavesNoTrace) {
  swf::Movie movie(4);
  auto shape = movie.makeShape();
  auto* item = movie.add(shape);
  // Nothing is written for the item until the frame closes, so removing it now also spares the
  // shape's definition. The one ShowFrame comes from nextFrame.
  movie.remove(item);
  movie.nextFrame();
  std::string error;
  EXPECT_EQ(outline(parse(movie.finish(&error))), (std::vector<std::string>{"ShowFrame", "End"}));
}

TEST(Movie, BadPictureGivesNoBitmap) {
  swf::Movie movie(4);
  std::string error;
  EXPECT_FALSE(movie.makeBitmap(swf::Input(Bytes{'n', 'o', 'p', 'e'}), &error));
  EXPECT_FALSE(error.empty());
}

TEST(Movie, SaveWritesTheWholeFileOrNothing) {
  testsupport::TempDir dir;
  swf::Movie movie(4);
  movie.addAction({0x07, 0x00});
  std::string error;
  ASSERT_TRUE(movie.save(dir / "out.swf", &error)) << error;
  auto bytes = testsupport::readBytes(dir / "out.swf");
  EXPECT_EQ(parse(bytes).header.frameCount, 1);
  // Only the movie is left in the folder: the temporary name is gone.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  // The folder was empty at the start, so one entry means the finished movie alone.
  EXPECT_EQ(entries, 1);

  swf::Movie other(4);
  // Saving doesn't create missing folders: it fails with a reason and leaves the disk as it was.
  EXPECT_FALSE(other.save(dir / "missing-folder" / "out.swf", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(std::filesystem::exists(dir / "missing-folder"));
}

TEST(Reader, RefusesDamagedFiles) {
  swf::Movie movie(4);
  movie.addAction({0x07, 0x00});
  std::string error;
  Bytes good = movie.finish(&error);
  struct Case {
    const char* what;
    Bytes file;
  };
  // The last two bytes are the End tag.
  Bytes noEnd(good.begin(), good.end() - 2);
  // The header's length must match the shortened file, or the reader would refuse it for that and
  // the missing End would go untested. One byte is enough while the file is shorter than 256
  // bytes.
  noEnd[4] = static_cast<std::uint8_t>(noEnd.size());
  Bytes longTag = good;
  // Counting back, End, ShowFrame, the two action bytes and the DoAction header take two bytes
  // each, so this is the header's low byte. 0x3f selects the long form, and the next four bytes,
  // 07 00 40 00, are then read as a length of 4194311.
  longTag[longTag.size() - 8] = 0x3f;  // the DoAction's length runs past the end
  Bytes badSignature = good;
  badSignature[0] = 'X';
  const Case cases[] = {{"empty", {}},
                        {"signature", badSignature},
                        {"length field", Bytes(good.begin(), good.end() - 1)},
                        {"no End", noEnd},
                        {"tag too long", longTag}};
  for (const auto& c : cases) {
    swf::ParsedMovie parsed;
    EXPECT_FALSE(swf::parseMovie(c.file, &parsed, &error)) << c.what;
  }
}

TEST(Reader, DisassemblesActions) {
  // Action codes from 0x80 up carry a two-byte length and data, the lower ones stand alone. The
  // branch distance fe ff is a signed 16-bit number, hence -2.
  const Bytes actions = {0x96, 0x03, 0x00, 0x00, 'x', 0x00, 0x1c, 0x9d, 0x02, 0x00, 0xfe, 0xff,
                         0x9a, 0x01, 0x00, 0x00, 0x07, 0x00};
  EXPECT_EQ(swf::describeActions(actions), "Push \"x\"\nGetVariable\nIf -2\nGetURL2 00\nStop\nEnd\n");
}

}  // namespace

namespace {

// Every byte of a real movie flipped in turn: the reader refuses or reads
// the result, and describing what it read never goes out of bounds.
TEST(Reader, DamagedMoviesNeverCrashIt) {
  auto good = testsupport::readBytes(BRIXOLA_TEST_DATA "/reference-movies/a/out.swf");
  // Makes sure the loop has a real movie to work on, as an empty file would pass without testing
  // anything.
  ASSERT_GT(good.size(), 1000u);
  int refused = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    auto bytes = good;
    // The mask is not zero, so each round really changes its byte.
    bytes[i] ^= 0xa5;
    swf::ParsedMovie movie;
    std::string error;
    if (!swf::parseMovie(bytes, &movie, &error)) {
      ++refused;
      continue;
    }
    for (const auto& tag : movie.tags) {
      EXPECT_FALSE(swf::describeTag(tag).empty());
      // Bodies of other kinds of tag are passed in too, as arbitrary bytes. The text is dropped,
      // because only getting through without a crash counts.
      swf::describeActions(tag.body);
      for (const auto& action : swf::buttonActions(tag)) swf::describeActions(action.actions);
    }
  }
  // Many flips only change a value and still parse, so no more than one refusal is asked for.
  EXPECT_GT(refused, 0);
}

}  // namespace
