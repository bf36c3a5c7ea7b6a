#pragma once
// The hash behind the frame cache: XXH3-128 from libxxhash. It names the
// frames and the nubra build in cache keys and checks cache entries for
// damage; it is no defence against someone who writes entries on purpose
// (the cache is the user's own). Every key starts with kFrameHashName, so a
// change of hash makes every older entry a clean miss.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace builder {

inline constexpr const char* kFrameHashName = "xxh3-128";

using Digest = std::array<std::uint8_t, 16>;

// Hashes bytes given in pieces as if given at once.
class FrameHash {
 public:
  FrameHash();
  ~FrameHash();
  FrameHash(const FrameHash&) = delete;
  FrameHash& operator=(const FrameHash&) = delete;

  void update(std::span<const std::uint8_t> bytes);
  void update(const std::string& text) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  // The digest of everything given since construction or the last finish().
  Digest finish();

 private:
  void* state_;  // XXH3_state_t
};

Digest frameHash(std::span<const std::uint8_t> bytes);
std::string hexOf(const Digest& digest);

}  // namespace builder
