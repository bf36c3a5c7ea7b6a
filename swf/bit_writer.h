#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace swf {

// Appends SWF values to a byte vector: bit fields most significant bit first,
// whole-byte integers little-endian. Writing a whole-byte value first pads the
// bit field in progress with zero bits, as the format requires.
class BitWriter {
 public:
  // REQUIRES: 0 <= bits <= 32; value fits in that many bits.
  void writeBits(std::uint32_t value, int bits);
  // Two's complement in `bits` bits. REQUIRES: value fits (see signedBitCount).
  void writeSignedBits(std::int32_t value, int bits);
  // Pads the bit field in progress to the next byte.
  void align();

  void writeU8(std::uint8_t value);
  void writeU16(std::uint16_t value);
  void writeU32(std::uint32_t value);
  void writeBytes(const std::vector<std::uint8_t>& bytes);
  // The text's bytes and a terminating zero.
  void writeString(std::string_view text);

  // The bytes written so far, the partial bit field included.
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take();

 private:
  std::vector<std::uint8_t> bytes_;
  int bitsUsed_ = 0;  // bits of the last byte already used by a bit field; 0 = aligned
};

// Fewest bits that hold value as a two's complement field; 0 for 0.
int signedBitCount(std::int64_t value);
// Fewest bits that hold value unsigned; 0 for 0.
int unsignedBitCount(std::uint64_t value);

}  // namespace swf
