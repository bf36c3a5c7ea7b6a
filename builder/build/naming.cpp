#include "builder/build/naming.h"

#include <utility>

namespace builder {
namespace {
// "0" appears twice: 63 characters, so a drawn character is a 0 twice as often.
constexpr char kAlphabet[] = "01234567890abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr int kAlphabetSize = 63;
static_assert(sizeof kAlphabet - 1 == kAlphabetSize);
}  // namespace

std::string makeSegmentName(std::int32_t startSeed, std::int32_t comicByteSum, std::int32_t segmentIndex) {
  std::uint32_t seed = static_cast<std::uint32_t>(comicByteSum) * (static_cast<std::uint32_t>(segmentIndex) + 1u) +
                       static_cast<std::uint32_t>(startSeed);
  MsvcRand rand(seed);
  char shuffled[kAlphabetSize];
  for (int i = 0; i < kAlphabetSize; ++i) shuffled[i] = kAlphabet[i];
  for (int i = 0; i < kAlphabetSize; ++i) std::swap(shuffled[i], shuffled[rand.next() % kAlphabetSize]);
  std::string name(20, '0');
  for (int i = 0; i < 20; ++i) name[i] = shuffled[rand.next() % kAlphabetSize];
  // Positions 6 and 8 carry the index; beyond index 629 the tens digit would
  // run off the alphabet, so it wraps instead.
  std::uint32_t index = static_cast<std::uint32_t>(segmentIndex);
  name[6] = shuffled[(index / 10) % kAlphabetSize];
  name[8] = shuffled[index % 10];
  return name + ".swf";
}

}  // namespace builder
