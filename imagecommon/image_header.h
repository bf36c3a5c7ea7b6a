#pragma once

#include <cstdint>
#include <cstdio>

namespace imagecommon {

// The largest picture the tools will decode. A 600 dpi scan of an A4 page is
// about 35 million pixels; 64 Mi pixels keeps the true-colour image libgd
// makes for it at 256 MiB, so a header that claims a huge size is refused
// before any pixel memory is taken.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Reads the picture size that the header of a PNG, JPEG or GIF stream claims,
// without decoding pixels. The stream is left where it was. false when the
// header is missing or malformed.
bool readClaimedSize(std::FILE* f, int type, ImageSize* size);

}  // namespace imagecommon
