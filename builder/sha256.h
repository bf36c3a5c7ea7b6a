/*
 * Computes SHA-256 digests: a Sha256 takes its input in pieces through update and gives the 32
 * bytes in finish, while sha256 serves input that is already in one span.
 */
#pragma once
// SHA-256, for keys of the frame cache and checks of its entries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace builder {

using Digest = std::array<std::uint8_t, 32>;

class Sha256 {
 public:
  Sha256();
  void update(std::span<const std::uint8_t> bytes);
  void update(const std::string& text) {
    update(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  }
  Digest finish();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 8> h_;
  // SHA-256 works on blocks of 64 bytes, so input that does not fill one has to wait between
  // calls.
  std::array<std::uint8_t, 64> buffer_{};
  std::size_t buffered_ = 0;
  std::uint64_t length_ = 0;
};

Digest sha256(std::span<const std::uint8_t> bytes);
std::string hexOf(const Digest& digest);

}  // namespace builder
