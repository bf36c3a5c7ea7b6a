#include "imagecommon/image_header.h"

#include "imagecommon/image_io.h"
#include "fileio/byte_order.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace imagecommon {
namespace {

// Restores the stream position on every way out.
class PositionGuard {
 public:
  explicit PositionGuard(std::FILE* f) : f_(f), pos_(std::ftell(f)) {}
  ~PositionGuard() { std::fseek(f_, pos_, SEEK_SET); }
  PositionGuard(const PositionGuard&) = delete;
  PositionGuard& operator=(const PositionGuard&) = delete;

 private:
  std::FILE* f_;
  long pos_;
};

bool readPngSize(std::FILE* f, ImageSize* size) {
  // Signature (8), chunk length (4), "IHDR" (4), width (4), height (4).
  std::array<unsigned char, 24> h{};
  if (std::fread(h.data(), 1, h.size(), f) != h.size()) return false;
  if (h[12] != 'I' || h[13] != 'H' || h[14] != 'D' || h[15] != 'R') return false;
  auto be32 = [&](int i) { return std::int64_t{fileio::loadBe32(h.data() + i)}; };
  size->width = be32(16);
  size->height = be32(20);
  return true;
}

bool skipGifSubBlocks(std::FILE* f) {
  for (;;) {
    int n = std::fgetc(f);
    if (n == EOF) return false;
    if (n == 0) return true;
    if (std::fseek(f, n, SEEK_CUR) != 0) return false;
  }
}

bool readGifSize(std::FILE* f, ImageSize* size) {
  // "GIF89a", the logical screen (16-bit little-endian sides, flags), then
  // blocks up to the first image descriptor. libgd makes its picture the
  // size of that descriptor, so the descriptor's sides are what is decoded;
  // the screen may be far larger. Like libgd, a byte that starts no block
  // is passed over, and the trailer before any image means no picture.
  std::array<unsigned char, 13> h{};
  if (std::fread(h.data(), 1, h.size(), f) != h.size()) return false;
  if (h[10] & 0x80) {
    if (std::fseek(f, 3L << ((h[10] & 7) + 1), SEEK_CUR) != 0) return false;
  }
  for (;;) {
    int block = std::fgetc(f);
    if (block == EOF || block == 0x3B) return false;
    if (block == 0x21) {  // extension: label, then sub-blocks
      if (std::fgetc(f) == EOF || !skipGifSubBlocks(f)) return false;
      continue;
    }
    if (block != 0x2C) continue;
    std::array<unsigned char, 8> d{};
    if (std::fread(d.data(), 1, d.size(), f) != d.size()) return false;
    size->width = fileio::loadLe16(d.data() + 4);
    size->height = fileio::loadLe16(d.data() + 6);
    return true;
  }
}

bool readJpegSize(std::FILE* f, ImageSize* size) {
  if (std::fgetc(f) != 0xFF || std::fgetc(f) != 0xD8) return false;
  for (;;) {
    int c = std::fgetc(f);
    if (c == EOF) return false;
    if (c != 0xFF) continue;  // tolerate stray bytes between segments
    int marker;
    do {
      marker = std::fgetc(f);
    } while (marker == 0xFF);
    if (marker == EOF || marker == 0xD9 || marker == 0xDA) return false;
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    int hi = std::fgetc(f), lo = std::fgetc(f);
    if (hi == EOF || lo == EOF) return false;
    int length = (hi << 8) | lo;
    if (length < 2) return false;
    bool isFrameHeader = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                         marker != 0xCC;
    if (isFrameHeader) {
      std::array<unsigned char, 5> s{};
      if (std::fread(s.data(), 1, s.size(), f) != s.size()) return false;
      size->height = fileio::loadBe16(s.data() + 1);
      size->width = fileio::loadBe16(s.data() + 3);
      return true;
    }
    if (std::fseek(f, length - 2, SEEK_CUR) != 0) return false;
  }
}

// Bits a pixel takes for a valid colour type and depth; 0 for any other.
int bitsPerPixel(int colourType, int depth) {
  const bool depthOk = depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
  if (!depthOk) return 0;
  switch (colourType) {
    case 0: return depth;                                  // grey
    case 2: return depth >= 8 ? 3 * depth : 0;             // RGB
    case 3: return depth <= 8 ? depth : 0;                 // palette
    case 4: return depth >= 8 ? 2 * depth : 0;             // grey and alpha
    case 6: return depth >= 8 ? 4 * depth : 0;             // RGBA
    default: return 0;
  }
}

}  // namespace

