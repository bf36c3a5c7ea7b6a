// The timeline rules, frame by frame, for a table of picture sizes: movies
// built in-process from plain frames of the given sizes and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "segmenter/vexmo.h"
#include "support/gd_images.h"
#include "support/temp_dir.h"
#include "timeline_replay.h"

namespace {

namespace fs = std::filesystem;
using segtest::FrameEvents;
using segtest::Position;

struct Size {
  int w, h;
};

struct Built {
  int status = -1;
  std::string output;
  // Stays empty, like movie, when no out.swf was written, so tests assert the status before they
  // index into it.
  std::vector<FrameEvents> frames;
  swf::ParsedMovie movie;
};

// Writes one plain frame per size (named 10.png, 11.png, ... to show that
// names do not count) beside the three control pictures, and builds.
Built build(const std::vector<Size>& sizes, const std::string& link = "none") {
  // The folder is deleted when build returns, so out.swf has to be read before that.
  testsupport::TempDir dir;
  for (const char* control : {"loading.png", "next_btn.png", "prev_btn.png"}) {
    fs::copy_file(fs::path(BRIXOLA_TEST_DATA "/reference-movies/a") / control, dir / control);
  }
  // The link comes first, then the pictures in playing order; the tests find picture i of the list
  // at depth i + 1.
  std::vector<std::string> args = {link};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    std::string name = std::to_string(10 + i) + ".png";
    testsupport::writePng(dir / name, sizes[i].w, sizes[i].h, [](int, int) { return 0x808080; });
    args.push_back(name);
  }
  Built built;
  std::ostringstream out;
  built.status = segmenter::runVexmo(args, dir.path(), out);
  built.output = out.str();
  if (!fs::exists(dir / "out.swf")) return built;
  std::string error;
  EXPECT_TRUE(swf::parseMovie(testsupport::readBytes(dir / "out.swf"), &built.movie, &error)) << error;
  built.frames = segtest::replay(built.movie);
  return built;
}

// Frames in which picture `depth` is placed or moved, with where it went.
std::map<int, Position> track(const std::vector<FrameEvents>& frames, int depth) {
  std::map<int, Position> path;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // The key is the frame index. Replay already fails a frame that both places and moves one
    // depth; here the move would win.
    if (frames[f].placed.count(depth)) path[static_cast<int>(f)] = frames[f].placed.at(depth);
    if (frames[f].moved.count(depth)) path[static_cast<int>(f)] = frames[f].moved.at(depth);
  }
  return path;
}

// frame -> the last stop its chained stop script carries.
std::map<int, int> stops(const std::vector<FrameEvents>& frames) {
  std::map<int, int> result;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (frames[f].chainedStop) result[static_cast<int>(f)] = *frames[f].chainedStop;
  }
  return result;
}

// Gives the first frame that removes the depth, or -1 when none does, since 0 is a valid frame.
int removedIn(const std::vector<FrameEvents>& frames, int depth) {
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (int d : frames[f].removed) {
      if (d == depth) return static_cast<int>(f);
    }
  }
  return -1;
}

// The furniture and the ending, the same for every movie of n pictures.
void expectFurniture(const std::vector<FrameEvents>& frames, int n, bool link) {
  // The checks below index frame 1 and the frame before the last. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_GE(frames.size(), 2u);
  const FrameEvents& first = frames.front();
  EXPECT_TRUE(first.reset);
  // The pictures take depths 1 to n and the furniture lies above them: with three pictures the
  // strip is at 4, Next at 9, Prev at 10 and the banner at 11. A missing depth makes at() throw,
  // which gtest reports as a failure.
  EXPECT_EQ(first.placed.at(n + 1), (Position{0, 240}));  // control strip
  EXPECT_EQ(first.placed.at(n + 2), (Position{-480, -200}));
  EXPECT_EQ(first.placed.at(n + 3), (Position{-120, -640}));
  EXPECT_EQ(first.placed.at(n + 4), (Position{241, -200}));
  EXPECT_EQ(first.placed.at(n + 5), (Position{-120, 241}));
  EXPECT_TRUE(first.placed.count(n + 6));  // Next
  EXPECT_EQ(frames[1].placed.at(n + 7), (Position{0, 240}));  // Prev, exactly once, in frame 1
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (f != 1) {
      EXPECT_FALSE(frames[f].placed.count(n + 7)) << "Prev placed again in frame " << f;
    }
  }
  const FrameEvents& last = frames.back();
  EXPECT_TRUE(last.finalStop);
  EXPECT_EQ(last.placed.at(n + 8), (Position{0, 88}));  // banner
  // Without a link the Next button is parked in the last picture's final stop frame.
  auto next = track(frames, n + 6);
  // The last frame holds only the ending, so the last picture stops one frame earlier: frame 46 of
  // the 48 in the example.
  const int stopFrame = static_cast<int>(frames.size()) - 2;
  if (link) {
    EXPECT_EQ(next, (std::map<int, Position>{{0, {192, 240}}}));
  } else if (stopFrame == 0) {
    // With a single still picture the stop frame is also the first frame, so Next is placed
    // already parked and never has a visible position.
    EXPECT_EQ(next, (std::map<int, Position>{{0, {4096, 4096}}}));
  } else {
    EXPECT_EQ(next, (std::map<int, Position>{{0, {192, 240}}, {stopFrame, {4096, 4096}}}));
  }
  EXPECT_TRUE(frames[stopFrame].chainedStop) << "the last picture stops in the frame before the last";
}

