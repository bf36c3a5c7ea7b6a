#pragma once

#include <string_view>
#include <vector>

#include "swf/action/source_position.h"
#include "swf/action/token.h"

namespace swf::action {

// Splits a script into tokens, the last one End. Skips blanks, line ends and
// comments (// to the line end, /* ... */). false and *error on a character
// that starts no token, an unterminated string or comment, a bad escape.
//
// String literals take double or single quotes and the escapes \" \' \\ \n
// \r \t \b \f \/ and \xHH. A NUL in a string is refused: SWF 4 strings end
// at NUL, so the player would see a shorter text than the script says.
bool tokenize(std::string_view source, std::vector<Token>* tokens, StageError* error);

}  // namespace swf::action