namespace {

// pngLayoutSound's walk over a PNG of fileSize bytes. read(at, buffer, n)
// gives how many of the n bytes from offset at it read, or -1 when it could
// not get to at.
template <typename Read>
PngLayout layoutOf(std::int64_t fileSize, const Read& read) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::array<unsigned char, 8 + 8 + 13> h{};
  if (read(0, h.data(), h.size()) != static_cast<std::int64_t>(h.size())) return PngLayout::kNoHeader;
  if (std::memcmp(h.data(), kSignature, 8) != 0) return PngLayout::kNoHeader;
  if (fileio::loadBe32(&h[8]) != 13 || std::memcmp(&h[12], "IHDR", 4) != 0) return PngLayout::kNoHeader;
  const std::int64_t width = fileio::loadBe32(&h[16]), height = fileio::loadBe32(&h[20]);
  const int bits = bitsPerPixel(h[25], h[24]);
  if (width <= 0 || height <= 0 || bits == 0) return PngLayout::kNoHeader;
  if (width > kMaxImagePixels / height) return PngLayout::kTooManyPixels;

  // The filtered rows of the picture; interlacing adds at most a filter byte
  // and a part-filled byte to each of about 15/8 * height rows of its passes.
  const std::int64_t rows = height * ((width * bits + 7) / 8 + 1) + 4 * height + 64;
  // Deflate never needs much more than the data it stores; an encoder's
  // empty blocks and the zlib frame fit in the rest.
  const std::int64_t maxImageData = rows + rows / 8 + 65536;
  const std::int64_t maxChunks = 4 * height + 65536;
  // Nor can it store more than 1032 bytes in one: less data than that
  // leaves the picture short, whatever the decoder allocates for it.
  const std::int64_t minImageData = height * ((width * bits + 7) / 8 + 1) / 1040;

  std::int64_t at = 8 + 12 + 13, imageData = 0, metadata = 0, chunks = 1;
  const auto enough = [&] { return imageData >= minImageData ? PngLayout::kSound : PngLayout::kOutOfProportion; };
  for (;;) {
    std::array<unsigned char, 8> head{};
    const std::int64_t got = read(at, head.data(), head.size());
    if (got < 0) return PngLayout::kCutShort;
    if (got == 0 && at == fileSize) return enough();  // no IEND: the decoder decides
    if (got != static_cast<std::int64_t>(head.size())) return PngLayout::kCutShort;
    const std::int64_t length = fileio::loadBe32(head.data());
    if (length > 0x7FFFFFFF || length > fileSize - at - 12) return PngLayout::kCutShort;
    if (++chunks > maxChunks) return PngLayout::kOutOfProportion;
    if (std::memcmp(&head[4], "IEND", 4) == 0) return enough();
    if (std::memcmp(&head[4], "IDAT", 4) == 0) {
      imageData += length;
      if (imageData > maxImageData) return PngLayout::kOutOfProportion;
    } else {
      metadata += length;
      if (length > kMaxPngChunk || metadata > kMaxPngMetadata) return PngLayout::kOutOfProportion;
    }
    at += 12 + length;
  }
}

}  // namespace

bool pngLayoutSound(std::FILE* f) {
  PositionGuard guard(f);
  if (std::fseek(f, 0, SEEK_END) != 0) return false;
  const long end = std::ftell(f);
  if (end < 0 || std::fseek(f, 0, SEEK_SET) != 0) return false;
  return layoutOf(end, [f](std::int64_t at, unsigned char* buffer, std::size_t n) -> std::int64_t {
    if (std::fseek(f, static_cast<long>(at), SEEK_SET) != 0) return -1;
    return static_cast<std::int64_t>(std::fread(buffer, 1, n, f));
  }) == PngLayout::kSound;
}

bool pngLayoutSound(std::span<const std::uint8_t> file) { return pngLayoutOf(file) == PngLayout::kSound; }

PngLayout pngLayoutOf(std::span<const std::uint8_t> file) {
  const auto size = static_cast<std::int64_t>(file.size());
  return layoutOf(size, [file, size](std::int64_t at, unsigned char* buffer, std::size_t n) -> std::int64_t {
    const std::size_t got = at >= size ? 0 : std::min(n, static_cast<std::size_t>(size - at));
    if (got > 0) std::memcpy(buffer, file.data() + at, got);
    return static_cast<std::int64_t>(got);
  });
}

const char* describe(PngLayout layout) {
  switch (layout) {
    case PngLayout::kSound: return "";
    case PngLayout::kNoHeader: return "no valid PNG header";
    case PngLayout::kTooManyPixels: return "too many pixels";
    case PngLayout::kCutShort: return "a chunk runs past the end of the file";
    case PngLayout::kOutOfProportion: return "more or less data than a picture of its size holds";
  }
  return "";
}

bool readClaimedSize(std::FILE* f, int type, ImageSize* size) {
  PositionGuard guard(f);
  if (std::fseek(f, 0, SEEK_SET) != 0) return false;
  switch (type) {
    case kPng: return readPngSize(f, size);
    case kJpeg: return readJpegSize(f, size);
    case kGif: return readGifSize(f, size);
    default: return false;
  }
}

}  // namespace imagecommon