// The start itself is not in the result, because the first entry already includes one step:
// steps(1, {-60, 20}, 12, 0, 4) gives frame 1 at x -48 and ends with frame 4 at -12.
std::map<int, Position> steps(int fromFrame, Position start, int dx, int dy, int count) {
  std::map<int, Position> path;
  for (int i = 1; i <= count; ++i) path[fromFrame + i - 1] = {start.x + dx * i, start.y + dy * i};
  return path;
}

// The parts must not share a frame: insert keeps the entry that is already there and silently
// drops the later one.
std::map<int, Position> join(std::initializer_list<std::map<int, Position>> parts) {
  std::map<int, Position> all;
  for (const auto& p : parts) all.insert(p.begin(), p.end());
  return all;
}

// Frame 0 belongs to the still picture, frames 1 to 22 to the one pushed left, 23 to 46 to the one
// pushed down, and frame 47 to the ending, which makes 48.
TEST(Timeline, TheFortyEightFrameExample) {
  Built b = build({{240, 240}, {480, 200}, {240, 500}}, "next.swf.html");
  ASSERT_EQ(b.status, 0) << b.output;
  ASSERT_EQ(b.frames.size(), 48u);
  expectFurniture(b.frames, 3, true);
  // Each script carries the frame of the stop before it, so the values form a chain back to the
  // start: 46 to 44, 44 to 23, 23 to 22, 22 to 1, 1 to 0.
  EXPECT_EQ(stops(b.frames), (std::map<int, int>{{0, 0}, {1, 0}, {22, 1}, {23, 22}, {44, 23}, {46, 44}}));
  EXPECT_EQ(track(b.frames, 1), (std::map<int, Position>{{0, {0, 0}}}));
  EXPECT_EQ(removedIn(b.frames, 1), 1);
  // The picture waits at {4096, 4096} from frame 0 and is moved in when its turn comes. At 480
  // wide it starts at 240 - 480 = -240, so that its right edge shows first.
  EXPECT_EQ(track(b.frames, 2), join({{{0, {4096, 4096}}, {1, {-240, 20}}},
                                      steps(2, {-240, 20}, 12, 0, 19),  // frames 2..20: -228 .. -12
                                      {{21, {0, 20}}}}));
  EXPECT_EQ(removedIn(b.frames, 2), 23);
  // The way down is 500 - 240 = 260 pixels: 21 steps of 12 reach -252, and the last move covers
  // only the remaining 8.
  EXPECT_EQ(track(b.frames, 3), join({{{0, {4096, 4096}}, {23, {0, 0}}},
                                      steps(24, {0, 0}, 0, -12, 20),  // frames 24..43: -12 .. -240
                                      {{44, {0, -252}}, {45, {0, -260}}}}));
  // The last picture stays on the stage to the end, so there is no removal to find.
  EXPECT_EQ(removedIn(b.frames, 3), -1);
  EXPECT_EQ(b.frames[47].otherScripts.size(), 0u);
}

struct TimelineCase {
  const char* what;
  std::vector<Size> sizes;
  int frames;
  std::map<int, int> stops;
  int depth;                          // the picture followed
  std::map<int, Position> path;       // its placements and moves
};

