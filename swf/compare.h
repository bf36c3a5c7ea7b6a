#pragma once

#include <string>

#include "swf/reader.h"

namespace swf {

// Compares two movies structure by structure: header, tag kinds in order,
// and per tag the fields a player acts on (actions and button records byte
// for byte, shapes byte for byte, placements by flags, depth, character and
// matrix, removals by depth, bitmaps by their pixels after decompression
// with the pad bytes at row ends left out). Gives the first difference in
// words, or the empty text when there is none. Compressed sizes of bitmaps
// are not compared.
std::string firstDifference(const ParsedMovie& ours, const ParsedMovie& reference);

}  // namespace swf
