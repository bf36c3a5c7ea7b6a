/*
 * Recognises images by their first bytes and loads them through libgd once their headers pass the
 * size checks. getImage() goes from the type to the claimed size to the PNG chunk layout before it
 * decodes. Each function opens its path through openForReading(), so only regular files are read.
 */
#include "imagecommon/image_io.h"

#include <cstdio>
#include <memory>

#include "fileio/read_file.h"

#include "imagecommon/image_header.h"

namespace imagecommon {

int getImageType(const std::filesystem::path& path) {
  fileio::ReadStream f = fileio::openForReading(path);
  if (!f) return kNone;
  unsigned char b[8] = {};
  size_t n = std::fread(b, 1, sizeof b, f.get());
  if (n >= 3 && b[0] == 0x89 && b[1] == 0x50 && b[2] == 0x4E) return kPng;
  if (n >= 2 && b[0] == 0xFF && b[1] == 0xD8) return kJpeg;
  if (n >= 3 && b[0] == 0x47 && b[1] == 0x49 && b[2] == 0x46) return kGif;
  return kNone;
}

GdImage getImage(const std::filesystem::path& path) {
  fileio::ReadStream f = fileio::openForReading(path);
  if (!f) return nullptr;
  int type = getImageType(path);
  if (type == kNone) return nullptr;

  // Refuse what would take more memory than any frame needs, before libgd
  // allocates the whole picture on the header's word.
  ImageSize claimed;
  if (!readClaimedSize(f.get(), type, &claimed)) return nullptr;
  // Dividing avoids an overflow of width * height, and the zero test must come first to keep the
  // divisor positive. At height 8192 the quotient is 8192, so a width of 8193 is refused.
  if (claimed.width <= 0 || claimed.height <= 0 ||
      claimed.width > kMaxImagePixels / claimed.height) {
    return nullptr;
  }
  // Both header checks restore the stream position, so libgd starts at the first byte.
  if (type == kPng && !pngLayoutSound(f.get())) return nullptr;

  gdImagePtr im = nullptr;
  switch (type) {
    case kPng: im = gdImageCreateFromPng(f.get()); break;
    case kJpeg: im = gdImageCreateFromJpeg(f.get()); break;
    case kGif: im = gdImageCreateFromGif(f.get()); break;
  }
  return GdImage(im);
}

bool imageLayoutSound(const std::filesystem::path& path) {
  // A file that cannot be opened has type kNone and so also gives true.
  if (getImageType(path) != kPng) return true;
  fileio::ReadStream f = fileio::openForReading(path);
  return f && pngLayoutSound(f.get());
}

std::int64_t getFileSize(const std::filesystem::path& path) {
  fileio::ReadStream f = fileio::openForReading(path);
  if (!f) return -1;
  if (std::fseek(f.get(), 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f.get());
  std::fseek(f.get(), 0, SEEK_SET);
  return size;
}

}  // namespace imagecommon
