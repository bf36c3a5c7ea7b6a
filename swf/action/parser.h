#pragma once

#include <vector>

#include "swf/action/ast.h"
#include "swf/action/source_position.h"
#include "swf/action/token.h"

namespace swf::action {

// Turns the tokens of one script (ending in End) into its statements. false
// and *error, at the first token that does not fit, when the script is not
// well formed, names an unknown function or property, calls a built-in with
// the wrong number of arguments or nests deeper than the code generator may
// recurse.
bool parseProgram(const std::vector<Token>& tokens, Program* program, StageError* error);

}  // namespace swf::action
