#pragma once

#include <cstdint>
#include <vector>

#include "swf/tag_codes.h"

namespace swf {

// Appends one tag: the short header (code and length in 16 bits) when the body
// is shorter than 63 bytes and longHeader is false, otherwise the long header
// with a 32-bit length.
// REQUIRES: body.size() < 2^31.
void appendTag(std::vector<std::uint8_t>& out, TagCode code, const std::vector<std::uint8_t>& body,
               bool longHeader = false);

}  // namespace swf
