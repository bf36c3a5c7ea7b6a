#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace swf::action {

// Where and why a script could not be compiled.
struct CompileError {
  int line = 0;         // 1-based
  int column = 0;       // 1-based, in characters (a UTF-8 sequence counts once)
  std::string message;  // e.g. "expected ')' after arguments of gotoFrame"
  std::string describe() const;  // "line 1, column 17: expected ..."
};

// Compiles one SWF 4 script into the body of one DoAction tag: its actions
// followed by the end byte 0x00. false (and *error filled, *actions untouched)
// when the script cannot be compiled. Either pointer may be null when the
// caller does not want that result.
//
// The language: statements separated by ';' (calls of stop, play, nextFrame,
// prevFrame, gotoFrame(expr), getURL(url [, target]); assignments to
// variables and to properties of this; blocks; if/else), and expressions of
// numbers, strings, variables, this.property, + - * /, comparisons, ==, !=,
// !, &&, || and parentheses.
bool compileScript(std::string_view source, std::vector<std::uint8_t>* actions,
                   CompileError* error);

// A string literal (with quotes) that compiles back to exactly `text`,
// whatever it holds: quotes, backslashes and control characters are escaped,
// so the text can never end the literal early. The one text no SWF 4 string
// can carry is one with a NUL byte (the player ends strings there); its
// literal is refused by compileScript rather than cut short.
std::string quoteString(std::string_view text);

}  // namespace swf::action
