#pragma once

#include <cstdint>
#include <vector>

#include "swf/action/ast.h"
#include "swf/action/source_position.h"

namespace swf::action {

// Lays out the actions of a parsed script, followed by the end byte 0x00.
//
// Every value is pushed by its own ActionPush with one string item; numbers
// go as the decimal text they were written in. "if (c) s" is c, Not, If past
// s, s; "if (c) s1 else s2" is c, If to s1, s2, Jump past s1, s1. false and
// *error when a string or a branch does not fit its 16-bit field.
bool generateCode(const Program& program, std::vector<std::uint8_t>* actions, StageError* error);

}  // namespace swf::action
