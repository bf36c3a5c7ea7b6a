#pragma once
// Opening a file only to read it: read-only, so a file that may be read but
// not written is readable, and only when it is a regular file, so a FIFO or
// a device never blocks the reader and a folder is no file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "fileio/status.h"

namespace fileio {

struct StreamCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using ReadStream = std::unique_ptr<std::FILE, StreamCloser>;

// The open stream, or null with errno set (EINVAL for what is not a regular
// file, ENOENT for an empty path).
ReadStream openForReading(const std::filesystem::path& path);

// An allocator whose resize leaves the new bytes as they come: a buffer
// that a read fills at once need not be cleared first, which for frames of
// megabytes is a share of a tool's time.
template <class T>
struct Unfilled : std::allocator<T> {
  using std::allocator<T>::allocator;
  template <class U>
  struct rebind {
    using other = Unfilled<U>;
  };
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using FileBytes = std::vector<std::uint8_t, Unfilled<std::uint8_t>>;

// The whole content of a regular file, opened as openForReading opens it;
// a failure, carrying the errno value, when it cannot be opened or read.
Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);
// The same into a buffer that is not cleared before the read.
Result<FileBytes> readWholeFileUnfilled(const std::filesystem::path& path);
// The same for a file that may be no larger than `maxBytes`: one that is
// larger (by its size as opened, or by growing while read) is a failure
// with EFBIG, decided without reading it, so a damaged or hostile file of
// gigabytes costs neither the time nor the memory of reading it.
Result<std::vector<std::uint8_t>> readWholeFileAtMost(const std::filesystem::path& path, std::int64_t maxBytes);

}  // namespace fileio
