/*
 * Turns bytes into 16-byte XXH3-128 digests, in pieces through FrameHash or at once through
 * frameHash, and digests into hex text. Both ways end in digestOf, so equal bytes give equal
 * digests.
 */
#include "builder/build/frame_hash.h"

#include <xxhash.h>

#include <new>

namespace builder {
namespace {

XXH3_state_t* stateOf(void* state) { return static_cast<XXH3_state_t*>(state); }

// The canonical form has a fixed byte order, so digests do not depend on the processor's.
Digest digestOf(XXH128_hash_t hash) {
  XXH128_canonical_t canonical;
  XXH128_canonicalFromHash(&canonical, hash);
  Digest out{};
  static_assert(sizeof canonical.digest == sizeof out);
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = canonical.digest[i];
  return out;
}

}  // namespace

FrameHash::FrameHash() : state_(XXH3_createState()) {
  // A constructor that throws gets no destructor call, so the state is freed here.
  if (!state_ || XXH3_128bits_reset(stateOf(state_)) != XXH_OK) {
    XXH3_freeState(stateOf(state_));
    throw std::bad_alloc();
  }
}

FrameHash::~FrameHash() { XXH3_freeState(stateOf(state_)); }

void FrameHash::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) XXH3_128bits_update(stateOf(state_), bytes.data(), bytes.size());
}

Digest FrameHash::finish() {
  const Digest out = digestOf(XXH3_128bits_digest(stateOf(state_)));
  XXH3_128bits_reset(stateOf(state_));
  return out;
}

Digest frameHash(std::span<const std::uint8_t> bytes) { return digestOf(XXH3_128bits(bytes.data(), bytes.size())); }

std::string hexOf(const Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : digest) {
    // High half first: 0xA7 becomes "a7".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace builder
