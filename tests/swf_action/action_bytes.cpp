/*
 * Builds expected action bytes from hex text or from single records, joins them, and prints them
 * back as hex. Records with a body start with the action code and a 16-bit length, low byte first.
 */
#include "action_bytes.h"

#include <cstdio>
#include <stdexcept>

namespace actionbytes {

Bytes hex(std::string_view text) {
  Bytes out;
  std::string digits;
  for (char c : text) {
    if (c == ' ') continue;
    digits += c;
    // Blanks are skipped before pairing, so a pair may even be split by one.
    if (digits.size() == 2) {
      out.push_back(static_cast<std::uint8_t>(std::stoi(digits, nullptr, 16)));
      digits.clear();
    }
  }
  if (!digits.empty()) throw std::invalid_argument("odd number of hex digits");
  return out;
}

Bytes push(std::string_view value) {
  // The two extra bytes are the item type 0 and the closing NUL: "1" gives length 3.
  const std::size_t length = value.size() + 2;
  Bytes out;
  out.reserve(length + 3);
  out.push_back(0x96);
  out.push_back(static_cast<std::uint8_t>(length & 0xFF));
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(0x00);
  for (char c : value) out.push_back(static_cast<std::uint8_t>(c));
  out.push_back(0x00);
  return out;
}

Bytes op(std::uint8_t code) { return {code}; }

Bytes branch(std::uint8_t code, int offset) {
  // Two's complement, low byte first: -2 becomes fe ff.
  const auto raw = static_cast<std::uint16_t>(static_cast<std::int16_t>(offset));
  return {code, 0x02, 0x00, static_cast<std::uint8_t>(raw & 0xFF),
          static_cast<std::uint8_t>(raw >> 8)};
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

std::string show(const Bytes& bytes) {
  std::string out;
  // Two digits, a blank and the terminating NUL fill it exactly.
  char buffer[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buffer, sizeof buffer, "%02x ", b);
    out += buffer;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace actionbytes
