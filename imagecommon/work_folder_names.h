#pragma once
// The names of the files the builder and its tools hand each other in the
// work folder: the staged frames nubra normalises in place and vexmo and
// pelloc read, the movie vexmo writes, and the control pictures its movies
// show.

#include <string>

namespace imagecommon {

// Frame i of a build, 0 upward: "0.png", "1.png", ...
inline std::string stagedFrameName(int i) { return std::to_string(i) + ".png"; }

inline constexpr const char* kMovieFileName = "out.swf";          // what one vexmo run writes
inline constexpr const char* kNextButtonFileName = "next_btn.png";  // 48 x 13
inline constexpr const char* kPrevButtonFileName = "prev_btn.png";  // 48 x 13
inline constexpr const char* kLoadingFileName = "loading.png";      // 240 x 48

}  // namespace imagecommon
