#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "swf/reader.h"

namespace segtest {

struct Position {
  int x = 0, y = 0;  // pixels
  bool operator==(const Position&) const = default;
};

// What one movie frame does, read back from the file.
struct FrameEvents {
  bool reset = false;              // "ac_LastStopFlame=0;" without a stop
  std::optional<int> chainedStop;  // "ac_LastStopFlame=k;stop();"
  bool finalStop = false;          // "stop();"
  std::map<int, Position> placed;  // depth -> first position
  std::map<int, Position> moved;   // depth -> new position
  std::vector<int> removed;        // depths
  std::vector<std::string> otherScripts;
};

// Frame by frame, from the tags of a movie. Fails the current test on
// anything it does not understand.
std::vector<FrameEvents> replay(const swf::ParsedMovie& movie);

}  // namespace segtest
