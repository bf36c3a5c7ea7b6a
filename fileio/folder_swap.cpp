/*
 * Renames or exchanges two paths in one step through the renameat2 system call, and flushes a
 * folder's entries to the disk. Outcomes are passed on as errno values, 0 for success, which
 * statusOf() turns into a Status. exchangeUnsupported() tests that value, and renameNew() uses it
 * to choose its fallback.
 */
#include "fileio/folder_swap.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "fileio/atomic_file.h"

namespace fileio {
namespace {

#ifndef RENAME_NOREPLACE
constexpr unsigned kNoReplace = 1u << 0;
#else
constexpr unsigned kNoReplace = RENAME_NOREPLACE;
#endif
#ifndef RENAME_EXCHANGE
constexpr unsigned kExchange = 1u << 1;
#else
constexpr unsigned kExchange = RENAME_EXCHANGE;
#endif

int renameWith(const std::filesystem::path& from, const std::filesystem::path& to, unsigned flags) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), flags) == 0) return 0;
  return errno;
#else
  (void)from;
  (void)to;
  (void)flags;
  return ENOSYS;
#endif
}


Status statusOf(int error) { return error == 0 ? Status() : Status::fromErrno(error); }

}  // namespace

Status exchangePaths(const std::filesystem::path& a, const std::filesystem::path& b) {
  return statusOf(renameWith(a, b, kExchange));
}

bool exchangeUnsupported(const Status& status) {
  return status.error() == EINVAL || status.error() == ENOSYS || status.error() == EOPNOTSUPP;
}

Status renameNew(const std::filesystem::path& from, const std::filesystem::path& to) {
  const Status renamed = statusOf(renameWith(from, to, kNoReplace));
  if (!exchangeUnsupported(renamed)) return renamed;
  // A file system without the flag: a plain rename, after a look.
  std::error_code ec;
  // rename() would replace an existing file, so an entry found here is refused. symlink_status()
  // does not follow links, so a dangling link counts as existing.
  if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) return Status::fromErrno(EEXIST);
  return statusOf(::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno);
}

Status syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Status::fromErrno(errno);
  // EINVAL and EROFS count as success. The value is taken before close(), which may change errno.
  const int error = syncDescriptor(fd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
  ::close(fd);
  return statusOf(error);
}

}  // namespace fileio