TEST(Timeline, PictureSizes) {
  // In the 500 wide case 260 pixels lie outside: twenty steps bring x from -260 to -20, frame 21
  // stops at -8, frame 22 reaches 0, frame 23 stops again and frame 24 is the ending, 25 frames in
  // all. Still pictures are centred: 200 x 150 lies at (240 - 200) / 2 = 20 and (240 - 150) / 2 =
  // 45. A picture too large both ways, such as 248 x 248, moves sideways only and keeps y at 0.
  const TimelineCase cases[] = {
      {"one still picture", {{200, 150}}, 2, {{0, 0}}, 1, {{0, {20, 45}}}},
      {"two still pictures", {{240, 240}, {239, 100}}, 3, {{0, 0}, {1, 0}}, 2, {{0, {4096, 4096}}, {1, {0, 70}}}},
      {"push left, two pages: 20 steps, a stop with a step, one more move",
       {{500, 240}}, 25, {{0, 0}, {21, 0}, {23, 21}}, 1,
       join({{{0, {-260, 0}}}, steps(1, {-260, 0}, 12, 0, 20), {{21, {-8, 0}}, {22, {0, 0}}}})},
      {"push left, one page", {{300, 200}}, 8, {{0, 0}, {6, 0}}, 1,
       join({{{0, {-60, 20}}}, steps(1, {-60, 20}, 12, 0, 4), {{5, {0, 20}}}})},
      {"481 wide: no step on the second page", {{481, 200}}, 24, {{0, 0}, {21, 0}, {22, 21}}, 1,
       join({{{0, {-241, 20}}}, steps(1, {-241, 20}, 12, 0, 20), {{21, {0, 20}}}})},
      {"248 x 248: push left without a step", {{248, 248}}, 4, {{0, 0}, {2, 0}}, 1,
       {{0, {-8, 0}}, {1, {0, 0}}}},
      {"push down, one page without a step", {{240, 248}}, 4, {{0, 0}, {2, 0}}, 1, {{0, {0, 0}}, {1, {0, -8}}}},
      {"240 x 1000: four pages, ends at -760", {{240, 1000}}, 67, {{0, 0}, {21, 0}, {41, 21}, {61, 41}, {65, 61}}, 1,
       join({{{0, {0, 0}}},
             steps(1, {0, 0}, 0, -12, 60),  // three pages of 20 steps: frames 1..60
             steps(61, {0, -720}, 0, -12, 3),  // the last page: -732, -744, -756
             {{64, {0, -760}}}})},
      {"a wide picture after a still one comes in at its first position and stops there",
       {{200, 150}, {600, 248}}, 34, {{0, 0}, {1, 0}, {22, 1}, {32, 22}}, 2,
       join({{{0, {4096, 4096}}, {1, {-360, 0}}}, steps(2, {-360, 0}, 12, 0, 20),  // frames 2..21
             steps(22, {-120, 0}, 12, 0, 9),  // the second page: -108 .. -12
             {{31, {0, 0}}}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Built b = build(c.sizes);
    // A failed ASSERT ends the whole test, so the cases after this one are not run.
    ASSERT_EQ(b.status, 0) << b.output;
    EXPECT_EQ(static_cast<int>(b.frames.size()), c.frames);
    // The header states its own frame count, which has to agree with the ShowFrame tags that
    // replay counted.
    EXPECT_EQ(b.movie.header.frameCount, c.frames);
    expectFurniture(b.frames, static_cast<int>(c.sizes.size()), false);
    EXPECT_EQ(stops(b.frames), c.stops);
    EXPECT_EQ(track(b.frames, c.depth), c.path);
  }
}

TEST(Timeline, MoreThanAHundredFrames) {
  // Small still pictures need one frame each, so 130 of them and the ending give 131 frames.
  std::vector<Size> sizes(130, Size{16, 12});
  Built b = build(sizes);
  ASSERT_EQ(b.status, 0) << b.output;
  ASSERT_EQ(b.frames.size(), 131u);
  expectFurniture(b.frames, 130, false);
  // Picture i comes in at frame i, stops there and leaves at frame i + 1.
  for (int i = 0; i < 130; ++i) {
    // An empty chainedStop is unequal to any number, so a missing stop fails here too.
    EXPECT_EQ(b.frames[i].chainedStop, i == 0 ? 0 : i - 1);
    if (i > 0) {
      // The centre for 16 x 12 is (240 - 16) / 2 = 112 and (240 - 12) / 2 = 114. The first picture
      // is left out because it is placed in frame 0, not moved.
      EXPECT_EQ(b.frames[i].moved.at(i + 1), (Position{112, 114}));
    }
    if (i < 129) {
      EXPECT_EQ(removedIn(b.frames, i + 1), i + 1);
    }
  }
}

}  // namespace

namespace {

// The Next button hands the player exactly the link, quotes and all.
TEST(Timeline, LinkReachesThePlayerUnchanged) {
  // Quotes, a backslash and a piece of script: escaping the link or reading it as code would
  // change these bytes.
  const std::string link = "a\"b\\c');stop();.html";
  Built b = build({{200, 150}}, link);
  ASSERT_EQ(b.status, 0) << b.output;
  std::vector<std::uint8_t> pushed = {0x00};  // a string item of an ActionPush
  pushed.insert(pushed.end(), link.begin(), link.end());
  // With the closing zero byte the search matches the complete string only, not a longer one that
  // starts with the link.
  pushed.push_back(0x00);
  int found = 0;
  for (const auto& tag : b.movie.tags) {
    for (const auto& action : swf::buttonActions(tag)) {
      EXPECT_EQ(action.condition, 8);
      if (std::search(action.actions.begin(), action.actions.end(), pushed.begin(), pushed.end()) !=
          action.actions.end()) {
        ++found;
        // The search is case-sensitive, so the stop() inside the link does not count, but a real
        // Stop action would.
        EXPECT_EQ(swf::describeActions(action.actions).find("Stop"), std::string::npos);
      }
    }
  }
  EXPECT_EQ(found, 1);
  EXPECT_NE(b.output.find("url=" + link + "\n"), std::string::npos);
}

}  // namespace
