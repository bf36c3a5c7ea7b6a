/*
 * Serialises one tag by appending its little-endian header and then its body to the caller's
 * buffer.
 */
#include "swf/tag_writer.h"

namespace swf {

void appendTag(std::vector<std::uint8_t>& out, TagCode code, const std::vector<std::uint8_t>& body,
               bool longHeader) {
  auto put16 = [&out](std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xff));
    out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xff));
  };
  std::uint32_t codeBits = static_cast<std::uint32_t>(code) << 6;
  if (!longHeader && body.size() < 63) {
    put16(codeBits | static_cast<std::uint32_t>(body.size()));
  } else {
    // Length 63 announces a separate 32-bit length: DefineShape with 100 bytes starts BF 00 64 00
    // 00 00.
    put16(codeBits | 63u);
    auto length = static_cast<std::uint32_t>(body.size());
    put16(length & 0xffff);
    put16(length >> 16);
  }
  out.insert(out.end(), body.begin(), body.end());
}

}  // namespace swf
