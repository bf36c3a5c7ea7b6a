#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Small builders for expected action bytes, so a table row reads like the
// action list it stands for.
namespace actionbytes {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(std::string_view text);           // "96 02 00" -> bytes; blanks ignored
Bytes push(std::string_view value);         // ActionPush of one string item
Bytes op(std::uint8_t code);                // a one-byte action
Bytes branch(std::uint8_t code, int offset);  // If or Jump with its signed offset
Bytes cat(std::initializer_list<Bytes> parts);
std::string show(const Bytes& bytes);       // "96 02 00 ..." for failure messages

}  // namespace actionbytes
