/*
 * Walks a movie's tags in order and builds one FrameEvents per ShowFrame, filling the last entry
 * of the list until the next frame opens. Scripts are recognised by their disassembled text and
 * placements are turned into pixel positions. A placement that breaks the expected pattern fails
 * the running test, while tags of other kinds are skipped.
 */
#include "timeline_replay.h"

#include <gtest/gtest.h>

#include "swf/tag_codes.h"

namespace segtest {
namespace {

// Translations are in twips, 20 to a pixel, so 4800 gives 240; a fraction of a pixel is cut off.
Position pixels(const swf::Matrix& m) { return {m.translateX / 20, m.translateY / 20}; }

void readScript(const std::vector<std::uint8_t>& actions, FrameEvents& frame) {
  std::string text = swf::describeActions(actions);
  const std::string head = "Push \"ac_LastStopFlame\"\nPush \"";
  // The value 0 followed by Stop is a chained stop to frame 0; only without the Stop is it a
  // reset.
  if (text == head + "0\"\nSetVariable\nEnd\n") {
    frame.reset = true;
  } else if (text.rfind(head, 0) == 0 && text.ends_with("\"\nSetVariable\nStop\nEnd\n")) {
    EXPECT_FALSE(frame.chainedStop) << "two stops in one frame";
    // stoi ends at the closing quote, so a text going on with 22" gives 22.
    frame.chainedStop = std::stoi(text.substr(head.size()));
  } else if (text == "Stop\nEnd\n") {
    frame.finalStop = true;
  } else {
    frame.otherScripts.push_back(text);
  }
}

}  // namespace

std::vector<FrameEvents> replay(const swf::ParsedMovie& movie) {
  std::vector<FrameEvents> frames(1);
  for (const auto& tag : movie.tags) {
    FrameEvents& frame = frames.back();
    switch (static_cast<swf::TagCode>(tag.code)) {
      case swf::TagCode::DoAction:
        readScript(tag.body, frame);
        break;
      case swf::TagCode::PlaceObject2: {
        swf::Placement p;
        EXPECT_TRUE(swf::parsePlaceObject2(tag.body, &p));
        EXPECT_TRUE(p.matrix) << "every placement carries a matrix";
        Position at = p.matrix ? pixels(*p.matrix) : Position{};
        if (p.flags == (swf::kPlaceHasCharacter | swf::kPlaceHasMatrix)) {
          EXPECT_FALSE(frame.placed.count(p.depth) || frame.moved.count(p.depth));
          frame.placed[p.depth] = at;
        } else {
          EXPECT_EQ(p.flags, swf::kPlaceMove | swf::kPlaceHasMatrix);
          EXPECT_FALSE(frame.placed.count(p.depth) || frame.moved.count(p.depth)) << "one placement per frame";
          frame.moved[p.depth] = at;
        }
        break;
      }
      case swf::TagCode::RemoveObject2:
        // The depth is stored low byte first: bytes 2 and 1 give 258. A body that is too short
        // throws.
        frame.removed.push_back(tag.body.at(0) | tag.body.at(1) << 8);
        break;
      case swf::TagCode::ShowFrame:
        frames.emplace_back();
        break;
      default:
        break;
    }
  }
  // The End tag follows the last ShowFrame: the frame it opened is no frame.
  EXPECT_TRUE(frames.back().placed.empty() && frames.back().moved.empty() && !frames.back().finalStop);
  frames.pop_back();
  return frames;
}

}  // namespace segtest
