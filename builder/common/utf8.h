#pragma once
// UTF-8 as the Unicode standard defines it: no overlong forms, no
// surrogates, nothing above U+10FFFF. Text from outside (a title on the
// command line, a folder's or a frame's name) is only bytes; what the
// publication writes must be text that strict readers accept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace builder {

// The sequence at the start of `text` (not empty): its length in bytes and
// whether it is one whole, well-formed character. An ill-formed one is its
// maximal subpart (at least one byte), the part one U+FFFD stands for;
// `truncated` when that part is a well-formed beginning that `text` cuts off.
struct Utf8Sequence {
  std::size_t length = 1;
  bool valid = false;
  bool truncated = false;
};
Utf8Sequence nextUtf8Sequence(std::string_view text);

// The offset of the first byte that is not part of well-formed UTF-8;
// nullopt when all of `text` is.
std::optional<std::size_t> firstInvalidUtf8(std::string_view text);

// `text` with each ill-formed part replaced by U+FFFD.
std::string repairedUtf8(std::string_view text);

}  // namespace builder
