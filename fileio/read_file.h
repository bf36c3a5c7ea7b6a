#pragma once
// Opening a file only to read it: read-only, so a file that may be read but
// not written is readable, and only when it is a regular file, so a FIFO or
// a device never blocks the reader and a folder is no file.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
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

// The whole content of a regular file, opened as openForReading opens it;
// a failure, carrying the errno value, when it cannot be opened or read.
Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path);

}  // namespace fileio
