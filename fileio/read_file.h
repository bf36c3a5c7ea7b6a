#pragma once
// Opening a file only to read it: read-only, so a file that may be read but
// not written is readable, and only when it is a regular file, so a FIFO or
// a device never blocks the reader and a folder is no file.

#include <cstdio>
#include <filesystem>
#include <memory>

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

}  // namespace fileio
