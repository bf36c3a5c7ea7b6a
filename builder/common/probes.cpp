#include "builder/common/probes.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>
#include <ostream>
#include <span>
#include <vector>

#include "fileio/atomic_file.h"
#include "fileio/read_file.h"
#include "imagecommon/png_size.h"

namespace builder {
namespace {

using File = fileio::ReadStream;

// Read-only, and only regular files: a frame the user may read but not
// write is a frame, and a FIFO or device is refused before it can block.
File openForReading(const std::filesystem::path& path) { return fileio::openForReading(path); }

std::int64_t sizeOfOpen(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return -1;
  long size = std::ftell(f);
  std::fseek(f, 0, SEEK_SET);
  return size;
}

}  // namespace

std::int64_t fileSize(const std::filesystem::path& path) {
  File f = openForReading(path);
  if (!f) return -1;
  return sizeOfOpen(f.get());
}

int fileByteSum(const std::filesystem::path& path, std::ostream& log) {
  File f = openForReading(path);
  if (!f) return -1;
  std::int64_t size = sizeOfOpen(f.get());
  if (size < 0) return -1;
  // Read in blocks and reduce as we go: the total stays small however large
  // the file is, and the remainder is the same as of the full sum.
  std::vector<unsigned char> block(64 * 1024);
  std::int64_t left = size;
  std::uint32_t sum = 0;
  while (left > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    std::size_t got = std::fread(block.data(), 1, want, f.get());
    if (got < want) {
      log << "can not read png buffer\n";
      return -1;
    }
    std::uint64_t part = sum;
    for (std::size_t i = 0; i < got; ++i) part += block[i];
    sum = static_cast<std::uint32_t>(part % 9999);
    left -= static_cast<std::int64_t>(got);
  }
  return static_cast<int>(sum);
}

int readPngSize(const std::filesystem::path& path, int* width, int* height, std::ostream& log) {
  File f = openForReading(path);
  if (!f) return -1;
  return imagecommon::readPngSize(f.get(), path.string(), width, height, log);
}

int isPngFile(const std::filesystem::path& path) {
  File f = openForReading(path);
  if (!f) return -1;
  unsigned char head[8] = {};
  std::size_t got = std::fread(head, 1, sizeof head, f.get());
  if (got < 4) return -1;
  return (head[1] == 0x50 && head[2] == 0x4E && head[3] == 0x47) ? 0 : -1;
}

int readWholeSource(const std::filesystem::path& source, fileio::FileBytes* content, CopyError* why) {
  *why = CopyError{};
  File in = openForReading(source);
  if (!in) {
    *why = {true, errno};
    return 1;
  }
  std::int64_t size = sizeOfOpen(in.get());
  if (size < 0) {
    *why = {true, errno};
    return 1;
  }
  try {
    content->resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    *why = {false, ENOMEM};
    return -1;
  }
  // A short read would silently publish a truncated movie.
  if (std::fread(content->data(), 1, content->size(), in.get()) != content->size()) {
    *why = {true, errno != 0 ? errno : EIO};
    return -1;
  }
  return 0;
}

int copyWholeFile(const std::filesystem::path& destination, const std::filesystem::path& source,
                  CopyError* why, fileio::Sync sync) {
  fileio::FileBytes content;
  // The source is closed before the destination is written: a copy onto itself is harmless.
  if (const int read = readWholeSource(source, &content, why); read != 0) return read;
  // The destination is replaced only by a whole copy; a full disk leaves it as it was.
  if (const fileio::Status written = fileio::writeWholeFile(destination, std::span(content.data(), content.size()), 0666, sync);
      !written) {
    *why = {false, written.error()};
    return -1;
  }
  return 0;
}

int copyWholeFile(const std::filesystem::path& destination, const std::filesystem::path& source) {
  CopyError ignored;
  return copyWholeFile(destination, source, &ignored);
}

}  // namespace builder
