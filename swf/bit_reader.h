#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "swf/records.h"

namespace swf {

// Reads what BitWriter writes. Reading past the end sets a sticky failure
// and gives zeros, so a caller checks ok() once after a group of reads.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint32_t readBits(int bits);
  std::int32_t readSignedBits(int bits);
  void align() {
    if (bit_ != 0) {
      bit_ = 0;
      ++pos_;
    }
  }
  std::uint8_t readU8();
  std::uint16_t readU16();
  std::uint32_t readU32();
  // Up to a terminating zero, which is consumed.
  std::string readString();

  bool ok() const { return ok_; }
  std::size_t position() const { return pos_; }  // of the next whole byte
  std::size_t remaining() const { return ok_ && pos_ < data_.size() ? data_.size() - pos_ : 0; }
  std::span<const std::uint8_t> rest() const { return data_.subspan(std::min(pos_, data_.size())); }
  void skip(std::size_t bytes);

 private:
  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  int bit_ = 0;  // bits of data_[pos_] already read
  bool ok_ = true;
};

Rect readRect(BitReader& in);
Matrix readMatrix(BitReader& in);

}  // namespace swf
