/*
 * Packs bit fields and whole bytes into one growing vector, with bitsUsed_ telling how much of the
 * last byte is taken. The bit counters at the end give the field widths that callers need before
 * writing.
 */
#include "swf/bit_writer.h"

namespace swf {

void BitWriter::writeBits(std::uint32_t value, int bits) {
  for (int i = bits - 1; i >= 0; --i) {
    // A byte is added only when a bit needs it, and starts as zero so that just the set bits have
    // to be written.
    if (bitsUsed_ == 0) bytes_.push_back(0);
    if ((value >> i) & 1u) bytes_.back() |= static_cast<std::uint8_t>(0x80u >> bitsUsed_);
    bitsUsed_ = (bitsUsed_ + 1) % 8;
  }
}

void BitWriter::writeSignedBits(std::int32_t value, int bits) {
  std::uint32_t mask = bits >= 32 ? 0xffffffffu : ((1u << bits) - 1u);
  writeBits(static_cast<std::uint32_t>(value) & mask, bits);
}

// The unused bits are already zero, so forgetting the partial byte is all the padding takes.
void BitWriter::align() { bitsUsed_ = 0; }

void BitWriter::writeU8(std::uint8_t value) {
  align();
  bytes_.push_back(value);
}

void BitWriter::writeU16(std::uint16_t value) {
  writeU8(static_cast<std::uint8_t>(value & 0xff));
  writeU8(static_cast<std::uint8_t>(value >> 8));
}

void BitWriter::writeU32(std::uint32_t value) {
  for (int i = 0; i < 4; ++i) writeU8(static_cast<std::uint8_t>(value >> (8 * i)));
}

void BitWriter::writeBytes(const std::vector<std::uint8_t>& bytes) {
  align();
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
}

void BitWriter::writeString(std::string_view text) {
  align();
  bytes_.insert(bytes_.end(), text.begin(), text.end());
  bytes_.push_back(0);
}

std::vector<std::uint8_t> BitWriter::take() {
  bitsUsed_ = 0;
  return std::move(bytes_);
}

int signedBitCount(std::int64_t value) {
  if (value == 0) return 0;
  // A negative value needs as many bits as its complement, plus the sign.
  std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(~value) : static_cast<std::uint64_t>(value);
  // 4 needs 3 bits plus the sign, so 4; -4 has the complement 3, so 2 bits plus the sign make 3
  // (100).
  return unsignedBitCount(magnitude) + 1;
}

int unsignedBitCount(std::uint64_t value) {
  int bits = 0;
  while (value) {
    ++bits;
    value >>= 1;
  }
  return bits;
}

}  // namespace swf
