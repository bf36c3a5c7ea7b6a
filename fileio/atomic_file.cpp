#include "fileio/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fileio {
namespace {

// A name no other writer of the same target uses at the same time: the
// process, and a count for the writers within it.
std::filesystem::path temporaryBeside(const std::filesystem::path& target, int attempt) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  return folder / ("." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                   std::to_string(counter++) + "." + std::to_string(attempt) + ".tmp");
}

std::atomic<SyncCall> syncCall{&::fsync};

int syncFd(int fd) { return syncCall.load()(fd); }

// Makes a rename in `folder` outlive a crash. Best effort: the target is
// already replaced, and some file systems cannot sync a folder.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  syncFd(fd);
  ::close(fd);
}

}  // namespace

SyncCall replaceSyncCall(SyncCall call) { return syncCall.exchange(call); }

Status syncFileSystem(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno(errno);
  const int error = ::syncfs(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error == 0 ? Status() : Status::fromErrno(error);
}

int syncDescriptor(int fd) { return syncFd(fd); }

Sync outputSync() {
  const char* value = std::getenv(kScratchOutputVariable);
  return value != nullptr && std::strcmp(value, "1") == 0 ? Sync::kScratch : Sync::kDurable;
}

AtomicFile::AtomicFile(std::filesystem::path target, mode_t mode, Sync sync)
    : target_(std::move(target)), sync_(sync) {
  // A link is written through: the file it names is replaced, the link stays.
  struct stat st {};
  if (::lstat(target_.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    std::filesystem::path real = std::filesystem::canonical(target_, ec);
    if (!ec) target_ = real;
  }
  // Only a regular file can be replaced by a new one: a folder, a device or
  // a FIFO in the target's place is refused at once, as creating the file
  // would be.
  if (::stat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error_ = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    done_ = true;
    return;
  }
  // A file without a name while it is written, where the file system has
  // them: a writer killed half-way then leaves nothing behind at all.
  const std::filesystem::path folder = target_.has_parent_path() ? target_.parent_path() : ".";
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  unnamed_ = fd >= 0;
  if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    error_ = errno;
    done_ = true;
    return;
  }
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary_ = temporaryBeside(target_, attempt);
    fd = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error_ = errno;
    temporary_.clear();
    done_ = true;
    return;
  }
  stream_ = ::fdopen(fd, "wb");
  if (!stream_) {
    error_ = errno;
    ::close(fd);
    discard();
  }
}

AtomicFile::~AtomicFile() { discard(); }

bool AtomicFile::write(std::span<const std::uint8_t> bytes) {
  if (error_ != 0 || !stream_) return false;
  if (bytes.empty()) return true;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) {
    error_ = errno != 0 ? errno : EIO;
    return false;
  }
  return true;
}

bool AtomicFile::write(std::string_view text) {
  return write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

Status AtomicFile::commit() {
  if (done_) return Status::fromErrno(error_ != 0 ? error_ : EINVAL);
  errno = 0;
  // Writers through stream() (libgd) do not report their errors; the
  // stream's error flag keeps them.
  if (error_ == 0 && std::ferror(stream_)) error_ = errno != 0 ? errno : EIO;
  if (error_ == 0 && std::fflush(stream_) != 0) error_ = errno;
  if (error_ == 0 && sync_ == Sync::kDurable && syncFd(::fileno(stream_)) != 0) error_ = errno;
  if (error_ == 0 && unnamed_) {
    // Named only now, whole, for the moment until the rename.
    const std::string self = "/proc/self/fd/" + std::to_string(::fileno(stream_));
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
      temporary_ = temporaryBeside(target_, attempt);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temporary_.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno != EEXIST) break;
    }
    if (linked != 0) {
      error_ = errno;
      temporary_.clear();
    }
  }
  std::FILE* stream = stream_;
  stream_ = nullptr;
  if (std::fclose(stream) != 0 && error_ == 0) error_ = errno;
  if (error_ == 0 && std::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0 && !temporary_.empty()) ::unlink(temporary_.c_str());
  if (error_ == 0 && sync_ == Sync::kDurable) syncFolder(target_.has_parent_path() ? target_.parent_path() : ".");
  done_ = true;
  return error_ == 0 ? Status() : Status::fromErrno(error_);
}

void AtomicFile::discard() {
  if (done_) return;
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  done_ = true;
}

Status writeWholeFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes, mode_t mode,
                      Sync sync) {
  AtomicFile file(target, mode, sync);
  file.write(bytes);
  return file.commit();
}

Status writeWholeFile(const std::filesystem::path& target, std::string_view text, mode_t mode, Sync sync) {
  AtomicFile file(target, mode, sync);
  file.write(text);
  return file.commit();
}

Status replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
  static std::atomic<unsigned> counter{0};
  const std::filesystem::path part =
      target.parent_path() /
      (".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + target.filename().string());
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return Status::fromErrno(errno);
  int error = 0;
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) error = errno != 0 ? errno : EIO;
  if (std::fclose(f) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  std::error_code ec;
  if (error == 0) std::filesystem::rename(part, target, ec);
  if (error == 0 && ec) error = ec.value();
  if (error != 0) {
    std::filesystem::remove(part, ec);
    return Status::fromErrno(error);
  }
  return Status();
}

std::string reason(int error) { return std::strerror(error); }

}  // namespace fileio
