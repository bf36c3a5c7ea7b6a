#pragma once

#include <string>

namespace swf::action {

// A place in the script text, both counts 1-based.
struct SourcePosition {
  int line = 1;
  int column = 1;
};

// A failure of one compiler stage, at the place the user has to look.
struct StageError {
  SourcePosition position;
  std::string message;
};

}  // namespace swf::action
