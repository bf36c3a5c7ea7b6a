// hash_bench [MEGABYTES]: the frame cache's hash (XXH3-128, libxxhash)
// against the SHA-256 it replaced (OpenSSL's), each over the same buffer of
// MEGABYTES (default 256) in frame-sized pieces of 1 MB, best of five runs,
// in MB/s of one core.
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "builder/build/frame_hash.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Hash>
double megabytesPerSecond(const std::vector<std::uint8_t>& buffer, Hash hash) {
  double best = 0;
  for (int run = 0; run < 5; ++run) {
    const auto start = Clock::now();
    unsigned sink = 0;
    for (std::size_t at = 0; at < buffer.size(); at += 1 << 20) {
      sink += hash(std::span(buffer.data() + at, std::min<std::size_t>(1 << 20, buffer.size() - at)));
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (sink == 0xFFFFFFFF) std::puts("");  // keeps the work
    best = std::max(best, static_cast<double>(buffer.size()) / 1e6 / seconds);
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  std::vector<std::uint8_t> buffer(megabytes << 20);
  for (std::size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);

  const double xxh = megabytesPerSecond(buffer, [](std::span<const std::uint8_t> bytes) {
    return unsigned{builder::frameHash(bytes)[0]};
  });
  const double sha = megabytesPerSecond(buffer, [](std::span<const std::uint8_t> bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return unsigned{digest[0]};
  });
  std::printf("%s: %.0f MB/s\nsha-256 (OpenSSL, before): %.0f MB/s\nratio: %.1f\n", builder::kFrameHashName, xxh, sha,
              xxh / sha);
  return 0;
}
