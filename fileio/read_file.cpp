/*
 * Opens regular files for reading and reads them whole into a vector. The public whole-file
 * readers share readInto(), varying only the buffer type and the size limit. It gets its stream
 * from openForReading(), which reports a failure through errno, so the value is turned into a
 * failed Result at once.
 */
#include "fileio/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace fileio {

ReadStream openForReading(const std::filesystem::path& path) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  // Non-blocking, so that opening a FIFO returns at once; the kind is then
  // checked on what was opened, not on a name that may change meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, "rb");
  if (!f) {
    // close() may change errno, so the value from fdopen() is kept for the caller.
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return ReadStream(f);
}

namespace {

constexpr std::int64_t kNoLimit = INT64_MAX;

template <class Bytes>
Result<Bytes> readInto(const std::filesystem::path& path, std::int64_t maxBytes = kNoLimit) {
  ReadStream f = openForReading(path);
  if (!f) return Status::fromErrno(errno);
  Bytes content;
  // Read straight into a buffer of the file's size, grown if the file grows.
  struct stat st {};
  const bool sized = ::fstat(::fileno(f.get()), &st) == 0;
  if (sized && st.st_size > maxBytes) return Status::fromErrno(EFBIG);
  // One byte more than the size lets a single fread() come up short and end the loop: a 100-byte
  // file gets a 101-byte buffer, fills 100 and stops.
  content.resize(sized ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t{1} << 16);
  std::size_t filled = 0;
  for (;;) {
    filled += std::fread(content.data() + filled, 1, content.size() - filled, f.get());
    if (static_cast<std::int64_t>(filled) > maxBytes) return Status::fromErrno(EFBIG);
    if (filled < content.size()) break;
    // The cap leaves room for one byte over the limit, enough to detect it: with maxBytes 10 the
    // buffer stops at 11, and 11 filled bytes give EFBIG.
    content.resize(maxBytes == kNoLimit ? content.size() * 2
                                        : std::min(content.size() * 2, static_cast<std::size_t>(maxBytes) + 1));
  }
  if (std::ferror(f.get())) return Status::fromErrno(errno != 0 ? errno : EIO);
  content.resize(filled);
  return content;
}

}  // namespace

Result<std::vector<std::uint8_t>> readWholeFile(const std::filesystem::path& path) {
  return readInto<std::vector<std::uint8_t>>(path);
}

Result<FileBytes> readWholeFileUnfilled(const std::filesystem::path& path) { return readInto<FileBytes>(path); }

Result<std::vector<std::uint8_t>> readWholeFileAtMost(const std::filesystem::path& path, std::int64_t maxBytes) {
  // A negative limit becomes 0, which only an empty file meets.
  return readInto<std::vector<std::uint8_t>>(path, std::max<std::int64_t>(maxBytes, 0));
}

}  // namespace fileio
