#pragma once

#include <string>

namespace segmenter {

// The movie's own scripts (SWF 4 ActionScript). ac_LastStopFlame holds the
// movie frame of the stop before the current one, for the Prev button.
inline constexpr const char* kResetScript = "ac_LastStopFlame=0;";
inline constexpr const char* kFinalStopScript = "stop();\n";
inline constexpr const char* kPrevScript = "gotoFrame(ac_LastStopFlame+1);play();";

// "ac_LastStopFlame=<lastStop>;stop();"
std::string chainedStopScript(int lastStop);

// The Next button's script: without a link it only plays on; with one, the
// last stop opens it, "./" in a new window and any other link in this one.
// The link goes in as a string literal that reproduces it exactly, whatever
// quotes or backslashes it holds.
std::string nextScript(const std::string& link);

// The link text of the command line's first argument: the argument when it
// holds a ".", otherwise empty (no link).
std::string linkText(const std::string& argument);

}  // namespace segmenter
