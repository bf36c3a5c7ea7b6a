#pragma once

#include <cstdint>
#include <cstdio>
#include <span>

namespace imagecommon {

// The largest picture the tools will decode. A 600 dpi scan of an A4 page is
// about 35 million pixels; 64 Mi pixels keeps the true-colour image libgd
// makes for it at 256 MiB, so a header that claims a huge size is refused
// before any pixel memory is taken.
constexpr std::int64_t kMaxImagePixels = std::int64_t{1} << 26;

// What a PNG's chunks may claim besides its image data: libpng's own cap
// on one chunk, and a cap on all of them together (text, colour profiles,
// unknown chunks), which libpng would otherwise keep in memory.
constexpr std::int64_t kMaxPngChunk = 8000000;
constexpr std::int64_t kMaxPngMetadata = std::int64_t{16} << 20;

struct ImageSize {
  std::int64_t width = 0;
  std::int64_t height = 0;
};

// Reads the picture size that the header of a PNG, JPEG or GIF stream claims,
// without decoding pixels. The stream is left where it was. false when the
// header is missing or malformed.
bool readClaimedSize(std::FILE* f, int type, ImageSize* size);

// A cheap pass over a PNG's chunk structure, before any decoder reads it:
// false when the signature or the header chunk is missing or malformed,
// the header claims more than kMaxImagePixels pixels, a chunk runs past the
// end of the file, a chunk other than image data is over kMaxPngChunk or
// all of them together over kMaxPngMetadata, the image data is far more
// than a picture of the header's size can need or too little to fill it,
// or the chunks are more than such a picture's rows. Only the 8-byte chunk heads are read; the
// stream is left where it was. Data after IEND is not looked at.
bool pngLayoutSound(std::FILE* f);
// The same for a PNG already read into memory whole.
bool pngLayoutSound(std::span<const std::uint8_t> file);

// What pngLayoutSound found, so that a refusal can say why.
enum class PngLayout {
  kSound,
  kNoHeader,        // no signature, or no valid header chunk right after it
  kTooManyPixels,   // the header claims more than kMaxImagePixels pixels
  kCutShort,        // a chunk runs past the end of the file
  kOutOfProportion  // more chunks, metadata or image data than the picture needs, or too little
};
PngLayout pngLayoutOf(std::span<const std::uint8_t> file);
// The refusal in a few English words for a tool's line ("" for kSound).
const char* describe(PngLayout layout);

}  // namespace imagecommon
