#include "imagecommon/image_header.h"

#include "imagecommon/image_io.h"
#include "fileio/byte_order.h"

#include <array>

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

}  // namespace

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
