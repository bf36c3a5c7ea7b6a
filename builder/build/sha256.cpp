/*
 * Computes SHA-256 digests through OpenSSL's EVP calls, piece by piece with Sha256 or in one go
 * with sha256(), and spells them as hex.
 */
#include "builder/build/sha256.h"

#include <openssl/evp.h>

#include <new>

namespace builder {

struct Sha256::Context {
  EVP_MD_CTX* md = nullptr;
};

Sha256::Sha256() : context_(std::make_unique<Context>()) {
  context_->md = EVP_MD_CTX_new();
  if (!context_->md || EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when the constructor throws, so the context is freed here;
    // freeing null does nothing.
    EVP_MD_CTX_free(context_->md);
    throw std::bad_alloc();
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(context_->md); }

void Sha256::update(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) EVP_DigestUpdate(context_->md, bytes.data(), bytes.size());
}

Digest Sha256::finish() {
  Digest out{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_->md, out.data(), &length);
  // Starts a new hash, so the object can be used again after finish().
  EVP_DigestInit_ex(context_->md, EVP_sha256(), nullptr);
  return out;
}

Digest sha256(std::span<const std::uint8_t> bytes) {
  Sha256 hash;
  hash.update(bytes);
  return hash.finish();
}

std::string hexOf(const Digest& digest) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : digest) {
    // High half first: 0xaf gives "af", 0x05 gives "05".
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

}  // namespace builder
