#pragma once
// Names of the segment movies: random-looking yet reproducible from the
// comic byte sum, the segment index and the program's start seed, so a
// movie's successor can be named (and linked) before it is built.

#include <cstdint>
#include <string>

namespace builder {

// The run-time library's generator that the names were made with:
// state = state * 214013 + 2531011, draws give bits 16 to 30.
class MsvcRand {
 public:
  explicit MsvcRand(std::uint32_t seed) : state_(seed) {}
  int next() {
    state_ = state_ * 214013u + 2531011u;
    return static_cast<int>((state_ >> 16) & 0x7FFF);
  }

 private:
  std::uint32_t state_;
};

// 20 characters from a shuffled alphabet, then ".swf".
std::string makeSegmentName(std::int32_t startSeed, std::int32_t comicByteSum, std::int32_t segmentIndex);

}  // namespace builder
